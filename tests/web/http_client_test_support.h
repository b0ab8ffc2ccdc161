#pragma once
// Shared steps of the HttpClient tests: one request as the check task makes it, and a guard that
// sets environment variables for one test.

#include "web/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct FetchResult {
    bool opened = false;
    bool sent = false;
    std::string body;
    HttpOutcome outcome;
};

struct FetchTimeouts {
    int32_t connect = 2000;
    int32_t send = 2000;
    int32_t receive = 2000;
};

// SetProxy, Open, Send, GetResponseBody on `client`.
inline FetchResult Fetch(HttpClient& client, const std::string& proxy, const std::string& method,
                         const std::string& url, const std::string& body = {},
                         FetchTimeouts timeouts = {})
{
    HttpClient_SetProxy(client, proxy);
    FetchResult result;
    result.opened = HttpClient_Open(client, method, url);
    result.sent = HttpClient_Send(client, body, timeouts.connect, timeouts.send, timeouts.receive);
    result.body = HttpClient_GetResponseBody(client);
    result.outcome = HttpClient_LastOutcome(client);
    return result;
}

// The same on a fresh client with `limits`.
inline FetchResult FetchOnce(const std::string& proxy, const std::string& method,
                             const std::string& url, const std::string& body = {},
                             FetchTimeouts timeouts = {}, const HttpClientLimits& limits = {})
{
    HttpClient client;
    HttpClient_SetLimits(client, limits);
    return Fetch(client, proxy, method, url, body, timeouts);
}

// Sets environment variables for its lifetime and restores the earlier values afterwards.
class EnvironmentGuard {
  public:
    explicit EnvironmentGuard(const std::vector<std::pair<std::string, std::string>>& variables)
    {
        for (const auto& [name, value] : variables) {
            const char* earlier = std::getenv(name.c_str());
            m_earlier.emplace_back(name,
                                   earlier ? std::optional<std::string>(earlier) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~EnvironmentGuard()
    {
        for (const auto& [name, value] : m_earlier) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_earlier;
};
