// The form of the main window and its own handlers, driven with simulated input offscreen.
#include "app/window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "app/port/qt_window.h"
#include "app/program/form_menu_commands.h"
#include "app/program/home_page.h"
#include "app/window/pane_status_bar.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "app/window/sort_filter_list_model.h"
#include "app/window/thread_count_edit.h"
#include "verify/list/proxy_import.h"
#include "verify/list/row_status.h"
#include "verify/list/row_store.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

// Object names and captions are Chinese literals, so each goes through an explicit UTF-8 decoding
// before it is compared with a QString.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A shown, active window with its port, as start-up leaves it.
class MainWindowTest : public testing::Test {
  protected:
    // Focus and key events need an active window, so a test body starts after activation is
    // confirmed; if that times out, the test fails here.
    void SetUp() override
    {
        window.load();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The row's number becomes its text in column 1, which later lets a test see whether rows have
    // changed places: row 2 must still read "2".
    void addRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            (void)port.rowStore().appendRow({}, std::to_string(i));
        }
        port.deliverFrame();
    }

    // A right click in the rows area at `pos` (viewport coordinates) with the pointer there.
    void rightClickRows(const QPoint& pos)
    {
        QWidget* rowsArea = window.超级列表框1->viewport();
        // The menu's place is checked against QCursor::pos(), so the pointer itself is moved to
        // the point where the simulated click lands.
        QCursor::setPos(rowsArea->mapToGlobal(pos));
        QTest::mouseClick(rowsArea, Qt::RightButton, {}, pos);
    }

    // The order of these three matters: the window is built on the store and the port on the
    // window, and destruction runs in reverse, so neither outlives what it was given.
    RowStore listStore;
    MainWindow window{listStore};
    QtWindow port{window};
};

// One control of the form: the object name findChild looks it up by, its place in its parent's
// coordinates, and its text in UTF-8.
struct ControlCase {
    const char* name;
    QRect geometry;
    const char* text;
};

// GoogleTest finds this by overload and prints the name in a failure instead of the struct's raw
// bytes.
void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

// Check boxes and push buttons share the QAbstractButton branch. A control that is none of the
// three kinds, such as the list, yields a null string, which compares equal to the "" in its case.
QString controlText(const QWidget* control)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        return edit->text();
    }
    return {};
}

class FormControlTest : public MainWindowTest, public testing::WithParamInterface<ControlCase> {};

TEST_P(FormControlTest, SitsWhereTheFormPutsItWithItsText)
{
    const ControlCase& c = GetParam();
    const auto* control = window.findChild<QWidget*>(text(c.name));
    // Stops the test on a missing or renamed control, since the lines below dereference the
    // pointer.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), c.geometry);
    EXPECT_EQ(controlText(control), text(c.text));
    EXPECT_TRUE(control->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Form, FormControlTest,
                         testing::Values(ControlCase{"超级列表框1", {36, 24, 392, 408}, ""},
                                         ControlCase{"选择框1", {36, 448, 72, 24}, "自动写出"},
                                         ControlCase{"标签1", {131, 448, 48, 24}, "线程数："},
                                         ControlCase{"编辑框1", {202, 448, 48, 24}, "500"},
                                         ControlCase{"按钮1", {273, 443, 66, 32}, "开始"},
                                         ControlCase{"按钮2", {362, 443, 66, 32}, "暂停"}),
                         [](const testing::TestParamInfo<ControlCase>& testInfo) {
                             // GoogleTest accepts just ASCII letters, digits and underscores in
                             // test names, so the Chinese names can't serve; the cases run from
                             // Control0 to Control5.
                             return "Control" + std::to_string(testInfo.index);
                         });

TEST_F(MainWindowTest, WindowHasItsCaptionOuterSizeAndCentre)
{
    EXPECT_TRUE(window.windowTitle().startsWith(text("栗鸮多线程验证HTTP代理助手 ")));
    // The caption must go on after the trailing space, but what follows is left open.
    EXPECT_GT(window.windowTitle().size(), text("栗鸮多线程验证HTTP代理助手 ").size());
    // Offscreen there is no window manager, so the client is the whole outer size.
    EXPECT_EQ(window.size(), QSize(471, 535));
    // It may grow and be maximized, never shrink below the form.
    EXPECT_EQ(window.minimumSize(), QSize(471, 535));
    EXPECT_GT(window.maximumSize().width(), 471);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.windowIcon().isNull());
    // A top-level position is the outer frame's; it is centred for the outer size.
    const QRect area = window.screen()->availableGeometry();
    // Integer halves of the spare room: in an area of 800 by 800 the offset is 329 / 2 = 164
    // across and 265 / 2 = 132 down.
    EXPECT_EQ(window.pos(),
              area.topLeft() + QPoint((area.width() - 471) / 2, (area.height() - 535) / 2));
}

