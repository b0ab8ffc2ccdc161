// Importing proxy files into the real window, and what may happen between two of its rows.
#include "verify/list/proxy_import.h"
#include "verify/list/row_status.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/window/main_window.h"
#include "app/window/pane_status_bar.h"
#include "app/window/proxy_list_model.h"
#include "tests/app/window_test_support.h"
#include "verify/port/window.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

class ProxyImportTest : public testing::Test, protected ShownWindow {
  protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can use the window
        // and the directory without checking them again.
        ASSERT_TRUE(ready);
        ASSERT_TRUE(files.isValid());
        // Stands in for the dialog: it records what it was offered and hands out the queued
        // answers from the front. An empty queue gives no path, just as a queued nullopt does, and
        // the import takes that as a cancel.
        port.setFileChooser([this](const std::string& filter, const std::string& initialPath) {
            offeredFilters.push_back(filter);
            offeredPaths.push_back(initialPath);
            std::optional<std::string> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
            return answer;
        });
    }

    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        std::string path = files.filePath(QString::fromStdString(name)).toStdString();
        // Binary mode keeps the line ends and bytes exactly as given. The unnamed stream closes at
        // the end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string numberedLines(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ":80\r\n";
        }
        return text;
    }

    void importFile(const std::string& path)
    {
        answers.push_back(path);
        ImportProxies(port, listStore, state);
    }

    QString paneText() const { return window->状态条1->paneText(ROW_COUNT_PANE); }

    QTemporaryDir files;
    // Carries the last chosen path from one import to the next, so the imports of one test must
    // share it.
    ImportState state;
    std::vector<std::optional<std::string>> answers; // what the dialog answers, in turn
    std::vector<std::string> offeredFilters;
    std::vector<std::string> offeredPaths;
};

TEST_F(ProxyImportTest, ImportsAppendNumberedWaitingRowsAndCountAllRows)
{
    const std::string five = writeFile("five.txt", "a\r\nb\r\n\r\n d \r\ne");
    const std::string three = writeFile("three.txt", "x\r\ny\r\nz\r\n");
    const std::string two = writeFile("two.txt", "p\r\nq");

    importFile(five);
    importFile(three);
    ASSERT_EQ(listStore.itemCount(), 8);
    EXPECT_EQ(paneText(), QStringLiteral("8"));
    const std::vector<std::string> proxies = {"a", "b", "", " d ", "e", "x", "y", "z"};
    const std::vector<std::string> numbers = {"1", "2", "3", "4", "5", "1", "2", "3"};
    for (int32_t row = 0; row < 8; ++row) {
        EXPECT_EQ(listStore.cellText(row, 0), numbers[row]) << "row " << row;
        EXPECT_EQ(listStore.cellText(row, 1), proxies[row]) << "row " << row;
        EXPECT_EQ(listStore.status(row), RowStatus::Waiting) << "row " << row;
    }

    ClearList(listStore);
    EXPECT_EQ(listStore.itemCount(), 0);
    EXPECT_EQ(paneText(), QStringLiteral("8"));
    importFile(two);
    EXPECT_EQ(listStore.itemCount(), 2);
    EXPECT_EQ(paneText(), QStringLiteral("2"));

    // The dialog offers text files first and starts where the previous import chose, the first
    // time in the home folder.
    ASSERT_EQ(offeredPaths.size(), 3U);
    EXPECT_EQ(offeredPaths[0], QDir::homePath().toStdString());
    EXPECT_EQ(offeredPaths[1], five);
    EXPECT_EQ(offeredPaths[2], three);
    EXPECT_EQ(AnsiToUtf8(offeredFilters[0]), "TXT文件 (*.txt);;所有文件 (*)");
}

// A list written on Linux (UTF-8, LF) shows its Chinese comment as written; in a code page 936
// list a lead byte before an LF stands alone, so the proxy on the next line gets its own row.
TEST_F(ProxyImportTest, Utf8ListsAreConvertedAndNoLineEndIsTakenIntoACharacter)
{
    importFile(writeFile("utf8.txt", "# 我的代理\r\n127.0.0.1:8881\n"));
    importFile(writeFile("cp936.txt", "caf\xE9\n127.0.0.1:30000\n"));
    ASSERT_EQ(listStore.itemCount(), 4);
    port.processPendingEvents();
    QApplication::processEvents();
    EXPECT_EQ(window->listModel().index(0, 1).data().toString(), QStringLiteral("# 我的代理"));
    EXPECT_EQ(listStore.cellText(0, 1), Utf8ToAnsi("# 我的代理"));
    EXPECT_EQ(listStore.cellText(1, 1), "127.0.0.1:8881");
    EXPECT_EQ(listStore.cellText(2, 1), "caf\xE9");
    EXPECT_EQ(listStore.cellText(3, 1), "127.0.0.1:30000");
}

TEST_F(ProxyImportTest, CancelChangesNothingAndAnUnreadableFileAddsNoRow)
{
    importFile(writeFile("one.txt", "a\r\n"));
    answers.push_back(std::nullopt);
    port.setPaneText(ROW_COUNT_PANE, "old");
    ImportProxies(port, listStore, state);
    EXPECT_EQ(listStore.itemCount(), 1);
    EXPECT_EQ(paneText(), QStringLiteral("old"));
    EXPECT_EQ(state.lastPath, files.filePath(QStringLiteral("one.txt")).toStdString());

    importFile(files.filePath(QStringLiteral("missing.txt")).toStdString());
    importFile(writeFile("empty.txt", ""));
    EXPECT_EQ(listStore.itemCount(), 1);
    EXPECT_EQ(paneText(), QStringLiteral("1"));
}

