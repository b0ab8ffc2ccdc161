// Importing a proxy file through the real window (offscreen): wall time, peak memory, and the
// longest time the window's thread went without serving events while the rows arrived.
//
// Goals: 1,000,000 lines in under 3 s, no gap over 100 ms, under 300 MB; the same for a UTF-8
// list (a Chinese comment first, as Linux editors write it), which is converted whole.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_view.h"
#include "bench/support/gap_meter.h"
#include "verify/list/proxy_import.h"
#include "verify/list/row_store.h"

namespace {

// The process's peak resident memory (VmHWM), in megabytes; 0 when it cannot be read.
double peakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

std::string writeProxyFile(const QTemporaryDir& dir, int lines, bool utf8)
{
    const std::string path = dir.filePath(QStringLiteral("proxies-%1-%2.txt")
                                              .arg(lines)
                                              .arg(QLatin1String(utf8 ? "utf8" : "ascii")))
                                 .toStdString();
    std::ofstream out(path, std::ios::binary);
    if (utf8)
        out << "# \xE6\x88\x91\xE7\x9A\x84\xE4\xBB\xA3\xE7\x90\x86\n"; // 我的代理
    for (int i = 0; i < lines; ++i) {
        out << "10." << (i >> 16) % 256 << '.' << (i >> 8) % 256 << '.' << i % 256 << ':'
            << 1024 + i % 60000 << "\r\n";
    }
    return path;
}

void BM_ImportThroughWindow(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    static QTemporaryDir dir;
    const std::string path = writeProxyFile(dir, lines, state.range(1) != 0);
    double longestGap = 0;
    double scrollMilliseconds = 0;
    double clearMilliseconds = 0;
    int32_t rows = 0;

    for (auto _ : state) {
        state.PauseTiming();
        RowStore list;
        MainWindow window(list);
        QtWindow port(window);
        window.load();
        QApplication::processEvents();
        port.setFileChooser(
            [&path](const std::string&, const std::string&) { return std::optional(path); });
        ImportState importState;
        GapMeter gaps;
        gaps.start();
        state.ResumeTiming();

        ImportProxies(port, list, importState);

        state.PauseTiming();
        QApplication::processEvents();
        longestGap = gaps.stopAndGetLongestMilliseconds();
        rows = list.itemCount();

        // Scrolling to the far end and drawing it costs what it costs with ten rows.
        QElapsedTimer scroll;
        scroll.start();
        window.超级列表框1->scrollToBottom();
        window.超级列表框1->viewport()->repaint();
        window.超级列表框1->verticalScrollBar()->setValue(rows / 2);
        window.超级列表框1->viewport()->repaint();
        scrollMilliseconds = static_cast<double>(scroll.nsecsElapsed()) / 1e6;

        QElapsedTimer clear;
        clear.start();
        ClearList(list);
        clearMilliseconds = static_cast<double>(clear.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["peak_MB"] = peakResidentMegabytes();
    state.counters["scroll_ms"] = scrollMilliseconds;
    state.counters["clear_ms"] = clearMilliseconds;
}

// Second argument: 1 for the UTF-8 list.
BENCHMARK(BM_ImportThroughWindow)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
