#include "web/name_look_ups.h"

#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

struct Question {
    uint64_t ticket = 0;
    std::string host;
    uint16_t port = 0;
};

NameLookUpAnswer lookUp(const Question& question)
{
    NameLookUpAnswer answer;
    answer.ticket = question.ticket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(question.port);
    if (::getaddrinfo(question.host.c_str(), port.c_str(), &hints, &found) != 0)
        return answer;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        answer.addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    answer.found = !answer.addresses.empty();
    return answer;
}

} // namespace

struct NameLookUps::Shared {
    std::function<void()> answered;
    std::size_t wantedThreads = 0;
    std::mutex mutex; // guards every member below
    std::condition_variable asked;
    std::deque<Question> questions;
    std::vector<NameLookUpAnswer> answers;
    std::size_t threads = 0;
    bool closed = false;

    // One look-up thread's life; `self` keeps the shared state alive until the thread ends.
    static void serve(const std::shared_ptr<Shared>& self)
    {
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->asked.wait(lock, [&] { return self->closed || !self->questions.empty(); });
            if (self->closed)
                return;
            const Question question = std::move(self->questions.front());
            self->questions.pop_front();
            lock.unlock();
            NameLookUpAnswer answer = lookUp(question);
            lock.lock();
            if (self->closed)
                return;
            self->answers.push_back(std::move(answer));
            self->answered(); // under the lock, so it cannot run once the owner has closed
        }
    }
};

NameLookUps::NameLookUps(std::size_t threads, std::function<void()> answered)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->answered = std::move(answered);
    m_shared->wantedThreads = threads == 0 ? 1 : threads;
}

NameLookUps::~NameLookUps()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->closed = true;
    m_shared->asked.notify_all();
}

bool NameLookUps::ask(uint64_t ticket, std::string host, uint16_t port)
{
    std::lock_guard lock(m_shared->mutex);
    // A thread more while there are fewer than wanted, each detached: see the destructor.
    if (m_shared->threads < m_shared->wantedThreads) {
        try {
            std::thread([shared = m_shared] { Shared::serve(shared); }).detach();
            ++m_shared->threads;
        } catch (const std::system_error&) {
            if (m_shared->threads == 0)
                return false;
        }
    }
    m_shared->questions.push_back({ticket, std::move(host), port});
    m_shared->asked.notify_one();
    return true;
}

std::vector<NameLookUpAnswer> NameLookUps::takeAnswers()
{
    std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->answers, {});
}
