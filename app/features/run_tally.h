#pragma once
// What a run has done so far, counted from the statuses its rows show: checks begun ("正在验证")
// and ended ("代理可用" or "代理失效"), working proxies found, the checks under way with the time
// each began, and the rate at which checks have been ending lately. A row whose "正在验证" was
// never seen (its outcome came in the same update) counts as begun and ended at once.
// Not thread-safe: its owner's thread alone uses it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

enum class RowStatus : uint8_t { Other, Waiting, Checking, Working, Failed };

// The status that a "状态" cell (code page 936) shows.
[[nodiscard]] RowStatus StatusOf(const std::string& gbkStatus);

class RunTally {
  public:
    using Clock = std::chrono::steady_clock;
    // How far back the rate looks: long enough to even out bursts, short enough to follow a
    // change of pace (a pause, the slow tail of a run).
    static constexpr Clock::duration RATE_WINDOW = std::chrono::seconds(10);

    // A run over `total` rows begins now: every count starts again from 0.
    void beginRun(int64_t total, Clock::time_point now);
    // Row `row` shows `status` from `now` on.
    void rowShows(int32_t row, RowStatus status, Clock::time_point now);
    // The list was cleared: its rows are gone, and with them their checks under way.
    void forgetRows();

    int64_t total() const { return m_total; }
    int64_t begun() const { return m_begun; }
    int64_t ended() const { return m_ended; }
    int64_t working() const { return m_working; }
    int64_t underWay() const { return static_cast<int64_t>(m_underWay.size()); }
    // Checks ended per second over the last RATE_WINDOW (or since the run began, when that is
    // shorter); 0 when none.
    double endsPerSecond(Clock::time_point now);
    // When the newest check under way that began before `limit` began; nothing when there is
    // none.
    std::optional<Clock::time_point> newestStartUnderWayBefore(Clock::time_point limit) const;

  private:
    void dropOldEnds(Clock::time_point now);

    int64_t m_total = 0;
    int64_t m_begun = 0;
    int64_t m_ended = 0;
    int64_t m_working = 0;
    Clock::time_point m_runBegan{};
    std::vector<RowStatus> m_shown;                            // per row: the last status seen
    std::unordered_map<int32_t, Clock::time_point> m_underWay; // row -> when its check began
    std::deque<Clock::time_point> m_recentEnds;                // within RATE_WINDOW
};
