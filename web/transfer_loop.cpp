#include "web/transfer_loop.h"

#include "web/descriptor_table.h"
#include "web/hop_handle.h"
#include "web/response_buffer.h"
#include "web/send_hops.h"
#include "web/transfer_cancel.h"
#include "web/url_split.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int MAX_EVENTS = 1024;
// The eventfd's tag in the epoll set; the sockets' tags are their descriptors.
constexpr uint64_t WAKE_TAG = ~uint64_t{0};
// Reset handles kept for the next fetches; beyond these a handle that is done is freed.
constexpr std::size_t MAX_SPARE_HANDLES = 1024;

void signal(int eventFd)
{
    const uint64_t one = 1;
    (void)!::write(eventFd, &one, sizeof one);
}

struct CancelGroup;

// One fetch from its start on the loop's thread to its `done`.
struct FetchUnderWay {
    uint32_t slot = 0;
    LoopFetch order;
    LoopFetchDone done;
    SendSettings settings;
    ResponseBuffer reply;
    std::optional<SendHops> send;
    std::unique_ptr<HopHandle> handle;
    std::optional<HopProgress> progress; // of the hop on the handle, while it runs
    bool inMulti = false;
    uint64_t hopSerial = 0; // a timer of another hop is stale
    CancelGroup* group = nullptr;
    FetchUnderWay* previousInGroup = nullptr;
    FetchUnderWay* nextInGroup = nullptr;
};

// When a hop's limits are looked at next. Timers are never taken out: one whose hop has ended or
// has been looked at again since is stale, and is dropped when it comes due.
struct Timer {
    Clock::time_point at;
    uint32_t slot = 0;
    uint64_t hopSerial = 0;
};

struct LaterFirst {
    bool operator()(const Timer& a, const Timer& b) const { return a.at > b.at; }
};

struct QueuedFetch {
    LoopFetch order;
    LoopFetchDone done;
};

} // namespace

struct TransferLoopState {
    TransferLoopState();
    ~TransferLoopState();
    TransferLoopState(const TransferLoopState&) = delete;
    TransferLoopState& operator=(const TransferLoopState&) = delete;

    [[nodiscard]] bool valid() const { return m_valid; }
    void queue(LoopFetch order, LoopFetchDone done);
    void cancelFired(TransferCancel* cancel);
    // Ends every fetch and joins the loop's thread; `done`s that run meanwhile may still queue.
    void stopAndJoin();

    std::atomic<std::size_t> underWay{0};

  private:
    void run();
    void handleEvents(int timeoutMilliseconds);
    void socketAction(curl_socket_t socket, int events);
    void takeFinishedTransfers();
    void expireTimers();
    void takeFiredCancels();
    void takeQueued();
    void endEverything();
    [[nodiscard]] int waitMilliseconds() const;

    void start(QueuedFetch queued);
    void advance(FetchUnderWay& fetch);
    [[nodiscard]] bool beginHop(FetchUnderWay& fetch, const HopRequest& request);
    void endHop(FetchUnderWay& fetch);
    void cancelHop(FetchUnderWay& fetch);
    void complete(FetchUnderWay& fetch, const HttpOutcome& outcome);
    void completeUnstarted(const QueuedFetch& queued, HttpOutcomeKind kind);
    void joinGroup(FetchUnderWay& fetch);
    void leaveGroup(FetchUnderWay& fetch);
    [[nodiscard]] std::unique_ptr<HopHandle> takeHandle();
    void giveBack(std::unique_ptr<HopHandle> handle);
    [[nodiscard]] FetchUnderWay& newFetch();
    [[nodiscard]] FetchUnderWay* fetchAt(uint32_t slot) const;

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* loop, void* assigned);
    void watchSocket(curl_socket_t socket, int what, bool known);

    const int m_epollFd;
    const int m_wakeFd;
    CURLM* const m_multi;
    bool m_valid = false;
    std::thread m_thread;

    std::mutex m_mutex; // guards the three below, which any thread reaches
    std::vector<QueuedFetch> m_queued;
    std::vector<TransferCancel*> m_firedCancels;
    bool m_stopping = false;

    // The loop thread's own.
    std::vector<std::unique_ptr<FetchUnderWay>> m_fetches; // by slot; empty slots are free
    std::vector<uint32_t> m_freeSlots;
    std::priority_queue<Timer, std::vector<Timer>, LaterFirst> m_timers;
    std::unordered_map<TransferCancel*, std::unique_ptr<CancelGroup>> m_groups;
    std::vector<std::unique_ptr<HopHandle>> m_spareHandles;
    uint64_t m_nextHopSerial = 1;
};

