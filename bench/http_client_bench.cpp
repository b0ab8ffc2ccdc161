// Requests per second and CPU time per request through a local proxy, each on a fresh client as
// the check task makes them: SetProxy, Open, Send with 5000 ms timeouts, GetResponseBody.
//
// "CPU" is the client threads' own time per request; process_cpu_per_request adds the in-process
// test servers (and tinyproxy's share is not in it: it runs in its own process).
#include "tests/support/test_servers.h"
#include "tests/support/tinyproxy.h"
#include "web/http_client.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <string>

namespace {

using namespace testbed;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void checkOnce(benchmark::State& state, const std::string& proxy, const std::string& url)
{
    HttpClient client;
    HttpClient_SetProxy(client, proxy);
    benchmark::DoNotOptimize(HttpClient_Open(client, "GET", url));
    benchmark::DoNotOptimize(HttpClient_Send(client, {}, 5000, 5000, 5000));
    if (HttpClient_GetResponseBody(client).find(WORKING_PROXY_PAGE) == std::string::npos)
        state.SkipWithError("the reply lacks the marker");
}

void runChecks(benchmark::State& state, const std::string& proxy, const std::string& url)
{
    const double cpuBefore = state.thread_index() == 0 ? processCpuSeconds() : 0.0;
    for (auto _ : state)
        checkOnce(state, proxy, url);
    state.SetItemsProcessed(state.iterations());
    // The loop's end waits for every thread, so thread 0 sees the whole run's CPU time.
    if (state.thread_index() == 0) {
        state.counters["process_cpu_per_request"] =
            benchmark::Counter(processCpuSeconds() - cpuBefore, benchmark::Counter::kAvgIterations);
    }
}

void ThroughScriptedProxy(benchmark::State& state)
{
    HttpClient_GlobalInit();
    static ScriptedServer proxy(Behaviour::workingProxy());
    runChecks(state, proxy.address(), "http://probe.test/");
}
BENCHMARK(ThroughScriptedProxy)->Threads(1)->Threads(64)->UseRealTime();

void ThroughTinyproxy(benchmark::State& state)
{
    if (TinyProxy::executable().empty()) {
        state.SkipWithError("tinyproxy is not installed");
        return;
    }
    HttpClient_GlobalInit();
    static ScriptedServer origin(Behaviour::workingProxy());
    static TinyProxy proxy;
    runChecks(state, proxy.address(), origin.url("/"));
}
BENCHMARK(ThroughTinyproxy)->Threads(1)->Threads(64)->UseRealTime();

} // namespace
