#pragma once
// Host names looked up on a few threads of their own (getaddrinfo, as libcurl's resolver asks
// it: any address family, stream sockets), so the thread that asks never waits for a name
// server. The threads start with the first question.
//
// Threads: ask() and takeAnswers() from any thread. `answered` runs on a look-up thread after
// each answer is ready to take; it must not block. Destruction drops the questions not yet begun
// and does not wait for a look-up under way (a name server may take seconds): its thread ends
// when that look-up returns, and no `answered` runs after the destructor has returned.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/socket_address.h"

struct NameLookUpAnswer {
    uint64_t ticket = 0;                  // as asked
    bool found = false;                   // the name has addresses
    std::vector<SocketAddress> addresses; // in getaddrinfo's order, with the asked port
};

class NameLookUps {
  public:
    NameLookUps(std::size_t threads, std::function<void()> answered);
    ~NameLookUps();
    NameLookUps(const NameLookUps&) = delete;
    NameLookUps& operator=(const NameLookUps&) = delete;

    // False when no look-up thread could be made: the question is not taken.
    [[nodiscard]] bool ask(uint64_t ticket, std::string host, uint16_t port);
    // Every answer that has come since the last call.
    [[nodiscard]] std::vector<NameLookUpAnswer> takeAnswers();

    struct Shared; // what the look-up threads share with the object; it outlives both

  private:
    std::shared_ptr<Shared> m_shared;
};