// A larger window gives its room to the list; the row below it keeps to the bottom, and the
// form's places come back at the form's size.
TEST_F(MainWindowTest, ListTakesTheRoomOfALargerWindow)
{
    // Both sides grow by 300. The list takes it all, 392 to 692 wide and 408 to 708 high, while
    // the lower row moves down by 300, as from 443 to 743, and keeps its x and sizes.
    window.resize(771, 835);
    EXPECT_EQ(window.超级列表框1->geometry(), QRect(36, 24, 692, 708));
    EXPECT_EQ(window.按钮1->geometry(), QRect(273, 743, 66, 32));
    EXPECT_EQ(window.编辑框1->geometry(), QRect(202, 748, 48, 24));
    // QRect::bottom() is top + height - 1, so the last pixel line of a window 835 high is 834.
    EXPECT_EQ(window.状态条1->geometry().bottom(), 834);
    EXPECT_EQ(window.状态条1->width(), 771);
    // A request below the minimum size is raised to it, which brings the form back to 471 by 535.
    window.resize(300, 300);
    EXPECT_EQ(window.size(), QSize(471, 535));
    EXPECT_EQ(window.超级列表框1->geometry(), QRect(36, 24, 392, 408));
    EXPECT_EQ(window.按钮2->geometry(), QRect(362, 443, 66, 32));
}

