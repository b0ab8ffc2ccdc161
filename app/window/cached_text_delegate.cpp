#include "app/window/cached_text_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <utility>

namespace {

constexpr QStyleOptionViewItem::ViewItemFeatures DRAWN_BY_THE_STYLE_ALONE =
    QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator |
    QStyleOptionViewItem::HasDecoration;

bool isOneLine(const QString& text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QChar::LineSeparator) &&
           !text.contains(QChar(0x9c)); // the separator of a text's length variants
}

bool cacheServes(const QStyleOptionViewItem& option)
{
    return !option.text.isEmpty() && (option.features & DRAWN_BY_THE_STYLE_ALONE) == 0 &&
           (option.state & (QStyle::State_HasFocus | QStyle::State_Editing)) == 0 &&
           isOneLine(option.text);
}

} // namespace

CachedTextDelegate::CachedTextDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CachedTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    if (!cacheServes(item)) {
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        return;
    }
    const QString text = std::exchange(item.text, QString());
    item.features &= ~QStyleOptionViewItem::HasDisplay;
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    drawText(painter, item, text, *style);
}

// Where and in which colour the common style draws an item's text: the text rectangle less the
// focus frame's margin, aligned by the whole text's size; the highlighted text colour when
// selected.
void CachedTextDelegate::drawText(QPainter* painter, const QStyleOptionViewItem& item,
                                  const QString& text, const QStyle& style) const
{
    const QWidget* widget = item.widget;
    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style.subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                           .adjusted(margin, 0, -margin, 0);
    const ElidedTextCache::Entry& entry = m_texts.find(
        text, area.width(), item.font, item.displayAlignment, item.direction, item.textElideMode);
    const int top =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, item.displayAlignment, entry.fullSize, area)
            .top();

    QPalette::ColorGroup group =
        (item.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && (item.state & QStyle::State_Active) == 0)
        group = QPalette::Inactive;
    const QPalette::ColorRole role =
        (item.state & QStyle::State_Selected) != 0 ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    // The style keeps an item's drawing inside its cell.
    painter->setClipRect(item.rect, Qt::IntersectClip);
    painter->setPen(item.palette.color(group, role));
    entry.layout.draw(painter, QPointF(area.x(), top));
    painter->restore();
}
