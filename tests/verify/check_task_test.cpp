#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <cerrno>

#include "tests/support/case_name.h"
#include "tests/support/file_size_limit.h"
#include "tests/verify/run_fixture.h"
#include "verify/check/check_reason.h"
#include "verify/list/row_status.h"
#include "verify/text/text_encoding.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines of the file without their CR LF; a last line without one is kept as it is, so a
// split line shows.
std::vector<std::string> SortedLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return Sorted(std::move(lines));
}

class CheckTaskTest : public RunFixture {
  protected:
    // Runs the list to its end: start, then the completion box (which closes at once).
    void checkAll()
    {
        startRun();
        window.waitForCompletionBoxes(++m_runs);
    }

    // Every status that `row` is given, in order.
    void recordStatuses(int32_t row)
    {
        window.onStatusChange(row, [this](RowStatus text) {
            std::lock_guard lock(m_statusesLock);
            m_statuses.push_back(text);
        });
    }
    std::vector<RowStatus> statuses()
    {
        std::lock_guard lock(m_statusesLock);
        return m_statuses;
    }

  private:
    int32_t m_runs = 0;
    std::mutex m_statusesLock;
    std::vector<RowStatus> m_statuses;
};

TEST_F(CheckTaskTest, RefusedProxyFailsAndRecordsNothing)
{
    window.addRows({refusing.address()});
    recordStatuses(0);
    checkAll();
    EXPECT_EQ(statuses(), (std::vector<RowStatus>{RowStatus::Checking, RowStatus::Failed}));
    EXPECT_EQ(window.rows().selection(), 0);
    EXPECT_EQ(resultFileContent(), "");
    EXPECT_EQ(context.resultFile.availableCount, 0);
    EXPECT_EQ(window.paneText(5), "");
    EXPECT_EQ(state.pendingTasks.load(), 0);
}

// An empty proxy text would mean direct access to the probe, which proves nothing about a proxy.
TEST_F(CheckTaskTest, EmptyProxySendsNothingAndFails)
{
    window.addRows({""});
    recordStatuses(0);
    checkAll();
    EXPECT_EQ(statuses(), (std::vector<RowStatus>{RowStatus::Checking, RowStatus::Failed}));
    EXPECT_TRUE(probeOrigin.requests().empty());
    EXPECT_EQ(resultFileContent(), "");
    EXPECT_EQ(context.resultFile.availableCount, 0);
}

// By the time a row shows its outcome it also explains it, and the explanation never repeats the
// proxy text, so credentials in it stay out; the file keeps the imported line.
TEST_F(CheckTaskTest, EveryRowExplainsItsOutcomeBeforeShowingIt)
{
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer missing(Behaviour::page("<p>no marker</p>", 404));
    const std::string withCredentials = "user:secret@" + working.address();
    const std::vector<std::pair<std::string, std::string>> cases{
        {working.address(), "代理可用（HTTP 200），耗时 "},
        {withCredentials, "代理可用（HTTP 200），耗时 "},
        {missing.address(), "回复中没有标记文字（HTTP 404），耗时 "},
        {refusing.address(), "连接被拒绝，耗时 "},
        {"", "代理为空，未发送请求"},
        {"user:secret@127.0.0.1", "代理地址无法识别，未发送请求"},
    };
    std::mutex lock;
    std::vector<std::string> infoAtOutcome(cases.size());
    for (int32_t row = 0; row < static_cast<int32_t>(cases.size()); ++row) {
        window.addRows({cases[row].first});
        window.onStatusChange(row, [&, row](RowStatus status) {
            if (status == RowStatus::Checking)
                return;
            std::lock_guard guard(lock);
            infoAtOutcome[row] = AnsiToUtf8(window.rows().rowInfo(row));
        });
    }
    window.setThreadCountText("3");
    checkAll();

    std::lock_guard guard(lock);
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const std::string& info = infoAtOutcome[row];
        EXPECT_EQ(info.rfind(cases[row].second, 0), 0U) << row << ": " << info;
        EXPECT_EQ(info.find("secret"), std::string::npos) << info;
        // A check that ran ends with its time; one that sent nothing has none to tell.
        const std::string ending = row <= 3 ? "毫秒" : "，未发送请求";
        EXPECT_EQ(info.substr(info.size() - ending.size()), ending) << info;
    }
    EXPECT_EQ(SortedLines(resultFileContent()), Sorted({working.address(), withCredentials}));

    // Each row reports once, after its status is final, with the same reason as its tip.
    const std::vector<MemoryWindow::FinishedCheck> finished = window.finishedChecks();
    ASSERT_EQ(finished.size(), cases.size());
    for (const MemoryWindow::FinishedCheck& check : finished) {
        const CheckReport& report = check.report;
        ASSERT_GE(report.row, 0);
        ASSERT_LT(report.row, static_cast<int32_t>(cases.size()));
        EXPECT_EQ(report.proxy, cases[report.row].first);
        EXPECT_EQ(check.statusThen, report.works ? RowStatus::Working : RowStatus::Failed);
        EXPECT_EQ(AnsiToUtf8(report.reason), infoAtOutcome[report.row]);
        EXPECT_EQ(report.works, report.row <= 1) << report.row;
        // The empty line and the line without a port send nothing, and take no time.
        EXPECT_EQ(report.sent, report.row <= 3) << report.row;
        if (!report.sent) {
            EXPECT_EQ(report.milliseconds, 0) << report.row;
        }
    }
}

