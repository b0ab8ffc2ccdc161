// What a check through an https:// proxy costs, beside curl's own, and how soon a stop ends the
// console program with TLS handshakes under way.
//
// CPU per check: the client threads' own CPU time (CLOCK_THREAD_CPUTIME_ID, so the in-process
// servers' share is not in it), with as many checks at once as workers make them, each worker on
// one client renewed per check as the check task does. Against a silent TLS peer (the client's
// hello is never answered, the check ends at its connect timeout) trusting the system's
// authorities, and against the test TLS server as a working https:// proxy, trusted through a
// bundle of the system's authorities and the test's own (a peer's authority among many, as on a
// user's machine). curl: one `curl -x https://…` process per check, as many at once, the CPU of
// all of them.
//
// The stop: the console program with 500 threads on 500 https:// proxies that never answer the
// hello, timeouts far beyond the stop; SIGINT once every proxy has had its hello or 1.5 s after
// the start, whichever comes first; the time from SIGINT to the program's exit (goal: under 1 s).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/measured_child.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_tls.h"
#include "web/http_client.h"

#ifndef PROXYVERIFY_CLI
#error "PROXYVERIFY_CLI must name the console program"
#endif

namespace {

using testbed::Behaviour;
using Clock = std::chrono::steady_clock;

constexpr int CLIENTS_AT_ONCE = 30;
constexpr int ANSWERED_CHECKS_EACH = 10;
constexpr int32_t SILENT_CONNECT_TIMEOUT_MS = 1000;
constexpr int32_t ANSWERED_TIMEOUT_MS = 5000;
constexpr int STOP_PROXIES = 500;
constexpr int STOP_ROUNDS = 3;
constexpr auto STOP_AT_THE_LATEST = std::chrono::milliseconds(1500);
constexpr const char* SYSTEM_AUTHORITIES = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* PROBE = "http://probe.test/";

// PV_TWIN names another build of the console program, to measure an earlier version alike.
std::string cliPath()
{
    const char* other = std::getenv("PV_TWIN");
    return other && *other ? other : PROXYVERIFY_CLI;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TlsFarm {
    testbed::TestCertificateAuthority authority;
    testbed::ScratchDirectory scratch;
    std::string bundle =
        scratch.write("bundle.pem", readFile(authority.caFile()) + readFile(SYSTEM_AUTHORITIES));
    testbed::ScriptedServer silent{Behaviour::silent()};
    testbed::ScriptedServer answering{Behaviour::workingProxy(),
                                      testbed::ServerOptions{"127.0.0.1", &authority.server()}};
};

TlsFarm& farm()
{
    static TlsFarm instance;
    return instance;
}

struct Figures {
    double cpuSeconds = 0;
    int checks = 0;
    int found = 0;
};

// `clients` threads at once, `checksEach` checks each; the CPU time of those threads.
Figures runClients(const std::string& proxy, const std::string& caFile, int clients, int checksEach,
                   int32_t timeout)
{
    HttpClient_GlobalInit();
    Figures figures;
    std::mutex mutex;
    std::vector<std::thread> threads;
    threads.reserve(clients);
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            const double start = threadCpuSeconds();
            int found = 0;
            HttpClient client;
            for (int check = 0; check < checksEach; ++check) {
                HttpClient_Renew(client);
                HttpClientLimits limits;
                limits.caFile = caFile;
                HttpClient_SetLimits(client, limits);
                HttpClient_SetProxy(client, proxy);
                if (HttpClient_Open(client, "GET", PROBE) &&
                    HttpClient_Send(client, {}, timeout, timeout, timeout) &&
                    HttpClient_GetResponseBody(client).find(testbed::WORKING_PROXY_PAGE) !=
                        std::string::npos)
                    ++found;
            }
            const double spent = threadCpuSeconds() - start;
            std::lock_guard lock(mutex);
            figures.cpuSeconds += spent;
            figures.found += found;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    figures.checks = clients * checksEach;
    return figures;
}

// `checks` curl processes, `clients` at once; the CPU time of all of them.
Figures runCurls(const std::string& curlArguments, int clients, int checks)
{
    const std::string command = "seq " + std::to_string(checks) + " | xargs -P " +
                                std::to_string(clients) + " -I{} curl -s -o /dev/null " +
                                curlArguments + " >/dev/null 2>&1; true";
    const bench::ChildFigures child =
        bench::RunMeasuredChild(command, farm().scratch.path().string());
    Figures figures;
    figures.cpuSeconds = child.cpuSeconds;
    figures.checks = checks;
    return figures;
}

// Prints the figure and keeps it as the benchmark's counters.
void report(benchmark::State& state, const std::string& peer, const Figures& ours,
            const Figures& curl)
{
    const double oursMs = 1000 * ours.cpuSeconds / ours.checks;
    const double curlMs = 1000 * curl.cpuSeconds / curl.checks;
    std::printf("figure | CPU per check, https:// proxy, %s, %d at once | ours %.3f ms | "
                "curl %.3f ms | ours/curl %.2fx\n",
                peer.c_str(), CLIENTS_AT_ONCE, oursMs, curlMs, curlMs > 0 ? oursMs / curlMs : 0.0);
    std::fflush(stdout);
    state.counters["ours_cpu_ms_per_check"] = oursMs;
    state.counters["curl_cpu_ms_per_check"] = curlMs;
}

void BM_CpuPerCheckSilentTlsPeer(benchmark::State& state)
{
    const std::string proxy = "https://" + farm().silent.address();
    Figures ours;
    Figures curl;
    for (auto _ : state) {
        ours = runClients(proxy, {}, CLIENTS_AT_ONCE, 1, SILENT_CONNECT_TIMEOUT_MS);
        curl = runCurls("--connect-timeout 1 -x " + proxy + " " + PROBE, CLIENTS_AT_ONCE,
                        CLIENTS_AT_ONCE);
    }
    report(state, "silent TLS peer", ours, curl);
}

void BM_CpuPerCheckAnsweringTlsProxy(benchmark::State& state)
{
    TlsFarm& f = farm();
    const std::string proxy = "https://" + f.answering.address();
    Figures ours;
    Figures curl;
    for (auto _ : state) {
        ours =
            runClients(proxy, f.bundle, CLIENTS_AT_ONCE, ANSWERED_CHECKS_EACH, ANSWERED_TIMEOUT_MS);
        curl = runCurls("--proxy-cacert " + f.bundle + " -x " + proxy + " " + PROBE,
                        CLIENTS_AT_ONCE, CLIENTS_AT_ONCE * ANSWERED_CHECKS_EACH);
    }
    if (ours.found != ours.checks)
        state.SkipWithError("a check through the TLS proxy did not find the marker");
    report(state, "test TLS server answering", ours, curl);
}

struct StopFigures {
    double stopSeconds = 0;
    double cpuSeconds = 0;
    std::size_t hellosAtTheStop = 0;
    int status = -1;
};

// The connections that have sent bytes (a hello) to any of `proxies`, since they started.
std::size_t hellosArrived(testbed::ServerFarm& proxies)
{
    std::size_t arrived = 0;
    for (std::size_t i = 0; i < proxies.size(); ++i)
        arrived += proxies[i].requests().size();
    return arrived;
}

StopFigures stopWithHandshakesUnderWay(testbed::ServerFarm& proxies, const std::string& list,
                                       const std::string& directory)
{
    std::vector<std::string> words{
        cliPath(),        list,        "--threads",         std::to_string(STOP_PROXIES),
        "--out",          "found.txt", "--connect-timeout", "30000",
        "--send-timeout", "30000",     "--receive-timeout", "30000"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    StopFigures figures;
    const std::size_t earlier = hellosArrived(proxies);
    const auto arrived = [&] { return hellosArrived(proxies) - earlier; };
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0)
            ::_exit(127);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return figures;
    while (Clock::now() - start < STOP_AT_THE_LATEST &&
           arrived() < static_cast<std::size_t>(STOP_PROXIES))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    figures.hellosAtTheStop = arrived();
    const Clock::time_point stoppedAt = Clock::now();
    ::kill(pid, SIGINT);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    figures.stopSeconds = std::chrono::duration<double>(Clock::now() - stoppedAt).count();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    figures.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return figures;
}

void BM_StopWithTlsHandshakesUnderWay(benchmark::State& state)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &limit);
    }
    testbed::ServerFarm proxies(STOP_PROXIES, Behaviour::silent());
    testbed::ScratchDirectory scratch;
    std::string list;
    for (const std::string& address : proxies.addresses())
        list += "https://" + address + "\n";
    const std::string listFile = scratch.write("list.txt", list);
    double slowest = 0;
    for (auto _ : state) {
        for (int round = 0; round < STOP_ROUNDS; ++round) {
            const StopFigures figures =
                stopWithHandshakesUnderWay(proxies, listFile, scratch.path().string());
            std::printf("stop | round %d | SIGINT to exit %.3f s | hellos at SIGINT %zu of %d | "
                        "program CPU %.2f s | exit status %d\n",
                        round + 1, figures.stopSeconds, figures.hellosAtTheStop, STOP_PROXIES,
                        figures.cpuSeconds, figures.status);
            std::fflush(stdout);
            slowest = std::max(slowest, figures.stopSeconds);
        }
        state.SetIterationTime(slowest);
    }
    std::printf("figure | stop with %d TLS handshakes under way, slowest of %d | ours %.3f s | "
                "goal 1.000 s | ours/goal %.2fx\n",
                STOP_PROXIES, STOP_ROUNDS, slowest, slowest / 1.0);
    std::fflush(stdout);
    state.counters["stop_s_slowest"] = slowest;
}

BENCHMARK(BM_CpuPerCheckSilentTlsPeer)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CpuPerCheckAnsweringTlsProxy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StopWithTlsHandshakesUnderWay)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
