// The status bar's panes: a count is never cut off, however long it grows.
#include "app/window/pane_status_bar.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<int> EDGES = {50, 245, 295, 355, 405, 465};
constexpr int COUNT_PANE = 5;
constexpr int MESSAGE_PANE = 1;

// Every pane's text has the room it needs where it is shown.
void expectWhole(const PaneStatusBar& bar, int pane)
{
    const QLabel* label = bar.pane(pane);
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    EXPECT_TRUE(label->toolTip().isEmpty()) << label->text().toStdString();
}

TEST(PaneStatusBarTest, CountPaneWidensForItsWholeTextAndTheMessagePaneGivesWay)
{
    PaneStatusBar bar(EDGES);
    bar.setFixedWidth(EDGES.back() + 6);
    bar.setPaneText(COUNT_PANE, QStringLiteral("3"));
    const int givenWidth = bar.pane(COUNT_PANE)->width();
    const int messageWidth = bar.pane(MESSAGE_PANE)->width();
    expectWhole(bar, COUNT_PANE);

    for (const QString& count :
         {QStringLiteral("300 存240"), QStringLiteral("2147483647 存2147483646")}) {
        bar.setPaneText(COUNT_PANE, count);
        expectWhole(bar, COUNT_PANE);
        for (int pane = 2; pane < COUNT_PANE; ++pane)
            expectWhole(bar, pane);
        // Still side by side and inside the bar, the message pane narrower by what was taken.
        const QLabel* last = bar.pane(COUNT_PANE);
        EXPECT_LE(last->geometry().right(), EDGES.back());
        for (int pane = 0; pane < COUNT_PANE; ++pane)
            EXPECT_LT(bar.pane(pane)->geometry().right(), bar.pane(pane + 1)->geometry().left());
        const int taken = last->width() - givenWidth;
        EXPECT_EQ(bar.pane(MESSAGE_PANE)->width(), messageWidth - std::max(0, taken))
            << count.toStdString();
    }

    // Back to a short count: the panes go back to their edges.
    bar.setPaneText(COUNT_PANE, QStringLiteral("7"));
    EXPECT_EQ(bar.pane(COUNT_PANE)->width(), givenWidth);
    EXPECT_EQ(bar.pane(MESSAGE_PANE)->width(), messageWidth);
}

TEST(PaneStatusBarTest, MessageTooLongForItsPaneHasItsWholeTextAsTheTip)
{
    PaneStatusBar bar(EDGES);
    const QString message =
        QStringLiteral("软件准备完毕；保存的探测设置无法使用，已改用内置探测：标记文字不能为空。");
    bar.setPaneText(MESSAGE_PANE, message);
    EXPECT_EQ(bar.pane(MESSAGE_PANE)->toolTip(), message);
    bar.setPaneText(MESSAGE_PANE, QStringLiteral("工作已经开始！"));
    EXPECT_TRUE(bar.pane(MESSAGE_PANE)->toolTip().isEmpty());
}

} // namespace
