// The main of the benchmarks that drive widgets: a QApplication on the offscreen platform unless
// the caller names another (QT_QPA_PLATFORM=xcb under Xvfb, where painting costs as on a desktop),
// libcurl set up on this thread before any worker starts, then the benchmarks as usual.
#include <QApplication>

#include <benchmark/benchmark.h>

#include "web/http_client.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    HttpClient_GlobalInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
