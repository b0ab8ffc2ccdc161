#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/verify/run_fixture.h"

namespace {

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
        window.onStatusChange(row, [this](const std::string& text) {
            std::lock_guard lock(m_statusesLock);
            m_statuses.push_back(text);
        });
    }
    std::vector<std::string> statuses()
    {
        std::lock_guard lock(m_statusesLock);
        return m_statuses;
    }

private:
    int32_t m_runs = 0;
    std::mutex m_statusesLock;
    std::vector<std::string> m_statuses;
};

TEST_F(CheckTaskTest, RefusedProxyFailsAndRecordsNothing)
{
    window.addRows({RefusingProxy()});
    recordStatuses(0);
    checkAll();
    EXPECT_EQ(statuses(), (std::vector<std::string>{Texts().checking, Texts().failed}));
    EXPECT_EQ(window.currentSelection(), 0);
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
    EXPECT_EQ(statuses(), (std::vector<std::string>{Texts().checking, Texts().failed}));
    EXPECT_FALSE(probeOrigin.wasConnectedTo());
    EXPECT_EQ(resultFileContent(), "");
    EXPECT_EQ(context.resultFile.availableCount, 0);
}

} // namespace
