#include "cli/connect_first_feed.h"

#include <algorithm>
#include <system_error>
#include <utility>

ConnectFirstFeed::ConnectFirstFeed(int32_t rowCount, ProxyOfRow proxyOfRow,
                                   const ConnectPassSettings& settings)
    : m_rowCount(rowCount), m_proxyOfRow(std::move(proxyOfRow)),
      m_rowsAhead(static_cast<int64_t>(std::max<std::size_t>(1, settings.maxSockets))),
      m_pass(settings)
{
}

ConnectFirstFeed::~ConnectFirstFeed()
{
    stop();
}

bool ConnectFirstFeed::start()
{
    if (!m_pass.valid())
        return false;
    try {
        m_thread = std::thread([this] {
            m_pass.run([this](ConnectTarget& target) { return supply(target); },
                       [this](const ConnectFinding& finding) { found(finding); });
            std::lock_guard lock(m_mutex);
            m_passEnded = true;
            m_foundOne.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ConnectFirstFeed::stop()
{
    m_pass.stop();
    if (m_thread.joinable())
        m_thread.join();
}

ConnectPass::Supply ConnectFirstFeed::supply(ConnectTarget& target)
{
    if (m_nextRow >= m_rowCount)
        return ConnectPass::Supply::End;
    {
        std::lock_guard lock(m_mutex);
        if (m_foundCount - m_begunCount >= m_rowsAhead) {
            m_waitingForRoom = true;
            return ConnectPass::Supply::Later;
        }
    }
    target.id = static_cast<uint64_t>(m_nextRow);
    target.proxy = m_proxyOfRow(m_nextRow);
    ++m_nextRow;
    return ConnectPass::Supply::Target;
}

void ConnectFirstFeed::found(const ConnectFinding& finding)
{
    const auto row = static_cast<int32_t>(finding.id);
    std::lock_guard lock(m_mutex);
    if (finding.failure)
        m_known[row] = KnownFailure{*finding.failure, finding.milliseconds};
    m_found.push_back(row);
    ++m_foundCount;
    m_foundOne.notify_one();
}

RowFeed::Step ConnectFirstFeed::next(int32_t& row, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    m_foundOne.wait_for(lock, limit, [this] { return !m_found.empty() || m_passEnded; });
    if (!m_found.empty()) {
        row = m_found.front();
        m_found.pop_front();
        return Step::Row;
    }
    return m_passEnded ? Step::End : Step::Wait;
}

std::optional<KnownFailure> ConnectFirstFeed::checkBegins(int32_t row)
{
    std::optional<KnownFailure> known;
    bool roomAgain = false;
    {
        std::lock_guard lock(m_mutex);
        ++m_begunCount;
        if (m_waitingForRoom && m_foundCount - m_begunCount < m_rowsAhead) {
            m_waitingForRoom = false;
            roomAgain = true;
        }
        if (const auto entry = m_known.find(row); entry != m_known.end()) {
            known = entry->second;
            m_known.erase(entry);
        }
    }
    if (roomAgain)
        m_pass.wake();
    return known;
}
