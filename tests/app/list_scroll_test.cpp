// The list scrolls by whole rows: a row is either shown or not, never cut under the header.
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/window/proxy_list_view.h"
#include "tests/app/window_test_support.h"

namespace {

constexpr int32_t ROWS = 100;

// Appends the rows to the store, then delivers the frame and runs the pending events, so the view
// already holds the rows when this returns.
void fill(QtWindow& port, int32_t rows)
{
    for (int32_t i = 0; i < rows; ++i)
        (void)port.rowStore().appendRow({}, "10.0.0." + std::to_string(i) + ":80");
    port.deliverFrame();
    (void)port.processPendingEvents();
}

// The top row starts at the top of the rows area: nothing of it is hidden under the header.
::testing::AssertionResult topRowIsWhole(QTableView& view)
{
    // rowAt gives the row that covers viewport y 0, or -1 when no row lies there.
    const int top = view.rowAt(0);
    if (top < 0)
        return ::testing::AssertionFailure() << "no row at the top";
    const int y = view.rowViewportPosition(top);
    // A row cut by 7 pixels would start at y -7.
    if (y != 0)
        return ::testing::AssertionFailure() << "row " << top << " starts at y " << y;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult rowIsWhollyShown(QTableView& view, int row)
{
    const int y = view.rowViewportPosition(row);
    // The sum is the first pixel below the row, so a row ending exactly at the viewport's height
    // still counts as whole.
    if (y < 0 || y + view.rowHeight(row) > view.viewport()->height())
        return ::testing::AssertionFailure()
               << "row " << row << " spans y " << y << " to " << y + view.rowHeight(row);
    return ::testing::AssertionSuccess();
}

TEST(ListScrollTest, EveryWayOfScrollingStopsAtAWholeRow)
{
    ShownWindow shown;
    ASSERT_TRUE(shown.ready);
    shown.port.setPassInterval(std::chrono::nanoseconds(0));
    fill(shown.port, ROWS);
    QTableView& view = *shown.window->超级列表框1;
    QScrollBar& bar = *view.verticalScrollBar();

    // As a run leaves it: the last row checked made visible.
    shown.port.rowStore().makeRowVisible(ROWS - 1);
    shown.port.deliverFrame();
    QApplication::processEvents();
    EXPECT_TRUE(topRowIsWhole(view)) << "after showing the last row";
    EXPECT_TRUE(rowIsWhollyShown(view, ROWS - 1));

    shown.port.rowStore().makeRowVisible(ROWS / 2);
    shown.port.deliverFrame();
    QApplication::processEvents();
    EXPECT_TRUE(topRowIsWhole(view)) << "after showing a middle row";
    EXPECT_TRUE(rowIsWhollyShown(view, ROWS / 2));

    // Walks the bar's whole range, both ends included, since a fault could show at one value
    // alone.
    for (int value = bar.minimum(); value <= bar.maximum(); ++value) {
        bar.setValue(value);
        ASSERT_TRUE(topRowIsWhole(view)) << "at scroll bar value " << value;
    }
    bar.setValue(0);
    for (int step = 0; step < ROWS; ++step) {
        // A third of the usual 120-unit wheel notch, as a touchpad sends, scrolling down. At Qt's
        // default of three lines a notch this is one line, so 100 events cover the 100 rows.
        QWheelEvent wheel(QPointF(10, 10), view.viewport()->mapToGlobal(QPointF(10, 10)),
                          QPoint(0, -7), QPoint(0, -40), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        ASSERT_TRUE(topRowIsWhole(view)) << "after wheel step " << step;
    }
    // Without this check the loop above would also pass if the small wheel steps were dropped and
    // the list never moved.
    EXPECT_EQ(bar.value(), bar.maximum());
}

} // namespace