TEST_F(CheckTaskTest, WorkingProxyIsRecordedInEveryRunAndCountedOnWithoutAFile)
{
    ScriptedServer working(Behaviour::workingProxy());
    window.addRows({working.address()});
    recordStatuses(0);
    checkAll();
    EXPECT_EQ(statuses(), (std::vector<RowStatus>{RowStatus::Checking, RowStatus::Working}));
    const std::string line = working.address() + "\r\n";
    EXPECT_EQ(resultFileContent(), line);
    EXPECT_EQ(context.resultFile.availableCount, 1);
    EXPECT_EQ(window.paneText(5), "1");
    ASSERT_EQ(working.requests().size(), 1U);
    EXPECT_EQ(working.requests()[0].rfind("GET " + context.probe.url + " HTTP/1.1\r\n", 0), 0U)
        << working.requests()[0];

    StartStopClicked(window, context); // stop the finished run, then check the list again
    checkAll();
    EXPECT_EQ(resultFileContent(), line + line);
    EXPECT_EQ(window.paneText(5), "2");

    // Without a result file the row and the counter still change; pane 5 tells what was saved.
    StartStopClicked(window, context);
    ::close(context.resultFile.fd);
    context.resultFile.fd = -1;
    checkAll();
    EXPECT_EQ(window.status(0), RowStatus::Working);
    EXPECT_EQ(resultFileContent(), line + line);
    EXPECT_EQ(window.paneText(5), AvailablePaneText(3, 2));
}

// A working proxy whose line cannot be written still works and counts, and the failure shows
// where the user looks: pane 1, pane 5, the row's tip and the completion box, which no longer
// claims the proxies were saved. The file size limit makes the writes fail as a full disk does.
TEST_F(CheckTaskTest, FailedSaveIsToldEverywhereAndTheProxyStillCounts)
{
    ScriptedServer working(Behaviour::workingProxy());
    window.addRows({working.address(), working.address()});
    {
        const testbed::FileSizeLimit full(0);
        ASSERT_TRUE(full.active());
        checkAll();
    }

    const std::string reason = DescribeSaveError(EFBIG);
    EXPECT_EQ(window.status(0), RowStatus::Working);
    EXPECT_EQ(window.status(1), RowStatus::Working);
    EXPECT_EQ(context.resultFile.availableCount, 2);
    EXPECT_EQ(context.resultFile.savedCount, 0);
    EXPECT_EQ(resultFileContent(), "");
    EXPECT_EQ(window.paneText(5), AvailablePaneText(2, 0));
    EXPECT_EQ(window.paneText(1), Texts().runComplete); // the end of the run comes last
    EXPECT_NE(window.rows().rowInfo(0).find(Texts().saveFailed + reason), std::string::npos);
    const std::vector<MemoryWindow::Message> messages = window.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, CompletionBoxText(2, reason));
    EXPECT_NE(messages.back().text, Texts().completionBox);
    for (const MemoryWindow::FinishedCheck& check : window.finishedChecks())
        EXPECT_EQ(check.report.saveError, EFBIG);

    // Once the file takes lines again the next run's box counts only its own losses.
    StartStopClicked(window, context);
    checkAll();
    EXPECT_EQ(window.messages().back().text, Texts().completionBox);
    EXPECT_EQ(window.paneText(5), AvailablePaneText(4, 2));
}

