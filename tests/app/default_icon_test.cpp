// The icon the install puts in the desktop's icon theme is the window's own: its SVG, drawn by an
// independent SVG renderer (rsvg-convert), shows the same picture as the program's drawing.
#include "app/window/default_icon.h"

#include "tests/support/scratch_directory.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Mean difference per channel (0 to 255) of two images of one size, transparency included.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    double total = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return total / (4.0 * left.width() * left.height());
}

class DefaultIconTest : public ::testing::TestWithParam<int> {};

TEST_P(DefaultIconTest, SvgShowsTheDrawnIcon)
{
    const std::string renderer = PV_RSVG_CONVERT;
    if (renderer.empty()) {
        GTEST_SKIP() << "rsvg-convert is not installed (scripts/deps.sh installs it)";
    }
    ASSERT_TRUE(DefaultIconHasGlyph()) << "no installed font has the icon's glyph";
    const int size = GetParam();
    testbed::ScratchDirectory scratch;
    const std::string svg = scratch.write("icon.svg", DefaultIconSvg(64).toStdString());
    const std::string png = (scratch.path() / "icon.png").string();
    const std::string command = renderer + " -w " + std::to_string(size) + " -h " +
                                std::to_string(size) + " -o '" + png + "' '" + svg + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    QImage rendered;
    ASSERT_TRUE(rendered.load(QString::fromStdString(png)));
    ASSERT_EQ(rendered.size(), QSize(size, size));
    const QImage drawn = DefaultIconImage(size);
    // Edges are smoothed a little differently; a lost glyph or colour would differ by tens.
    EXPECT_LT(meanDifference(rendered, drawn), 3.0);
}

// The theme's PNG size, and a larger one: the SVG scales.
INSTANTIATE_TEST_SUITE_P(Sizes, DefaultIconTest, ::testing::Values(64, 256));

} // namespace
