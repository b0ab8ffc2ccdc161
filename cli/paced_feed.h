#pragma once
// The rows of another feed, handed on no faster than the run may begin their checks: at most
// --rate a second, and no more checks of proxies named by host name at once than the open-file
// limit leaves room for (their look-up takes descriptors of its own).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "verify/run/row_feed.h"

struct PaceSettings {
    int32_t checksPerSecond = 0; // 0: no limit
    int64_t lookUpsAtOnce = 0;   // 0: no limit; else at least 1
};

class PacedFeed final : public RowFeed {
  public:
    // `source` outlives this feed.
    PacedFeed(RowFeed& source, const PaceSettings& settings);

    // The check of a row this feed gave, of `proxy`, has ended. Any thread.
    void checkEnded(const std::string& proxy);

    // RowFeed: one thread at a time.
    std::optional<FedRow> next(const std::function<bool()>& stopRequested) override;

  private:
    // Each false when a stop request came first.
    bool waitForLookUpRoom(const std::string& proxy, const std::function<bool()>& stopRequested);
    bool waitForTurn(const std::function<bool()>& stopRequested);

    RowFeed& m_source;
    const std::chrono::steady_clock::duration m_interval; // between two rows given; 0: none
    const int64_t m_lookUpLimit;
    std::chrono::steady_clock::time_point m_nextAllowed{};
    bool m_firstGiven = false;
    std::atomic<int64_t> m_lookUpsUnderWay{0};
};
