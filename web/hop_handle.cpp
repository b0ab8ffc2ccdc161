#include "web/hop_handle.h"

#include "web/authority_cache.h"
#include "web/transfer_ending.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How far behind the deadline libcurl's own limit of the whole transfer lies.
constexpr milliseconds DEADLINE_BACKSTOP{100};
// What a proxy answers to CONNECT when the tunnel stands.
constexpr long HTTP_TUNNEL_OPENED = 200;

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto& progress = *static_cast<HopProgress*>(user);
    const size_t length = size * count;
    progress.lastActivity = Clock::now();
    const size_t room = progress.allowance - progress.outcome.bodyBytes;
    const size_t kept = std::min(length, room);
    if (!progress.body->append(std::string_view(data, kept))) {
        progress.outcome.stoppedEarly = true;
        return 0; // a short count ends the transfer
    }
    progress.outcome.bodyBytes += kept;
    if (kept < length) {
        progress.outcome.stoppedEarly = true;
        progress.sizeCapReached = true;
    }
    return kept;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto& progress = *static_cast<HopProgress*>(user);
    const size_t length = size * count;
    progress.lastActivity = Clock::now();
    HopOutcome& outcome = progress.outcome;
    progress.headBytes += length;
    if (progress.headBytes > MAX_REPLY_HEAD_BYTES) {
        progress.headCapReached = true;
        outcome.stoppedEarly = true;
        return 0; // a short count ends the transfer
    }
    if (!outcome.replyBegan) {
        // Interim replies (100 Continue) come first; the reply begins with a final status.
        long status = 0;
        curl_easy_getinfo(progress.easy, CURLINFO_RESPONSE_CODE, &status);
        outcome.replyBegan = status >= 200;
    }
    if (outcome.replyBegan && std::string_view(data, length) == "\r\n")
        outcome.headComplete = true;
    return length;
}

int onSocketMade(void* user, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN)
        static_cast<HopProgress*>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

int onRequestReady(void* user, char*, char*, int, int)
{
    auto& progress = *static_cast<HopProgress*>(user);
    progress.requestStarted = true;
    progress.lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// libcurl sets up the TLS context of a handshake once the TCP connection under it stands, with no
// authorities of its own: they come from the process's cache.
CURLcode onTlsSetUp(CURL*, void* context, void* user)
{
    auto& progress = *static_cast<HopProgress*>(user);
    progress.tlsBegan = true;
    return GiveCachedAuthorities(static_cast<ssl_ctx_st*>(context), *progress.caFile,
                                 *progress.caFolder)
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

int onTransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto& progress = *static_cast<HopProgress*>(user);
    if (uploaded > progress.uploaded) {
        progress.uploaded = uploaded;
        progress.lastActivity = Clock::now();
    }
    return 0;
}

// curl_easy_init takes libcurl's global lock, a spin lock: thousands of workers making their
// handles at once would burn their CPU spinning on it. Behind this mutex they wait asleep.
CURL* makeEasyHandle()
{
    static std::mutex making;
    std::lock_guard lock(making);
    return curl_easy_init();
}

// libcurl's built-in CA bundle and hashed folder, used unless a test gives its own file. They are
// libcurl's build settings, the same for every handle.
struct BuiltInAuthorities {
    std::string file;
    std::string folder;
};

const BuiltInAuthorities& builtInAuthorities(CURL* easy)
{
    static const BuiltInAuthorities authorities = [easy] {
        BuiltInAuthorities found;
        char* file = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &file) == CURLE_OK && file)
            found.file = file;
        char* folder = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder) == CURLE_OK && folder)
            found.folder = folder;
        return found;
    }();
    return authorities;
}

bool bodyPending(const HopProgress& progress)
{
    return progress.uploaded < static_cast<curl_off_t>(progress.request->body.size());
}

// How long the hop may still go without data, measured from the last byte that moved.
milliseconds stallLimit(const HopProgress& progress)
{
    const HopTimeouts& timeouts = progress.request->timeouts;
    return milliseconds(bodyPending(progress) ? timeouts.sendMilliseconds
                                              : timeouts.receiveMilliseconds);
}

