// proxyverify-screenshot: draws the main window offscreen with a few rows and saves it as a PNG,
// so its look can be checked without a display; with --guide, draws every picture of the user's
// guide (the skinned window, its pop-up menu, the probe settings and the completion box) into a
// folder, which the build does for the installed guide.
//
// Usage: proxyverify-screenshot OUTPUT.png [ROWS]
//        proxyverify-screenshot --guide FOLDER
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>
#include <span>
#include <string>

#include "app/features/list_menu_and_keys.h"
#include "app/features/probe_settings_dialog.h"
#include "app/port/qt_window.h"
#include "app/program/qt_translations.h"
#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "skin/embedded_skin.h"
#include "verify/list/proxy_import.h"
#include "verify/list/row_store.h"
#include "verify/port/window.h"
#include "verify/run/run_context.h"
#include "verify/run/run_session.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

constexpr int DEFAULT_ROWS = 30;
constexpr const char* GUIDE_OPTION = "--guide";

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

bool save(QWidget& widget, const QString& path)
{
    QApplication::processEvents();
    if (!widget.grab().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s: %dx%d\n", path.toLocal8Bit().constData(), widget.width(), widget.height());
    return true;
}

// The program's look: the default skin's style sheet, as the skin library applies it.
void applySkin(QApplication& app)
{
    const std::span<const unsigned char> skin = SkinFileData();
    app.setStyleSheet(QString::fromUtf8(reinterpret_cast<const char*>(skin.data()),
                                        static_cast<qsizetype>(skin.size())));
}

// The guide's pictures, named as the guide shows them.
int drawGuide(QApplication& app, const QString& folder)
{
    applySkin(app);
    static_cast<void>(InstallQtTranslations()); // Qt's own buttons in Chinese, as the program has
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", folder.toLocal8Bit().constData());
        return 1;
    }
    const QDir out(folder);
    RunSession session;
    RunContext& context = session.context();
    MainWindow window(context.rows);
    QtWindow port(window);
    session.attachView(port);
    ImportState importState;
    ListMenuAndKeys extras(window, port, context, importState, QString());
    window.load();
    window.show();
    fillRows(port, context.rows, DEFAULT_ROWS);
    port.processPendingEvents();
    bool saved = save(window, out.filePath(QStringLiteral("window.png")));

    QMenu* menu = window.列表菜单;
    menu->popup(window.mapToGlobal(QPoint(60, 80)));
    saved = save(*menu, out.filePath(QStringLiteral("menu.png"))) && saved;
    menu->hide();

    ProbeSettingsDialog probe(context.probe, &window);
    probe.show();
    saved = save(probe, out.filePath(QStringLiteral("probe-settings.png"))) && saved;
    probe.hide();

    QMessageBox done(QMessageBox::Information, DecodeGbk(Texts().tipTitle),
                     DecodeGbkMessage(Texts().completionBox), QMessageBox::Ok, &window);
    done.show();
    saved = save(done, out.filePath(QStringLiteral("completion-box.png"))) && saved;
    done.hide();
    window.close();
    session.end(); // while the port it serves through is still there
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (std::string(argv[1]) == GUIDE_OPTION && argc < 3)) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [ROWS]\n       %s %s FOLDER\n", argv[0], argv[0],
                     GUIDE_OPTION);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QApplication app(argc, argv);
    if (std::string(argv[1]) == GUIDE_OPTION)
        return drawGuide(app, QString::fromLocal8Bit(argv[2]));

    const QString output = QString::fromLocal8Bit(argv[1]);
    const int rows = argc > 2 ? std::stoi(argv[2]) : DEFAULT_ROWS;
    RowStore list;
    MainWindow window(list);
    QtWindow port(window);
    window.load();
    fillRows(port, list, rows);
    port.processPendingEvents();
    return save(window, output) ? 0 : 1;
}
