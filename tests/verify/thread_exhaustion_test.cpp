// Runs when the system gives no more threads (RLIMIT_NPROC): the run either gets every thread it
// needs or does not start and says so, and a stop never needs a thread it cannot have. Each case
// runs in a child process under a user of its own, so that the limit counts the child's threads
// and nothing else; the limit does not bind root, so the child must be made by root.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/memory_window.h"
#include "verify/list/row_status.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"
#include "verify/run/run_session.h"
#include "verify/text/system_texts.h"

namespace {

// A child that hangs instead of ending is a failure too.
constexpr unsigned CHILD_SECONDS = 60;

// What the child found; any other exit (a signal, an abort) fails the test as well.
enum ChildVerdict : int { AS_EXPECTED = 0, WRONG = 1, NO_USER = 2 };

// The session ends the run, waits for the dispatcher and clears the active context when the
// child's body returns.
struct ChildRun {
    ChildRun()
    {
        window.watch(context);
        context.dispatchPacingMicroseconds = 0;
        window.setCompletionBoxClosesAtOnce(true);
        // Empty lines fail without a request: the case needs no network and no resolver.
        window.addRows(std::vector<std::string>(5, ""));
    }
    MemoryWindow window;
    RunSession session{window};
    RunContext& context = session.context();
};

// Runs `body` in a child allowed `threads` threads besides its own, as a user nothing else runs
// as. The child ends with the body's verdict.
int inChildWithThreads(rlim_t threads, const std::function<bool()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(CHILD_SECONDS);
        const uid_t user = 62'000 + static_cast<uid_t>(::getpid() % 1000);
        const rlimit limit{threads + 1, threads + 1};
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0 || ::setresuid(user, user, user) != 0)
            ::_exit(NO_USER);
        ::_exit(body() ? AS_EXPECTED : WRONG);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ThreadExhaustionTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the thread limit binds only a user of its own, which needs root to be";
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "ThreadSanitizer's runtime makes a thread of its own in the child, so the "
                        "threads left for the run cannot be counted exactly";
#endif
    }
};

TEST_F(ThreadExhaustionTest, RunThatCannotHaveAThreadDoesNotStartAndSaysSo)
{
    const int verdict = inChildWithThreads(0, [] {
        ChildRun run;
        StartStopClicked(run.window, run.context);
        const std::vector<MemoryWindow::Message> messages = run.window.messages();
        const bool refused = run.window.caption(WindowButton::StartStop) == Texts().start &&
                             messages.size() == 1 && messages[0].text == Texts().noThreads &&
                             run.window.paneText(1) != Texts().runStarted;
        StopRun(run.context); // the window closing: nothing to end, and no thread needed
        return refused;
    });
    EXPECT_EQ(verdict, AS_EXPECTED);
}

// Room for the stop's helper, the dispatcher and one worker: the pool, asked for 20, must not
// take the dispatcher's thread.
TEST_F(ThreadExhaustionTest, DispatcherGetsItsThreadBeforeThePoolTakesTheRest)
{
    const int verdict = inChildWithThreads(3, [] {
        ChildRun run;
        run.window.setThreadCountText("20");
        StartStopClicked(run.window, run.context);
        run.window.waitForCompletionBoxes(1);
        bool allChecked = true;
        for (int32_t row = 0; row < run.window.rows().itemCount(); ++row)
            allChecked = allChecked && run.window.status(row) == RowStatus::Failed;
        StartStopClicked(run.window, run.context);
        return allChecked && run.window.caption(WindowButton::StartStop) == Texts().start;
    });
    EXPECT_EQ(verdict, AS_EXPECTED);
}

// Every thread the limit allows is in use when the stop comes (the pool, asked for 2, has what
// the helper and the dispatcher left): the stop must end, not abort.
TEST_F(ThreadExhaustionTest, StopNeedsNoNewThread)
{
    const int verdict = inChildWithThreads(3, [] {
        ChildRun run;
        run.window.setThreadCountText("2");
        PauseContinueClicked(run.window,
                             run.context); // the one worker holds its task; the dispatcher waits
        StartStopClicked(run.window, run.context);
        if (run.window.caption(WindowButton::StartStop) != Texts().stop)
            return false;
        StartStopClicked(run.window, run.context);
        return run.window.caption(WindowButton::StartStop) == Texts().start &&
               run.window.paneText(1) == Texts().runStopped;
    });
    EXPECT_EQ(verdict, AS_EXPECTED);
}

} // namespace
