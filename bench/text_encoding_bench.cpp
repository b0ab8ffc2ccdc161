// Converting a reply body the size of a search engine's home page, as every check task does.
#include "verify/text/text_encoding.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr size_t PAGE_BYTES = 300 * 1024;

// Mostly markup and script with Chinese text between, ending in the marker.
std::string makePage()
{
    const std::string chunk =
        "<div class=\"s-top-nav\"><a href=\"https://news.example/\" target=\"_blank\">新闻</a>"
        "<a href=\"https://map.example/\">地图</a><a href=\"/more\">更多产品</a></div>\n"
        "<script>var s_session={\"logId\":\"3718442934\",\"seqId\":\"18\",\"sid\":\"36552_38642\"};"
        "function f(e){return e&&e.length>0?e.split(\",\"):[]}</script>\n"
        "<p id=\"lh\">把百度设为主页 关于百度 About Baidu 百度推广 使用百度前必读 意见反馈</p>\n";
    std::string page;
    page.reserve(PAGE_BYTES + chunk.size());
    while (page.size() < PAGE_BYTES)
        page += chunk;
    page += "<input type=\"submit\" value=\"百度一下\">";
    return page;
}

void BM_Utf8ToAnsiPage(benchmark::State& state)
{
    const std::string page = makePage();
    for (auto _ : state) {
        std::string text = Utf8ToAnsi(page);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(page.size()));
    state.counters["page_bytes"] =
        benchmark::Counter(static_cast<double>(page.size()), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_Utf8ToAnsiPage);

// Several check tasks converting their bodies at once, each on its own converter.
BENCHMARK(BM_Utf8ToAnsiPage)->Threads(4)->UseRealTime();

} // namespace
