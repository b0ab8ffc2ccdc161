// The connect pass between the list and the run: each row of its source comes out once, carrying
// the end its connect found when that ends its check, and the pass never holds more rows than it
// has connects.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/connect_first_feed.h"
#include "tests/support/test_servers.h"
#include "verify/run/row_feed.h"
#include "web/connect_pass.h"

namespace {

using testbed::Behaviour;
using testbed::ScriptedServer;

// Gives its rows in order, and tells on each row it gives whether that row was more than
// `rowsHeld` ahead of the rows asked of the feed: `asked` counts those, raised before each ask.
class CountingSource final : public RowFeed {
  public:
    CountingSource(std::vector<std::string> proxies, int64_t rowsHeld,
                   const std::atomic<int64_t>& asked)
        : m_proxies(std::move(proxies)), m_rowsHeld(rowsHeld), m_asked(asked)
    {
    }

    std::optional<FedRow> next(const std::function<bool()>& /*stopRequested*/) override
    {
        if (m_given == static_cast<int64_t>(m_proxies.size()))
            return std::nullopt;
        if (m_given + 1 > m_rowsHeld + m_asked.load())
            m_tooFarAhead.store(true);
        const auto index = static_cast<int32_t>(m_given++);
        return FedRow{index, m_proxies[static_cast<std::size_t>(index)], std::nullopt};
    }

    [[nodiscard]] bool wentTooFarAhead() const { return m_tooFarAhead.load(); }

  private:
    const std::vector<std::string> m_proxies;
    const int64_t m_rowsHeld;
    const std::atomic<int64_t>& m_asked;
    int64_t m_given = 0; // the feed's own thread only
    std::atomic<bool> m_tooFarAhead{false};
};

TEST(ConnectFirstFeedTest, EachRowComesOnceWithWhatItsConnectFoundAndFewAhead)
{
    constexpr int64_t CONNECTS = 3;
    ScriptedServer refusing(Behaviour::refuse());
    ScriptedServer answering(Behaviour::workingProxy());
    constexpr int ROWS = 30;
    std::vector<std::string> proxies;
    proxies.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i)
        proxies.push_back(i % 3 == 0   ? refusing.address()
                          : i % 3 == 1 ? answering.address()
                                       : "not a proxy");
    std::atomic<int64_t> asked{0};
    CountingSource source(proxies, CONNECTS, asked);
    ConnectPassSettings settings;
    settings.connectTimeoutMilliseconds = 2000;
    settings.maxSockets = CONNECTS;
    settings.lookUpThreads = 1;
    ConnectFirstFeed feed(source, settings);
    ASSERT_TRUE(feed.start());

    std::map<int32_t, std::optional<HttpOutcomeKind>> found;
    const std::function<bool()> never = [] { return false; };
    for (;;) {
        asked.fetch_add(1);
        std::optional<FedRow> row = feed.next(never);
        if (!row)
            break;
        EXPECT_EQ(row->proxy, proxies[static_cast<std::size_t>(row->index)]);
        const std::optional<HttpOutcomeKind> kind =
            row->known ? std::optional(row->known->kind) : std::nullopt;
        EXPECT_TRUE(found.emplace(row->index, kind).second) << "row " << row->index << " twice";
    }
    feed.stop();

    EXPECT_TRUE(feed.allGiven());
    EXPECT_FALSE(source.wentTooFarAhead());
    ASSERT_EQ(found.size(), proxies.size());
    for (const auto& [index, kind] : found) {
        if (index % 3 == 0)
            EXPECT_EQ(kind, HttpOutcomeKind::ConnectRefused) << index;
        else
            EXPECT_EQ(kind, std::nullopt) << index;
    }
}

// A stop while the pass holds its connects and the source still has rows ends the feed's
// threads; rows not handed on never are.
TEST(ConnectFirstFeedTest, StopEndsItWhileTheSourceHasRowsLeft)
{
    ScriptedServer hanging(Behaviour::backlogged());
    const std::atomic<int64_t> asked{0};
    CountingSource source(std::vector<std::string>(100, hanging.address()), 100, asked);
    ConnectPassSettings settings;
    settings.connectTimeoutMilliseconds = 60'000;
    settings.maxSockets = 4;
    settings.lookUpThreads = 1;
    ConnectFirstFeed feed(source, settings);
    ASSERT_TRUE(feed.start());
    feed.stop();
    EXPECT_FALSE(feed.allGiven());
    // Once the pass has ended, next() waits no more: what it found, then nothing.
    int64_t handedOn = 0;
    while (feed.next([] { return false; }))
        ++handedOn;
    EXPECT_LE(handedOn, 4);
}

} // namespace
