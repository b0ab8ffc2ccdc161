// The connect pass against refusing, hanging (a full accept queue) and answering proxies, named by
// address, by "localhost" and by a name that is looked up, behind every scheme: each target gets
// one finding, and only the connects that end a check say how it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/test_servers.h"
#include "web/connect_pass.h"

namespace {

using testbed::Behaviour;
using testbed::ScriptedServer;

constexpr int32_t CONNECT_TIMEOUT_MILLISECONDS = 300;

struct Servers {
    ScriptedServer refusing{Behaviour::refuse()};
    ScriptedServer hanging{Behaviour::backlogged()};
    ScriptedServer answering{Behaviour::workingProxy()};

    [[nodiscard]] std::string port(const ScriptedServer& server) const
    {
        return std::to_string(server.port());
    }
};

enum class Server { Refusing, Hanging, Answering };

struct Case {
    const char* name;
    std::string prefix; // before the host: scheme, credentials
    std::string host;   // before ":port"
    Server server;
    std::optional<HttpOutcomeKind> failure; // none: the check needs its request
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

const std::vector<Case> CASES{
    {"RefusedAddress", "", "127.0.0.1", Server::Refusing, HttpOutcomeKind::ConnectRefused},
    {"RefusedIpv6Address", "", "[::1]", Server::Refusing, HttpOutcomeKind::ConnectRefused},
    {"RefusedHttps", "https://", "127.0.0.1", Server::Refusing, HttpOutcomeKind::ConnectRefused},
    {"RefusedSocks5WithCredentials", "socks5://u:p@", "127.0.0.1", Server::Refusing,
     HttpOutcomeKind::ConnectRefused},
    // Both loopback addresses refuse: nothing listens on ::1 at the port.
    {"RefusedLocalhost", "", "localhost", Server::Refusing, HttpOutcomeKind::ConnectRefused},
    {"RefusedUnderLocalhost", "socks4://", "proxy.localhost", Server::Refusing,
     HttpOutcomeKind::ConnectRefused},
    // No address literal: getaddrinfo reads it as 127.0.0.1, on a look-up thread.
    {"RefusedLookedUpName", "", "127.1", Server::Refusing, HttpOutcomeKind::ConnectRefused},
    {"HangingAddress", "", "127.0.0.1", Server::Hanging, HttpOutcomeKind::ConnectTimedOut},
    {"HangingHttps", "https://", "127.0.0.1", Server::Hanging, HttpOutcomeKind::ConnectTimedOut},
    {"HangingSocks5", "socks5h://", "127.0.0.1", Server::Hanging, HttpOutcomeKind::ConnectTimedOut},
    {"HangingLookedUpName", "", "127.1", Server::Hanging, HttpOutcomeKind::ConnectTimedOut},
    // ::1 refuses and 127.0.0.1 hangs: which the check reports is its own affair.
    {"HangingLocalhost", "", "localhost", Server::Hanging, std::nullopt},
    {"AnsweringAddress", "", "127.0.0.1", Server::Answering, std::nullopt},
    {"AnsweringSocks5", "socks5://", "127.0.0.1", Server::Answering, std::nullopt},
    {"AnsweringLocalhost", "", "LocalHost", Server::Answering, std::nullopt},
    {"AnsweringLookedUpName", "", "127.1", Server::Answering, std::nullopt},
};

std::map<uint64_t, ConnectFinding> runPass(const std::vector<std::string>& lines,
                                           std::size_t maxSockets)
{
    ConnectPassSettings settings;
    settings.connectTimeoutMilliseconds = CONNECT_TIMEOUT_MILLISECONDS;
    settings.maxSockets = maxSockets;
    settings.lookUpThreads = 2;
    ConnectPass pass(settings);
    EXPECT_TRUE(pass.valid());
    std::size_t next = 0;
    std::map<uint64_t, ConnectFinding> findings;
    pass.run(
        [&](ConnectTarget& target) {
            if (next == lines.size())
                return ConnectPass::Supply::End;
            target = {next, lines[next]};
            ++next;
            return ConnectPass::Supply::Target;
        },
        [&](const ConnectFinding& finding) {
            EXPECT_TRUE(findings.emplace(finding.id, finding).second) << "twice: " << finding.id;
        });
    return findings;
}

class ConnectPassTest : public ::testing::Test {
  protected:
    [[nodiscard]] std::string lineOf(const Case& c) const
    {
        const ScriptedServer& server = c.server == Server::Refusing  ? servers.refusing
                                       : c.server == Server::Hanging ? servers.hanging
                                                                     : servers.answering;
        return c.prefix + c.host + ":" + servers.port(server);
    }

