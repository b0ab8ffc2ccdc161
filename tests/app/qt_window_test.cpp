// The window port on the real widgets: bytes in cells, calls from other threads, the waits, and
// a window that goes away under its callers.
#include "app/port/qt_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/window/main_window.h"
#include "app/window/pane_status_bar.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "app/window/thread_count_edit.h"
#include "tests/app/window_test_support.h"
#include "tests/support/row_writers.h"
#include "verify/list/row_status.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

#include "tests/support/case_name.h"

namespace {

class QtWindowTest : public testing::Test, protected ShownWindow {
  protected:
    // The fatal failure ends the test before its body uses a window that did not come up.
    void SetUp() override { ASSERT_TRUE(ready); }
};

struct BytesCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const BytesCase& c, std::ostream* os)
{
    *os << c.name;
}

class CellBytesTest : public QtWindowTest, public testing::WithParamInterface<BytesCase> {};

TEST_P(CellBytesTest, CellKeepsItsBytesOnEveryThreadAndShowsThemDecoded)
{
    const std::string& bytes = GetParam().bytes;
    const int32_t row = port.rowStore().appendRow({}, {});
    port.rowStore().setCellText(row, 1, bytes);
    EXPECT_EQ(port.rowStore().cellText(row, 1), bytes);

    std::string seenByWorker;
    {
        WindowWorker worker(*this, [&] {
            port.rowStore().setCellText(row, 0, bytes);
            seenByWorker = port.rowStore().cellText(row, 1);
        });
        worker.finish();
    }
    EXPECT_EQ(seenByWorker, bytes);
    EXPECT_EQ(port.rowStore().cellText(row, 0), bytes);

    port.processPendingEvents();
    QApplication::processEvents();
    const QModelIndex cell = window->listModel().index(row, 1);
    EXPECT_EQ(cell.data().toString(), QString::fromUtf8(AnsiToUtf8(bytes)));
}

INSTANTIATE_TEST_SUITE_P(Bytes, CellBytesTest,
                         testing::Values(BytesCase{"Ascii", "1.2.3.4:8080"},
                                         BytesCase{"Chinese", "\xCF\xE3\xB8\xDB"}, // 香港
                                         BytesCase{"LoneLeadByte", "1.2.3.4:80\x81"},
                                         BytesCase{"InvalidTrailByte", "\x81\x20proxy"},
                                         BytesCase{"ByteFF", "\xFF\xFE\xFF"},
                                         BytesCase{"Euro", "\x80"},
                                         BytesCase{"Utf8NotCp936", "\xE4\xBD\xA0\xE5\xA5\xBD"},
                                         BytesCase{"ControlBytes", "\x01\t\r\n\x7F"}),
                         testbed::CaseName());

TEST_F(QtWindowTest, MissingRowsCellsAndPanesChangeNothing)
{
    const int32_t row = port.rowStore().appendRow({}, {});
    port.rowStore().setCellText(row, 0, "1");
    port.rowStore().setCellText(1, 0, "x");
    port.rowStore().setCellText(-1, 0, "x");
    port.rowStore().setCellText(row, 3, "x");
    EXPECT_EQ(port.rowStore().itemCount(), 1);
    EXPECT_EQ(port.rowStore().cellText(1, 0), "");
    EXPECT_EQ(port.rowStore().cellText(row, -1), "");
    EXPECT_EQ(port.rowStore().cellText(row, 0), "1");

    EXPECT_EQ(port.rowStore().selection(), -1);
    port.rowStore().setSelection(0);
    EXPECT_EQ(port.rowStore().selection(), 0);
    port.rowStore().setSelection(5);
    EXPECT_EQ(port.rowStore().selection(), 0);
    port.rowStore().setSelection(-1);
    EXPECT_EQ(port.rowStore().selection(), -1);
    port.rowStore().makeRowVisible(7);
    port.rowStore().makeRowVisible(-3);
}

