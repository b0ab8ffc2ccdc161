#include "app/status_colour_delegate.h"

#include "app/proxy_list_view.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"

namespace {

constexpr int STATUS_COLUMN = 2;

QString decoded(const std::string& gbk)
{
    return QString::fromUtf8(AnsiToUtf8(gbk));
}

} // namespace

StatusColourDelegate::StatusColourDelegate(ProxyListView* view)
    : QStyledItemDelegate(view), m_view(view), m_working(decoded(Texts().working)),
      m_failed(decoded(Texts().failed))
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
