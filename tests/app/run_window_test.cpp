// Whole runs on the real window, offscreen, against local proxies: the buttons, the list, the
// panes, the completion box and the result file, as a user sees them.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/port/qt_window.h"
#include "app/port/run_buttons.h"
#include "app/program/form_menu_commands.h"
#include "app/window/main_window.h"
#include "app/window/pane_status_bar.h"
#include "tests/app/window_test_support.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/list/proxy_import.h"
#include "verify/list/row_status.h"
#include "verify/run/check_task.h"
#include "verify/run/dispatcher.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

using testbed::Behaviour;
using testbed::ScriptedServer;

const std::string MARKER_UTF8 = "百度一下";
const std::string MARKER_CP936 = "\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2";

// Checks on several threads finish in no fixed order, so both sides of a comparison of result
// lines are sorted.
std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

class RunWindowTest : public testing::Test, protected WiredWindow {
  protected:
    RunWindowTest()
    {
        EXPECT_TRUE(resultFileOpen);
        context.probe.url = probeOrigin.url("/");
        // A silent proxy fails after this long instead of the program's five seconds.
        context.probe.receiveTimeout = 300;
    }

    // ASSERT returns from its function and so cannot stand in a constructor; here it also keeps
    // the test body from running without a window.
    void SetUp() override { ASSERT_TRUE(ready); }

    // Imports `proxies` through the list's menu, one line each, CR LF between them.
    void importList(const std::vector<std::string>& proxies)
    {
        std::string text;
        for (const std::string& proxy : proxies)
            text += proxy + "\r\n";
        // Each import gets its own file name, list1.txt, then list2.txt, so a second import in one
        // test does not overwrite the first file. An empty entry becomes a bare CR LF, an empty
        // line of the list.
        importFile(scratch.write("list" + std::to_string(++m_lists) + ".txt", text));
    }

    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QMessageBox* waitForCompletionBox()
    {
        port.waitServing([] { return completionBox() != nullptr; });
        return completionBox();
    }
    void waitUntilPosted(int32_t rowCount)
    {
        port.waitServing([&] { return context.state.pendingTasks.load() == rowCount; });
    }