namespace {

// The fetches running under one cancel: the loop is registered with the cancel once for all of
// them, and a cancel wakes it once, naming the cancel.
struct CancelGroup {
    CancelGroup(TransferLoopState& owner, TransferCancel* under)
        : loop(&owner), cancel(under), watch(under, &CancelGroup::wake, this)
    {
    }

    static void wake(void* group)
    {
        const auto& self = *static_cast<const CancelGroup*>(group);
        self.loop->cancelFired(self.cancel);
    }

    TransferLoopState* const loop;
    TransferCancel* const cancel;
    FetchUnderWay* first = nullptr;
    TransferCancelWatch watch; // last: it lets go before the rest goes
};

int curlEvents(uint32_t events)
{
    int flags = 0;
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLRDHUP)) != 0)
        flags |= CURL_CSELECT_IN;
    if ((events & EPOLLOUT) != 0)
        flags |= CURL_CSELECT_OUT;
    if ((events & EPOLLERR) != 0)
        flags |= CURL_CSELECT_ERR;
    return flags;
}

} // namespace

TransferLoopState::TransferLoopState()
    : m_epollFd(::epoll_create1(EPOLL_CLOEXEC)), m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_multi(curl_multi_init())
{
    if (m_epollFd < 0 || m_wakeFd < 0 || !m_multi)
        return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = WAKE_TAG;
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &event) != 0)
        return;
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &TransferLoopState::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return;
    }
    m_valid = true;
}

TransferLoopState::~TransferLoopState()
{
    stopAndJoin();
    m_spareHandles.clear();
    if (m_multi)
        curl_multi_cleanup(m_multi);
    if (m_epollFd >= 0)
        ::close(m_epollFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TransferLoopState::queue(LoopFetch order, LoopFetchDone done)
{
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_queued.empty();
        m_queued.push_back({std::move(order), std::move(done)});
    }
    if (first)
        signal(m_wakeFd);
}

// On the cancelling thread, under the cancel's lock.
void TransferLoopState::cancelFired(TransferCancel* cancel)
{
    {
        std::lock_guard lock(m_mutex);
        m_firedCancels.push_back(cancel);
    }
    signal(m_wakeFd);
}

void TransferLoopState::stopAndJoin()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_wakeFd >= 0)
        signal(m_wakeFd);
    if (m_thread.joinable())
        m_thread.join();
}

// A turn: wait for the sockets, libcurl's timer, a hop's limit or a wake-up; let libcurl work;
// end what its limits or a cancel end; start what was queued.
void TransferLoopState::run()
{
    for (;;) {
        handleEvents(waitMilliseconds());
        long curlWait = -1;
        if (curl_multi_timeout(m_multi, &curlWait) == CURLM_OK && curlWait == 0)
            socketAction(CURL_SOCKET_TIMEOUT, 0);
        expireTimers();
        takeFiredCancels();
        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            stopping = m_stopping;
        }
        if (stopping) {
            endEverything();
            return;
        }
        takeQueued();
    }
}

int TransferLoopState::waitMilliseconds() const
{
    long wait = -1;
    if (curl_multi_timeout(m_multi, &wait) != CURLM_OK)
        wait = -1;
    if (!m_timers.empty()) {
        const auto untilTimer = std::max<int64_t>(
            0, std::chrono::ceil<milliseconds>(m_timers.top().at - Clock::now()).count());
        wait = wait < 0 ? static_cast<long>(untilTimer) : std::min<long>(wait, untilTimer);
    }
    return static_cast<int>(std::min<long>(wait, std::numeric_limits<int>::max()));
}

