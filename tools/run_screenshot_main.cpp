// proxyverify-run-screenshot: runs the real window offscreen, with the default skin, against a
// small farm of local proxies and saves the window as a PNG part-way through the run, so the
// README can show the program at work. Everything it talks to is on loopback.
//
// Usage: proxyverify-run-screenshot OUTPUT.png
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "skin/embedded_skin.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/files/result_file.h"
#include "verify/list/row_status.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"
#include "verify/run/run_session.h"
#include "verify/text/system_texts.h"

namespace {

using testbed::Behaviour;
using testbed::ServerFarm;

constexpr int PROXIES = 40;
constexpr int WORKERS = 8;
constexpr qint64 SHOT_AFTER_MILLISECONDS = 900;

// Mostly working proxies that answer after a pause (so rows are seen "正在验证"), some refusing,
// a few silent.
std::vector<Behaviour> farmBehaviours()
{
    std::vector<Behaviour> behaviours;
    for (int i = 0; i < PROXIES; ++i) {
        if (i % 5 == 3)
            behaviours.push_back(Behaviour::refuse());
        else if (i % 11 == 7)
            behaviours.push_back(Behaviour::silent());
        else
            behaviours.push_back(Behaviour::workingProxy().delayed(std::chrono::milliseconds(300)));
    }
    return behaviours;
}

void importRows(Window& port, RowStore& rows, const std::vector<std::string>& proxies)
{
    for (std::size_t i = 0; i < proxies.size(); ++i)
        (void)rows.appendRow(std::to_string(i + 1), proxies[i]);
    port.setPaneText(ROW_COUNT_PANE, std::to_string(rows.itemCount()));
}

void serveFor(QtWindow& port, qint64 milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    port.waitServing([&] { return clock.elapsed() >= milliseconds; });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    const QString output = QString::fromLocal8Bit(argv[1]);

    QApplication app(argc, argv);
    const std::span<const unsigned char> skin = SkinFileData();
    app.setStyleSheet(QString::fromUtf8(reinterpret_cast<const char*>(skin.data()),
                                        static_cast<qsizetype>(skin.size())));

    ServerFarm farm(farmBehaviours());
    testbed::ScriptedServer origin(Behaviour::workingProxy());

    RunSession session;
    RunContext& context = session.context();
    MainWindow window(context.rows);
    QtWindow port(window);
    session.attachView(port);
    context.probe.url = origin.url("/");
    // Its working proxies are saved as the program saves them, in a directory of its own.
    const testbed::ScratchDirectory results;
    if (!OpenResultFile(context.resultFile, results.path().string() + "/")) {
        std::fprintf(stderr, "cannot open a result file in %s\n", results.path().c_str());
        return 1;
    }
    window.load();
    port.setPaneText(1, Texts().ready);
    importRows(port, context.rows, farm.addresses());
    port.setThreadCountText(std::to_string(WORKERS));

    StartStopClicked(port, context);
    serveFor(port, SHOT_AFTER_MILLISECONDS);
    const bool saved = window.grab().save(output, "PNG");

    window.close();
    session.end(); // the rest of the queue ends unchecked, the checks under way finish
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d\n", argv[1], window.width(), window.height());
    return 0;
}
