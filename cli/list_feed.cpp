#include "cli/list_feed.h"

#include <poll.h>

#include <chrono>
#include <limits>
#include <utility>

#include "verify/list/list_tidy.h"

namespace {

// A row's index is a 32-bit number.
constexpr int64_t MAX_LINES = std::numeric_limits<int32_t>::max();
// How often a wait of the feed looks at the stop request.
constexpr auto STOP_POLL = std::chrono::milliseconds(100);

// The wait for the list of the thread that takes its rows: each poll short, so a stop request is
// heard.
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
    : m_list(std::move(list)), m_settings(std::move(settings))
{
}

bool ListFeed::readFirstLine(const InputWait& waitForInput)
{
    m_firstLine = m_list->next(waitForInput);
    return m_firstLine.has_value();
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

bool ListFeed::tidied(ListLine& line)
{
    if (!m_settings.tidy)
        return true;
    TidiedLine tidy = TidyLine(line.text);
    if (tidy.action == TidyAction::Drop) {
        m_tidyDropped.fetch_add(1);
        return false;
    }
    if (tidy.action == TidyAction::Rewrite) {
        line.text = std::move(tidy.proxy);
        m_tidyRewritten.fetch_add(1);
    }
    return true;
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
        if (!wanted(*line) || !tidied(*line))
            continue;
        m_fed.fetch_add(1);
        // The last line of a list: its size is known as soon as it is handed out.
        if (!m_firstLine && m_list->endsHere() && !m_list->failure())
            m_allFed.store(true);
        return FedRow{static_cast<int32_t>(line->number - 1), std::move(line->text), std::nullopt};
    }
}
