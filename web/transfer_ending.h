#pragma once
// What a libcurl transfer's result says about how a hop ended, in the client's own terms.

#include "web/http_outcome.h"

#include <curl/curl.h>

struct TransferEnd {
    CURLcode result = CURLE_OK;
    long proxyError = CURLPX_OK;  // CURLINFO_PROXY_ERROR, for CURLE_PROXY
    long osErrno = 0;             // CURLINFO_OS_ERRNO, for a failed connect
    bool connectionReady = false; // the request had begun to go out
    bool tlsBegan = false;        // a TLS handshake had begun: the TCP connection stood
    bool tunnelOpened = false;    // a proxy had answered CONNECT with 200: TLS went to the origin
    bool deadlinePassed = false;  // the send's total time cap had passed
    bool sizeCapReached = false;  // the body callback refused bytes over the size cap
    bool headCapReached = false;  // the header callback refused a head over its cap
};

[[nodiscard]] HttpOutcomeKind ClassifyTransferEnd(const TransferEnd& end);