// The reply body alone decides, whatever the status, and only the marker's UTF-8 form counts.
TEST_F(CheckTaskTest, MixedListEndsWithTheRightOutcomes)
{
    const std::string marker = "\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B";
    struct Row {
        Behaviour behaviour;
        bool works;
    };
    const std::vector<Row> cases{
        {Behaviour::workingProxy(), true},
        {Behaviour::page("<p>" + marker + "</p>", 404), true},
        {Behaviour::page(marker, 502), true},
        {Behaviour::page("<p>a login page</p>"), false},
        {Behaviour::page("<p>\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2</p>"), false}, // code page 936
        {Behaviour::page(std::string("<p>\0</p>", 8) + marker), false},
        {Behaviour::garbage(), false},
        {Behaviour::refuse(), false},
    };
    std::vector<std::unique_ptr<ScriptedServer>> proxies;
    std::vector<std::string> expectedLines;
    for (const Row& row : cases) {
        proxies.push_back(std::make_unique<ScriptedServer>(row.behaviour));
        window.addRows({proxies.back()->address()});
        if (row.works)
            expectedLines.push_back(proxies.back()->address());
    }
    window.setThreadCountText("4");
    checkAll();

    for (std::size_t row = 0; row < cases.size(); ++row)
        EXPECT_EQ(window.status(static_cast<int32_t>(row)),
                  cases[row].works ? RowStatus::Working : RowStatus::Failed)
            << row;
    EXPECT_EQ(SortedLines(resultFileContent()), Sorted(expectedLines));
    EXPECT_EQ(window.paneText(5), std::to_string(expectedLines.size()));
}

// All tasks held by a pause, then let go at once on 1000 workers: every success is one whole line
// of its own, and the counter agrees with the file and the rows.
TEST_F(CheckTaskTest, ManyProxiesWorkingAtTheSameMomentEachGetOneWholeLine)
{
    constexpr int32_t PROXIES = 1000;
    testbed::ServerFarm farm(PROXIES, Behaviour::workingProxy());
    const std::vector<std::string> addresses = farm.addresses();
    window.addRows(addresses);
    window.setThreadCountText("1000");
    pressPause();
    startRun();
    WaitUntil([&] { return state.pendingTasks.load() == PROXIES; });
    pressPause();
    window.waitForCompletionBoxes(1);

    // A machine under load may let a few connections time out; those rows fail and are not
    // recorded. Every row that worked is in the file exactly once.
    std::vector<std::string> workingRows;
    for (int32_t row = 0; row < PROXIES; ++row)
        if (window.status(row) == RowStatus::Working)
            workingRows.push_back(addresses[row]);
    EXPECT_GT(workingRows.size(), 0U);
    EXPECT_EQ(SortedLines(resultFileContent()), Sorted(workingRows));
    EXPECT_EQ(context.resultFile.availableCount, static_cast<int32_t>(workingRows.size()));
    EXPECT_EQ(window.paneText(5), std::to_string(workingRows.size()));
}

// The task works from the proxy text that the dispatcher took, not from the list.
TEST_F(CheckTaskTest, RowClearedAfterItsTaskWasPostedIsStillRequestedAndRecorded)
{
    ScriptedServer working(Behaviour::workingProxy());
    window.addRows({working.address()});
    pressPause();
    startRun();
    WaitUntil([&] { return state.pendingTasks.load() == 1; });
    window.rows().clear();
    pressPause();
    window.waitForCompletionBoxes(1);

    EXPECT_EQ(working.requests().size(), 1U);
    EXPECT_EQ(resultFileContent(), working.address() + "\r\n");
    EXPECT_EQ(window.paneText(5), "1");
}

