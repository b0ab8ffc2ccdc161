// A client renewed between checks keeps its libcurl handles, but the next check goes out exactly
// as a new client's would: nothing of the check before (its cookies, credentials, redirect or a
// reply it left half read) reaches it, and it opens a connection of its own.
#include "tests/support/case_name.h"
#include "tests/support/probe_request.h"
#include "tests/support/recorded_request.h"
#include "tests/support/test_servers.h"
#include "tests/web/http_client_test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace testbed;
using std::chrono::milliseconds;

constexpr const char* PROBE = "http://www.baidu.com/";
// Short, so the check that stops reading a trickling reply leaves it half read quickly.
constexpr FetchTimeouts CHECK_TIMEOUTS{2000, 2000, 300};

const std::string FRESH_PROBE = ProbeRequestThroughProxy();

// One check as the check task runs it, on a client kept from the check before.
FetchResult check(HttpClient& client, const std::string& proxy)
{
    HttpClient_Renew(client);
    return Fetch(client, proxy, "GET", PROBE, {}, CHECK_TIMEOUTS);
}

struct LeftBehind {
    const char* name;
    std::function<void(ScriptedServer&)> routes; // what the proxy does besides its default
    Behaviour behaviour;
    std::string credentials; // put before the first check's proxy address
};

const LeftBehind LEFT_BEHIND[] = {
    {"ACookie", {}, Behaviour::workingProxy().withHeader("Set-Cookie: BAIDUID=1; path=/"), ""},
    {"ABasicAuthChallenge",
     {},
     Behaviour::page("who?", 401).withHeader("WWW-Authenticate: Basic realm=\"probe\""),
     ""},
    {"ProxyCredentials",
     {},
     Behaviour::page("who?", 407).withHeader("Proxy-Authenticate: Basic realm=\"proxy\""),
     "user:pass@"},
    {"ARedirectWithACookie",
     [](ScriptedServer& server) {
         server.route("/home", Behaviour::workingProxy().withHeader("Set-Cookie: HOME=2; path=/"));
     },
     Behaviour::redirect("/home"), ""},
    {"AHalfReadReply",
     {},
     Behaviour::trickle(std::string(100, 'x'), milliseconds(1000))
         .withHeader("Set-Cookie: TRICKLE=3; path=/"),
     ""},
};

void PrintTo(const LeftBehind& entry, std::ostream* out)
{
    *out << entry.name;
}

class ClientRenewedBetweenChecks : public testing::TestWithParam<LeftBehind> {};

TEST_P(ClientRenewedBetweenChecks, SendsTheNextCheckAsANewClientWould)
{
    const LeftBehind& left = GetParam();
    ScriptedServer proxy(left.behaviour);
    if (left.routes)
        left.routes(proxy);

    HttpClient kept;
    (void)check(kept, left.credentials + proxy.address());
    const std::size_t firstCheckConnections = proxy.requests().size();
    ASSERT_GE(firstCheckConnections, 1u);

    (void)check(kept, proxy.address());
    const std::vector<std::string> afterKept = proxy.requests();
    ASSERT_GT(afterKept.size(), firstCheckConnections);
    EXPECT_EQ(afterKept[firstCheckConnections], FRESH_PROBE)
        << "the renewed client's first request, on a connection of its own";

    // The whole of the renewed client's check, hop by hop, is what a new client sends.
    HttpClient fresh;
    (void)check(fresh, proxy.address());
    const std::vector<std::string> afterFresh = proxy.requests();
    const auto from = [](const std::vector<std::string>& requests, std::size_t first) {
        return std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(first),
                                        requests.end());
    };
    const std::vector<std::string> keptCheck = from(afterKept, firstCheckConnections);
    const std::vector<std::string> freshCheck = from(afterFresh, afterKept.size());
    EXPECT_EQ(keptCheck, freshCheck);
}

INSTANTIATE_TEST_SUITE_P(LeftBehind, ClientRenewedBetweenChecks, testing::ValuesIn(LEFT_BEHIND),
                         CaseName());

// Renewing leaves nothing set: limits and the proxy go back to a new client's.
TEST(HttpClientReuse, RenewForgetsTheLimitsAndTheProxy)
{
    ScriptedServer origin(Behaviour::page(std::string(64, 'p')));
    HttpClient client;
    HttpClientLimits small;
    small.maxReplyBytes = 8;
    HttpClient_SetLimits(client, small);
    HttpClient_SetProxy(client, "not a proxy");
    HttpClient_Renew(client);
    ASSERT_TRUE(HttpClient_Open(client, "GET", origin.url("/")));
    ASSERT_TRUE(HttpClient_Send(client, {}, 2000, 2000, 2000));
    EXPECT_EQ(HttpClient_GetResponseBody(client), std::string(64, 'p'));
}

} // namespace
