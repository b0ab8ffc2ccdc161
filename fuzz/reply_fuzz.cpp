// Any bytes as a proxy's answer to the probe: the client reads them through a proxy on loopback,
// follows what redirects they name (every hop goes to the same proxy, which answers the same
// bytes again), keeps within its caps, and the check searches the body for the marker. A reply
// may make the client give up; it must never make it crash, leak or hang.
#include "verify/check/marker_search.h"
#include "verify/text/text_encoding.h"
#include "web/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr int32_t TIMEOUT_MILLISECONDS = 1000;
constexpr std::size_t REPLY_CAP_BYTES = 8 * 1024;
constexpr int32_t SEND_CAP_MILLISECONDS = 2000;
constexpr std::size_t MAX_REQUEST_HEAD = 64 * 1024;
constexpr int READ_WAIT_MILLISECONDS = 1000;

// A proxy on 127.0.0.1 that reads each request head and answers the current input, then closes.
// One connection at a time, which is all one client makes.
class AnsweringProxy {
  public:
    AnsweringProxy()
    {
        m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listenFd < 0 ||
            bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_listenFd, 64) != 0 ||
            getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        m_address = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        std::thread([this] { serve(); }).detach(); // lives as long as the fuzzing process
    }

    const std::string& address() const { return m_address; }
    void answerWith(std::string_view reply)
    {
        std::lock_guard lock(m_mutex);
        m_reply.assign(reply);
    }

  private:
    void serve()
    {
        for (;;) {
            const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (readHead(fd)) {
                std::string reply;
                {
                    std::lock_guard lock(m_mutex);
                    reply = m_reply;
                }
                for (std::size_t sent = 0; sent < reply.size();) {
                    const ssize_t n =
                        send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += static_cast<std::size_t>(n);
                }
            }
            close(fd);
        }
    }

    static bool readHead(int fd)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < MAX_REQUEST_HEAD) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, READ_WAIT_MILLISECONDS) != 1)
                return false;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    int m_listenFd = -1;
    std::string m_address;
    std::mutex m_mutex;
    std::string m_reply;
};

AnsweringProxy& proxy()
{
    static AnsweringProxy* instance = new AnsweringProxy(); // never destroyed: its thread runs on
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HttpClient_GlobalInit();
    proxy().answerWith(std::string_view(reinterpret_cast<const char*>(data), size));
    HttpClient client;
    HttpClient_SetLimits(client, {REPLY_CAP_BYTES, SEND_CAP_MILLISECONDS, {}});
    HttpClient_SetProxy(client, proxy().address());
    if (!HttpClient_Open(client, "GET", "http://www.baidu.com/"))
        std::abort();
    const bool sent = HttpClient_Send(client, {}, TIMEOUT_MILLISECONDS, TIMEOUT_MILLISECONDS,
                                      TIMEOUT_MILLISECONDS);
    const std::string body = HttpClient_GetResponseBody(client);
    if (body.size() > REPLY_CAP_BYTES || (!sent && !body.empty()))
        std::abort();
    static const std::string marker =
        Utf8ToAnsi("\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B");
    (void)ReplyContainsMarker(body, marker);
    return 0;
}
