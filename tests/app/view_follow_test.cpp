// The list follows the checks at most five times a second, to the newest target, and at once when
// the run ends or pauses; the cells keep every frame. Time comes from a clock of the test's own.
#include "app/port/view_follow.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "tests/app/window_test_support.h"
#include "verify/list/row_status.h"
#include "verify/text/system_texts.h"

namespace {

using namespace std::chrono_literals;
using Clock = ViewFollow::Clock;

const Clock::time_point START = Clock::time_point{} + 1h;

TEST(ViewFollowTest, FollowsAtMostOnceAnIntervalAlwaysToTheNewestTarget)
{
    ViewFollow follow;
    EXPECT_FALSE(follow.dueAt().has_value()) << "nothing waits";
    follow.note({1, 1});
    EXPECT_EQ(follow.takeDue(START, false).selection, 1) << "the first follow is at once";

    struct Step {
        std::chrono::milliseconds at;
        FollowTargets noted;
        std::optional<int32_t> shownSelection; // none: nothing is shown
        std::optional<int32_t> shownScroll;
    };
    const Step steps[] = {
        {10ms, {2, 2}, std::nullopt, std::nullopt},
        {50ms, {3, std::nullopt}, std::nullopt, std::nullopt},
        {199ms, {std::nullopt, 4}, std::nullopt, std::nullopt},
        {200ms, {}, 3, 4}, // the newest of each kind
        {250ms, {5, 5}, std::nullopt, std::nullopt},
        {390ms, {}, std::nullopt, std::nullopt},
        {400ms, {}, 5, 5},
        {900ms, {}, std::nullopt, std::nullopt},     // nothing waits, nothing is shown
        {901ms, {6, std::nullopt}, 6, std::nullopt}, // long after the last follow: at once
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        follow.note(step.noted);
        const FollowTargets shown = follow.takeDue(START + step.at, false);
        EXPECT_EQ(shown.selection, step.shownSelection);
        EXPECT_EQ(shown.scrollTarget, step.shownScroll);
    }
}

TEST(ViewFollowTest, AtOnceFollowsWhateverWaitsAndTheUsersChoiceDropsTheWaitingSelection)
{
    ViewFollow follow;
    follow.note({1, 1});
    (void)follow.takeDue(START, false);
    follow.note({2, 2});
    EXPECT_EQ(follow.dueAt(), START + ViewFollow::FOLLOW_INTERVAL);
    const FollowTargets atOnce = follow.takeDue(START + 1ms, true);
    EXPECT_EQ(atOnce.selection, 2);
    EXPECT_EQ(atOnce.scrollTarget, 2);

    follow.note({3, 3});
    follow.dropSelection();
    const FollowTargets due = follow.takeDue(START + 1s, false);
    EXPECT_FALSE(due.selection.has_value());
    EXPECT_EQ(due.scrollTarget, 3);

    follow.note({4, 4});
    follow.clear();
    EXPECT_FALSE(follow.takeDue(START + 2s, true).any());
}

// The port on the real view: frames of the frame timer (Follow::Paced) at times the test sets.
class PortFollowTest : public testing::Test, protected ShownWindow {
  protected:
    static constexpr int32_t ROWS = 200;

    void SetUp() override
    {
        ASSERT_TRUE(ready);
        port.setFollowClock([this] { return m_now; });
        for (int32_t i = 0; i < ROWS; ++i)
            (void)port.rowStore().appendRow({}, std::to_string(i));
        port.deliverFrame();
    }

    // A check begins on `row` at `at` after the start, and the frame timer's frame follows.
    void checkBegins(int32_t row, std::chrono::milliseconds at)
    {
        m_now = START + at;
        ASSERT_TRUE(port.rowStore().beginCheck(port.rowStore().rowToCheck(row).row));
        port.deliverFrame(QtWindow::Follow::Paced);
    }

    int32_t shownSelection() { return window->selectedRow(); }
    bool rowShown(int32_t row)
    {
        const QRect rowsArea = window->超级列表框1->viewport()->rect();
        return rowsArea.contains(window->超级列表框1->visualRect(window->viewIndexOfRow(row)));
    }
    // The status the view is given for the row (what it colours, sorts and shows the text of).
    QVariant statusShown(int32_t row)
    {
        return window->listModel().index(row, STATUS_COLUMN).data(ProxyListModel::STATUS_ROLE);
    }

