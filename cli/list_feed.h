#pragma once
// The rows of a console run: the lines of its list as they are read, less those that other shards
// check and those that earlier runs recorded, at the pace --rate allows. The run's dispatcher
// takes them one by one (RowFeed), so the run holds no list, whatever its size.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "cli/list_file.h"
#include "cli/recorded_lines.h"
#include "verify/run/row_feed.h"

struct ListFeedSettings {
    Shard shard;
    RecordedLines recorded;      // skipped
    int32_t checksPerSecond = 0; // 0: no limit
};

class ListFeed final : public RowFeed {
  public:
    ListFeed(std::unique_ptr<ListFile> list, ListFeedSettings settings);

    // Main thread, before the run: reads the list up to its first line, waiting with
    // `waitForInput` (which hears the stop signals). False when the list holds no line at all, or
    // could not be read: failure() tells which.
    [[nodiscard]] bool readFirstLine(const InputWait& waitForInput);

    // At most `atOnce` (at least 1) checks of proxies named by host name under way at once:
    // their look-up takes descriptors that the open-file limit has for that many only. Before
    // the run.
    void limitLookUps(int64_t atOnce);
    // A check of `proxy` fed by this feed has ended. Any thread.
    void checkEnded(const std::string& proxy);

    // RowFeed: the dispatcher's thread.
    std::optional<FedRow> next(const std::function<bool()>& stopRequested) override;

    // Lines handed out so far, and whether that is all of them (the list was read to its end).
    // Any thread.
    [[nodiscard]] int64_t fedCount() const { return m_fed.load(); }
    [[nodiscard]] bool allFed() const { return m_allFed.load(); }
    // The number of the last line read. Any thread.
    [[nodiscard]] int64_t linesRead() const { return m_linesRead.load(); }
    // Why the list was not read to its end, once the run's dispatcher has ended: a read failure,
    // or more lines than a run can number. Empty otherwise.
    [[nodiscard]] std::string failure() const;

  private:
    std::optional<ListLine> nextLine(const InputWait& waitForInput);
    [[nodiscard]] bool wanted(const ListLine& line) const;
    // Each false when a stop request came first.
    bool waitForLookUpRoom(const std::string& proxy, const std::function<bool()>& stopRequested);
    bool waitForRate(const std::function<bool()>& stopRequested);

    std::unique_ptr<ListFile> m_list;
    const ListFeedSettings m_settings;
    const std::chrono::steady_clock::duration m_interval; // between two checks begun; 0: none
    std::chrono::steady_clock::time_point m_nextAllowed{};
    bool m_firstBegun = false;
    std::optional<ListLine> m_firstLine; // read before the run, not handed out yet
    std::atomic<int64_t> m_fed{0};
    std::atomic<int64_t> m_linesRead{0};
    std::atomic<bool> m_allFed{false};
    int64_t m_lookUpLimit = 0; // 0: none; set before the run
    std::atomic<int64_t> m_lookUpsUnderWay{0};
    mutable std::mutex m_mutex; // guards m_failure
    std::string m_failure;
};
