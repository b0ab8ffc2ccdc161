#pragma once
// Shared steps of the transfer loop's tests: one fetch as a check makes it on a blocking client,
// and the same on a loop, waited for.

#include "web/http_client.h"
#include "web/transfer_loop.h"

#include <future>
#include <string>
#include <utility>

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
