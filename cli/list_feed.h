#pragma once
// The rows of a console run: the lines of its list as they are read, less those that other shards
// check and those that earlier runs recorded, tidied when asked (list_tidy.h: a blank or comment
// line is no row, a line that holds more is cut down to its proxy; every row keeps the number of
// its line). The run takes them one by one (RowFeed), so it holds no list, whatever its size.

#include <atomic>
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
    RecordedLines recorded; // skipped
    bool tidy = false;
};

class ListFeed final : public RowFeed {
  public:
    ListFeed(std::unique_ptr<ListFile> list, ListFeedSettings settings);

    // Main thread, before the run: reads the list up to its first line, waiting with
    // `waitForInput` (which hears the stop signals). False when the list holds no line at all, or
    // could not be read: failure() tells which.
    [[nodiscard]] bool readFirstLine(const InputWait& waitForInput);

    // RowFeed: one thread at a time.
    std::optional<FedRow> next(const std::function<bool()>& stopRequested) override;

    // Lines handed out so far, and whether that is all of them (the list was read to its end).
    // Any thread.
    [[nodiscard]] int64_t fedCount() const { return m_fed.load(); }
    [[nodiscard]] bool allFed() const { return m_allFed.load(); }
    // The number of the last line read. Any thread.
    [[nodiscard]] int64_t linesRead() const { return m_linesRead.load(); }
    // What tidying did so far to the lines this run checks: blank and comment lines dropped, and
    // lines cut down to their proxy. Any thread.
    [[nodiscard]] int64_t tidyDropped() const { return m_tidyDropped.load(); }
    [[nodiscard]] int64_t tidyRewritten() const { return m_tidyRewritten.load(); }
    // Why the list was not read to its end, once whatever took its rows has ended (the run's
    // dispatcher, a connect pass): a read failure, or more lines than a run can number. Empty
    // otherwise.
    [[nodiscard]] std::string failure() const;

  private:
    std::optional<ListLine> nextLine(const InputWait& waitForInput);
    [[nodiscard]] bool wanted(const ListLine& line) const;
    // False when tidying drops the line; else the line as the run checks it.
    bool tidied(ListLine& line);

    std::unique_ptr<ListFile> m_list;
    const ListFeedSettings m_settings;
    std::optional<ListLine> m_firstLine; // read before the run, not handed out yet
    std::atomic<int64_t> m_fed{0};
    std::atomic<int64_t> m_linesRead{0};
    std::atomic<bool> m_allFed{false};
    std::atomic<int64_t> m_tidyDropped{0};
    std::atomic<int64_t> m_tidyRewritten{0};
    mutable std::mutex m_mutex; // guards m_failure
    std::string m_failure;
};
