#include "app/window/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include <algorithm>
#include <initializer_list>

#include "app/window/default_icon.h"
#include "app/window/gbk_text.h"
#include "app/window/pane_status_bar.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "app/window/sort_filter_list_model.h"
#include "app/window/thread_count_edit.h"
#include "verify/port/run_view.h"
#include "verify/run/thread_count.h"

namespace {

constexpr QPoint MENU_OFFSET{3, 3};

// The buttons' font as the form gives it; where the face is missing, fontconfig picks another.
constexpr int BUTTON_FONT_PIXELS = 19;

const std::vector<int> PANE_RIGHT_EDGES = {50, 245, 295, 355, 405, 465};

const QRect LIST_GEOMETRY(36, 24, 392, 408);

// The form's three columns, then 耗时 and the findings' four.
constexpr int OPENING_COLUMN_WIDTHS[LIST_COLUMN_COUNT] = {80, 200, 80, 70, 90, 90, 90, 160};

} // namespace

MainWindow::MainWindow(RowStore& rows, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("栗鸮多线程验证HTTP代理助手 ") +
                   QString::fromUtf8(PV_CONTACT_SUFFIX));
    setWindowIcon(DefaultIcon());
    setMinimumSize(m_formClient);
    resize(m_formClient);

    buildList(rows);
    buildBottomRow();
    buildMenu();
    setTabOrderAndKeys();
    centreOnScreen();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildList(RowStore& rows)
{
    m_model = new ProxyListModel(rows, this);
    m_viewModel = new SortFilterListModel(*m_model, this);
    超级列表框1 = new ProxyListView(this);
    超级列表框1->setObjectName(QStringLiteral("超级列表框1"));
    超级列表框1->setGeometry(LIST_GEOMETRY);
    超级列表框1->setModel(m_viewModel);
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column)
        超级列表框1->setColumnWidth(column, OpeningColumnWidth(column));
    showChosenColumns();
    connect(超级列表框1, &ProxyListView::rightClicked, this, &MainWindow::ShowListMenu);
}

bool MainWindow::IsOptionalColumn(int column)
{
    return column >= TIME_COLUMN && column < LIST_COLUMN_COUNT;
}

int MainWindow::OpeningColumnWidth(int column)
{
    return column >= 0 && column < LIST_COLUMN_COUNT
               ? OPENING_COLUMN_WIDTHS[static_cast<std::size_t>(column)]
               : 0;
}

void MainWindow::chooseColumn(int column, bool shown)
{
    if (!IsOptionalColumn(column))
        return;
    m_hiddenByUser.set(static_cast<std::size_t>(column), !shown);
    showChosenColumns();
}

bool MainWindow::isColumnChosen(int column) const
{
    return !IsOptionalColumn(column) || !m_hiddenByUser.test(static_cast<std::size_t>(column));
}

void MainWindow::showFindingsColumns(bool shown)
{
    m_findingsShown = shown;
    showChosenColumns();
}

bool MainWindow::columnHasContent(int column) const
{
    return column < EXIT_COLUMN || m_findingsShown;
}

void MainWindow::showChosenColumns()
{
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column)
        超级列表框1->setColumnHidden(column, !(isColumnChosen(column) && columnHasContent(column)));
}

QModelIndex MainWindow::viewIndexOfRow(int32_t row) const
{
    return m_viewModel->mapFromSource(m_model->index(row, 0));
}

int32_t MainWindow::selectedRow() const
{
    const QItemSelectionModel* selection = 超级列表框1->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row())) {
        return m_viewModel->mapToSource(current).row();
    }
    int32_t first = -1;
    for (const QModelIndex& viewRow : selection->selectedRows()) {
        const int32_t row = m_viewModel->mapToSource(viewRow).row();
        first = first < 0 ? row : std::min(first, row);
    }
    return first;
}

std::vector<int32_t> MainWindow::selectedRows() const
{
    QModelIndexList viewRows = 超级列表框1->selectionModel()->selectedRows();
    std::sort(viewRows.begin(), viewRows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int32_t> rows;
    rows.reserve(static_cast<std::size_t>(viewRows.size()));
    for (const QModelIndex& viewRow : viewRows)
        rows.push_back(m_viewModel->mapToSource(viewRow).row());
    return rows;
}

void MainWindow::buildBottomRow()
{
    选择框1 = new QCheckBox(QStringLiteral("自动写出"), this);
    选择框1->setObjectName(QStringLiteral("选择框1"));
    选择框1->setGeometry(36, 448, 72, 24);
    选择框1->setChecked(true);
    选择框1->setEnabled(false);
    选择框1->setFocusPolicy(Qt::NoFocus);

    标签1 = new QLabel(QStringLiteral("线程数："), this);
    标签1->setObjectName(QStringLiteral("标签1"));
    标签1->setGeometry(131, 448, 48, 24);
    标签1->setFocusPolicy(Qt::NoFocus);

    编辑框1 = new ThreadCountEdit(this);
    编辑框1->setObjectName(QStringLiteral("编辑框1"));
    编辑框1->setGeometry(202, 448, 48, 24);
    编辑框1->setAlignment(Qt::AlignCenter);
    编辑框1->setText(QStringLiteral("500"));
    connect(编辑框1, &QLineEdit::textChanged, this, &MainWindow::ClampThreadCount);

    QFont buttonFont(QStringLiteral("隶书"));
    buttonFont.setPixelSize(BUTTON_FONT_PIXELS);
    buttonFont.setWeight(QFont::Normal);
    buttonFont.setItalic(false);
    buttonFont.setUnderline(false);
    buttonFont.setStrikeOut(false);
    auto makeButton = [&](const char* name, const QString& caption, int left) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromUtf8(name));
        button->setGeometry(left, 443, 66, 32);
        button->setFont(buttonFont);
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    };
    按钮1 = makeButton("按钮1", QStringLiteral("开始"), 273);
    按钮2 = makeButton("按钮2", QStringLiteral("暂停"), 362);
    connect(按钮1, &QPushButton::clicked, this, &MainWindow::startStopClicked);
    connect(按钮2, &QPushButton::clicked, this, &MainWindow::pauseContinueClicked);

    for (QWidget* control :
         std::initializer_list<QWidget*>{选择框1, 标签1, 编辑框1, 按钮1, 按钮2}) {
        m_bottomRow.emplace_back(control, control->geometry());
    }

    状态条1 = new PaneStatusBar(PANE_RIGHT_EDGES, this);
    状态条1->setObjectName(QStringLiteral("状态条1"));
    状态条1->setFocusPolicy(Qt::NoFocus);
    状态条1->setPaneText(STATE_LABEL_PANE, QStringLiteral("状态："));
    状态条1->setPaneText(TOTAL_LABEL_PANE, QStringLiteral("总数："));
    状态条1->setPaneText(AVAILABLE_LABEL_PANE, QStringLiteral("可用："));
}

