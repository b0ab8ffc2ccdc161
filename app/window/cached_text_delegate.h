#pragma once
// Draws a view's cells as Qt's styled delegate does, but their texts from an ElidedTextCache: the
// style draws the cell without its text, then the text is drawn from the cache, where the style
// would have put it. A cell the cache does not serve exactly as the style would (an icon, a check
// box, wrapped or multi-line text, the focused cell) is drawn by the style alone.

#include <QStyledItemDelegate>

#include "app/window/elided_text_cache.h"

class CachedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit CachedTextDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The texts laid out so far (tests).
    [[nodiscard]] const ElidedTextCache& texts() const { return m_texts; }

  private:
    void drawText(QPainter* painter, const QStyleOptionViewItem& option, const QString& text,
                  const QStyle& style) const;

    mutable ElidedTextCache m_texts; // painting is const, the cache it fills is not
};
