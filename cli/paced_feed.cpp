#include "cli/paced_feed.h"

#include <algorithm>
#include <thread>

#include "verify/list/proxy_look_up.h"

namespace {

// How often a wait of the feed looks at the stop request.
constexpr auto STOP_POLL = std::chrono::milliseconds(100);
constexpr auto LOOK_UP_POLL = std::chrono::milliseconds(1);

std::chrono::steady_clock::duration intervalFor(int32_t checksPerSecond)
{
    if (checksPerSecond <= 0)
        return std::chrono::steady_clock::duration::zero();
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::seconds(1)) /
           checksPerSecond;
}

} // namespace

PacedFeed::PacedFeed(RowFeed& source, const PaceSettings& settings)
    : m_source(source), m_interval(intervalFor(settings.checksPerSecond)),
      m_lookUpLimit(settings.lookUpsAtOnce > 0 ? settings.lookUpsAtOnce : 0)
{
}

void PacedFeed::checkEnded(const std::string& proxy)
{
    if (m_lookUpLimit > 0 && ProxyNeedsLookUp(proxy))
        m_lookUpsUnderWay.fetch_sub(1);
}

std::optional<FedRow> PacedFeed::next(const std::function<bool()>& stopRequested)
{
    std::optional<FedRow> row = m_source.next(stopRequested);
    if (!row || !waitForLookUpRoom(row->proxy, stopRequested) || !waitForTurn(stopRequested))
        return std::nullopt;
    return row;
}

// A row whose end is already known counts too: its check ends the same way whichever it is.
bool PacedFeed::waitForLookUpRoom(const std::string& proxy,
                                  const std::function<bool()>& stopRequested)
{
    if (m_lookUpLimit == 0 || !ProxyNeedsLookUp(proxy))
        return true;
    while (m_lookUpsUnderWay.load() >= m_lookUpLimit) {
        if (stopRequested())
            return false;
        std::this_thread::sleep_for(LOOK_UP_POLL);
    }
    m_lookUpsUnderWay.fetch_add(1);
    return true;
}

// Evenly spaced: a row waits for its turn, the turns keep to their schedule (a sleep's overshoot
// is not added to the next turn), and turns missed while every thread was busy are not made up
// for: after a late turn the next comes half a turn later at the soonest, then the schedule goes
// on from there. So no second holds more than one row over the rate.
bool PacedFeed::waitForTurn(const std::function<bool()>& stopRequested)
{
    if (m_interval == std::chrono::steady_clock::duration::zero())
        return true;
    for (auto now = std::chrono::steady_clock::now(); now < m_nextAllowed;
         now = std::chrono::steady_clock::now()) {
        if (stopRequested())
            return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(m_nextAllowed - now, STOP_POLL));
    }
    const auto given = std::chrono::steady_clock::now();
    m_nextAllowed = m_firstGiven ? std::max(m_nextAllowed + m_interval, given + m_interval / 2)
                                 : given + m_interval;
    m_firstGiven = true;
    return true;
}
