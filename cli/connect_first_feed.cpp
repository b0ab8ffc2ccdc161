#include "cli/connect_first_feed.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace {

// How often next() looks at the stop request while it waits for a row.
constexpr auto STOP_POLL = std::chrono::milliseconds(100);

} // namespace

ConnectFirstFeed::ConnectFirstFeed(RowFeed& source, const ConnectPassSettings& settings)
    : m_source(source),
      m_rowsHeld(static_cast<int64_t>(std::max<std::size_t>(1, settings.maxSockets))),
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
        m_passThread = std::thread([this] {
            m_pass.run([this](ConnectTarget& target) { return supply(target); },
                       [this](const ConnectFinding& finding) { found(finding); });
            std::lock_guard lock(m_mutex);
            m_passEnded = true;
            m_rowFound.notify_all();
        });
        m_sourceThread = std::thread([this] { takeSourceRows(); });
    } catch (const std::system_error&) {
        stop();
        return false;
    }
    return true;
}

void ConnectFirstFeed::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping.store(true);
        m_room.notify_all();
    }
    m_pass.stop();
    if (m_sourceThread.joinable())
        m_sourceThread.join();
    if (m_passThread.joinable())
        m_passThread.join();
}

// The source's waits (a list still being written, --rate) hold neither the pass nor next().
void ConnectFirstFeed::takeSourceRows()
{
    const std::function<bool()> stopping = [this] { return m_stopping.load(); };
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [this] { return m_held < m_rowsHeld || m_stopping.load(); });
            if (m_stopping.load())
                return;
        }
        std::optional<FedRow> row = m_source.next(stopping);
        bool wakePass = false;
        {
            std::lock_guard lock(m_mutex);
            if (row) {
                m_waiting.push_back(std::move(*row));
                ++m_held;
            } else {
                m_sourceEnded = true;
                noteAllGiven();
            }
            wakePass = std::exchange(m_passWaits, false);
        }
        if (wakePass)
            m_pass.wake();
        if (!row)
            return;
    }
}

ConnectPass::Supply ConnectFirstFeed::supply(ConnectTarget& target)
{
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
        if (m_sourceEnded)
            return ConnectPass::Supply::End;
        m_passWaits = true;
        return ConnectPass::Supply::Later;
    }
    FedRow row = std::move(m_waiting.front());
    m_waiting.pop_front();
    target.id = m_nextId++;
    target.proxy = row.proxy;
    m_connecting.emplace(target.id, std::move(row));
    return ConnectPass::Supply::Target;
}

void ConnectFirstFeed::found(const ConnectFinding& finding)
{
    std::lock_guard lock(m_mutex);
    const auto entry = m_connecting.find(finding.id);
    if (entry == m_connecting.end())
        return;
    FedRow row = std::move(entry->second);
    m_connecting.erase(entry);
    if (finding.failure)
        row.known = KnownFailure{*finding.failure, finding.milliseconds};
    m_found.push_back(std::move(row));
    m_rowFound.notify_one();
}

std::optional<FedRow> ConnectFirstFeed::next(const std::function<bool()>& stopRequested)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_found.empty()) {
            FedRow row = std::move(m_found.front());
            m_found.pop_front();
            --m_held;
            noteAllGiven();
            m_room.notify_one();
            return row;
        }
        if (m_passEnded || stopRequested())
            return std::nullopt;
        m_rowFound.wait_for(lock, STOP_POLL);
    }
}

void ConnectFirstFeed::noteAllGiven()
{
    if (m_sourceEnded && m_held == 0)
        m_allGiven.store(true);
}