TEST_F(MainWindowTest, ControlsHaveTheirSettings)
{
    EXPECT_TRUE(window.选择框1->isChecked());
    // The box shows a tick the user can't take away.
    EXPECT_FALSE(window.选择框1->isEnabled());
    EXPECT_EQ(window.编辑框1->alignment(), Qt::AlignCenter);
    for (const QPushButton* button : {window.按钮1, window.按钮2}) {
        // family() returns the requested name, not the font found for it, so this holds on a
        // machine without that font.
        EXPECT_EQ(button->font().family(), text("隶书"));
        EXPECT_EQ(button->font().pixelSize(), 19);
        EXPECT_EQ(button->font().weight(), QFont::Normal);
        EXPECT_FALSE(button->font().italic());
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }

    const ProxyListView* list = window.超级列表框1;
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(list->verticalHeader()->isVisible());
    EXPECT_TRUE(list->horizontalHeader()->sectionsClickable());
    const QAbstractItemModel* model = list->model();
    const char* titles[] = {"序号", "代理", "状态"};
    const int widths[] = {80, 200, 80};
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                                        Qt::AlignCenter};
    // Then 耗时, shown, and 出口地址, 匿名度, 国家 and 网络, hidden while no judge and no database
    // is set.
    ASSERT_EQ(model->columnCount(), 8);
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), text("耗时"));
    EXPECT_FALSE(list->isColumnHidden(3));
    // The four optional columns exist in the model from the start; the view merely hides them.
    for (int column = 4; column < 8; ++column)
        EXPECT_TRUE(list->isColumnHidden(column)) << column;
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), text(titles[column]));
        EXPECT_EQ(list->columnWidth(column), widths[column]);
        EXPECT_EQ(
            model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            alignments[column]);
    }
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(MainWindowTest, StatusBarHasSixPanesAtTheirEdges)
{
    const PaneStatusBar* bar = window.状态条1;
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 1);
    EXPECT_EQ(bar->width(), window.width());
    EXPECT_FALSE(bar->isSizeGripEnabled());
    ASSERT_EQ(bar->paneCount(), 6);
    // Each pane starts where the one before it ends, so a changed width must be carried into both
    // arrays.
    const int lefts[] = {0, 50, 245, 295, 355, 405};
    const int rights[] = {50, 245, 295, 355, 405, 465};
    const char* texts[] = {"状态：", "", "总数：", "", "可用：", ""};
    for (int i = 0; i < 6; ++i) {
        const QLabel* pane = bar->pane(i);
        EXPECT_EQ(pane->x(), lefts[i]) << "pane " << i;
        // right() is the last pixel inside, so one is added to get the edge. A pane may stop up to
        // two pixels short of it: pane 0 may end at 48, 49 or 50, but not at 51, where it would
        // run into pane 1.
        EXPECT_LE(pane->geometry().right() + 1, rights[i]) << "pane " << i;
        EXPECT_GE(pane->geometry().right() + 1, rights[i] - 2) << "pane " << i;
        EXPECT_EQ(pane->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(pane->text(), text(texts[i]));
    }
    // Indexes just outside 0 to 5 must be ignored: no crash, and none of the six texts changed.
    port.setPaneText(6, "x");
    port.setPaneText(-1, "x");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bar->paneText(i), text(texts[i]));
    }
    port.setPaneText(3, "8");
    EXPECT_EQ(bar->paneText(3), text("8"));
}

// The characters typed one after another into an empty box, and what the box holds after the last
// of them.
struct TypingCase {
    const char* name;
    const char* typed;
    const char* content;
};