void TransferLoopState::handleEvents(int timeoutMilliseconds)
{
    std::array<epoll_event, MAX_EVENTS> events{};
    const int count = ::epoll_wait(m_epollFd, events.data(), MAX_EVENTS, timeoutMilliseconds);
    for (int i = 0; i < count; ++i) {
        const epoll_event& event = events[static_cast<std::size_t>(i)];
        if (event.data.u64 == WAKE_TAG) {
            uint64_t ignored = 0;
            (void)!::read(m_wakeFd, &ignored, sizeof ignored);
            continue;
        }
        socketAction(static_cast<curl_socket_t>(event.data.u64), curlEvents(event.events));
    }
}

void TransferLoopState::socketAction(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    takeFinishedTransfers();
}

// Taken out first: a finished transfer's handle leaves the multi handle, and its message with it.
void TransferLoopState::takeFinishedTransfers()
{
    std::vector<std::pair<CURL*, CURLcode>> finished;
    int waiting = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi, &waiting)) {
        if (message->msg == CURLMSG_DONE)
            finished.emplace_back(message->easy_handle, message->data.result);
    }
    for (const auto& [easy, result] : finished) {
        char* fetchAddress = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &fetchAddress);
        auto& fetch = *reinterpret_cast<FetchUnderWay*>(fetchAddress);
        fetch.handle->finish(*fetch.progress, result); // a reply already whole keeps its outcome
        endHop(fetch);
    }
}

void TransferLoopState::expireTimers()
{
    const Clock::time_point now = Clock::now();
    while (!m_timers.empty() && m_timers.top().at <= now) {
        const Timer timer = m_timers.top();
        m_timers.pop();
        FetchUnderWay* fetch = fetchAt(timer.slot);
        if (!fetch || fetch->hopSerial != timer.hopSerial || !fetch->inMulti)
            continue;
        Clock::time_point lookAgainAt;
        if (HopLimitReached(*fetch->progress, now, lookAgainAt)) {
            endHop(*fetch);
            continue;
        }
        m_timers.push({lookAgainAt, timer.slot, timer.hopSerial});
    }
}

void TransferLoopState::takeFiredCancels()
{
    std::vector<TransferCancel*> fired;
    {
        std::lock_guard lock(m_mutex);
        fired.swap(m_firedCancels);
    }
    for (TransferCancel* cancel : fired) {
        const auto found = m_groups.find(cancel);
        if (found == m_groups.end() || !cancel->isCancelled())
            continue; // its fetches have ended, or it was rearmed before the loop looked
        std::vector<FetchUnderWay*> members;
        for (FetchUnderWay* fetch = found->second->first; fetch; fetch = fetch->nextInGroup)
            members.push_back(fetch);
        for (FetchUnderWay* fetch : members)
            cancelHop(*fetch);
    }
}

// Fetches queued from now on (also by the `done`s run here) begin with the next turn.
void TransferLoopState::takeQueued()
{
    std::vector<QueuedFetch> queued;
    {
        std::lock_guard lock(m_mutex);
        queued.swap(m_queued);
    }
    for (QueuedFetch& fetch : queued)
        start(std::move(fetch));
}

// Every running fetch, then every queued one, also those that the `done`s run meanwhile queue.
void TransferLoopState::endEverything()
{
    for (std::size_t slot = 0; slot < m_fetches.size(); ++slot) {
        if (FetchUnderWay* fetch = m_fetches[slot].get())
            cancelHop(*fetch);
    }
    for (;;) {
        std::vector<QueuedFetch> queued;
        {
            std::lock_guard lock(m_mutex);
            queued.swap(m_queued);
        }
        if (queued.empty())
            return;
        for (QueuedFetch& fetch : queued)
            completeUnstarted(fetch, HttpOutcomeKind::Cancelled);
    }
}

