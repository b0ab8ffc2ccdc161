#include "tests/support/port_listener.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace testbed {
namespace {

using AddressBytes = std::array<unsigned char, sizeof(in6_addr)>;

// The kernel fills each answer of a dump up to the reader's buffer, and to 32 KiB at most.
constexpr std::size_t ANSWER_BUFFER_BYTES = 32768;

struct Listener {
    AddressBytes address{}; // network byte order; an IPv4 address in the first four
    uint32_t inode = 0;
};

struct DumpRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

class NetlinkSocket {
  public:
    NetlinkSocket() : m_fd(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
    {
        if (m_fd < 0)
            throw std::runtime_error("no socket diagnostics: " + std::string(strerror(errno)));
    }
    ~NetlinkSocket() { close(m_fd); }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return m_fd; }

  private:
    const int m_fd;
};

void requestListeners(int fd, int family)
{
    DumpRequest message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = static_cast<uint8_t>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1U << TCP_LISTEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof message))
        throw std::runtime_error("socket diagnostics refused the request");
}

// The sockets of `family` listening on `port`. The kernel dumps its listening sockets alone, so
// the thousands of TIME_WAIT connections of a busy test machine are never walked.
std::vector<Listener> listenersOn(int family, uint16_t port)
{
    const NetlinkSocket netlink;
    requestListeners(netlink.fd(), family);
    std::vector<Listener> result;
    alignas(nlmsghdr) std::array<char, ANSWER_BUFFER_BYTES> buffer{};
    for (;;) {
        const ssize_t got = recv(netlink.fd(), buffer.data(), buffer.size(), 0);
        if (got <= 0)
            throw std::runtime_error("socket diagnostics ended without an answer");
        auto remaining = static_cast<int>(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_type == NLMSG_DONE)
                return result;
            if (header->nlmsg_type == NLMSG_ERROR)
                throw std::runtime_error("socket diagnostics answered an error");
            const auto* diagnosis = reinterpret_cast<const inet_diag_msg*>(
                reinterpret_cast<const char*>(header) + NLMSG_ALIGN(sizeof(nlmsghdr)));
            if (ntohs(diagnosis->id.idiag_sport) != port)
                continue;
            Listener listener;
            std::memcpy(listener.address.data(), diagnosis->id.idiag_src, listener.address.size());
            listener.inode = diagnosis->idiag_inode;
            result.push_back(listener);
        }
    }
}

bool holdsSocket(pid_t process, uint32_t inode)
{
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted)
            return true;
    }
    return false;
}

} // namespace

PortListener ListenerOn(const std::string& host, uint16_t port, pid_t process)
{
    const int family = host.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    AddressBytes hostAddress{};
    if (inet_pton(family, host.c_str(), hostAddress.data()) != 1)
        throw std::invalid_argument("not an IP address: " + host);
    const AddressBytes wildcard{};
    PortListener found = PortListener::Nobody;
    // The listeners first: a socket the process opens afterwards is simply not seen yet, and one
    // seen listening is still the process's when its descriptors are read.
    for (const Listener& listener : listenersOn(family, port)) {
        if (holdsSocket(process, listener.inode))
            return PortListener::Process;
        if (listener.address == hostAddress || listener.address == wildcard)
            found = PortListener::Other;
    }
    return found;
}

} // namespace testbed
