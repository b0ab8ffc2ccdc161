#include "cli/console_feed.h"

#include <utility>

ConsoleFeed::ConsoleFeed(std::unique_ptr<ListFeed> list, const ConsoleFeedSettings& settings)
    : m_list(std::move(list))
{
    RowFeed* source = m_list.get();
    if (settings.connectPass) {
        // Only the pace: the pass's connects take no look-up of the checks' kind.
        m_passPaced =
            std::make_unique<PacedFeed>(*source, PaceSettings{settings.pace.checksPerSecond, 0});
        m_pass = std::make_unique<ConnectFirstFeed>(*m_passPaced, *settings.connectPass);
        source = m_pass.get();
    }
    m_paced = std::make_unique<PacedFeed>(*source, settings.pace);
}

ConsoleFeed::~ConsoleFeed()
{
    stop();
}

bool ConsoleFeed::start()
{
    return !m_pass || m_pass->start();
}

void ConsoleFeed::stop()
{
    if (m_pass)
        m_pass->stop();
}

bool ConsoleFeed::allGiven() const
{
    return m_list->allFed() && (!m_pass || m_pass->allGiven());
}
