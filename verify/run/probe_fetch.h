#pragma once
// One fetch of a check: a "GET" of a page through a proxy (or directly, for an empty proxy text)
// on the worker's client, with the probe's timeouts and caps, under the run's cancel. Every fetch
// starts as on a new client: nothing of the one before (cookies, a connection) reaches it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "verify/check/probe_settings.h"
#include "web/http_outcome.h"

class HttpClient;
class TransferCancel;

struct Fetched {
    HttpOutcome outcome;
    std::string body; // what was read, often nothing after a failure
};

// The calling thread must own `client`; `cancel` may be nullptr. `totalCap`, when given, stands
// for the probe's cap on the whole send (what is left of it for a try).
[[nodiscard]] Fetched FetchPage(HttpClient& client, const ProbeSettings& probe,
                                std::string_view url, std::string_view proxy,
                                TransferCancel* cancel,
                                std::optional<int32_t> totalCap = std::nullopt);
