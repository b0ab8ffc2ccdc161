#include "app/window/status_colour_delegate.h"

#include "app/port/gbk_text.h"
#include "app/window/proxy_list_view.h"
#include "verify/system_texts.h"
#include "verify/window.h"

StatusColourDelegate::StatusColourDelegate(ProxyListView* view)
    : CachedTextDelegate(view), m_view(view), m_working(DecodeGbk(Texts().working)),
      m_failed(DecodeGbk(Texts().failed))
{
}

void StatusColourDelegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != STATUS_COLUMN)
        return;
    // A selected row keeps the selection's colours, so it reads as selected.
    if (option->text == m_working)
        option->palette.setColor(QPalette::Text, m_view->workingStatusColor());
    else if (option->text == m_failed)
        option->palette.setColor(QPalette::Text, m_view->failedStatusColor());
}
