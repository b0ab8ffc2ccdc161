/*
 * Decodes the proxy cell of each selected row from GBK and joins the texts with newlines, with
 * none after the last.
 */
#include "app/features/copy_command.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <cstdint>

#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"

void CopySelectedProxies(MainWindow& window)
{
    QStringList lines;
    for (const int32_t row : window.selectedRows())
        lines.append(DecodeGbk(window.listModel().rows().cellText(row, PROXY_COLUMN)));
    // An empty selection leaves the clipboard as it was.
    if (lines.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}