TEST_F(QtWindowTest, RowsInsertedReachTheViewTogetherAtTheNextFrame)
{
    QSignalSpy inserts(&window->listModel(), &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 100; ++i) {
        (void)port.rowStore().appendRow({}, std::to_string(i));
    }
    EXPECT_EQ(port.rowStore().itemCount(), 100);
    port.rowStore().setSelection(99); // a row not yet shown can be selected at once
    EXPECT_EQ(port.rowStore().selection(), 99);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->listModel().rowCount() == 100; }));
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_TRUE(window->超级列表框1->selectionModel()->isRowSelected(99));
    port.rowStore().clear();
    port.deliverFrame();
    EXPECT_EQ(port.rowStore().itemCount(), 0);
    EXPECT_EQ(window->listModel().rowCount(), 0);
    EXPECT_EQ(port.rowStore().selection(), -1);
}

TEST_F(QtWindowTest, CallsFromAnotherThreadAreServedWhileTheWindowThreadWaits)
{
    const SystemTexts& texts = Texts();
    std::vector<std::string> proxies;
    int32_t selection = -2;
    std::string startCaption;
    std::string threadCount;
    {
        WindowWorker worker(*this, [&] {
            for (int i = 0; i < 50; ++i) {
                const int32_t row = port.rowStore().appendRow({}, {});
                port.rowStore().setCellText(row, 1, "10.0.0." + std::to_string(i) + ":80");
                (void)port.rowStore().beginCheck(port.rowStore().rowToCheck(row).row);
                proxies.push_back(port.rowStore().cellText(row, 1));
            }
            port.rowStore().setSelection(40);
            selection = port.rowStore().selection();
            port.rowStore().makeRowVisible(49);
            port.setPaneText(5, "42");
            startCaption = port.caption(WindowButton::StartStop);
            port.setCaption(WindowButton::PauseContinue, texts.resume);
            threadCount = port.threadCountText();
        });
        worker.finish();
        EXPECT_TRUE(worker.done());
    }
    ASSERT_EQ(proxies.size(), 50U);
    EXPECT_EQ(proxies[23], "10.0.0.23:80");
    EXPECT_EQ(port.rowStore().itemCount(), 50);
    EXPECT_EQ(listStore.status(49), RowStatus::Checking);
    EXPECT_EQ(selection, 40);
    EXPECT_EQ(startCaption, texts.start);
    EXPECT_EQ(threadCount, "500");
    EXPECT_EQ(port.caption(WindowButton::PauseContinue), texts.resume);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->状态条1->paneText(5) == QStringLiteral("42"); }));
}

// The worker's changes need no serving: the window's thread only joins it. They reach the view
// together in the next frame: one dataChanged per span of changed rows, each row's, pane's and
// the selection's last value.
TEST_F(QtWindowTest, ChangesFromAnotherThreadNeedNoServingAndReachTheViewInOneFrame)
{
    for (int i = 0; i < 10; ++i) {
        (void)port.rowStore().appendRow({}, {});
    }
    port.deliverFrame();
    QSignalSpy changed(&window->listModel(), &QAbstractItemModel::dataChanged);
    const int32_t changedRows[] = {8, 3, 4};
    std::thread worker([&] {
        for (int version = 0; version <= 99; ++version) {
            for (const int32_t row : changedRows) {
                port.rowStore().setCellText(row, NUMBER_COLUMN, "t" + std::to_string(version));
            }
            port.rowStore().setSelection(version % 10);
            port.rowStore().makeRowVisible(version % 10);
            port.setPaneText(COUNT_PANE, std::to_string(version));
            EXPECT_EQ(port.rowStore().selection(), version % 10);
            EXPECT_EQ(port.rowStore().cellText(3, NUMBER_COLUMN), "t" + std::to_string(version));
        }
    });
    worker.join();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(window->状态条1->paneText(COUNT_PANE), QString());

    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }));
    ASSERT_EQ(changed.count(), 2);
    const auto span = [&](int signal, int end) {
        return changed.at(signal).at(end).value<QModelIndex>().row();
    };
    EXPECT_EQ(span(0, 0), 3);
    EXPECT_EQ(span(0, 1), 4);
    EXPECT_EQ(span(1, 0), 8);
    EXPECT_EQ(span(1, 1), 8);
    for (const int32_t row : changedRows) {
        EXPECT_EQ(window->listModel().index(row, NUMBER_COLUMN).data().toString(),
                  QStringLiteral("t99"));
    }
    EXPECT_EQ(window->listModel().index(0, STATUS_COLUMN).data(ProxyListModel::STATUS_ROLE),
              static_cast<int>(RowStatus::Waiting));
    EXPECT_EQ(window->状态条1->paneText(COUNT_PANE), QStringLiteral("99"));
    EXPECT_TRUE(window->超级列表框1->selectionModel()->isRowSelected(9));
}

