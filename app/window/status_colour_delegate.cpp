#include "app/window/status_colour_delegate.h"

#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "verify/list/row_status.h"
#include "verify/list/row_store.h"

StatusColourDelegate::StatusColourDelegate(ProxyListView* view)
    : CachedTextDelegate(view), m_view(view)
{
}

void StatusColourDelegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != STATUS_COLUMN)
        return;
    const QVariant status = index.data(ProxyListModel::STATUS_ROLE);
    if (!status.isValid())
        return;
    // A selected row keeps the selection's colours, so it reads as selected.
    switch (ColourRoleOf(static_cast<RowStatus>(status.toInt()))) {
    case StatusColourRole::Working:
        option->palette.setColor(QPalette::Text, m_view->workingStatusColor());
        break;
    case StatusColourRole::Failed:
        option->palette.setColor(QPalette::Text, m_view->failedStatusColor());
        break;
    case StatusColourRole::Plain:
        break;
    }
}
