// The header's menu of the list's columns: which of them show, and what of them the settings file
// keeps for the next window.
#include "app/features/column_menu.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/window/main_window.h"
#include "app/window/proxy_list_view.h"
#include "tests/support/scratch_directory.h"
#include "verify/list/row_store.h"

namespace {

// A window with its header's menu on a settings file, shown as start-up shows it.
struct MenuWindow {
    MenuWindow(RowStore& rows, const QString& settingsFile)
        : window(std::make_unique<MainWindow>(rows)), menu(new ColumnMenu(*window, settingsFile))
    {
        window->load();
    }
    // The header's right click at the 状态 column.
    void rightClickHeader() const
    {
        QHeaderView* header = window->超级列表框1->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(STATUS_COLUMN) + 5, header->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
        QApplication::sendEvent(header->viewport(), &event);
    }
    // The list's columns that show.
    std::vector<int> shownColumns() const
    {
        std::vector<int> shown;
        for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
            if (!window->超级列表框1->isColumnHidden(column))
                shown.push_back(column);
        }
        return shown;
    }
    // Chooses `column` in the menu as popped up by the header's right click.
    void choose(int column) const
    {
        rightClickHeader();
        ASSERT_TRUE(menu->menu->isVisible());
        ASSERT_TRUE(menu->action(column)->isEnabled()) << column;
        menu->action(column)->trigger();
        menu->menu->hide();
    }
    int width(int column) const { return window->超级列表框1->columnWidth(column); }

    std::unique_ptr<MainWindow> window;
    ColumnMenu* menu; // the window's
};

class ColumnMenuTest : public testing::Test {
  protected:
    testbed::ScratchDirectory scratch;
    const QString settingsFile = QString::fromStdString(scratch.path().string() + "/kept.conf");
    RowStore rows;
};

// The menu names the columns beyond the form's three, checked while shown; the findings' can be
// chosen once a judge or a database gives them something to show, and a column hidden by hand
// stays hidden when they come and go.
TEST_F(ColumnMenuTest, HeaderMenuShowsAndHidesTheColumnsBeyondTheFormsThree)
{
    const MenuWindow shown(rows, settingsFile);
    shown.rightClickHeader();
    ASSERT_TRUE(shown.menu->menu->isVisible());
    std::vector<QString> items;
    for (const QAction* action : shown.menu->menu->actions())
        items.push_back(action->text());
    EXPECT_EQ(items, (std::vector<QString>{QStringLiteral("耗时"), QStringLiteral("出口地址"),
                                           QStringLiteral("匿名度"), QStringLiteral("国家"),
                                           QStringLiteral("网络")}));
    EXPECT_TRUE(shown.menu->action(TIME_COLUMN)->isChecked());
    EXPECT_TRUE(shown.menu->action(TIME_COLUMN)->isEnabled());
    EXPECT_FALSE(shown.menu->action(COUNTRY_COLUMN)->isEnabled());
    EXPECT_EQ(shown.menu->action(PROXY_COLUMN), nullptr);
    shown.menu->menu->hide();
    EXPECT_EQ(shown.shownColumns(), (std::vector<int>{0, 1, 2, 3}));

    shown.choose(TIME_COLUMN);
    EXPECT_EQ(shown.shownColumns(), (std::vector<int>{0, 1, 2}));
    shown.choose(TIME_COLUMN);
    EXPECT_EQ(shown.shownColumns(), (std::vector<int>{0, 1, 2, 3}));

    shown.window->showFindingsColumns(true);
    EXPECT_EQ(shown.shownColumns(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    shown.choose(COUNTRY_COLUMN);
    EXPECT_EQ(shown.shownColumns(), (std::vector<int>{0, 1, 2, 3, 4, 5, 7}));
    shown.window->showFindingsColumns(false);
    EXPECT_EQ(shown.shownColumns(), (std::vector<int>{0, 1, 2, 3}));
    shown.window->showFindingsColumns(true);
    EXPECT_EQ(shown.shownColumns(), (std::vector<int>{0, 1, 2, 3, 4, 5, 7}));
    shown.rightClickHeader();
    EXPECT_FALSE(shown.menu->action(COUNTRY_COLUMN)->isChecked());
    EXPECT_TRUE(shown.menu->action(NETWORK_COLUMN)->isChecked());
    shown.menu->menu->hide();
}

// What the user chose and the widths, hidden columns' too, come back in the next window on the
// same file; a file edited into nonsense opens the columns as they always open.
TEST_F(ColumnMenuTest, ChoiceAndWidthsAreKeptForTheNextWindow)
{
    {
        const MenuWindow first(rows, settingsFile);
        first.window->showFindingsColumns(true);
        first.window->超级列表框1->setColumnWidth(PROXY_COLUMN, 250);
        first.window->超级列表框1->setColumnWidth(TIME_COLUMN, 120);
        first.choose(TIME_COLUMN);
        first.choose(NETWORK_COLUMN);
        first.window->close();
    }
    {
        const MenuWindow next(rows, settingsFile);
        // No judge yet: the findings' columns wait for one, 网络 beyond it.
        EXPECT_EQ(next.shownColumns(), (std::vector<int>{0, 1, 2}));
        next.window->showFindingsColumns(true);
        EXPECT_EQ(next.shownColumns(), (std::vector<int>{0, 1, 2, 4, 5, 6}));
        EXPECT_EQ(next.width(PROXY_COLUMN), 250);
        next.choose(TIME_COLUMN);
        EXPECT_EQ(next.width(TIME_COLUMN), 120);
        EXPECT_EQ(next.width(STATUS_COLUMN), MainWindow::OpeningColumnWidth(STATUS_COLUMN));
        next.window->close();
    }

    const std::string edited = scratch.write("edited.conf", "[columns]\n"
                                                            "proxy\\width=wide\n"
                                                            "status\\width=-80\n"
                                                            "number\\width=999999999\n"
                                                            "time\\hidden=perhaps\n");
    const MenuWindow opened(rows, QString::fromStdString(edited));
    EXPECT_EQ(opened.shownColumns(), (std::vector<int>{0, 1, 2, 3}));
    for (const int column : {NUMBER_COLUMN, PROXY_COLUMN, STATUS_COLUMN})
        EXPECT_EQ(opened.width(column), MainWindow::OpeningColumnWidth(column)) << column;
}

} // namespace
