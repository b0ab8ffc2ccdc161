#include "app/features/status_filter_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QString>

#include <optional>

#include "app/features/run_progress_caption.h"
#include "app/window/main_window.h"
#include "app/window/sort_filter_list_model.h"
#include "verify/list/row_status.h"

namespace {

const StatusFilter FILTER_CHOICES[] = {
    StatusFilter::All,       StatusFilter::Waiting,     StatusFilter::Checking,
    StatusFilter::Working,   StatusFilter::Failed,      StatusFilter::Elite,
    StatusFilter::Anonymous, StatusFilter::Transparent, StatusFilter::AnonymityUnknown};

// A filter's menu item: the status's own text, "全部显示", or for a grade the working proxies
// that have it ("代理可用：高匿").
QString filterLabel(StatusFilter filter)
{
    if (const std::optional<Anonymity> grade = FilteredAnonymity(filter))
        return QStringLiteral("%1：%2").arg(QString::fromUtf8(StatusTextUtf8(RowStatus::Working)),
                                            QString::fromUtf8(AnonymityTextUtf8(*grade)));
    const std::optional<RowStatus> status = FilteredStatus(filter);
    return QString::fromUtf8(status ? StatusTextUtf8(*status) : "全部显示");
}

} // namespace

StatusFilterMenu::StatusFilterMenu(MainWindow& window, QMenu& parent, RunProgressCaption& caption)
    : QObject(&window), m_window(window), m_caption(caption)
{
    menu = parent.addMenu(QStringLiteral("按状态筛选"));
    auto* group = new QActionGroup(menu);
    for (const StatusFilter filter : FILTER_CHOICES) {
        QAction* action = menu->addAction(filterLabel(filter));
        action->setCheckable(true);
        action->setChecked(filter == StatusFilter::All);
        group->addAction(action);
        const QString note = filter == StatusFilter::All
                                 ? QString()
                                 : QStringLiteral(" — 筛选：%1").arg(filterLabel(filter));
        connect(action, &QAction::triggered, this, [this, filter, note] {
            m_window.viewModel().setStatusFilter(filter);
            m_caption.setNote(note);
        });
    }
}
