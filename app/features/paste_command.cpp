#include "app/features/paste_command.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>

#include <string>

#include "app/port/qt_window.h"
#include "verify/list/proxy_import.h"
#include "verify/run/run_context.h"

void ImportClipboard(QtWindow& port, RunContext& context)
{
    // While a stop waits the window takes no input; a key would slip past that hold.
    if (context.state.stopping.load() != NOT_STOPPING)
        return;
    // In UTF-8, the text then takes the encoding rule of a file's lines.
    const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
    ImportProxyBytes(port, context.rows, std::string(text.constData(), text.size()));
}