// The shortest stall limit that may still come to apply: a limit that starts after `now` ends
// no earlier than `now` plus it.
milliseconds shortestStallToCome(const HopProgress& progress)
{
    const HopTimeouts& timeouts = progress.request->timeouts;
    if (progress.requestStarted && !bodyPending(progress))
        return milliseconds::max(); // the receive timeout already counts, and stays
    return milliseconds(std::min(timeouts.sendMilliseconds, timeouts.receiveMilliseconds));
}

Clock::time_point saturatingAdd(Clock::time_point at, milliseconds span)
{
    if (span >= std::chrono::duration_cast<milliseconds>(Clock::time_point::max() - at))
        return Clock::time_point::max();
    return at + span;
}

// The port of a socket's own or its peer's address; 0 when it has none.
long portOf(curl_socket_t socket, bool peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(socket, generic, &length)
              : ::getsockname(socket, generic, &length)) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

// libcurl hands a reply's head to its callbacks only a whole line at a time, so a head that comes
// slowly but steadily would look stalled between its lines. The kernel keeps when data last came
// in on the connection. It counts only once the socket is surely the hop's connection (its own
// and its peer's ports are the ones libcurl reports): a socket's number may have been closed and
// taken again by another connection meanwhile.
Clock::time_point lastDataIn(const HopProgress& progress, Clock::time_point now)
{
    const curl_socket_t socket = progress.socket;
    long ownPort = 0;
    long peerPort = 0;
    if (socket == CURL_SOCKET_BAD ||
        curl_easy_getinfo(progress.easy, CURLINFO_LOCAL_PORT, &ownPort) != CURLE_OK ||
        curl_easy_getinfo(progress.easy, CURLINFO_PRIMARY_PORT, &peerPort) != CURLE_OK ||
        ownPort == 0 || portOf(socket, false) != ownPort || portOf(socket, true) != peerPort)
        return progress.lastActivity;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return progress.lastActivity;
    return std::max(progress.lastActivity, now - milliseconds(info.tcpi_last_data_recv));
}

} // namespace

bool HopLimitReached(HopProgress& progress, Clock::time_point now, Clock::time_point& lookAgainAt)
{
    const Clock::time_point deadline = progress.request->deadline;
    if (now >= deadline) {
        progress.outcome.stoppedEarly = true;
        progress.outcome.kind = HttpOutcomeKind::TotalCapReached;
        return true;
    }
    lookAgainAt = std::min(deadline, saturatingAdd(now, shortestStallToCome(progress)));
    if (!progress.requestStarted)
        return false;
    Clock::time_point stallAt = progress.lastActivity + stallLimit(progress);
    if (now >= stallAt && !bodyPending(progress)) {
        progress.lastActivity = lastDataIn(progress, now);
        stallAt = progress.lastActivity + stallLimit(progress);
    }
    if (now >= stallAt) {
        progress.outcome.kind = bodyPending(progress) ? HttpOutcomeKind::SendTimedOut
                                                      : HttpOutcomeKind::ReceiveTimedOut;
        return true;
    }
    lookAgainAt = std::min(lookAgainAt, stallAt);
    return false;
}

HopHandle::HopHandle() : m_easy(makeEasyHandle())
{
    if (m_easy)
        (void)builtInAuthorities(m_easy);
}

HopHandle::~HopHandle()
{
    if (m_easy)
        curl_easy_cleanup(m_easy);
}