// Workers go on writing into rows that a clear removed: nothing changes, nothing breaks, and
// the next frames have nothing to show.
TEST_F(QtWindowTest, ClearWhileWorkersChangeRowsThatAreGone)
{
    constexpr int32_t ROWS = 200;
    for (int32_t i = 0; i < ROWS; ++i) {
        (void)port.rowStore().appendRow({}, std::to_string(i));
    }
    port.deliverFrame();
    const uint32_t generation = port.rowStore().generation();
    testbed::RowWriters writers(4, ROWS, [&](int32_t row) {
        port.rowStore().setSelection(row);
        (void)port.rowStore().beginCheck({row, generation});
        port.rowStore().setRowInfo(row, "info");
        port.rowStore().makeRowVisible(port.rowStore().selection());
        (void)port.rowStore().endCheck({row, generation},
                                       {RowStatus::Failed, "refused", 1, "info", std::nullopt});
    });
    ASSERT_TRUE(QTest::qWaitFor(writers.afterMore(1000))); // frames run meanwhile
    port.rowStore().clear();
    port.deliverFrame();
    EXPECT_EQ(port.rowStore().itemCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor(writers.afterMore(1000)));
    EXPECT_EQ(port.rowStore().itemCount(), 0);
    EXPECT_EQ(port.rowStore().selection(), -1);
    EXPECT_EQ(port.rowStore().cellText(0, STATUS_COLUMN), "");
    EXPECT_EQ(window->listModel().rowCount(), 0);
    writers.stop();
    port.deliverFrame();
    EXPECT_EQ(window->listModel().rowCount(), 0);
    EXPECT_FALSE(window->超级列表框1->selectionModel()->hasSelection());
}

TEST_F(QtWindowTest, InputAndCloseWaitWhileTheWindowThreadWaits)
{
    QSignalSpy startStop(window.get(), &MainWindow::startStopClicked);
    QSignalSpy closing(window.get(), &MainWindow::closing);
    bool acted = false;
    // Runs inside the wait below, as a user's click and close would arrive there.
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
            QTest::mouseClick(window->按钮1, Qt::LeftButton);
            // The close must not take effect inside the wait, where the waiting code still relies
            // on its window. It is held back: no closing signal up to the end of the wait, then
            // one in the next event pass.
            window->close();
            acted = true;
        },
        Qt::QueuedConnection);
    // Ends once the queued action has run, so the checks that follow see the state right after the
    // click and the close.
    port.waitServing([&] { return acted; });

    EXPECT_EQ(startStop.count(), 0);
    EXPECT_EQ(closing.count(), 0);
    EXPECT_TRUE(window->isVisible());

    QApplication::processEvents(); // the held close
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(window->isVisible());
    // A closed window gives the same answer as a destroyed one, although the object still exists
    // here.
    EXPECT_FALSE(port.processPendingEvents());
}

// Looks the box up afresh on each call, since a pointer kept from before may refer to a box that
// has since been deleted.
QMessageBox* visibleMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

enum class BoxEnd { UserClosesIt, WindowCloses, WindowDestroyed };
// Looked up by enumerator value, so both lists must keep the same order.
const char* const BOX_END_NAMES[] = {"UserClosesIt", "WindowCloses", "WindowDestroyed"};

void PrintTo(BoxEnd end, std::ostream* os)
{
    *os << BOX_END_NAMES[static_cast<int>(end)];
}

class CompletionBoxTest : public QtWindowTest, public testing::WithParamInterface<BoxEnd> {};