void TransferLoopState::start(QueuedFetch queued)
{
    std::unique_ptr<HopHandle> handle = takeHandle();
    if (!handle->valid()) {
        completeUnstarted(queued, HttpOutcomeKind::NotSent); // as a client without one
        return;
    }
    FetchUnderWay& fetch = newFetch();
    fetch.order = std::move(queued.order);
    fetch.done = std::move(queued.done);
    fetch.handle = std::move(handle);
    const LoopFetch& order = fetch.order;
    fetch.settings.setProxy(order.proxy, {});
    fetch.settings.limits = order.limits;
    fetch.settings.cancel = order.cancel;
    fetch.settings.timeouts.take(order.connectTimeout, order.sendTimeout, order.receiveTimeout);
    joinGroup(fetch); // first, so that a cancel from now on wakes the loop
    const std::optional<UrlParts> url = SplitUrl(order.url);
    fetch.send.emplace(fetch.settings, url ? *url : UrlParts{}, "GET", std::string_view{},
                       fetch.reply);
    advance(fetch);
}

// Begins the send's next hop, or completes the fetch when the send has ended.
void TransferLoopState::advance(FetchUnderWay& fetch)
{
    while (const HopRequest* request = fetch.send->hop()) {
        if (beginHop(fetch, *request))
            return;
    }
    complete(fetch, fetch.send->outcome());
}

// False when the hop ended before it went to libcurl (its outcome is given to the send).
bool TransferLoopState::beginHop(FetchUnderWay& fetch, const HopRequest& request)
{
    HopProgress& progress = fetch.progress.emplace(request, fetch.reply, fetch.send->allowance());
    HopHandle& handle = *fetch.handle;
    if (request.cancel && request.cancel->isCancelled()) {
        progress.outcome.kind = HttpOutcomeKind::Cancelled;
    } else if (handle.start(progress)) {
        curl_easy_setopt(handle.easy(), CURLOPT_PRIVATE, &fetch);
        if (curl_multi_add_handle(m_multi, handle.easy()) == CURLM_OK) {
            fetch.inMulti = true;
            fetch.hopSerial = m_nextHopSerial++;
            m_timers.push({Clock::now(), fetch.slot, fetch.hopSerial});
            return true;
        }
        progress.outcome = handle.collect(progress);
    }
    const HopOutcome outcome = std::move(progress.outcome);
    fetch.progress.reset();
    fetch.send->hopEnded(outcome);
    return false;
}

// The hop is over (libcurl ended it, a limit, or a cancel): the send decides what comes next.
void TransferLoopState::endHop(FetchUnderWay& fetch)
{
    HopHandle& handle = *fetch.handle;
    curl_multi_remove_handle(m_multi, handle.easy()); // ends a transfer that is still running
    fetch.inMulti = false;
    const HopOutcome outcome = handle.collect(*fetch.progress);
    fetch.progress.reset();
    fetch.send->hopEnded(outcome);
    advance(fetch);
}

void TransferLoopState::cancelHop(FetchUnderWay& fetch)
{
    if (!fetch.inMulti)
        return;
    fetch.progress->outcome.kind = HttpOutcomeKind::Cancelled;
    endHop(fetch);
}

void TransferLoopState::complete(FetchUnderWay& fetch, const HttpOutcome& outcome)
{
    leaveGroup(fetch);
    giveBack(std::move(fetch.handle));
    LoopFetched fetched{outcome, std::string(fetch.reply.view())};
    LoopFetchDone done = std::move(fetch.done);
    const uint32_t slot = fetch.slot;
    m_fetches[slot].reset();
    m_freeSlots.push_back(slot);
    if (done)
        done(std::move(fetched));
    underWay.fetch_sub(1);
}

void TransferLoopState::completeUnstarted(const QueuedFetch& queued, HttpOutcomeKind kind)
{
    LoopFetched fetched;
    fetched.outcome.kind = kind;
    if (queued.done)
        queued.done(std::move(fetched));
    underWay.fetch_sub(1);
}

void TransferLoopState::joinGroup(FetchUnderWay& fetch)
{
    TransferCancel* cancel = fetch.order.cancel;
    if (!cancel)
        return;
    std::unique_ptr<CancelGroup>& group = m_groups[cancel];
    if (!group)
        group = std::make_unique<CancelGroup>(*this, cancel);
    fetch.group = group.get();
    fetch.nextInGroup = group->first;
    if (fetch.nextInGroup)
        fetch.nextInGroup->previousInGroup = &fetch;
    group->first = &fetch;
}

