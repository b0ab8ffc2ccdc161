// The main of the benchmarks that drive widgets: a QApplication on the offscreen platform, libcurl
// set up on this thread before any worker starts, then the benchmarks as usual.
#include <QApplication>

#include <benchmark/benchmark.h>

#include "web/http_client.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    HttpClient_GlobalInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
