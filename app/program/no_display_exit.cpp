#include "app/program/no_display_exit.h"

#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <string_view>

namespace {

constexpr std::string_view NO_DISPLAY_TEXT =
    "proxyverify: cannot open the window: no display can be used (DISPLAY or WAYLAND_DISPLAY "
    "must name one that answers); proxyverify-cli runs the same checks without a window\n";

QtMessageHandler g_former = nullptr;

void writeError(std::string_view text)
{
    (void)::write(STDERR_FILENO, text.data(), text.size());
}

// Qt's other messages meanwhile (its warnings of why the platform failed) go where they went.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        writeError(NO_DISPLAY_TEXT);
        ::_exit(EXIT_NO_DISPLAY);
    }
    if (g_former != nullptr) {
        g_former(type, context, message);
        return;
    }
    const QByteArray line = message.toLocal8Bit() + '\n';
    writeError(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
}

} // namespace

NoDisplayExit::NoDisplayExit()
{
    g_former = qInstallMessageHandler(onQtMessage);
}

NoDisplayExit::~NoDisplayExit()
{
    (void)qInstallMessageHandler(g_former);
    g_former = nullptr;
}