void PrintTo(const TypingCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypingTest : public MainWindowTest, public testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, KeepsDigitsAndMinusAndClampsAtATousand)
{
    // The box starts with 500, and typed digits would join it.
    window.编辑框1->clear();
    window.编辑框1->setFocus();
    for (const QChar c : text(GetParam().typed)) {
        // keyClick takes a plain char, which can't hold a full-width digit; such characters go as
        // a key event that carries its text and no known key.
        if (c.unicode() < 0x80) {
            QTest::keyClick(window.编辑框1, static_cast<char>(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, window.编辑框1, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
    EXPECT_EQ(window.编辑框1->text(), text(GetParam().content));
}

// The clamp acts while typing: "123" stays, and the 4 makes 1234, which turns into 1000. In "x2 0
// 0 0" the letter and the spaces are dropped, so the box goes 2, 20, 200, then 2000 becomes 1000.
// A minus is kept wherever it is typed, so "5-" shows that the content need not be a valid number.
INSTANTIATE_TEST_SUITE_P(Typing, TypingTest,
                         testing::Values(TypingCase{"FourthDigitClamps", "1234", "1000"},
                                         TypingCase{"BelowStays", "999", "999"},
                                         TypingCase{"ExactlyAThousandStays", "1000", "1000"},
                                         TypingCase{"LettersAndStopDropped", "1a.2B,", "12"},
                                         TypingCase{"MinusKept", "-50", "-50"},
                                         TypingCase{"MinusAnywhere", "5-", "5-"},
                                         TypingCase{"ClampAfterNoise", "x2 0 0 0", "1000"},
                                         TypingCase{"FullWidthDropped", "１２", ""}),
                         [](const testing::TestParamInfo<TypingCase>& testInfo) {
                             return testInfo.param.name;
                         });

// The character filter belongs to typed keys, while the upper limit applies to the content however
// it got there. Letters can therefore enter by pasting, but a number above 1000 can't.
TEST_F(MainWindowTest, PastedAndProgramTextIsNotFilteredButStillClamped)
{
    window.编辑框1->clear();
    window.编辑框1->setFocus();
    QGuiApplication::clipboard()->setText(text("abc"));
    QTest::keyClick(window.编辑框1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window.编辑框1->text(), text("abc"));

    window.编辑框1->clear();
    QGuiApplication::clipboard()->setText(text("５０００"));
    QTest::keyClick(window.编辑框1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window.编辑框1->text(), text("1000")); // full-width digits count

    // One more than a signed 32-bit integer holds. A conversion that wrapped would give a negative
    // number and slip under the limit.
    port.setThreadCountText("2147483648");
    EXPECT_EQ(port.threadCountText(), "1000");
    // There is no lower limit: a negative number stays as it is, and so does an empty text below.
    port.setThreadCountText("-99999");
    EXPECT_EQ(port.threadCountText(), "-99999");
    port.setThreadCountText("");
    EXPECT_EQ(port.threadCountText(), "");

    // Backspace is a control key and works as usual.
    window.编辑框1->setText(text("12"));
    // Puts the cursor behind the 2, so that Backspace has a character before it to remove.
    window.编辑框1->end(false);
    QTest::keyClick(window.编辑框1, Qt::Key_Backspace);
    EXPECT_EQ(window.编辑框1->text(), text("1"));
}

class ListMenuTest : public MainWindowTest, public testing::WithParamInterface<int> {};

TEST_P(ListMenuTest, RightClickBelowTheRowsOpensTheMenuBesideThePointer)
{
    addRows(GetParam());
    const QWidget* rowsArea = window.超级列表框1->viewport();
    // Ten pixels above the lower edge is clear of the rows with both row counts used; the
    // assertion below proves it, so the click really lands on empty space.
    const QPoint belowLastRow(rowsArea->width() / 2, rowsArea->height() - 10);
    ASSERT_FALSE(window.超级列表框1->indexAt(belowLastRow).isValid());
    rightClickRows(belowLastRow);

    QMenu* menu = window.列表菜单;
    // The click has returned while the menu is still open, so the handler must not block in a menu
    // loop of its own; otherwise the test would hang here.
    ASSERT_EQ(QApplication::activePopupWidget(), menu);
    EXPECT_EQ(menu->pos(), QCursor::pos() + QPoint(3, 3));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), text("导入代理"));
    EXPECT_EQ(items[1]->text(), text("清空列表"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), text("关于栗鸮"));

    QSignalSpy cleared(&window, &MainWindow::clearRequested);
    // Clicks the item itself instead of triggering its action, so the closing of the menu is
    // tested along with the signal.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items[1]).center());
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_FALSE(menu->isVisible());
}

// An empty list must offer the menu too, as it is the natural place to import from.
INSTANTIATE_TEST_SUITE_P(Rows, ListMenuTest, testing::Values(0, 3),
                         [](const testing::TestParamInfo<int>& testInfo) {
                             return testInfo.param == 0 ? std::string("EmptyList")
                                                        : std::to_string(testInfo.param) + "Rows";
                         });

TEST_F(MainWindowTest, MenuItemsRunTheirCommands)
{
    ImportState state;
    ConnectFormMenuCommands(window, port, listStore, state);
    QList<QUrl> opened;
    // Stands in for the browser: records the address and reports success, so the test opens
    // nothing on the desktop.
    SetHomePageOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // An empty optional is what a cancelled dialog gives, so the import command runs without a
    // real file dialog and without a file.
    port.setFileChooser([](const std::string&, const std::string&) {
        return std::optional<std::string>(); // cancelled
    });
    QSignalSpy imports(&window, &MainWindow::importRequested);

    rightClickRows({20, 20});
    window.aboutAction->trigger();
    rightClickRows({20, 20});
    window.importAction->trigger();
    // The opener holds a reference to the local list and is set outside the fixture. It is taken
    // back before the first assertion that can leave the test early, or a later call would write
    // to a dead object.
    SetHomePageOpener({});

    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), HomePageUrl());
    EXPECT_TRUE(HomePageUrl().isValid());
    // The request is counted even though the file choice was cancelled, since the signal comes
    // from the action and not from a finished import.
    EXPECT_EQ(imports.count(), 1);
}