void MainWindow::buildMenu()
{
    列表菜单 = new QMenu(this);
    列表菜单->setObjectName(QStringLiteral("列表菜单"));
    importAction = 列表菜单->addAction(QStringLiteral("导入代理"));
    clearAction = 列表菜单->addAction(QStringLiteral("清空列表"));
    列表菜单->addSeparator();
    aboutAction = 列表菜单->addAction(QStringLiteral("关于栗鸮"));
    connect(importAction, &QAction::triggered, this, &MainWindow::importRequested);
    connect(clearAction, &QAction::triggered, this, &MainWindow::clearRequested);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::aboutRequested);
}

void MainWindow::setTabOrderAndKeys()
{
    QWidget::setTabOrder(超级列表框1, 按钮1);
    QWidget::setTabOrder(按钮1, 编辑框1);
    QWidget::setTabOrder(编辑框1, 按钮2);

    // Esc closes the window like its close button, whichever control has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void MainWindow::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // A top-level move places the outer frame, so this centres the outer size.
    move(area.x() + (area.width() - OUTER_WIDTH) / 2,
         area.y() + (area.height() - OUTER_HEIGHT) / 2);
}

// The outer size includes the frame, which the window manager gives only once the window is
// shown; from then on the form's client is the outer size less that frame, the least size the
// window takes, and the size it opens at unless a kept size was given.
void MainWindow::fitClientToFrame()
{
    const QWindow* handle = windowHandle();
    // The offscreen platform has no window manager: the margins it reports are no real frame.
    if (!handle || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return;
    }
    const QMargins frame = handle->frameMargins();
    const QSize client(OUTER_WIDTH - frame.left() - frame.right(),
                       OUTER_HEIGHT - frame.top() - frame.bottom());
    if (client == m_formClient || !client.isValid()) {
        return;
    }
    const bool atFormSize = size() == m_formClient;
    m_formClient = client;
    setMinimumSize(client);
    if (atFormSize && !isMaximized()) {
        resize(client);
    }
    layOutControls();
}

void MainWindow::restoreSize(const QSize& client, bool maximized)
{
    if (client.isValid()) {
        resize(client.expandedTo(minimumSize()));
    }
    if (maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

QSize MainWindow::sizeToKeep() const
{
    return isMaximized() ? normalGeometry().size() : size();
}

// The form's controls keep their places at the form's size; a larger window gives the room to
// the list, and the row of controls below it stays at the bottom.
void MainWindow::layOutControls()
{
    if (超级列表框1 == nullptr || 状态条1 == nullptr) {
        return; // still being built
    }
    const int wider = std::max(0, width() - m_formClient.width());
    const int taller = std::max(0, height() - m_formClient.height());
    超级列表框1->setGeometry(LIST_GEOMETRY.adjusted(0, 0, wider, taller));
    for (const auto& [control, place] : m_bottomRow) {
        control->setGeometry(place.translated(0, taller));
    }
    状态条1->setGeometry(0, height() - 状态条1->height(), width(), 状态条1->height());
}

void MainWindow::load()
{
    emit created();
    show();
}

void MainWindow::ClampThreadCount()
{
    const QString text = 编辑框1->text();
    const int32_t count = ParseThreadCount(EncodeGbk(text));
    // Leaving "1000" as it is ends the change that the write below raises again.
    const QString clamped = QString::number(WINDOW_MAX_WORKERS);
    if (count >= WINDOW_MAX_WORKERS && text != clamped) {
        编辑框1->setText(clamped);
    }
}

void MainWindow::ShowListMenu()
{
    列表菜单->popup(QCursor::pos() + MENU_OFFSET);
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::WindowActivate:
        fitClientToFrame();
        break;
    default:
        break;
    }
    return handled;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->ignore(); // the close under way finishes the job
        return;
    }
    m_closing = true;
    emit closeBegins();
    // As a destroyed window would be, it is gone from the screen before its destroy handler runs.
    hide();
    emit closing();
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutControls();
}
