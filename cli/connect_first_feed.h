#pragma once
// The console program's connect pass before the checks (--connect-first): the list's rows are
// connected to on one thread (connect_pass.h), as many at once as the open-file limit leaves
// beside the workers, and fed to the run as their connects end. A row whose connect ends its
// check (refused, timed out, unreachable) is recorded by the run as that check's failure without
// a request; every other row is checked as without the pass. So a dead proxy holds one descriptor
// and no worker while its connect waits.
//
// The pass runs at most `rowsAhead` rows ahead of the checks: rows found but whose checks have
// not begun, so a list of slow proxies does not pile up in the run's queue.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "verify/run/row_feed.h"
#include "web/connect_pass.h"

class ConnectFirstFeed final : public RowFeed {
  public:
    // The proxy line of a row from 0 to rowCount - 1; called on the pass's thread.
    using ProxyOfRow = std::function<std::string(int32_t row)>;

    ConnectFirstFeed(int32_t rowCount, ProxyOfRow proxyOfRow, const ConnectPassSettings& settings);
    ~ConnectFirstFeed() override; // stop()
    ConnectFirstFeed(const ConnectFirstFeed&) = delete;
    ConnectFirstFeed& operator=(const ConnectFirstFeed&) = delete;

    // Starts the pass's thread; false when the pass has no epoll set or no thread could be made.
    [[nodiscard]] bool start();
    // Ends the pass and joins its thread: rows not yet found are never given. Also before start.
    void stop();

    // RowFeed
    Step next(int32_t& row, std::chrono::milliseconds limit) override;
    std::optional<KnownFailure> checkBegins(int32_t row) override;

  private:
    ConnectPass::Supply supply(ConnectTarget& target);
    void found(const ConnectFinding& finding);

    const int32_t m_rowCount;
    const ProxyOfRow m_proxyOfRow;
    const int64_t m_rowsAhead;
    ConnectPass m_pass;
    std::thread m_thread;
    int32_t m_nextRow = 0; // the pass's thread only

    std::mutex m_mutex; // guards every member below
    std::condition_variable m_foundOne;
    std::deque<int32_t> m_found;                       // rows found, not yet given
    std::unordered_map<int32_t, KnownFailure> m_known; // rows whose connect ended their check
    int64_t m_foundCount = 0;
    int64_t m_begunCount = 0;
    bool m_waitingForRoom = false; // the pass waits for checks to begin
    bool m_passEnded = false;
};
