#include "verify/run/probe_fetch.h"

#include "web/http_client.h"

Fetched FetchPage(HttpClient& client, const ProbeSettings& probe, std::string_view url,
                  std::string_view proxy, TransferCancel* cancel, std::optional<int32_t> totalCap)
{
    HttpClient_Renew(client);
    HttpClient_SetCancel(client, cancel);
    HttpClientLimits limits = probe.limits;
    if (totalCap)
        limits.maxSendMilliseconds = *totalCap;
    HttpClient_SetLimits(client, limits);
    HttpClient_SetProxy(client, proxy);
    // Neither result is looked at: the outcome and the body tell what happened.
    (void)HttpClient_Open(client, "GET", url);
    (void)HttpClient_Send(client, {}, probe.connectTimeout, probe.sendTimeout,
                          probe.receiveTimeout);
    return {HttpClient_LastOutcome(client), HttpClient_GetResponseBody(client)};
}