// The list is cleared and imported again while a run's checks are queued (paused), then the run
// goes on: the queued checks of the old rows record what they find in the file and the count, and
// count in the run's progress, but write nothing into the new rows that took their indexes.
TEST_F(CheckTaskTest, ChecksQueuedBeforeAClearWriteNothingIntoTheRowsImportedAfterIt)
{
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer imported(Behaviour::workingProxy()); // the new rows': never to be checked
    window.addRows({working.address(), working.address(), refusing.address()});
    pressPause();
    startRun();
    WaitUntil([&] { return state.pendingTasks.load() == 3; });
    window.rows().clear();
    window.addRows({imported.address(), imported.address(), imported.address()});
    pressPause();
    window.waitForCompletionBoxes(1);

    for (int32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(window.status(row), RowStatus::Waiting) << row;
        const RowFacts facts = window.rows().facts(row);
        EXPECT_EQ(facts.info, "") << row;
        EXPECT_EQ(facts.milliseconds, NO_MILLISECONDS) << row;
        EXPECT_EQ(facts.reasonCode, nullptr) << row;
    }
    EXPECT_EQ(window.rows().selection(), -1);
    EXPECT_TRUE(imported.requests().empty());
    EXPECT_EQ(resultFileContent(), working.address() + "\r\n" + working.address() + "\r\n");
    EXPECT_EQ(window.paneText(5), "2");
    const RunCounts counts = state.progress.counts();
    EXPECT_EQ(counts.finished, 3);
    EXPECT_EQ(counts.working, 2);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(window.finishedChecks().size(), 3U);
}

} // namespace

namespace {

struct RetryCase {
    const char* name;
    Behaviour proxy;
    int32_t retries;
    bool works;
    std::size_t requests; // what the proxy got
    int32_t tries;
};

void PrintTo(const RetryCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckRetryTest : public CheckTaskTest, public testing::WithParamInterface<RetryCase> {};

// A check that got no reply is tried again as often as the probe allows; one that got a reply,
// whatever it said, is not. The tip and the report say how many tries it took.
TEST_P(CheckRetryTest, TriesAgainOnlyWhatGotNoReply)
{
    const RetryCase& c = GetParam();
    ScriptedServer proxy(c.proxy);
    context.probe.retries = c.retries;
    context.probe.receiveTimeout = 200;
    window.addRows({proxy.address()});
    checkAll();

    EXPECT_EQ(window.rows().status(0), c.works ? RowStatus::Working : RowStatus::Failed);
    EXPECT_EQ(proxy.requests().size(), c.requests);
    const std::vector<MemoryWindow::FinishedCheck> finished = window.finishedChecks();
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_EQ(finished[0].report.tries, c.tries);
    const std::string tip = AnsiToUtf8(window.rows().rowInfo(0));
    const std::string told = "，共尝试 " + std::to_string(c.tries) + " 次";
    EXPECT_EQ(tip.find(told) != std::string::npos, c.tries > 1) << tip;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckRetryTest,
    testing::Values(RetryCase{"ClosedTwiceThenAnswersOnTheThirdTry",
                              Behaviour::workingProxy().closingFirst(2), 2, true, 3, 3},
                    RetryCase{"ClosedTwiceWithOneRetryFails",
                              Behaviour::workingProxy().closingFirst(2), 1, false, 2, 2},
                    RetryCase{"WithoutRetriesOneTry", Behaviour::workingProxy().closingFirst(1), 0,
                              false, 1, 1},
                    RetryCase{"AlwaysTimesOutUsesEveryTry", Behaviour::silent(), 2, false, 3, 3},
                    RetryCase{"ReplyWithoutMarkerIsNotTriedAgain",
                              Behaviour::page("<p>no marker</p>", 404), 3, false, 1, 1}),
    testbed::CaseName());

// Every try of a check together stays within the check's cap: a proxy that never answers is
// given up at the cap, not after retries times its timeouts.
TEST_F(CheckTaskTest, RetriesEndAtTheTotalCap)
{
    ScriptedServer silent(Behaviour::silent());
    context.probe.retries = MAX_CHECK_RETRIES;
    context.probe.receiveTimeout = 1000;
    context.probe.limits.maxSendMilliseconds = 1500;
    window.addRows({silent.address()});
    checkAll();

    // The second try had what was left of the cap, and the cap ended it.
    const std::vector<MemoryWindow::FinishedCheck> finished = window.finishedChecks();
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_EQ(finished[0].report.tries, 2);
    EXPECT_EQ(ReasonCode(finished[0].report), std::string("total_cap"));
}

} // namespace
