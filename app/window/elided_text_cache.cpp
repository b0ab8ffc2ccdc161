#include "app/window/elided_text_cache.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTextLine>
#include <QTextOption>

namespace {

// The text option of a view item's text, as Qt's common style makes it.
QTextOption itemTextOption(Qt::Alignment alignment, Qt::LayoutDirection direction)
{
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(direction);
    option.setAlignment(QStyle::visualAlignment(direction, alignment));
    return option;
}

// One line of `width`, as the style lays out an item's text.
void layOutLine(QTextLayout& layout, int width)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

} // namespace

std::unique_ptr<ElidedTextCache::Entry>
ElidedTextCache::laidOut(const QString& text, int width, const QFont& font, Qt::Alignment alignment,
                         Qt::LayoutDirection direction, Qt::TextElideMode mode)
{
    const QTextOption option = itemTextOption(alignment, direction);
    // The whole text decides whether it is elided and where it is aligned, as in the style.
    QTextLayout full(text, font);
    full.setTextOption(option);
    layOutLine(full, width);
    const bool elided = full.lineCount() > 0 && full.lineAt(0).naturalTextWidth() > width;

    auto entry = std::make_unique<Entry>();
    entry->fullSize = full.boundingRect().size().toSize();
    entry->layout.setText(elided ? QFontMetrics(font).elidedText(text, mode, width) : text);
    entry->layout.setFont(font);
    entry->layout.setTextOption(option);
    // Keeps the shaped glyphs after the layout, so a draw uses them as they are.
    entry->layout.setCacheEnabled(true);
    layOutLine(entry->layout, width);
    return entry;
}

ElidedTextCache::ElidedTextCache(int capacity) : m_entries(capacity) {}

const ElidedTextCache::Entry& ElidedTextCache::find(const QString& text, int width,
                                                    const QFont& font, Qt::Alignment alignment,
                                                    Qt::LayoutDirection direction,
                                                    Qt::TextElideMode mode)
{
    if (!(font == m_font)) {
        m_entries.clear();
        m_font = font;
    }
    Key key{text, width,
            static_cast<int>(alignment) | (static_cast<int>(direction) << 16) |
                (static_cast<int>(mode) << 20)};
    if (const Entry* found = m_entries.object(key))
        return *found;
    m_entries.insert(key, laidOut(text, width, font, alignment, direction, mode).release());
    if (const Entry* kept = m_entries.object(key))
        return *kept;
    // Only a cache of no capacity keeps nothing: the text is laid out for this one paint.
    m_unkept = laidOut(text, width, font, alignment, direction, mode);
    return *m_unkept;
}
