#pragma once
// Another order for a run's rows, and what is already known of some of their checks: a front end
// that learns something of its proxies before they are checked (a connect pass, connect_pass.h)
// feeds the run's rows through one. Without a feed, the dispatcher posts every row in the list's
// order and every check sends its request.
//
// Set RunContext::rowFeed before the run starts; the feed must outlive the run's dispatcher and
// every task of the run.

#include <chrono>
#include <cstdint>
#include <optional>

#include "web/http_outcome.h"

// How the check of a row ends without its request, and how long finding that out took.
struct KnownFailure {
    HttpOutcomeKind kind = HttpOutcomeKind::Failed;
    int64_t milliseconds = 0;
};

class RowFeed {
  public:
    enum class Step {
        Row,  // the next row to post is in `row`
        Wait, // none yet: ask again
        End,  // every row has been given
    };

    virtual ~RowFeed() = default;

    // The dispatcher's thread. The next row to post, waiting at most `limit` for one. Gives each
    // row of the list (0 to the row count the run read, less 1) at most once.
    [[nodiscard]] virtual Step next(int32_t& row, std::chrono::milliseconds limit) = 0;

    // A worker's thread, as the check of a given row begins (once per such check): how it ends
    // without a request, when that is known; nothing when the check sends its request.
    [[nodiscard]] virtual std::optional<KnownFailure> checkBegins(int32_t row) = 0;
};
