#include "cli/ending_rate.h"

EndingRate::EndingRate(Clock::duration window) : m_window(window) {}

void EndingRate::sample(Clock::time_point now, int64_t checked)
{
    m_samples.emplace_back(now, checked);
    // Keep one sample at or before the window's start, so the rate always spans the window.
    while (m_samples.size() > 2 && m_samples[1].first <= now - m_window)
        m_samples.pop_front();
}

double EndingRate::perSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    const auto& [firstTime, firstCount] = m_samples.front();
    const auto& [lastTime, lastCount] = m_samples.back();
    const double seconds = std::chrono::duration<double>(lastTime - firstTime).count();
    return seconds > 0 ? static_cast<double>(lastCount - firstCount) / seconds : 0;
}
