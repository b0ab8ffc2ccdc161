#include "app/features/copy_command.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "app/window/sort_filter_list_model.h"

void CopySelectedProxies(MainWindow& window)
{
    const SortFilterListModel& shown = window.viewModel();
    std::vector<int32_t> rows;
    for (const QModelIndex& viewRow : window.超级列表框1->selectionModel()->selectedRows())
        rows.push_back(shown.mapToSource(viewRow).row());
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const int32_t row : rows)
        lines.append(DecodeGbk(window.listModel().rows().cellText(row, PROXY_COLUMN)));
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}