// The cookie file list goes first: curl_easy_reset would drop it without freeing it. Clearing it
// also switches the cookie engine off, so the next hop switches it on again.
void HopHandle::startOver()
{
    if (!valid())
        return;
    curl_easy_setopt(m_easy, CURLOPT_COOKIELIST, "ALL");
    curl_easy_setopt(m_easy, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(m_easy);
    m_cookieEngineOn = false;
}

// What every hop asks of libcurl, set again for each, so no hop depends on what an earlier one
// set. The cookies stay between the hops of one send (redirects share them) until startOver().
void HopHandle::configureCommon()
{
    CURL* easy = m_easy;
    const std::string userAgent(HTTP_USER_AGENT);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // The cookie engine, in memory only; each setting adds a list entry, so it is set once.
    if (!m_cookieEngineOn) {
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        m_cookieEngineOn = true;
    }
    curl_easy_setopt(easy, CURLOPT_NOPROXY, ""); // never the environment's no_proxy
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    // Every hop proves its peer on a connection of its own, as a new client would; handles that
    // share a multi handle share no connection, TLS session or name either.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    // A name lookup that is cut off (a cancel, a timeout) leaves its resolver thread to end by
    // itself: libcurl would otherwise wait for it, as long as the name server takes.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onRequestReady);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onTransferProgress);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, onTlsSetUp);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, onSocketMade);
}

bool HopHandle::start(HopProgress& progress)
{
    const HopRequest& request = *progress.request;
    progress.easy = m_easy;
    configureCommon();
    for (const std::string& line : request.headers) {
        curl_slist* grown = curl_slist_append(progress.headers.get(), line.c_str());
        if (!grown)
            return false;
        (void)progress.headers.release();
        progress.headers.reset(grown);
    }
    CURL* easy = m_easy;
    for (const CURLoption option :
         {CURLOPT_WRITEDATA, CURLOPT_HEADERDATA, CURLOPT_PREREQDATA, CURLOPT_XFERINFODATA,
          CURLOPT_SSL_CTX_DATA, CURLOPT_SOCKOPTDATA})
        curl_easy_setopt(easy, option, &progress);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, request.target.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, progress.headers.get());
    configureProxy(request.proxy);
    // An https proxy is trusted alike. libcurl loads no authorities itself (see onTlsSetUp).
    const BuiltInAuthorities& builtIn = builtInAuthorities(easy);
    progress.caFile = request.caFile.empty() ? &builtIn.file : &request.caFile;
    progress.caFolder = &builtIn.folder;
    for (const CURLoption option :
         {CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH})
        curl_easy_setopt(easy, option, nullptr);
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.timeouts.connectMilliseconds));
    // libcurl's own limit is only a backstop: the driver, which knows why it stops, keeps the
    // deadline, and libcurl's clock may run a little ahead of it.
    const auto remaining =
        std::chrono::ceil<milliseconds>(request.deadline - Clock::now()) + DEADLINE_BACKSTOP;
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<int64_t>(1, remaining.count())));

    if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    } else if (request.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    return true;
}

// libcurl copies the texts. The credentials never become part of the proxy's URL, so no message
// or text that names the proxy can carry them.
void HopHandle::configureProxy(const std::optional<ProxyAddress>& proxy)
{
    CURL* easy = m_easy;
    if (!proxy) {
        curl_easy_setopt(easy, CURLOPT_PROXY, ""); // "" also keeps the environment's proxies out
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, nullptr);
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, nullptr);
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, ProxyUrl(*proxy).c_str());
    const bool credentials = !proxy->user.empty();
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, credentials ? proxy->user.c_str() : nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, credentials ? proxy->password.c_str() : nullptr);
}

void HopHandle::finish(HopProgress& progress, CURLcode result) const
{
    TransferEnd end;
    end.result = result;
    curl_easy_getinfo(m_easy, CURLINFO_PROXY_ERROR, &end.proxyError);
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &end.osErrno);
    long connectCode = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    end.tunnelOpened = connectCode == HTTP_TUNNEL_OPENED;
    end.connectionReady = progress.requestStarted;
    end.tlsBegan = progress.tlsBegan;
    end.deadlinePassed = Clock::now() >= progress.request->deadline;
    end.sizeCapReached = progress.sizeCapReached;
    end.headCapReached = progress.headCapReached;
    progress.outcome.kind = ClassifyTransferEnd(end);
}

HopOutcome HopHandle::collect(HopProgress& progress) const
{
    HopOutcome& outcome = progress.outcome;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &outcome.status);
    char* location = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        outcome.redirectUrl = location;
    // The header list must outlive the transfer, and the handle must not point at it afterwards.
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, nullptr);
    return std::move(outcome);
}