// The last fetch of a group takes the loop's registration with the cancel with it.
void TransferLoopState::leaveGroup(FetchUnderWay& fetch)
{
    CancelGroup* group = fetch.group;
    if (!group)
        return;
    if (fetch.previousInGroup)
        fetch.previousInGroup->nextInGroup = fetch.nextInGroup;
    else
        group->first = fetch.nextInGroup;
    if (fetch.nextInGroup)
        fetch.nextInGroup->previousInGroup = fetch.previousInGroup;
    fetch.group = nullptr;
    if (!group->first)
        m_groups.erase(group->cancel);
}

std::unique_ptr<HopHandle> TransferLoopState::takeHandle()
{
    if (m_spareHandles.empty())
        return std::make_unique<HopHandle>();
    std::unique_ptr<HopHandle> handle = std::move(m_spareHandles.back());
    m_spareHandles.pop_back();
    return handle;
}

void TransferLoopState::giveBack(std::unique_ptr<HopHandle> handle)
{
    if (!handle || m_spareHandles.size() >= MAX_SPARE_HANDLES)
        return;
    handle->startOver(); // nothing of this fetch, its cookies least of all, reaches the next
    m_spareHandles.push_back(std::move(handle));
}

FetchUnderWay& TransferLoopState::newFetch()
{
    uint32_t slot = 0;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(m_fetches.size());
        m_fetches.emplace_back();
    }
    m_fetches[slot] = std::make_unique<FetchUnderWay>();
    m_fetches[slot]->slot = slot;
    return *m_fetches[slot];
}

FetchUnderWay* TransferLoopState::fetchAt(uint32_t slot) const
{
    return slot < m_fetches.size() ? m_fetches[slot].get() : nullptr;
}

// libcurl tells which of a socket's directions its transfer waits for; `assigned` is set once the
// socket is in the epoll set.
int TransferLoopState::onSocket(CURL*, curl_socket_t socket, int what, void* loop, void* assigned)
{
    static_cast<TransferLoopState*>(loop)->watchSocket(socket, what, assigned != nullptr);
    return 0;
}

void TransferLoopState::watchSocket(curl_socket_t socket, int what, bool known)
{
    if (what == CURL_POLL_REMOVE) {
        ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, socket, nullptr);
        return;
    }
    epoll_event event{};
    if ((what & CURL_POLL_IN) != 0)
        event.events |= EPOLLIN;
    if ((what & CURL_POLL_OUT) != 0)
        event.events |= EPOLLOUT;
    event.data.u64 = static_cast<uint64_t>(socket);
    if (known && ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, socket, &event) == 0)
        return;
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, socket, &event) != 0 && errno == EEXIST)
        ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, socket, &event);
    curl_multi_assign(m_multi, socket, this);
}

TransferLoop::TransferLoop()
{
    HttpClient_GlobalInit();
    GrowDescriptorTableOnce();
    m_state = std::make_unique<TransferLoopState>();
}

// The state stays whole until the thread is joined: a `done` run meanwhile may call fetch().
TransferLoop::~TransferLoop()
{
    m_state->stopAndJoin();
}

bool TransferLoop::valid() const
{
    return m_state->valid();
}

void TransferLoop::fetch(LoopFetch order, LoopFetchDone done)
{
    m_state->underWay.fetch_add(1);
    if (!m_state->valid()) {
        LoopFetched fetched; // NotSent: as a client that could not open its session
        if (done)
            done(std::move(fetched));
        m_state->underWay.fetch_sub(1);
        return;
    }
    m_state->queue(std::move(order), std::move(done));
}

std::size_t TransferLoop::fetchesUnderWay() const
{
    return m_state->underWay.load();
}

LoopFetched FetchOnClient(HttpClient& client, const LoopFetch& order)
{
    HttpClient_Renew(client);
    HttpClient_SetCancel(client, order.cancel);
    HttpClient_SetLimits(client, order.limits);
    HttpClient_SetProxy(client, order.proxy);
    // Neither result is looked at: the outcome and the body tell what happened.
    (void)HttpClient_Open(client, "GET", order.url);
    (void)HttpClient_Send(client, {}, order.connectTimeout, order.sendTimeout,
                          order.receiveTimeout);
    return {HttpClient_LastOutcome(client), HttpClient_GetResponseBody(client)};
}