// A large import shows a progress box once it has taken a moment; Esc in it cancels the import,
// which keeps the rows already in, counts them in pane 3, and leaves the main window open.
TEST_F(ProxyImportTest, EscapeInTheProgressBoxCancelsAndKeepsTheRowsReadSoFar)
{
    constexpr int LINES = 100'000;
    port.setPassInterval(std::chrono::nanoseconds(0)); // every row a pass: the import is slow
    port.setProgressDelay(std::chrono::milliseconds(0));
    const std::string big = writeFile("big.txt", numberedLines(LINES));
    bool pressed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QProgressDialog*>(widget);
            // Once rows go in: an Esc while the file is still read cancels before the first.
            if (box != nullptr && box->isVisible() && !pressed && listStore.itemCount() > 0) {
                pressed = true;
                QTest::keyClick(box, Qt::Key_Escape);
            }
        }
    });
    watch.start(20);
    importFile(big);
    watch.stop();

    ASSERT_TRUE(pressed) << "no progress box appeared";
    const int32_t imported = listStore.itemCount();
    EXPECT_GT(imported, 0);
    EXPECT_LT(imported, LINES);
    EXPECT_EQ(paneText(), QString::number(imported));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->findChildren<QProgressDialog*>().isEmpty() ||
                !window->findChildren<QProgressDialog*>().first()->isVisible());
}

enum class Interruption { Clear, SecondImport, Close, DestroyWindow };
// Indexed by the enumerator's value, so the names must stay in the order of the enum.
const char* const INTERRUPTION_NAMES[] = {"Clear", "SecondImport", "Close", "DestroyWindow"};

void PrintTo(Interruption interruption, std::ostream* os)
{
    *os << INTERRUPTION_NAMES[static_cast<int>(interruption)];
}

class InterruptedImportTest : public ProxyImportTest,
                              public testing::WithParamInterface<Interruption> {};

// The interruption runs in the import's first pass over pending events after its first row, as a
// click arriving then would.
TEST_P(InterruptedImportTest, EndsCleanly)
{
    constexpr int LINES = 5000;
    port.setPassInterval(std::chrono::nanoseconds(0));
    const std::string big = writeFile("big.txt", numberedLines(LINES));
    const std::string small = writeFile("small.txt", "s1\r\ns2\r\n");
    QSignalSpy closing(window.get(), &MainWindow::closing);
    bool interrupted = false;
    int32_t rowsBefore = -1; // rows in the list when the interruption came
    QObject context;         // outlives the window, which one interruption destroys
    auto interrupt = [&] {
        rowsBefore = listStore.itemCount();
        switch (GetParam()) {
        case Interruption::Clear:
            ClearList(listStore);
            break;
        case Interruption::SecondImport:
            importFile(small);
            break;
        case Interruption::Close:
            window->close();
            break;
        case Interruption::DestroyWindow:
            window.reset();
            break;
        }
    };
    QObject::connect(&window->listModel(), &QAbstractItemModel::rowsInserted, window.get(), [&] {
        if (!interrupted) {
            interrupted = true;
            QMetaObject::invokeMethod(&context, interrupt, Qt::QueuedConnection);
        }
    });

    importFile(big);
    ASSERT_TRUE(interrupted);
    ASSERT_EQ(rowsBefore, 1);

    switch (GetParam()) {
    case Interruption::Clear:
        ASSERT_EQ(listStore.itemCount(), LINES - 1);
        EXPECT_EQ(listStore.cellText(0, 0), "2");
        EXPECT_EQ(listStore.cellText(LINES - 2, 0), std::to_string(LINES));
        EXPECT_EQ(paneText(), QString::number(LINES - 1));
        break;
    case Interruption::SecondImport:
        ASSERT_EQ(listStore.itemCount(), LINES + 2);
        EXPECT_EQ(listStore.cellText(1, 1), "s1");
        EXPECT_EQ(listStore.cellText(2, 0), "2");
        EXPECT_EQ(listStore.cellText(3, 0), "2");
        EXPECT_EQ(listStore.cellText(LINES + 1, 0), std::to_string(LINES));
        EXPECT_EQ(paneText(), QString::number(LINES + 2));
        break;
    case Interruption::Close:
        EXPECT_EQ(closing.count(), 1);
        EXPECT_EQ(listStore.itemCount(), 1); // the import stopped at the close
        EXPECT_EQ(paneText(), QString());
        break;
    case Interruption::DestroyWindow:
        // The list is the run's: it keeps the row the import had put in when it stopped.
        EXPECT_EQ(listStore.itemCount(), 1);
        EXPECT_FALSE(port.processPendingEvents());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Interruptions, InterruptedImportTest,
                         testing::Values(Interruption::Clear, Interruption::SecondImport,
                                         Interruption::Close, Interruption::DestroyWindow),
                         [](const testing::TestParamInfo<Interruption>& testInfo) {
                             return std::string(
                                 INTERRUPTION_NAMES[static_cast<int>(testInfo.param)]);
                         });

} // namespace
