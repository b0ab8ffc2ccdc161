#pragma once
// A run's whole context on the in-memory window, with its result file in a fresh directory, in a
// session of its own (the context the check tasks work on). Whatever a test leaves running is
// stopped and waited for before the context goes away.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/memory_window.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/run/dispatcher.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"
#include "verify/run/run_session.h"
#include "verify/text/system_texts.h"

using testbed::Behaviour;
using testbed::ScriptedServer;

class RunFixture : public ::testing::Test {
  protected:
    RunFixture()
    {
        window.watch(context);
        EXPECT_TRUE(OpenResultFile(context.resultFile, directory()));
        // Nothing may leave this machine: the probe names a local origin, which only a request
        // that goes straight to it (no proxy) would reach.
        context.probe.url = probeOrigin.url("/");
        context.dispatchPacingMicroseconds = 0;
        window.setCompletionBoxClosesAtOnce(true);
    }

    // A completion box still up goes with the window; then the session ends the run.
    ~RunFixture() override { window.closeWindow(); }

    [[nodiscard]] std::string directory() const { return scratch.path().string() + "/"; }
    [[nodiscard]] std::string resultFileContent() const
    {
        std::ifstream file(directory() + RESULT_FILE_NAME, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Presses 按钮1 and expects a run to have started.
    void startRun()
    {
        ASSERT_EQ(window.caption(WindowButton::StartStop), Texts().start);
        StartStopClicked(window, context);
        ASSERT_EQ(window.caption(WindowButton::StartStop), Texts().stop);
    }

    void pressPause() { PauseContinueClicked(window, context); }

    testbed::ScratchDirectory scratch;
    ScriptedServer probeOrigin{Behaviour::page("the probe, reached without a proxy")};
    ScriptedServer refusing{Behaviour::refuse()};
    MemoryWindow window;
    RunSession session{window};
    RunContext& context = session.context();
    RunState& state = context.state;
};

// Waits for a condition on the units' own state that other threads make true.
template <typename Condition> void WaitUntil(Condition condition)
{
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
