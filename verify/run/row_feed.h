#pragma once
// Rows that come while a run checks them, instead of the list's rows read at the run's start: a
// list too large to hold is checked as it is read, one line after another.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// One row to check: its index in the list it comes from (0 for the first line) and its proxy
// (code page 936 bytes). It stands in no list, so its check writes into no row; its report
// carries the index.
struct FedRow {
    int32_t index = 0;
    std::string proxy;
};

class RowFeed {
  public:
    virtual ~RowFeed() = default;
    // The dispatcher's thread only. The next row to check; nothing at the end of the rows, or
    // once `stopRequested` holds while the feed waits for one (which it tests at least every
    // 100 ms).
    virtual std::optional<FedRow> next(const std::function<bool()>& stopRequested) = 0;
};
