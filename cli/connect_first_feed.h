#pragma once
// The console program's connect pass before the checks (--connect-first): the rows of another
// feed (the list as it is read) are connected to on one thread (connect_pass.h), as many at once
// as the open-file limit leaves beside the workers, and handed on as their connects end. A row
// whose connect ends its check (refused, timed out, unreachable) carries that end, and the run
// records it as that check's failure without a request; every other row is checked as without
// the pass. So a dead proxy holds one descriptor and no worker while its connect waits.
//
// At most `maxSockets` rows are held at once: read from the source and not yet handed on, so
// neither a long list nor a run whose checks are slow piles rows up in memory.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "verify/run/row_feed.h"
#include "web/connect_pass.h"

class ConnectFirstFeed final : public RowFeed {
  public:
    // `source` outlives this feed; its rows are taken on a thread of this feed's own.
    ConnectFirstFeed(RowFeed& source, const ConnectPassSettings& settings);
    ~ConnectFirstFeed() override; // stop()
    ConnectFirstFeed(const ConnectFirstFeed&) = delete;
    ConnectFirstFeed& operator=(const ConnectFirstFeed&) = delete;

    // Starts the pass's thread and the one that takes the source's rows; false when the pass has
    // no epoll set or a thread could not be made.
    [[nodiscard]] bool start();
    // Ends the pass and joins its threads: rows not yet handed on never are. Also before start.
    void stop();

    // Whether every row of the source has been handed on. Any thread.
    [[nodiscard]] bool allGiven() const { return m_allGiven.load(); }

    // RowFeed: one thread at a time.
    std::optional<FedRow> next(const std::function<bool()>& stopRequested) override;

  private:
    void takeSourceRows();
    ConnectPass::Supply supply(ConnectTarget& target);
    void found(const ConnectFinding& finding);
    void noteAllGiven(); // with m_mutex held

    RowFeed& m_source;
    const int64_t m_rowsHeld; // the most rows held at once
    ConnectPass m_pass;
    std::thread m_passThread;
    std::thread m_sourceThread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_allGiven{false};

    std::mutex m_mutex;                 // guards every member below
    std::condition_variable m_rowFound; // next() waits for a row
    std::condition_variable m_room;     // the source's thread waits for room
    std::deque<FedRow> m_waiting;       // taken from the source, not yet given to the pass
    std::unordered_map<uint64_t, FedRow> m_connecting; // given to the pass, by their target's id
    std::deque<FedRow> m_found;                        // connected to, not yet handed on
    int64_t m_held = 0;                                // in the three above
    uint64_t m_nextId = 0;
    bool m_passWaits = false;   // the pass asked for a row when none was waiting
    bool m_sourceEnded = false; // the source gave its last row
    bool m_passEnded = false;
};