    Servers servers;
};

TEST_F(ConnectPassTest, EachTargetGetsOneFindingAndOnlyEndingConnectsTellAFailure)
{
    std::vector<std::string> lines;
    lines.reserve(CASES.size() + 2);
    for (const Case& c : CASES)
        lines.push_back(lineOf(c));
    lines.emplace_back("not a proxy");
    lines.emplace_back("");
    // Fewer sockets than targets: the later ones wait for the earlier ones' sockets.
    const std::map<uint64_t, ConnectFinding> findings = runPass(lines, 3);
    ASSERT_EQ(findings.size(), lines.size());
    for (std::size_t i = 0; i < CASES.size(); ++i) {
        const ConnectFinding& finding = findings.at(i);
        EXPECT_EQ(finding.failure, CASES[i].failure) << CASES[i] << " " << lines[i];
        if (finding.failure == HttpOutcomeKind::ConnectTimedOut) {
            EXPECT_GE(finding.milliseconds, CONNECT_TIMEOUT_MILLISECONDS) << CASES[i];
        }
    }
    // A line that names no proxy is its check's to tell.
    EXPECT_EQ(findings.at(CASES.size()).failure, std::nullopt);
    EXPECT_EQ(findings.at(CASES.size() + 1).failure, std::nullopt);
    // The pass only connects: an answering proxy got no request.
    EXPECT_TRUE(servers.answering.requests().empty());
}

TEST_F(ConnectPassTest, StopEndsTheRunWithItsConnectsUnfinished)
{
    ConnectPassSettings settings;
    settings.connectTimeoutMilliseconds = 60'000;
    ConnectPass pass(settings);
    const std::string hanging = servers.hanging.address();
    int given = 0;
    int findings = 0;
    std::thread runner([&] {
        pass.run(
            [&](ConnectTarget& target) {
                if (given == 10) {
                    pass.stop(); // every target is connecting
                    return ConnectPass::Supply::Later;
                }
                target = {static_cast<uint64_t>(given++), hanging};
                return ConnectPass::Supply::Target;
            },
            [&](const ConnectFinding&) { ++findings; });
    });
    runner.join(); // the test's time limit is the bound
    EXPECT_EQ(given, 10);
    EXPECT_EQ(findings, 0);
}

TEST_F(ConnectPassTest, SourceThatSaysLaterIsAskedAgainAfterAWake)
{
    ConnectPass pass(ConnectPassSettings{});
    int asked = 0;
    std::vector<uint64_t> found;
    std::thread waker;
    pass.run(
        [&](ConnectTarget& target) {
            switch (asked++) {
            case 0: // nothing in epoll's set but the wake-up: only wake() brings the next ask
                waker = std::thread([&] { pass.wake(); });
                return ConnectPass::Supply::Later;
            case 1:
                target = {1, servers.refusing.address()};
                return ConnectPass::Supply::Target;
            default:
                return ConnectPass::Supply::End;
            }
        },
        [&](const ConnectFinding& finding) { found.push_back(finding.id); });
    waker.join();
    EXPECT_EQ(found, (std::vector<uint64_t>{1}));
}

} // namespace
