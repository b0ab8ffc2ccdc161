// proxyverify-screenshot: draws the main window offscreen with a few rows and saves it as a PNG,
// so its look can be checked without a display.
//
// Usage: proxyverify-screenshot OUTPUT.png [ROWS]
#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <string>

#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "verify/list/row_store.h"
#include "verify/port/window.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

constexpr int DEFAULT_ROWS = 30;

void fillRows(Window& port, RowStore& store, int rows)
{
    const SystemTexts& texts = Texts();
    for (int i = 0; i < rows; ++i) {
        const int32_t row =
            store.appendRow(std::to_string(i + 1), "10.0." + std::to_string(i / 250) + "." +
                                                       std::to_string(i % 250 + 1) + ":" +
                                                       std::to_string(8080 + i));
        store.setStatus(row, ALL_ROW_STATUSES[i % ROW_STATUS_COUNT]);
    }
    port.setPaneText(MESSAGE_PANE, texts.ready);
    port.setPaneText(ROW_COUNT_PANE, std::to_string(rows));
    port.setPaneText(COUNT_PANE, std::to_string(rows / 4));
    store.setSelection(2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [ROWS]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const int rows = argc > 2 ? std::stoi(argv[2]) : DEFAULT_ROWS;

    QApplication app(argc, argv);
    RowStore list;
    MainWindow window(list);
    QtWindow port(window);
    window.load();
    fillRows(port, list, rows);
    port.processPendingEvents();
    QApplication::processEvents();

    if (!window.grab().save(output, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d\n", argv[1], window.width(), window.height());
    return 0;
}
