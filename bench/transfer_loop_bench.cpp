// What 5,000 silent proxies (they take the connection and never answer) cost when fetched at once
// with a 2 s receive timeout: on one transfer loop, and by 5,000 blocking clients on 5,000
// threads, each fetching as a check fetches its page. Printed: the CPU time, the peak resident
// memory (the process's peak, and how far it rose above the process's start) and the wall time of
// each, and the ratio threads / loop.
//
// Each way runs in a child process of its own, forked before any thread exists, so neither sees
// the other's memory. The silent proxies are listening sockets that are never accepted from: the
// kernel completes the connects and keeps what the clients send, and no server thread's CPU time
// or memory is in the figures.
#include "tests/support/process_memory.h"
#include "tests/support/silent_listeners.h"
#include "web/http_client.h"
#include "web/transfer_loop.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t SILENT_PROXIES = 5000;
constexpr std::size_t PROXIES_PER_LISTENER = 100; // below a listener's queue of 128
constexpr int32_t CONNECT_TIMEOUT_MILLISECONDS = 10'000;
constexpr int32_t SEND_TIMEOUT_MILLISECONDS = 10'000;
constexpr int32_t RECEIVE_TIMEOUT_MILLISECONDS = 2000;

enum class Way { Loop, Threads };

// What a child measured, sent to the parent through a pipe as it is.
struct Figures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    int64_t startKibibytes = 0;
    int64_t peakKibibytes = 0;
    std::size_t timedOut = 0; // fetches that ended with ReceiveTimedOut, as they all should
    bool valid = false;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &limit);
    }
}

LoopFetch orderFor(const testbed::SilentListeners& proxies, std::size_t index)
{
    LoopFetch order;
    order.proxy = proxies.address(index / PROXIES_PER_LISTENER);
    order.url = "http://probe.test/";
    order.connectTimeout = CONNECT_TIMEOUT_MILLISECONDS;
    order.sendTimeout = SEND_TIMEOUT_MILLISECONDS;
    order.receiveTimeout = RECEIVE_TIMEOUT_MILLISECONDS;
    return order;
}

std::size_t fetchOnOneLoop(const testbed::SilentListeners& proxies)
{
    std::mutex mutex;
    std::condition_variable allEnded;
    std::size_t ended = 0;
    std::size_t timedOut = 0;
    TransferLoop loop;
    for (std::size_t i = 0; i < SILENT_PROXIES; ++i) {
        loop.fetch(orderFor(proxies, i), [&](const LoopFetched& fetched) {
            std::lock_guard lock(mutex);
            ++ended;
            timedOut += fetched.outcome.kind == HttpOutcomeKind::ReceiveTimedOut ? 1 : 0;
            allEnded.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    allEnded.wait(lock, [&] { return ended == SILENT_PROXIES; });
    return timedOut;
}

std::size_t fetchOnThreads(const testbed::SilentListeners& proxies)
{
    std::vector<HttpOutcomeKind> kinds(SILENT_PROXIES, HttpOutcomeKind::NotSent);
    std::vector<std::thread> threads;
    threads.reserve(SILENT_PROXIES);
    for (std::size_t i = 0; i < SILENT_PROXIES; ++i) {
        threads.emplace_back([&, i] {
            const LoopFetch order = orderFor(proxies, i);
            HttpClient client;
            HttpClient_Renew(client);
            HttpClient_SetLimits(client, order.limits);
            HttpClient_SetProxy(client, order.proxy);
            (void)HttpClient_Open(client, "GET", order.url);
            (void)HttpClient_Send(client, {}, order.connectTimeout, order.sendTimeout,
                                  order.receiveTimeout);
            kinds[i] = HttpClient_LastOutcome(client).kind;
        });
    }
    std::size_t timedOut = 0;
    for (std::size_t i = 0; i < SILENT_PROXIES; ++i) {
        threads[i].join();
        timedOut += kinds[i] == HttpOutcomeKind::ReceiveTimedOut ? 1 : 0;
    }
    return timedOut;
}

// In the child: the silent proxies, then the fetches, measured from their start to their end.
Figures measure(Way way)
{
    raiseOpenFileLimit();
    HttpClient_GlobalInit();
    const testbed::SilentListeners proxies(SILENT_PROXIES / PROXIES_PER_LISTENER);
    Figures figures;
    figures.startKibibytes = testbed::ReadResidentMemory().currentKibibytes;
    const double cpuBefore = cpuSeconds();
    const Clock::time_point begun = Clock::now();
    figures.timedOut = way == Way::Loop ? fetchOnOneLoop(proxies) : fetchOnThreads(proxies);
    figures.wallSeconds = std::chrono::duration<double>(Clock::now() - begun).count();
    figures.cpuSeconds = cpuSeconds() - cpuBefore;
    figures.peakKibibytes = testbed::ReadResidentMemory().peakKibibytes;
    figures.valid = true;
    return figures;
}

std::optional<Figures> measureInAChild(Way way)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const Figures figures = measure(way);
        (void)!::write(ends[1], &figures, sizeof figures);
        ::_exit(0);
    }
    ::close(ends[1]);
    Figures figures;
    const bool read = child > 0 && ::read(ends[0], &figures, sizeof figures) == sizeof figures;
    ::close(ends[0]);
    if (child > 0)
        (void)::waitpid(child, nullptr, 0);
    if (!read || !figures.valid)
        return std::nullopt;
    return figures;
}

double mebibytes(int64_t kibibytes)
{
    return static_cast<double>(kibibytes) / 1024.0;
}

void printFigure(const char* what, double loop, double threads, const char* unit)
{
    std::printf("figure | 5,000 silent proxies at once, receive timeout 2 s, %s | loop %.3f %s | "
                "5,000 threads %.3f %s | threads/loop %.2fx\n",
                what, loop, unit, threads, unit, loop > 0 ? threads / loop : 0.0);
    std::fflush(stdout);
}

void BM_SilentProxiesAtOnce(benchmark::State& state)
{
    std::optional<Figures> loop;
    std::optional<Figures> threads;
    for (auto _ : state) {
        loop = measureInAChild(Way::Loop);
        threads = measureInAChild(Way::Threads);
        state.SetIterationTime(loop ? loop->wallSeconds : 0);
    }
    if (!loop || !threads) {
        state.SkipWithError("a child did not measure");
        return;
    }
    printFigure("CPU", loop->cpuSeconds, threads->cpuSeconds, "s");
    printFigure("peak resident", mebibytes(loop->peakKibibytes), mebibytes(threads->peakKibibytes),
                "MiB");
    printFigure("peak above the start", mebibytes(loop->peakKibibytes - loop->startKibibytes),
                mebibytes(threads->peakKibibytes - threads->startKibibytes), "MiB");
    printFigure("wall", loop->wallSeconds, threads->wallSeconds, "s");
    std::printf("note | ended by the receive timeout, as each should: %zu on the loop, %zu on "
                "the threads, of 5,000\n",
                loop->timedOut, threads->timedOut);
    std::fflush(stdout);
    state.counters["loop_cpu_s"] = loop->cpuSeconds;
    state.counters["threads_cpu_s"] = threads->cpuSeconds;
    state.counters["loop_peak_mib"] = mebibytes(loop->peakKibibytes);
    state.counters["threads_peak_mib"] = mebibytes(threads->peakKibibytes);
}
BENCHMARK(BM_SilentProxiesAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
