#include "tests/support/stalling_proxies.h"

#include <thread>

#include "tests/support/test_servers.h"

namespace testbed {

namespace {

constexpr auto TRICKLE_INTERVAL = std::chrono::seconds(2);
// Fast enough that the check is always reading when the stop comes, slow enough that its body
// stays far below the reply cap for as long as a test lasts: for the check, it never ends.
constexpr auto ENDLESS_INTERVAL = std::chrono::milliseconds(1);
constexpr std::size_t ENDLESS_BYTES = 1'000'000;
constexpr auto SLOW_ANSWER = std::chrono::seconds(20);

Behaviour behaviourOf(Stall stall)
{
    switch (stall) {
    case Stall::Trickle:
        return Behaviour::trickle(std::string(1000, 'x'), TRICKLE_INTERVAL);
    case Stall::EndlessBody:
        return Behaviour::trickle(std::string(ENDLESS_BYTES, 'x'), ENDLESS_INTERVAL);
    case Stall::SlowButWorking:
        return Behaviour::workingProxy().delayed(SLOW_ANSWER);
    case Stall::SilentAfterConnect:
    case Stall::TlsHandshake:    // the client's hello gets no answer
    case Stall::Socks5Handshake: // the client's greeting gets no answer
        break;
    }
    return Behaviour::silent();
}

std::string schemeOf(Stall stall)
{
    if (stall == Stall::TlsHandshake)
        return "https://";
    if (stall == Stall::Socks5Handshake)
        return "socks5://";
    return {};
}

} // namespace

std::vector<StallCase> EveryStall()
{
    return {{"Trickle", Stall::Trickle},
            {"SilentAfterConnect", Stall::SilentAfterConnect},
            {"EndlessBody", Stall::EndlessBody},
            {"StalledTlsHandshakeToAnHttpsProxy", Stall::TlsHandshake},
            {"StalledSocks5Handshake", Stall::Socks5Handshake},
            {"SlowButWorking", Stall::SlowButWorking}};
}

StallingProxies::StallingProxies(Stall stall, std::size_t count) : m_scheme(schemeOf(stall))
{
    for (std::size_t i = 0; i < count; ++i)
        m_servers.push_back(std::make_unique<ScriptedServer>(behaviourOf(stall)));
}

StallingProxies::~StallingProxies() = default;

std::vector<std::string> StallingProxies::proxies() const
{
    std::vector<std::string> texts;
    for (const std::unique_ptr<ScriptedServer>& server : m_servers)
        texts.push_back(m_scheme + server->address());
    return texts;
}

bool StallingProxies::everyCheckArrived() const
{
    for (const std::unique_ptr<ScriptedServer>& server : m_servers) {
        if (server->requests().empty())
            return false;
    }
    return true;
}

bool StallingProxies::waitUntilEveryCheckArrived(std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!everyCheckArrived()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testbed
