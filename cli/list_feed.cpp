#include "cli/list_feed.h"

#include <poll.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "verify/list/proxy_look_up.h"

namespace {

// A row's index is a 32-bit number.
constexpr int64_t MAX_LINES = std::numeric_limits<int32_t>::max();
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

// The dispatcher's wait for the list: each poll short, so a stop request is heard.
InputWait waitUnless(const std::function<bool()>& stopRequested)
{
    return [&stopRequested](int fd) {
        pollfd input{fd, POLLIN, 0};
        for (;;) {
            if (stopRequested())
                return false;
            const int ready = ::poll(&input, 1, static_cast<int>(STOP_POLL.count()));
            if (ready != 0)
                return true; // readable, at its end, or an error the read reports
        }
    };
}

} // namespace

ListFeed::ListFeed(std::unique_ptr<ListFile> list, ListFeedSettings settings)
    : m_list(std::move(list)), m_settings(std::move(settings)),
      m_interval(intervalFor(m_settings.checksPerSecond))
{
}

bool ListFeed::readFirstLine(const InputWait& waitForInput)
{
    m_firstLine = m_list->next(waitForInput);
    return m_firstLine.has_value();
}

void ListFeed::limitLookUps(int64_t atOnce)
{
    m_lookUpLimit = std::max<int64_t>(atOnce, 1);
}

void ListFeed::checkEnded(const std::string& proxy)
{
    if (m_lookUpLimit > 0 && ProxyNeedsLookUp(proxy))
        m_lookUpsUnderWay.fetch_sub(1);
}

std::string ListFeed::failure() const
{
    std::lock_guard lock(m_mutex);
    if (!m_failure.empty())
        return m_failure;
    const std::optional<ReadFailure>& read = m_list->failure();
    return read && !read->stopped ? read->reason : std::string();
}

std::optional<ListLine> ListFeed::nextLine(const InputWait& waitForInput)
{
    if (m_firstLine) {
        std::optional<ListLine> first = std::move(m_firstLine);
        m_firstLine.reset();
        return first;
    }
    return m_list->next(waitForInput);
}

bool ListFeed::wanted(const ListLine& line) const
{
    return m_settings.shard.takes(line.number) && !m_settings.recorded.contains(line.number);
}

std::optional<FedRow> ListFeed::next(const std::function<bool()>& stopRequested)
{
    const InputWait wait = waitUnless(stopRequested);
    for (;;) {
        std::optional<ListLine> line = nextLine(wait);
        if (!line) {
            const std::optional<ReadFailure>& failure = m_list->failure();
            if (!failure)
                m_allFed.store(true);
            return std::nullopt;
        }
        m_linesRead.store(line->number);
        if (line->number > MAX_LINES) {
            std::lock_guard lock(m_mutex);
            m_failure = "it has more than " + std::to_string(MAX_LINES) +
                        " lines, more than a run can number";
            return std::nullopt;
        }
        if (!wanted(*line))
            continue;
        if (!waitForLookUpRoom(line->text, stopRequested) || !waitForRate(stopRequested))
            return std::nullopt;
        m_fed.fetch_add(1);
        // The last line of a list: its size is known as soon as it is handed out.
        if (!m_firstLine && m_list->endsHere() && !m_list->failure())
            m_allFed.store(true);
        return FedRow{static_cast<int32_t>(line->number - 1), std::move(line->text)};
    }
}

bool ListFeed::waitForLookUpRoom(const std::string& proxy,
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

// Evenly spaced: a check waits for its turn, the turns keep to their schedule (a sleep's overshoot
// is not added to the next turn), and turns missed while every thread was busy are not made up
// for: after a late turn the next comes half a turn later at the soonest, then the schedule goes
// on from there. So no second holds more than one check over the rate.
bool ListFeed::waitForRate(const std::function<bool()>& stopRequested)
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
    const auto began = std::chrono::steady_clock::now();
    m_nextAllowed = m_firstBegun ? std::max(m_nextAllowed + m_interval, began + m_interval / 2)
                                 : began + m_interval;
    m_firstBegun = true;
    return true;
}