TEST_F(MainWindowTest, HeaderClickLeavesTheRowsAndTheSelectionOfTheList)
{
    addRows(3);
    port.rowStore().setSelection(1);
    port.deliverFrame();
    QHeaderView* header = window.超级列表框1->horizontalHeader();
    for (int column = 0; column < 3; ++column) {
        // By default a QTableView selects a whole column when its header is clicked. Here the
        // sections are clickable too, yet the store must keep row 1 selected and the rows in their
        // order.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }
    EXPECT_EQ(port.rowStore().selection(), 1);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(port.rowStore().cellText(row, 1), std::to_string(row));
    }
}

TEST_F(MainWindowTest, SelectedRowStaysMarkedWithoutTheFocus)
{
    addRows(3);
    port.rowStore().setSelection(1);
    port.deliverFrame();
    // Moves the focus away, since a style may paint the selection of an unfocused list differently
    // or not at all.
    window.编辑框1->setFocus();
    ASSERT_FALSE(window.超级列表框1->hasFocus());
    const QRect row = window.超级列表框1->visualRect(window.viewModel().index(1, 2));
    const QImage image = window.超级列表框1->viewport()->grab().toImage();
    const QColor background = window.超级列表框1->palette().color(QPalette::Base);
    // A point of the row's cell where no text is drawn.
    EXPECT_NE(image.pixelColor(row.left() + 3, row.center().y()), background);
    // The same point in a row that isn't selected must show the plain background; this proves that
    // the difference above comes from the selection and not from a grid line or text.
    const QRect unselected = window.超级列表框1->visualRect(window.viewModel().index(2, 2));
    EXPECT_EQ(image.pixelColor(unselected.left() + 3, unselected.center().y()), background);
}

TEST_F(MainWindowTest, ButtonsReachTheirHooks)
{
    QSignalSpy startStop(&window, &MainWindow::startStopClicked);
    QSignalSpy pauseContinue(&window, &MainWindow::pauseContinueClicked);
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    QTest::mouseClick(window.按钮2, Qt::LeftButton);
    // The uneven counts, one and two, would show swapped connections as well as a lost second
    // click.
    QTest::mouseClick(window.按钮2, Qt::LeftButton);
    EXPECT_EQ(startStop.count(), 1);
    EXPECT_EQ(pauseContinue.count(), 2);
}

TEST_F(MainWindowTest, TabCyclesThroughTheFourControlsBothWays)
{
    addRows(3);
    port.rowStore().setSelection(0); // Tab leaves the list also from a current cell
    // The expected Tab order as a ring. Forward, step 1 expects entry 1 and step 4 wraps to entry
    // 0, the list.
    const QWidget* order[] = {window.超级列表框1, window.按钮1, window.编辑框1, window.按钮2};
    window.超级列表框1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), window.超级列表框1);
    for (int step = 1; step <= 4; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[step % 4]) << "Tab " << step;
    }
    for (int step = 1; step <= 4; ++step) {
        // Qt reports Shift+Tab as a key of its own, Backtab. The ring is walked backwards: step 1
        // expects entry 3, step 4 entry 0 again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), order[(4 - step) % 4]) << "Shift+Tab " << step;
    }
}

class EscapeTest : public MainWindowTest, public testing::WithParamInterface<int> {};

