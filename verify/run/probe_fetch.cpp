#include "verify/run/probe_fetch.h"

#include <string>

LoopFetch PageFetch(const ProbeSettings& probe, std::string_view url, std::string_view proxy,
                    TransferCancel* cancel, std::optional<int32_t> totalCap)
{
    LoopFetch order;
    order.url = std::string(url);
    order.proxy = std::string(proxy);
    order.limits = probe.limits;
    if (totalCap)
        order.limits.maxSendMilliseconds = *totalCap;
    order.cancel = cancel;
    order.connectTimeout = probe.connectTimeout;
    order.sendTimeout = probe.sendTimeout;
    order.receiveTimeout = probe.receiveTimeout;
    return order;
}