    std::optional<RowStatus> status(int32_t row) { return listStore.status(row); }
    QString pane(int index) const { return window->状态条1->paneText(index); }
    QString caption(QPushButton* button) const { return button->text(); }
    std::string resultFileContent() const
    {
        std::ifstream file(scratch.path() / RESULT_FILE_NAME, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> resultLines() const
    {
        const std::string content = resultFileContent();
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < content.size();) {
            const std::size_t end = content.find("\r\n", start);
            if (end == std::string::npos) {
                lines.push_back(content.substr(start) + "<no CR LF>");
                break;
            }
            lines.push_back(content.substr(start, end - start));
            start = end + 2;
        }
        return Sorted(std::move(lines));
    }

    // A request that arrives here went out without a proxy, and the page it gets lacks the marker.
    ScriptedServer probeOrigin{Behaviour::page("reached without a proxy")};

  private:
    int m_lists = 0;
};

// Every outcome in one list; the reply body alone decides, and only the marker's UTF-8 form counts.
TEST_F(RunWindowTest, MixedListEndsWithTheRightStatusesLinesAndPanes)
{
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer refusing(Behaviour::refuse());
    ScriptedServer silent(Behaviour::silent());
    ScriptedServer notFound(Behaviour::page("<h1>404</h1>" + MARKER_UTF8, 404));
    ScriptedServer cp936Only(Behaviour::page("<p>" + MARKER_CP936 + "</p>"));
    ScriptedServer nulFirst(Behaviour::page(std::string("<p>\0</p>", 8) + MARKER_UTF8));
    importList({working.address(), refusing.address(), silent.address(), notFound.address(),
                cp936Only.address(), nulFirst.address(), ""});
    ASSERT_EQ(port.rowStore().itemCount(), 7);
    EXPECT_EQ(pane(3), QStringLiteral("7"));
    port.setThreadCountText("3");

    click(window->按钮1);
    EXPECT_EQ(pane(1), decoded(Texts().runStarted));
    EXPECT_EQ(caption(window->按钮1), decoded(Texts().stop));
    QMessageBox* box = waitForCompletionBox();
    ASSERT_NE(box, nullptr);

    const std::vector<RowStatus> expected{RowStatus::Working, RowStatus::Failed, RowStatus::Failed,
                                          RowStatus::Working, RowStatus::Failed, RowStatus::Failed,
                                          RowStatus::Failed};
    for (int32_t row = 0; row < 7; ++row)
        EXPECT_EQ(status(row), expected[row]) << row;
    EXPECT_EQ(resultLines(), Sorted({working.address(), notFound.address()}));
    EXPECT_EQ(pane(1), decoded(Texts().runComplete));
    EXPECT_EQ(pane(5), QStringLiteral("2"));
    EXPECT_TRUE(probeOrigin.requests().empty()); // the empty line went nowhere
    EXPECT_EQ(caption(window->按钮1), decoded(Texts().stop));

    box->close();
    click(window->按钮1); // stops the finished run
    EXPECT_EQ(caption(window->按钮1), decoded(Texts().start));
    EXPECT_EQ(pane(1), decoded(Texts().runStopped));
}

// Rows imported during a run get no task in it; the next run checks them, and counts on.
TEST_F(RunWindowTest, PausedRunHoldsItsRowsAndRowsImportedMeanwhileWaitForTheNextRun)
{
    testbed::ServerFarm farm(10, Behaviour::workingProxy());
    ScriptedServer refusing(Behaviour::refuse());
    importList(farm.addresses());
    click(window->按钮2);
    EXPECT_EQ(caption(window->按钮2), decoded(Texts().resume));
    EXPECT_EQ(pane(1), decoded(Texts().runPaused));
    click(window->按钮1);
    waitUntilPosted(10);
    for (int32_t row = 0; row < 10; ++row)
        EXPECT_EQ(status(row), RowStatus::Waiting) << row;

    importList({refusing.address(), refusing.address()});
    ASSERT_EQ(port.rowStore().itemCount(), 12);
    click(window->按钮2);
    EXPECT_EQ(pane(1), decoded(Texts().runResumed));
    QMessageBox* box = waitForCompletionBox();
    ASSERT_NE(box, nullptr);
    for (int32_t row = 0; row < 10; ++row)
        EXPECT_EQ(status(row), RowStatus::Working) << row;
    EXPECT_EQ(status(10), RowStatus::Waiting);
    EXPECT_EQ(status(11), RowStatus::Waiting);
    EXPECT_EQ(pane(5), QStringLiteral("10"));

    box->close();
    click(window->按钮1);
    click(window->按钮1);
    ASSERT_NE(waitForCompletionBox(), nullptr);
    EXPECT_EQ(status(10), RowStatus::Failed);
    EXPECT_EQ(pane(5), QStringLiteral("20"));
    std::vector<std::string> twice = farm.addresses();
    const std::vector<std::string> once = farm.addresses();
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(resultLines(), Sorted(twice));
}

// A cleared list: the posted tasks still record their proxies. A stop while paused still ends.
TEST_F(RunWindowTest, ClearDuringARunStillRecordsAndAStopWhilePausedEnds)
{
    testbed::ServerFarm farm(5, Behaviour::workingProxy());
    importList(farm.addresses());
    click(window->按钮2);
    click(window->按钮1);
    waitUntilPosted(5);
    window->clearAction->trigger();
    ASSERT_EQ(port.rowStore().itemCount(), 0);
    click(window->按钮2);
    QMessageBox* box = waitForCompletionBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(resultLines(), Sorted(farm.addresses()));
    EXPECT_EQ(pane(5), QStringLiteral("5"));
    box->close();

    importList(farm.addresses());
    click(window->按钮1); // stops the finished run
    click(window->按钮2);
    click(window->按钮1);
    waitUntilPosted(5);
    click(window->按钮1); // stop while every task is held
    EXPECT_EQ(caption(window->按钮1), decoded(Texts().start));
    EXPECT_EQ(pane(1), decoded(Texts().runStopped));
    for (int32_t row = 0; row < 5; ++row)
        EXPECT_EQ(status(row), RowStatus::Waiting) << row;
    EXPECT_EQ(context.state.pendingTasks.load(), 0);
    EXPECT_EQ(resultLines().size(), 5U);
    EXPECT_EQ(completionBox(), nullptr);
}

} // namespace
