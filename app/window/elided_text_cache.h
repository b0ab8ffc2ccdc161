#pragma once
// Cell texts laid out once and kept: each entry is a text elided to the width it is drawn in and
// shaped there, so painting it again costs no text shaping. A run repaints the rows it shows many
// times a second (their statuses change), and each of those paints would otherwise shape and
// elide every cell anew. Keyed by the text, the width and how it is aligned; one font at a time
// (another font empties the cache). Bounded: the least recently used entry goes first.
//
// Window's thread only, like the painting it serves.

#include <QCache>
#include <QFont>
#include <QSize>
#include <QString>
#include <QTextLayout>

#include <memory>

class ElidedTextCache {
  public:
    // Some screens of a list's cells, each with its number, proxy and status.
    static constexpr int CAPACITY = 4096;

    // A text as a view item draws it: elided to the width, laid out on one line there.
    struct Entry {
        QTextLayout layout;
        // Of the whole text's layout: a cell aligns the text by it, as Qt's styles do.
        QSize fullSize;
    };

    explicit ElidedTextCache(int capacity = CAPACITY);

    // `text` on one line (no line breaks), elided with `mode` to `width` pixels of `font`, aligned
    // and read in `direction` as a view item's text is. The reference is good until the next call.
    const Entry& find(const QString& text, int width, const QFont& font, Qt::Alignment alignment,
                      Qt::LayoutDirection direction, Qt::TextElideMode mode);

    [[nodiscard]] int size() const { return static_cast<int>(m_entries.size()); }

  private:
    static std::unique_ptr<Entry> laidOut(const QString& text, int width, const QFont& font,
                                          Qt::Alignment alignment, Qt::LayoutDirection direction,
                                          Qt::TextElideMode mode);

    struct Key {
        QString text;
        int width = 0;
        int layout = 0; // alignment, direction and elide mode
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.width, key.layout);
        }
    };

    QCache<Key, Entry> m_entries;
    QFont m_font;
    std::unique_ptr<Entry> m_unkept; // the last text a cache of no capacity could not keep
};
