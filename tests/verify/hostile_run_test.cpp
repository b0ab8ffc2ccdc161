// The hostile soak at a size that ThreadSanitizer runs in reasonable time: every behaviour of the
// test bed and the odd lines, 200 workers, a pause and a continue, a stop part-way and a second
// full run, on the in-memory window and the real engine.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/hang_watchdog.h"
#include "tests/support/hostile_farm.h"
#include "tests/support/memory_window.h"
#include "tests/support/process_memory.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/soak_scenario.h"
#include "verify/list/import_splitter.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"
#include "verify/run/run_session.h"
#include "verify/text/system_texts.h"

namespace {

constexpr std::size_t ROWS = 2'000;
constexpr int32_t WORKERS = 200;
// Small caps keep the slow kinds short and make the large replies reach them.
constexpr std::size_t REPLY_CAP_BYTES = std::size_t{64} * 1024;
constexpr int32_t SEND_CAP_MILLISECONDS = 8'000;

class MemorySoakDriver final : public testbed::SoakDriver {
  public:
    MemorySoakDriver(MemoryWindow& window, RunContext& context)
        : m_window(window), m_context(context)
    {
    }

    void pressStartStop() override { StartStopClicked(m_window, m_context); }
    void pressPauseContinue() override { PauseContinueClicked(m_window, m_context); }
    std::string paneText(int32_t pane) override { return m_window.paneText(pane); }
    std::vector<RowStatus> statuses() override
    {
        return everyRow<RowStatus>(
            [this](int32_t row) { return m_window.status(row).value_or(RowStatus::Waiting); });
    }
    std::vector<std::string> rowInfos() override
    {
        return everyRow<std::string>([this](int32_t row) { return m_window.rows().rowInfo(row); });
    }
    bool completionBoxShown() override { return m_window.completionBoxesShown() > m_closed; }
    void closeCompletionBox() override
    {
        m_window.releaseCompletionBoxes();
        m_closed = m_window.completionBoxesShown();
    }

  private:
    template <typename Value, typename Read> std::vector<Value> everyRow(Read read)
    {
        std::vector<Value> all;
        const int32_t rows = m_window.rows().itemCount();
        all.reserve(static_cast<std::size_t>(rows));
        for (int32_t row = 0; row < rows; ++row)
            all.push_back(read(row));
        return all;
    }

    MemoryWindow& m_window;
    RunContext& m_context;
    int32_t m_closed = 0;
};

// The whole test bed (the origin behind the real proxies, every scripted proxy) runs in this
// process, so under ThreadSanitizer it is instrumented too and serves several times slower; on a
// loaded machine a reply through a real proxy, which adds a process of its own and the origin's
// thread on the way, then came past the receive timeout now and again, and the row failed. The
// timeouts and caps are scaled instead, and every behaviour of the mix with them (they are made
// from the probe), so each kind keeps its meaning: in time stays in time, too slow too slow.
constexpr int32_t TIME_SCALE = testbed::UNDER_SANITIZER ? 3 : 1;

ProbeSettings soakProbe()
{
    ProbeSettings probe;
    probe.limits.maxReplyBytes = REPLY_CAP_BYTES;
    probe.limits.maxSendMilliseconds = SEND_CAP_MILLISECONDS * TIME_SCALE;
    probe.connectTimeout *= TIME_SCALE;
    probe.sendTimeout *= TIME_SCALE;
    probe.receiveTimeout *= TIME_SCALE;
    return probe;
}

class HostileRunTest : public ::testing::Test {
  protected:
    HostileRunTest() : farm(ROWS, soakProbe())
    {
        window.watch(context);
        context.probe = soakProbe();
        context.probe.url = farm.probeUrl();
        EXPECT_TRUE(OpenResultFile(context.resultFile, scratch.path().string() + "/"));
    }

    // Whatever an assertion left running ends with the session, once a box still up has gone
    // with the window.
    ~HostileRunTest() override { window.closeWindow(); }

    testbed::HostileFarm farm;
    testbed::ScratchDirectory scratch;
    MemoryWindow window;
    RunSession session{window};
    RunContext& context = session.context();
};

TEST_F(HostileRunTest, SurvivesPauseStopAndASecondRunOfEveryBehaviour)
{
    const std::string list = farm.listFile();
    std::vector<std::string> rows;
    for (const std::string_view line : SplitImportText(list))
        rows.emplace_back(line);
    ASSERT_EQ(rows.size(), farm.lines().size());
    window.addRows(rows);

    testbed::SoakPlan plan;
    plan.workers = WORKERS;
    plan.resultFilePath = scratch.path().string() + "/" + RESULT_FILE_NAME;
    plan.stopAt = 0.4;
    plan.rowsPostedWhilePaused = 200;
    if (!testbed::UNDER_SANITIZER) {
        plan.residentBoundKibibytes = testbed::ResidentBoundKibibytes(
            testbed::ReadResidentMemory().currentKibibytes, WORKERS, farm, context);
    }
    testbed::HangWatchdog watchdog(
        2 * testbed::SoakBound(rows.size(), WORKERS, context, plan.rowsPostedWhilePaused),
        "the hostile run on the in-memory window");
    MemorySoakDriver driver(window, context);
    testbed::RunHostileSoak(driver, context, farm, plan, watchdog);
}

} // namespace