TEST_P(CompletionBoxTest, CallerWaitsUntilTheBoxGoesWhileTheWindowStaysUsable)
{
    const SystemTexts& texts = Texts();
    // showCompletionBox blocks its caller, so it needs a thread of its own; on this thread the
    // test could not go on to end the box.
    WindowWorker worker(*this,
                        [&] { port.showCompletionBox(texts.tipTitle, texts.completionBox); });
    // The box is a widget and has to be made on this thread, so the thread must serve calls until
    // it appears.
    port.waitServing([] { return visibleMessageBox() != nullptr; });
    QMessageBox* box = visibleMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("温馨提示"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("全部代理已经验证完毕啦！\n")));
    // The box must not be modal, otherwise the click on the main window below would be blocked.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QSignalSpy startStop(window.get(), &MainWindow::startStopClicked);
    QTest::mouseClick(window->按钮1, Qt::LeftButton);
    EXPECT_EQ(startStop.count(), 1);
    // Using the main window does not release the caller; only the end of the box does.
    EXPECT_FALSE(worker.done());

    switch (GetParam()) {
    case BoxEnd::UserClosesIt:
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        break;
    case BoxEnd::WindowCloses:
        window->close();
        break;
    case BoxEnd::WindowDestroyed:
        // The worker is still waiting inside the port at this moment, so the destruction has to
        // wake it up.
        window.reset();
        break;
    }
    // This is the real check: a caller that was not released would keep the worker from ever
    // finishing.
    worker.finish();
    EXPECT_TRUE(worker.done());
    // Lets queued events run first, so a box that is on its way out is not taken for one left
    // open.
    QApplication::processEvents();
    EXPECT_EQ(visibleMessageBox(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ends, CompletionBoxTest,
                         testing::Values(BoxEnd::UserClosesIt, BoxEnd::WindowCloses,
                                         BoxEnd::WindowDestroyed),
                         [](const testing::TestParamInfo<BoxEnd>& testInfo) {
                             return std::string(BOX_END_NAMES[static_cast<int>(testInfo.param)]);
                         });

// The box that names the folder of the result file shows the path whole, on a line of its own,
// also where the line with the words before it would be too wide and wrap.
TEST_F(QtWindowTest, CompletionBoxShowsTheFoldersPathWhole)
{
    const std::string path = Utf8ToAnsi("/home/someone/.local/share/proxyverify/可用代理.txt");
    const std::string text = CompletionBoxText(0, std::string(), path);
    WindowWorker worker(*this, [&] { port.showCompletionBox(Texts().tipTitle, text); });
    port.waitServing([] { return visibleMessageBox() != nullptr; });
    QMessageBox* box = visibleMessageBox();
    ASSERT_NE(box, nullptr);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(label->font());
    const QString shownPath = DecodeGbk(path);
    const QString words = QStringLiteral("可用代理已经自动保存在：");
    // Beside its words the path would pass half the screen, where the box begins to wrap.
    ASSERT_GT(metrics.horizontalAdvance(words + shownPath),
              box->screen()->availableGeometry().width() / 2);
    EXPECT_TRUE(box->text().split(QLatin1Char('\n')).contains(shownPath))
        << box->text().toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shownPath), label->contentsRect().width());
    box->close();
    worker.finish();
}

// Every operation of a port whose window is gone: setters do nothing, getters are empty.
struct GoneResults {
    std::string caption = "x";
    std::string threadCount = "x";
    bool yes = true;
    bool chose = true;
};

GoneResults callEverything(Window& port)
{
    GoneResults r;
    port.setPaneText(1, "a");
    r.threadCount = port.threadCountText();
    port.setThreadCountText("5");
    r.caption = port.caption(WindowButton::StartStop);
    port.setCaption(WindowButton::StartStop, "a");
    port.showMessage("t", "m");
    r.yes = port.askYesNo("t", "m");
    port.showCompletionBox("t", "m");
    r.chose = port.chooseOpenFile("*", "").has_value();
    return r;
}

void expectEmpty(const GoneResults& r)
{
    EXPECT_EQ(r.caption, "");
    EXPECT_EQ(r.threadCount, "");
    EXPECT_FALSE(r.yes);
    EXPECT_FALSE(r.chose);
}

// The list is the run's, not the window's: it stays whole, and changes to it find no window to
// tell.
TEST_F(QtWindowTest, CallsIntoAGoneWindowReturnAtOnceOnEveryThread)
{
    (void)listStore.appendRow({}, "a");
    window.reset();
    (void)listStore.appendRow({}, "b");
    EXPECT_EQ(listStore.itemCount(), 2);

    expectEmpty(callEverything(port));
    EXPECT_FALSE(port.processPendingEvents());
    GoneResults fromWorker;
    std::thread worker([&] { fromWorker = callEverything(port); });
    worker.join(); // nothing serves the window's thread here: a call that waited would hang
    expectEmpty(fromWorker);
}

} // namespace
