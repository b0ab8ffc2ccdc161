#pragma once
// One fetch of a check: a "GET" of a page through a proxy (or directly, for an empty proxy text)
// with the probe's timeouts and caps, under the run's cancel. Every fetch starts as on a new
// client: nothing of the one before (cookies, a connection) reaches it. The order says what is
// fetched and how; a worker's own client sends it and waits (FetchOnClient), or a transfer loop
// takes it (transfer_loop.h).

#include <cstdint>
#include <optional>
#include <string_view>

#include "verify/check/probe_settings.h"
#include "web/transfer_loop.h"

class TransferCancel;

// `cancel` may be nullptr. `totalCap`, when given, stands for the probe's cap on the whole send
// (what is left of it for a try).
[[nodiscard]] LoopFetch PageFetch(const ProbeSettings& probe, std::string_view url,
                                  std::string_view proxy, TransferCancel* cancel,
                                  std::optional<int32_t> totalCap = std::nullopt);
