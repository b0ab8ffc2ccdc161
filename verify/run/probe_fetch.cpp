#include "verify/run/probe_fetch.h"

#include <string>

#include "web/http_client.h"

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

Fetched FetchPage(HttpClient& client, const LoopFetch& order)
{
    HttpClient_Renew(client);
    HttpClient_SetCancel(client, order.cancel);
    HttpClient_SetLimits(client, order.limits);
    HttpClient_SetProxy(client, order.proxy);
    // Neither result is looked at: the outcome and the body tell what happened.
    (void)HttpClient_Open(client, "GET", order.url);
    (void)HttpClient_Send(client, {}, order.connectTimeout, order.sendTimeout,
                          order.receiveTimeout);
    return {HttpClient_LastOutcome(client), HttpClient_GetResponseBody(client)};
}
