#include "app/port/view_follow.h"

#include <utility>

void ViewFollow::note(const FollowTargets& targets)
{
    if (targets.selection)
        m_waiting.selection = targets.selection;
    if (targets.scrollTarget) {
        m_newestTarget = targets.scrollTarget;
        if (!m_away)
            m_waiting.scrollTarget = targets.scrollTarget;
    }
}

void ViewFollow::resume()
{
    m_away = false;
    if (m_newestTarget)
        m_waiting.scrollTarget = m_newestTarget;
    m_lastFollow.reset();
}

FollowTargets ViewFollow::takeDue(Clock::time_point now, bool atOnce)
{
    if (!m_waiting.any())
        return {};
    const std::optional<Clock::time_point> due = dueAt();
    if (!atOnce && due && now < *due)
        return {};
    m_lastFollow = now;
    FollowTargets shown;
    std::swap(shown, m_waiting);
    if (m_away)
        shown.scrollTarget.reset();
    return shown;
}

std::optional<ViewFollow::Clock::time_point> ViewFollow::dueAt() const
{
    if (!m_waiting.any())
        return std::nullopt;
    // Nothing followed yet: due already, and still a time that a clock's reading can be taken from.
    if (!m_lastFollow)
        return Clock::time_point{};
    return *m_lastFollow + FOLLOW_INTERVAL;
}
