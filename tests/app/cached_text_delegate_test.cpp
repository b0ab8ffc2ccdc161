// The list's cells painted from laid-out texts kept in a bounded cache: the same pixels as the
// style's own painting, with the plain style and with the skin, and a cache that stays bounded.
#include "app/window/cached_text_delegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "app/window/main_window.h"
#include "app/window/proxy_list_view.h"
#include "app/window/status_colour_delegate.h"
#include "skin/embedded_skin.h"
#include "tests/app/window_test_support.h"
#include "verify/list/row_status.h"
#include "verify/list/row_store.h"

namespace {

// The same delegate painting as Qt's styled delegate does: every text shaped by the style.
class UncachedStatusDelegate : public StatusColourDelegate {
  public:
    using StatusColourDelegate::StatusColourDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index); // NOLINT(bugprone-parent-virtual-call)
    }
};

QString skinStyleSheet()
{
    const std::span<const unsigned char> bytes = SkinFileData();
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
}

// Rows whose texts are short, elided, Chinese and undecodable, in every status.
void fill(QtWindow& port)
{
    const uint32_t generation = port.rowStore().generation();
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t row = port.rowStore().appendRow({}, {});
        port.rowStore().setCellText(row, 0, std::to_string(row + 1));
        std::string proxy;
        if (i % 3 == 1)
            proxy = "user:password@a-rather-long-proxy-host-name.example.org:3128/";
        proxy.append("10.0.").append(std::to_string(i)).append(".1:");
        proxy.append(std::to_string(8000 + i));
        if (i % 5 == 2)
            proxy += Utf8ToAnsi("香港"); // Chinese glyphs beside Latin ones
        if (i % 7 == 3)
            proxy += "\x81\xFF";
        port.rowStore().setCellText(row, PROXY_COLUMN, proxy);
        (void)port.rowStore().setStatus({row, generation}, ALL_ROW_STATUSES[i % ROW_STATUS_COUNT]);
    }
    port.rowStore().setSelection(2);
    port.deliverFrame();
}

QImage paintedRows(ProxyListView& view)
{
    view.viewport()->repaint();
    return view.viewport()->grab().toImage();
}

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return differing;
}

class CachedPaintingTest : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override
    {
        if (GetParam())
            qApp->setStyleSheet(skinStyleSheet());
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

TEST_P(CachedPaintingTest, CellsShowTheSamePixelsAsTheStylesOwnPainting)
{
    ShownWindow shown;
    ASSERT_TRUE(shown.ready);
    fill(shown.port);
    ProxyListView& view = *shown.window->超级列表框1;
    view.setFocus();
    view.setCurrentIndex(view.model()->index(5, 1)); // a focused cell, drawn by the style alone
    view.horizontalHeader()->resizeSection(PROXY_COLUMN, 150);
    QApplication::processEvents();
    auto* cached = qobject_cast<CachedTextDelegate*>(view.itemDelegate());
    ASSERT_NE(cached, nullptr);

    const QImage fromCache = paintedRows(view);
    ASSERT_GT(cached->texts().size(), 30) << "the cells' texts came from the cache";
    const QImage fromCacheAgain = paintedRows(view);
    view.setItemDelegate(new UncachedStatusDelegate(&view));
    const QImage byTheStyle = paintedRows(view);

    EXPECT_EQ(differingPixels(fromCache, byTheStyle), 0);
    EXPECT_EQ(differingPixels(fromCacheAgain, byTheStyle), 0);
}

INSTANTIATE_TEST_SUITE_P(Styles, CachedPaintingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& style) {
                             return style.param ? "WithTheSkin" : "PlainStyle";
                         });

TEST(ElidedTextCacheTest, KeepsAtMostItsCapacityAndLaysOutATextOnce)
{
    constexpr int CAPACITY = 8;
    ElidedTextCache cache(CAPACITY);
    const QFont font = QApplication::font();
    const auto find = [&](const QString& text, int width) -> const ElidedTextCache::Entry& {
        return cache.find(text, width, font, Qt::AlignCenter, Qt::LeftToRight, Qt::ElideRight);
    };
    for (int i = 0; i < 3 * CAPACITY; ++i)
        (void)find(QString::number(i), 100);
    EXPECT_EQ(cache.size(), CAPACITY);

    const ElidedTextCache::Entry* recent = &find(QStringLiteral("23"), 100);
    EXPECT_EQ(&find(QStringLiteral("23"), 100), recent) << "laid out once, then reused";
    EXPECT_NE(&find(QStringLiteral("23"), 60), recent) << "another width is another entry";
    EXPECT_EQ(cache.size(), CAPACITY);

    QFont larger = font;
    larger.setPointSize(font.pointSize() + 4);
    (void)cache.find(QStringLiteral("x"), 100, larger, Qt::AlignCenter, Qt::LeftToRight,
                     Qt::ElideRight);
    EXPECT_EQ(cache.size(), 1) << "another font empties the cache";
}

TEST(ElidedTextCacheTest, ElidesATextThatDoesNotFitAndKeepsOneThatDoes)
{
    ElidedTextCache cache;
    const QFont font = QApplication::font();
    const QString longText = QStringLiteral("a-rather-long-proxy-host-name.example.org:3128");
    const int width = QFontMetrics(font).horizontalAdvance(longText) / 2;
    const ElidedTextCache::Entry& elided =
        cache.find(longText, width, font, Qt::AlignLeft, Qt::LeftToRight, Qt::ElideRight);
    EXPECT_TRUE(elided.layout.text().endsWith(QChar(0x2026)));
    EXPECT_LE(elided.layout.lineAt(0).naturalTextWidth(), width);
    const ElidedTextCache::Entry& whole =
        cache.find(longText, 2 * width + 10, font, Qt::AlignLeft, Qt::LeftToRight, Qt::ElideRight);
    EXPECT_EQ(whole.layout.text(), longText);
}

} // namespace
