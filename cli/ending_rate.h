#pragma once
// How fast checks end lately: the count of outcomes sampled over the last few seconds, so the
// time left follows the run's pace now, not its average since the start (which a burst of fast
// refusals at the start, or a tail of slow proxies at the end, would skew).

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

class EndingRate {
  public:
    using Clock = std::chrono::steady_clock;

    // `window`: how far back the rate looks.
    explicit EndingRate(Clock::duration window);

    // Notes that `checked` outcomes were reached by `now`; times never go back.
    void sample(Clock::time_point now, int64_t checked);
    // Outcomes per second between the oldest sample inside the window and the newest; 0 before
    // two samples span any time.
    [[nodiscard]] double perSecond() const;

  private:
    const Clock::duration m_window;
    std::deque<std::pair<Clock::time_point, int64_t>> m_samples;
};
