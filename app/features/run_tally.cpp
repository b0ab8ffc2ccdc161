#include "app/features/run_tally.h"

#include <algorithm>

#include "verify/system_texts.h"

RowStatus StatusOf(const std::string& gbkStatus)
{
    const SystemTexts& texts = Texts();
    if (gbkStatus == texts.waiting)
        return RowStatus::Waiting;
    if (gbkStatus == texts.checking)
        return RowStatus::Checking;
    if (gbkStatus == texts.working)
        return RowStatus::Working;
    if (gbkStatus == texts.failed)
        return RowStatus::Failed;
    return RowStatus::Other;
}

void RunTally::beginRun(int64_t total, Clock::time_point now)
{
    m_total = total;
    m_begun = 0;
    m_ended = 0;
    m_working = 0;
    m_runBegan = now;
    m_underWay.clear();
    m_recentEnds.clear();
}

void RunTally::rowShows(int32_t row, RowStatus status, Clock::time_point now)
{
    if (row < 0)
        return;
    const auto index = static_cast<std::size_t>(row);
    if (index >= m_shown.size())
        m_shown.resize(index + 1, RowStatus::Other);
    const RowStatus before = m_shown[index];
    m_shown[index] = status;
    if (status == before)
        return;
    if (status == RowStatus::Checking) {
        ++m_begun;
        m_underWay[row] = now;
        return;
    }
    if (status == RowStatus::Waiting) {
        // A stop cut its check off: no longer under way, and it never ended.
        m_underWay.erase(row);
        return;
    }
    if (status != RowStatus::Working && status != RowStatus::Failed)
        return;
    if (m_underWay.erase(row) == 0)
        ++m_begun; // its beginning was not seen
    ++m_ended;
    if (status == RowStatus::Working)
        ++m_working;
    m_recentEnds.push_back(now);
    dropOldEnds(now);
}

void RunTally::forgetRows()
{
    m_shown.clear();
    m_shown.shrink_to_fit();
    m_underWay.clear();
}

void RunTally::dropOldEnds(Clock::time_point now)
{
    while (!m_recentEnds.empty() && now - m_recentEnds.front() > RATE_WINDOW)
        m_recentEnds.pop_front();
}

double RunTally::endsPerSecond(Clock::time_point now)
{
    dropOldEnds(now);
    if (m_recentEnds.empty())
        return 0;
    const Clock::duration span = std::min(RATE_WINDOW, now - m_runBegan);
    const double seconds = std::chrono::duration<double>(span).count();
    // In the first moments of a run the span is tiny; a second at least keeps the rate sane.
    return static_cast<double>(m_recentEnds.size()) / std::max(seconds, 1.0);
}

std::optional<RunTally::Clock::time_point>
RunTally::newestStartUnderWayBefore(Clock::time_point limit) const
{
    std::optional<Clock::time_point> newest;
    for (const auto& [row, began] : m_underWay) {
        if (began < limit && (!newest || began > *newest))
            newest = began;
    }
    return newest;
}
