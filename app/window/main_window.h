#pragma once
// The program's only window: the proxy list, the thread count, the start/stop and pause/continue
// buttons and the status bar, at the positions of its form. Control objectNames (and the member
// names below) are the form's names.
//
// The window does no work of its own beyond ClampThreadCount and ShowListMenu: every other event
// is a signal, which start-up connects to its handler. All of it lives on the window's thread.

#include <QRect>
#include <QSize>
#include <QWidget>

#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "verify/list/row_store.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class PaneStatusBar;
class ProxyListModel;
class ProxyListView;
class SortFilterListModel;
class ThreadCountEdit;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    // The form's outer size, window frame included: the size the window opens at and the least
    // it can be made; it may be resized and maximized beyond it, and the list takes the room.
    static constexpr int OUTER_WIDTH = 471;
    static constexpr int OUTER_HEIGHT = 535;

    // Builds the window hidden, centred on the screen, with every control; the list shows `rows`
    // (the run's), which must outlive the window.
    explicit MainWindow(RowStore& rows, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up's load: emits created() while the window is still hidden, then shows it.
    void load();
    // A size kept from an earlier start (the client's, never below the form's), maximized or not.
    // Before the window is shown.
    void restoreSize(const QSize& client, bool maximized);
    // The client size to keep for the next start: the normal size also while maximized.
    QSize sizeToKeep() const;

    // True from the moment a close begins: the window is then going away for good.
    bool isClosing() const { return m_closing; }

    // Content-changed handler of 编辑框1: a count of 1000 or more becomes "1000".
    void ClampThreadCount();
    // Right-click handler of 超级列表框1: pops 列表菜单 up at the pointer, 3 pixels right and down.
    void ShowListMenu();
    // The columns beyond the form's three (耗时 and the findings' 出口地址, 匿名度, 国家, 网络)
    // are the user's to hide, through the header's menu; each one shows unless the user hid it
    // and while it has something to show. Pure.
    static bool IsOptionalColumn(int column);
    // The width a column opens at: the form's for its three, this program's for the rest. Pure.
    static int OpeningColumnWidth(int column);
    // The user's choice for an optional column (shown unless hidden); other columns stay shown.
    void chooseColumn(int column, bool shown);
    [[nodiscard]] bool isColumnChosen(int column) const;
    // The findings' columns have something to show only while the probe has a judge or a
    // database: without them they would stay empty. Every other column always has.
    void showFindingsColumns(bool shown);
    [[nodiscard]] bool columnHasContent(int column) const;

    ProxyListModel& listModel() { return *m_model; }
    // What the list view shows: the list's rows, maybe sorted or filtered.
    SortFilterListModel& viewModel() { return *m_viewModel; }
    // The view's cell of a list row (column 0); invalid when the row is not shown.
    QModelIndex viewIndexOfRow(int32_t row) const;
    // The list row selected in the view: the current row when it is selected, else the first
    // selected one in list order; -1 when none.
    int32_t selectedRow() const;
    // The list rows selected in the view, in the order the view shows them.
    std::vector<int32_t> selectedRows() const;

    // The form's controls, owned by the window.
    ProxyListView* 超级列表框1 = nullptr;
    QCheckBox* 选择框1 = nullptr;
    QLabel* 标签1 = nullptr;
    ThreadCountEdit* 编辑框1 = nullptr;
    QPushButton* 按钮1 = nullptr;
    QPushButton* 按钮2 = nullptr;
    PaneStatusBar* 状态条1 = nullptr;
    // The form's hidden menu, used only as the list's pop-up menu.
    QMenu* 列表菜单 = nullptr;
    QAction* importAction = nullptr; // "导入代理"
    QAction* clearAction = nullptr;  // "清空列表"
    QAction* aboutAction = nullptr;  // "关于栗鸮"

  signals:
    // The created event: every control exists and the window is not shown yet.
    void created();
    // A close has begun (for the window port, before closing()): the window will not be kept.
    void closeBegins();
    // The destroy event: the window is hidden and going away. Handlers may run event loops.
    void closing();
    void startStopClicked();     // 按钮1
    void pauseContinueClicked(); // 按钮2
    void importRequested();      // "导入代理"
    void clearRequested();       // "清空列表"
    void aboutRequested();       // "关于栗鸮"

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildList(RowStore& rows);
    void buildBottomRow();
    void buildMenu();
    void setTabOrderAndKeys();
    void centreOnScreen();
    void fitClientToFrame();
    void layOutControls();
    void showChosenColumns();

    ProxyListModel* m_model = nullptr;
    SortFilterListModel* m_viewModel = nullptr;
    bool m_closing = false;
    bool m_findingsShown = false;
    std::bitset<LIST_COLUMN_COUNT> m_hiddenByUser;
    // The client size at the form's outer size: the frame is known once the window is shown.
    QSize m_formClient{OUTER_WIDTH, OUTER_HEIGHT};
    // The controls below the list and their places in the form.
    std::vector<std::pair<QWidget*, QRect>> m_bottomRow;
};
