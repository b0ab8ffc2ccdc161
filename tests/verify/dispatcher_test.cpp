#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pool/thread_pool.h"
#include "tests/support/case_name.h"
#include "tests/verify/run_fixture.h"
#include "verify/check/check_reason.h"
#include "verify/run/row_feed.h"
#include "verify/text/text_encoding.h"
#include "web/json.h"

namespace {

class DispatcherTest : public RunFixture {
  protected:
    struct Element {
        int32_t row = -1;
        std::string proxy;
        bool operator==(const Element&) const = default;
    };

    // Every element of the task-parameter document; none where a task has taken its element.
    std::vector<std::optional<Element>> document()
    {
        std::lock_guard lock(state.documentLock);
        std::vector<std::optional<Element>> elements;
        for (int32_t k = 0; k < JSON_ArrayLength(state.taskParameters); ++k) {
            const JSON item = JSON_ArrayItem(state.taskParameters, k);
            if (item.value() == nullptr) {
                elements.emplace_back();
                continue;
            }
            const JsonValue row = JSON_GetMember(item, Texts().memberIndex);
            const JsonValue proxy = JSON_GetMember(item, Texts().memberProxy);
            elements.push_back(Element{std::get<int32_t>(row), std::get<std::string>(proxy)});
        }
        return elements;
    }

    // Counts the times each row is marked "正在验证", that is, the tasks that took it.
    void countChecks(int32_t rowCount)
    {
        m_checks = std::vector<std::atomic<int32_t>>(rowCount);
        for (int32_t row = 0; row < rowCount; ++row)
            window.onStatusChange(row, [this, row](RowStatus text) {
                if (text == RowStatus::Checking)
                    ++m_checks[row];
            });
    }
    int32_t checks(int32_t row) { return m_checks[row].load(); }

  private:
    std::vector<std::atomic<int32_t>> m_checks;
};

TEST_F(DispatcherTest, EachRowGetsItsElementAndOneTask)
{
    ScriptedServer otherRefusing(Behaviour::refuse(), {.bindAddress = "127.0.0.3"});
    const std::vector<std::string> proxies{refusing.address(), "", otherRefusing.address()};
    window.addRows(proxies);
    countChecks(3);
    pressPause();
    startRun();
    WaitUntil([&] { return state.pendingTasks.load() == 3; });
    using Elements = std::vector<std::optional<Element>>;
    EXPECT_EQ(document(),
              (Elements{Element{0, proxies[0]}, Element{1, ""}, Element{2, proxies[2]}}));
    pressPause(); // 继续
    window.waitForCompletionBoxes(1);

    // Each task has taken its element: the document keeps its length and nothing else.
    EXPECT_EQ(document(), Elements(3));
    for (int32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(checks(row), 1) << row;
        EXPECT_EQ(window.status(row), RowStatus::Failed) << row;
    }
    EXPECT_EQ(state.pendingTasks.load(), 0);
    EXPECT_EQ(window.paneText(1), Texts().runComplete);
    ASSERT_EQ(window.messages().size(), 1U);
    EXPECT_EQ(window.messages()[0].title, Texts().tipTitle);
    EXPECT_EQ(window.messages()[0].text, Texts().completionBox);
    // The dispatcher has let go of its handle; the button still reads "停止".
    EXPECT_EQ(state.dispatcherThread.load(), nullptr);
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().stop);
}

// Gives the rows it was told, in that order.
class ListedFeed final : public RowFeed {
  public:
    explicit ListedFeed(std::deque<FedRow> rows) : m_rows(std::move(rows)) {}

    std::optional<FedRow> next(const std::function<bool()>& /*stopRequested*/) override
    {
        if (m_rows.empty())
            return std::nullopt;
        FedRow row = std::move(m_rows.front());
        m_rows.pop_front();
        return row;
    }

  private:
    std::deque<FedRow> m_rows;
};

TEST_F(DispatcherTest, FedRunChecksTheFeedsRowsInItsOrderAndRecordsKnownFailuresUnsent)
{
    ScriptedServer knownDead(Behaviour::workingProxy());
    ScriptedServer working(Behaviour::workingProxy(), {.bindAddress = "127.0.0.4"});
    window.addRows({refusing.address()});
    ListedFeed feed(
        {FedRow{7, working.address(), std::nullopt},
         FedRow{3, knownDead.address(), KnownFailure{HttpOutcomeKind::ConnectRefused, 7}}});
    context.rowFeed = &feed;
    window.setThreadCountText("1"); // one worker: the checks run in the order they were posted
    startRun();
    window.waitForCompletionBoxes(1);

    // The known failure is the check's own record of that end, and no request went out for it.
    EXPECT_TRUE(knownDead.requests().empty());
    EXPECT_EQ(working.requests().size(), 1U);
    const std::vector<MemoryWindow::FinishedCheck> finished = window.finishedChecks();
    ASSERT_EQ(finished.size(), 2U);
    EXPECT_EQ(finished[0].report.row, 7);
    EXPECT_TRUE(finished[0].report.works);
    const CheckReport& refused = finished[1].report;
    EXPECT_EQ(refused.row, 3);
    EXPECT_FALSE(refused.works);
    EXPECT_TRUE(refused.sent);
    EXPECT_EQ(refused.outcome.kind, HttpOutcomeKind::ConnectRefused);
    EXPECT_EQ(refused.milliseconds, 7);
    EXPECT_STREQ(ReasonCode(refused), "refused");
    EXPECT_EQ(refused.reason, DescribeCheck(refused.outcome, ReplyVerdict::NoMarker, 7));
    // Fed rows stand in no list: the list's own row is neither checked nor written.
    EXPECT_EQ(window.status(0), RowStatus::Waiting);
    EXPECT_EQ(state.progress.counts().posted, 2);
    context.rowFeed = nullptr; // the feed goes first; the run's tasks have all ended
}

