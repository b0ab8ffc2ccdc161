#pragma once
// Rows that come while a run checks them, instead of the list's rows read at the run's start: a
// list too large to hold is checked as it is read, one line after another. A front end that
// learns something of a proxy before its check (a connect pass, connect_pass.h) hands it on with
// the row.
//
// Set RunContext::rowFeed before the run starts; the feed must outlive the run's dispatcher.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "web/http_outcome.h"

// How the check of a row ends without its request, and how long finding that out took.
struct KnownFailure {
    HttpOutcomeKind kind = HttpOutcomeKind::Failed;
    int64_t milliseconds = 0;
};

// One row to check: its index in the list it comes from (0 for the first line) and its proxy
// (code page 936 bytes). It stands in no list, so its check writes into no row; its report
// carries the index. With `known`, the check records that end as its own, without a request.
struct FedRow {
    int32_t index = 0;
    std::string proxy;
    std::optional<KnownFailure> known;
};

class RowFeed {
  public:
    virtual ~RowFeed() = default;
    // The dispatcher's thread, or the thread of the one feed that takes its rows from this one.
    // The next row to check; nothing at the end of the rows, or once `stopRequested` holds while
    // the feed waits for one (which it tests at least every 100 ms).
    virtual std::optional<FedRow> next(const std::function<bool()>& stopRequested) = 0;
};