    Clock::time_point m_now = START;
};

TEST_F(PortFollowTest, ViewFollowsFiveTimesASecondToTheNewestRowWhileCellsKeepEveryFrame)
{
    QSignalSpy selections(window->超级列表框1->selectionModel(),
                          &QItemSelectionModel::selectionChanged);
    checkBegins(10, 0ms);
    EXPECT_EQ(shownSelection(), 10);
    // A second's worth of checks, one every 10 ms, each with its own frame.
    int32_t followed = 0;
    for (int32_t i = 1; i <= 100; ++i) {
        const int32_t row = 10 + i;
        const int32_t before = shownSelection();
        checkBegins(row, std::chrono::milliseconds(10 * i));
        EXPECT_EQ(statusShown(row), static_cast<int>(RowStatus::Checking)) << row;
        if (shownSelection() != before) {
            ++followed;
            EXPECT_EQ(shownSelection(), row) << "the newest row";
            EXPECT_TRUE(rowShown(row)) << row;
        }
    }
    EXPECT_EQ(followed, 5);
    EXPECT_EQ(selections.count(), 6);
    EXPECT_EQ(shownSelection(), 110);
}

TEST_F(PortFollowTest, PauseAndTheRunsEndAreFollowedAtOnce)
{
    checkBegins(10, 0ms);
    checkBegins(150, 20ms);
    EXPECT_EQ(shownSelection(), 10);
    // What the pause does to the window: 按钮2 reads 继续.
    port.setCaption(WindowButton::PauseContinue, Texts().resume);
    EXPECT_EQ(shownSelection(), 150);
    EXPECT_TRUE(rowShown(150));

    checkBegins(20, 40ms);
    EXPECT_EQ(shownSelection(), 150);
    // The dispatcher's end: the completion box, shown from its own thread.
    std::thread dispatcher(
        [&] { port.showCompletionBox(Texts().tipTitle, Texts().completionBox); });
    port.waitServing([] { return WiredWindow::completionBox() != nullptr; });
    EXPECT_EQ(shownSelection(), 20);
    EXPECT_TRUE(rowShown(20));
    WiredWindow::completionBox()->close();
    dispatcher.join();
}

TEST_F(PortFollowTest, WaitingRowIsFollowedWhenItFallsDueWithoutAnotherChange)
{
    port.setFollowClock([] { return Clock::now(); });
    checkBegins(10, 0ms);
    port.rowStore().setSelection(180);
    port.rowStore().makeRowVisible(180);
    port.deliverFrame(QtWindow::Follow::Paced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownSelection() == 180; }));
    EXPECT_TRUE(rowShown(180));
}

} // namespace

namespace {

TEST(ViewFollowTest, AwayFromTheChecksKeepsTheSelectionGoingButNoScroll)
{
    ViewFollow follow;
    follow.note({1, 1});
    (void)follow.takeDue(START, false);
    follow.userScrolled(false);
    EXPECT_TRUE(follow.away());
    follow.note({2, 2});
    const FollowTargets away = follow.takeDue(START + 1s, false);
    EXPECT_EQ(away.selection, 2);
    EXPECT_FALSE(away.scrollTarget.has_value());
    EXPECT_EQ(follow.newestTarget(), 2);

    // Back at the checks' row: following goes on with the next target.
    follow.userScrolled(true);
    follow.note({3, 3});
    EXPECT_EQ(follow.takeDue(START + 2s, false).scrollTarget, 3);

    // End: the newest target at once, however soon after the last follow.
    follow.userScrolled(false);
    follow.note({4, 4});
    (void)follow.takeDue(START + 3s, false);
    follow.resume();
    EXPECT_EQ(follow.takeDue(START + 3s + 1ms, false).scrollTarget, 4);
}

TEST_F(PortFollowTest, ScrollingAwayStopsTheFollowUntilTheUserComesBackOrPressesEnd)
{
    ProxyListView& list = *window->超级列表框1;
    checkBegins(150, 0ms);
    ASSERT_TRUE(rowShown(150));
    // The user scrolls to the top to read the first rows.
    list.verticalScrollBar()->setValue(0);
    checkBegins(160, 1s);
    EXPECT_EQ(shownSelection(), 160) << "the run's selection goes on";
    EXPECT_FALSE(rowShown(160));
    EXPECT_TRUE(rowShown(0)) << "the view stays where the user put it";

    // End brings the view back to the checks, and it follows again.
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_TRUE(rowShown(160));
    checkBegins(20, 2s);
    EXPECT_TRUE(rowShown(20));

    // Scrolling away and back to the checks' row by hand also resumes it.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    checkBegins(30, 3s);
    EXPECT_FALSE(rowShown(30));
    list.scrollTo(window->viewIndexOfRow(30), QAbstractItemView::PositionAtTop);
    checkBegins(199, 4s);
    EXPECT_TRUE(rowShown(199));
}

} // namespace