TEST_F(DispatcherTest, PausedRunPostsEveryRowButCompletesOnlyAfterTheLastTask)
{
    window.addRows({refusing.address(), refusing.address(), refusing.address()});
    pressPause();
    startRun();
    WaitUntil([&] { return state.pendingTasks.load() == 3; });
    EXPECT_EQ(document().size(), 3U);
    EXPECT_EQ(window.completionBoxesShown(), 0);
    EXPECT_EQ(window.paneText(1), Texts().runStarted);
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_EQ(window.status(row), RowStatus::Waiting) << row;

    pressPause(); // 继续
    window.waitForCompletionBoxes(1);
    EXPECT_EQ(window.statusesAtCompletionBox(), (std::vector<RowStatus>(3, RowStatus::Failed)));
}

TEST_F(DispatcherTest, EmptyListPostsNothingAndCompletesAtOnce)
{
    ASSERT_TRUE(DispatcherThread::Start(context));
    window.waitForCompletionBoxes(1);
    EXPECT_TRUE(document().empty());
    EXPECT_EQ(state.pendingTasks.load(), 0);
    EXPECT_EQ(window.paneText(1), Texts().runComplete);
}

TEST_F(DispatcherTest, RowsClearedBeforeTheyAreReadAreSentNothing)
{
    ScriptedServer secondProxy(Behaviour::silent());
    window.addRows({refusing.address(), secondProxy.address()});
    window.onProxyRead(0, [&] { window.rows().clear(); });
    startRun();
    window.waitForCompletionBoxes(1);

    // Both rows were counted when the run began; the cleared one is posted with an empty proxy.
    EXPECT_EQ(document().size(), 2U);
    const auto checks = window.finishedChecks();
    EXPECT_TRUE(std::any_of(checks.begin(), checks.end(), [](const auto& check) {
        return check.report.row == 1 && check.report.proxy.empty();
    }));
    EXPECT_TRUE(secondProxy.requests().empty());
    EXPECT_EQ(context.resultFile.availableCount, 0);
    EXPECT_EQ(window.rows().itemCount(), 0);
}

// A new run may reset the document while the last run's dispatcher still shows its box.
TEST_F(DispatcherTest, CompletionBoxOutlivesTheRunThatShowedIt)
{
    window.setCompletionBoxClosesAtOnce(false);
    window.addRows({refusing.address(), refusing.address()});
    startRun();
    window.waitForCompletionBoxes(1);
    StartStopClicked(window, context); // stop: no dispatcher left to end, the box stays up
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(state.liveDispatchers.load(), 1);

    startRun();
    window.waitForCompletionBoxes(2);
    EXPECT_EQ(document().size(), 2U);
    EXPECT_EQ(state.liveDispatchers.load(), 2);
    window.releaseCompletionBoxes();
    WaitForDispatchers(state);
    EXPECT_EQ(state.liveDispatchers.load(), 0);
}

struct PlaceCase {
    const char* name;
    std::string directory;
    bool besideProgram;
    const char* boxUtf8;
};

void PrintTo(const PlaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class CompletionBoxPlaceTest : public RunFixture,
                               public ::testing::WithParamInterface<PlaceCase> {};

// The box keeps its words when the result file is beside the program, and names the file in full
// when it is elsewhere (an installed program's data directory).
TEST_P(CompletionBoxPlaceTest, TellsWhereTheResultFileIs)
{
    context.resultDirectory = GetParam().directory;
    context.resultBesideProgram = GetParam().besideProgram;
    window.addRows({refusing.address()});
    startRun();
    window.waitForCompletionBoxes(1);
    const std::vector<MemoryWindow::Message> messages = window.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().title, Texts().tipTitle);
    EXPECT_EQ(AnsiToUtf8(messages.back().text), GetParam().boxUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    Places, CompletionBoxPlaceTest,
    ::testing::Values(
        PlaceCase{"ProgramDirectory", "/opt/portable/", true,
                  "全部代理已经验证完毕啦！\r\n可用代理已经自动保存在软件运行目录的：可用代理."
                  "txt文件里！"},
        PlaceCase{"DataDirectory", "/home/user/.local/share/proxyverify/", false,
                  "全部代理已经验证完毕啦！\r\n可用代理已经自动保存在：\r\n/home/user/.local/share/"
                  "proxyverify/可用代理.txt"}),
    testbed::CaseName());

} // namespace
