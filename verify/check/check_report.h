#pragma once
// What one finished check found, handed to the window port once the row shows its outcome and a
// working proxy is recorded. Front ends that report per proxy (the console program's records)
// take it from there instead of reading status texts back.

#include <cstdint>
#include <optional>
#include <string>

#include "verify/check/reply_tests.h"
#include "verify/list/proxy_findings.h"
#include "web/http_outcome.h"

struct CheckReport {
    int32_t row = -1;
    std::string proxy;  // the row's proxy bytes, exactly as imported
    bool works = false; // verdict is Works
    ReplyVerdict verdict = ReplyVerdict::NoMarker;
    // False when nothing was sent: an empty line (outcome.kind stays NotSent) or a line that
    // names no proxy (ProxyAddressInvalid).
    bool sent = false;
    HttpOutcome outcome;
    int64_t milliseconds = 0; // of the last try; 0 when nothing was sent
    int32_t tries = 1;        // sends made: more than one when a try got no reply
    std::string reason;       // the row's info text, code page 936
    // For a working proxy: 0 when its line is in the result file, else the errno of the failed
    // save (EBADF without a file). The proxy counts as working all the same.
    int saveError = 0;
    // For a working proxy when the probe has a judge or a database: what they told of it.
    std::optional<ProxyFindings> findings;
};