// A focused control could use up Escape itself, so each of the four is tried; the parameter is the
// index into the array below.
TEST_P(EscapeTest, ClosesTheWindowWhicheverControlHasTheFocus)
{
    addRows(2);
    port.rowStore().setSelection(1);
    QWidget* controls[] = {window.超级列表框1, window.按钮1, window.编辑框1, window.按钮2};
    QWidget* focused = controls[GetParam()];
    focused->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focused);
    QSignalSpy closing(&window, &MainWindow::closing);

    QTest::keyClick(focused, Qt::Key_Escape);

    // Closing is announced once, and the flag stays set after the window is hidden. From then on
    // processPendingEvents returns false, which tells its caller that the window is going away.
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.isClosing());
    EXPECT_FALSE(port.processPendingEvents());
}

// Range leaves out its end, so the parameters are 0 to 3, the valid indexes.
INSTANTIATE_TEST_SUITE_P(Focus, EscapeTest, testing::Range(0, 4));

// The fixture's own window is already loaded, so the order of events can be watched only on a
// second window with a store of its own.
TEST_F(MainWindowTest, CreatedComesBeforeTheWindowIsShown)
{
    RowStore otherRows;
    MainWindow other(otherRows);
    // Starts as the wrong answer, so the test also fails if the signal never arrives.
    bool visibleAtCreated = true;
    QObject::connect(&other, &MainWindow::created, &other,
                     [&] { visibleAtCreated = other.isVisible(); });
    // Connected before load(), because the signal is emitted during that call.
    QSignalSpy created(&other, &MainWindow::created);
    other.load();
    EXPECT_EQ(created.count(), 1);
    EXPECT_FALSE(visibleAtCreated);
    EXPECT_TRUE(other.isVisible());
}

// The skin sets the statuses' colours (qproperty-…Color in skinh.she); a skin without them, as
// every skin file written before, gets green and red.
TEST_F(MainWindowTest, StatusesShowInTheSkinsColoursOrGreenAndRedWithout)
{
    ProxyListView* list = window.超级列表框1;
    // Checked before a style sheet is set, so these are the view's own default colours.
    EXPECT_EQ(list->workingStatusColor(), QColor(0x1a, 0x7f, 0x37));
    EXPECT_EQ(list->failedStatusColor(), QColor(0xcf, 0x22, 0x2e));
    addRows(3);
    port.rowStore().setStatus(0, RowStatus::Working);
    port.rowStore().setStatus(1, RowStatus::Failed);
    port.rowStore().setStatus(2, RowStatus::Waiting);
    // Pure blue and magenta are far from the defaults, so a default left in use can't pass for the
    // skin's colour.
    qApp->setStyleSheet(text("ProxyListView { qproperty-workingStatusColor: #0000ff; "
                             "qproperty-failedStatusColor: #ff00ff; }"));
    // Lets the new sheet reach the view before its colours are read and its picture is taken.
    QApplication::processEvents();
    EXPECT_EQ(list->workingStatusColor(), QColor(0, 0, 255));
    const QImage image = list->viewport()->grab().toImage();
    // Whether a cell's text has pixels of (about) the colour.
    auto drawnIn = [&](int row, const QColor& colour) {
        const QRect cell = list->visualRect(window.viewModel().index(row, 2));
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Smoothed text edges mix with the background, so a near match is enough: the
                // three channel differences must add up to less than 90. Blue and magenta differ
                // by 255 in red alone, so neither is taken for the other.
                if (std::abs(pixel.red() - colour.red()) +
                        std::abs(pixel.green() - colour.green()) +
                        std::abs(pixel.blue() - colour.blue()) <
                    90)
                    return true;
            }
        }
        return false;
    };
    // The sheet belongs to the whole application and would carry over into later tests. The
    // picture is already taken, so the checks below still see the skin's colours.
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(drawnIn(0, Qt::blue));
    EXPECT_FALSE(drawnIn(0, Qt::magenta));
    EXPECT_TRUE(drawnIn(1, Qt::magenta));
    // A waiting row is neither working nor failed and must show neither colour.
    EXPECT_FALSE(drawnIn(2, Qt::blue));
    EXPECT_FALSE(drawnIn(2, Qt::magenta));
}

} // namespace
