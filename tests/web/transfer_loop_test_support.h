#pragma once
// Shared steps of the transfer loop's tests: one fetch as a check makes it on a blocking client,
// and the same on a loop, waited for.

#include "web/http_client.h"
#include "web/transfer_loop.h"

#include <future>
#include <string>
#include <utility>

// A GET on a renewed client, as a check fetches its page.
inline LoopFetched FetchOnAClient(HttpClient& client, const LoopFetch& order)
{
    HttpClient_Renew(client);
    HttpClient_SetCancel(client, order.cancel);
    HttpClient_SetLimits(client, order.limits);
    HttpClient_SetProxy(client, order.proxy);
    (void)HttpClient_Open(client, "GET", order.url);
    (void)HttpClient_Send(client, {}, order.connectTimeout, order.sendTimeout,
                          order.receiveTimeout);
    return {HttpClient_LastOutcome(client), HttpClient_GetResponseBody(client)};
}

// Fetches `order` on `loop` and waits for its `done`.
inline LoopFetched FetchOnTheLoop(TransferLoop& loop, LoopFetch order)
{
    std::promise<LoopFetched> ended;
    std::future<LoopFetched> result = ended.get_future();
    loop.fetch(std::move(order),
               [&ended](LoopFetched fetched) { ended.set_value(std::move(fetched)); });
    return result.get();
}

inline LoopFetch Order(std::string proxy, std::string url, int32_t connectTimeout = 2000,
                       int32_t sendTimeout = 2000, int32_t receiveTimeout = 2000)
{
    LoopFetch order;
    order.proxy = std::move(proxy);
    order.url = std::move(url);
    order.connectTimeout = connectTimeout;
    order.sendTimeout = sendTimeout;
    order.receiveTimeout = receiveTimeout;
    return order;
}
