#include "app/port/qt_window.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "app/window/pane_status_bar.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "app/window/thread_count_edit.h"
#include "verify/list/row_store.h"
#include "verify/text/system_texts.h"

namespace {

// How often a long loop on the window's thread really serves events: often enough that input
// and painting feel immediate, rarely enough that a pass per row costs almost nothing.
constexpr std::chrono::nanoseconds PASS_INTERVAL = std::chrono::milliseconds(5);
// The progress box appears only for an import that takes longer than this, and moves in steps
// of a thousandth, so that a row costs it nothing.
constexpr std::chrono::milliseconds PROGRESS_DELAY{400};
constexpr int PROGRESS_STEPS = 1000;
// How often waitServing tests its condition; other threads' calls wake it at once.
constexpr int WAIT_POLL_MILLISECONDS = 2;

// The open-file dialog 通用对话框1: the system's title, starting at the previous path.
bool runFileDialog(QWidget& owner, const std::string& filter, const std::string& initialPath,
                   std::string& chosen)
{
    QFileDialog dialog(&owner, QString(), QString::fromStdString(initialPath), DecodeGbk(filter));
    dialog.setObjectName(QStringLiteral("通用对话框1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a name that does not exist is taken too
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    chosen = dialog.selectedFiles().first().toStdString();
    return true;
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// While the window's thread waits in waitServing, the main window takes no clicks or keys (they
// would run its handlers inside the one that waits) and a close is held until the wait is over.
// Other windows, such as a message box that a task shows, stay usable.
class InputHold : public QObject {
  public:
    explicit InputHold(MainWindow* window) : m_window(window)
    {
        if (m_window) {
            QCoreApplication::instance()->installEventFilter(this);
        }
    }
    ~InputHold() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        if (m_closeHeld && m_window && !m_window->isClosing()) {
            QMetaObject::invokeMethod(m_window.data(), &QWidget::close, Qt::QueuedConnection);
        }
    }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_window || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != m_window) {
            return false;
        }
        if (event->type() == QEvent::Close && watched == m_window) {
            m_closeHeld = true;
            event->ignore();
            return true;
        }
        return isUserInput(event->type());
    }

  private:
    QPointer<MainWindow> m_window;
    bool m_closeHeld = false;
};

} // namespace

// A non-window thread waiting for its completion box to close.
struct QtWindow::CompletionWait {
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;         // guarded by mutex
    QPointer<QMessageBox> box; // window thread only

    void finish()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        closed.notify_all();
    }
    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    void waitUntilDone()
    {
        std::unique_lock lock(mutex);
        closed.wait(lock, [this] { return done; });
    }
};

QtWindow::QtWindow(MainWindow& window)
    : m_windowThread(std::this_thread::get_id()), m_window(&window),
      m_rows(window.listModel().rows()), m_passInterval(PASS_INTERVAL),
      m_progressDelay(PROGRESS_DELAY)
{
    m_passClock.start();
    m_sinceFrame.start();
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { deliverFrame(Follow::Paced); });
    m_followTimer.setSingleShot(true);
    connect(&m_followTimer, &QTimer::timeout, this, [this] { deliverFrame(Follow::Paced); });
    m_followClock = [] { return ViewFollow::Clock::now(); };
    m_rows.setChangeListener([this](int32_t /*row*/) { requestFrame(); });
    connect(window.超级列表框1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QtWindow::noteViewSelection);
    connect(window.超级列表框1, &ProxyListView::userScrolled, this, &QtWindow::noteUserScroll);
    connect(window.超级列表框1, &ProxyListView::followRequested, this, &QtWindow::resumeFollowing);
    connect(&window, &MainWindow::closeBegins, this, [this] {
        m_windowClosing = true;
        endCompletionBoxes();
    });
    // Emitted while the widgets are being destroyed: from here on nothing may touch them.
    connect(&window, &QObject::destroyed, this, [this] {
        m_window = nullptr;
        m_windowClosing = true;
        m_windowGone = true;
        m_frameTimer.stop();
        m_followTimer.stop();
        // Calls queued before the flag was set find no window and return at once.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        endCompletionBoxes();
    });
}

QtWindow::~QtWindow()
{
    m_windowClosing = true;
    m_windowGone = true;
    m_rows.setChangeListener(nullptr);
    endCompletionBoxes();
}

template <typename Result, typename Work> Result QtWindow::ask(Result whenGone, Work&& work)
{
    auto onWindow = [&]() -> Result { return m_window ? work(*m_window) : whenGone; };
    if (onWindowThread()) {
        return onWindow();
    }
    if (m_windowGone) {
        return whenGone;
    }
    // The caller must block: the widgets may only be touched by the window's thread, and every
    // caller (a check task, the dispatcher) needs its change applied, or its answer read, before
    // it goes on, in the order the calls were made. If the window's thread drops the call (the
    // port going away), Qt releases the caller and `whenGone` stands.
    Result result = whenGone;
    QMetaObject::invokeMethod(
        this, [&onWindow, &result] { result = onWindow(); }, Qt::BlockingQueuedConnection);
    return result;
}

template <typename Work> void QtWindow::run(Work&& work)
{
    ask(false, [&work](MainWindow& window) {
        work(window);
        return true;
    });
}

bool QtWindow::windowOpen() const
{
    return !m_windowClosing && !m_windowGone;
}

QPushButton* QtWindow::button(MainWindow& window, WindowButton which)
{
    return which == WindowButton::StartStop ? window.按钮1 : window.按钮2;
}

// Any thread, never waiting: the first change after a frame asks for the next one.
void QtWindow::requestFrame()
{
    if (m_frameRequested.load() || m_frameRequested.exchange(true)) {
        return;
    }
    if (onWindowThread()) {
        startFrameTimer();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { startFrameTimer(); }, Qt::QueuedConnection);
}

// Frames come at most once an interval: a change right after a frame waits for the rest of it.
void QtWindow::startFrameTimer()
{
    if (!m_window || m_frameTimer.isActive()) {
        return;
    }
    const qint64 waited = m_sinceFrame.elapsed();
    const qint64 interval = FRAME_INTERVAL.count();
    m_frameTimer.start(static_cast<int>(waited >= interval ? 0 : interval - waited));
}

void QtWindow::deliverFrame(Follow follow)
{
    m_frameTimer.stop();
    // Before the changes are taken: a change made from here on asks for a frame of its own.
    m_frameRequested.store(false);
    m_sinceFrame.restart();
    if (!m_window) {
        return;
    }
    MainWindow& w = *m_window;
    const RowChanges changes = w.listModel().showChanges();
    if (changes.cleared) {
        m_follow.clear();
        w.超级列表框1->setFollowAway(false);
    }
    m_follow.note({changes.selection, changes.scrollTarget});
    followChecks(w, follow);
    showPendingPanes(w);
}

void QtWindow::setFollowClock(std::function<ViewFollow::Clock::time_point()> clock)
{
    m_followClock = std::move(clock);
}

void QtWindow::followChecks(MainWindow& w, Follow follow)
{
    const ViewFollow::Clock::time_point now = m_followClock();
    const FollowTargets due = m_follow.takeDue(now, follow == Follow::AtOnce);
    if (due.any()) {
        ProxyListView::ProgramScroll programScroll(*w.超级列表框1);
        if (due.selection) {
            showSelection(w, *due.selection);
        }
        if (due.scrollTarget) {
            // A row the view does not show (filtered out) is not scrolled to.
            const QModelIndex shown = w.viewIndexOfRow(*due.scrollTarget);
            if (shown.isValid()) {
                w.超级列表框1->scrollTo(shown, QAbstractItemView::EnsureVisible);
            }
        }
    }
    scheduleFollow(now, due.any());
}

// What still waits gets a frame of its own when it falls due, also when no change comes by then.
void QtWindow::scheduleFollow(ViewFollow::Clock::time_point now, bool followed)
{
    const std::optional<ViewFollow::Clock::time_point> due = m_follow.dueAt();
    if (!due) {
        m_followTimer.stop();
        return;
    }
    if (m_followTimer.isActive() && !followed) {
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
    m_followTimer.start(static_cast<int>(std::clamp<int64_t>(
        wait, 0, std::chrono::milliseconds(ViewFollow::FOLLOW_INTERVAL).count())));
}

void QtWindow::showSelection(MainWindow& w, int32_t row)
{
    QItemSelectionModel* selection = w.超级列表框1->selectionModel();
    m_showingSelection = true;
    if (row == -1) {
        selection->clearSelection();
    } else {
        // Wherever the view shows the row; one it does not show is selected nowhere. A new
        // current row would scroll the view to it: not while the user looks elsewhere.
        const QModelIndex shown = w.viewIndexOfRow(row);
        const auto flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        if (m_follow.away()) {
            selection->select(shown, flags);
        } else {
            selection->setCurrentIndex(shown, flags);
        }
    }
    m_showingSelection = false;
}

// The user's scroll: away from the row the checks are at, or back to it.
void QtWindow::noteUserScroll()
{
    if (!m_window) {
        return;
    }
    const std::optional<int32_t> target = m_follow.newestTarget();
    if (!target) {
        return;
    }
    ProxyListView& list = *m_window->超级列表框1;
    const QRect rect = list.visualRect(m_window->viewIndexOfRow(*target));
    m_follow.userScrolled(rect.isValid() && list.viewport()->rect().intersects(rect));
    list.setFollowAway(m_follow.away());
}

void QtWindow::resumeFollowing()
{
    m_follow.resume();
    if (m_window) {
        m_window->超级列表框1->setFollowAway(false);
    }
    deliverFrame();
}

void QtWindow::followFromNowOn()
{
    m_follow.userScrolled(true);
    if (m_window) {
        m_window->超级列表框1->setFollowAway(false);
    }
}

// The user's click or key: the store takes the selection that the view shows.
void QtWindow::noteViewSelection()
{
    if (m_showingSelection || !m_window) {
        return;
    }
    m_follow.dropSelection();
    m_rows.noteShownSelection(m_window->selectedRow());
}

void QtWindow::showPendingPanes(MainWindow& w)
{
    std::array<std::optional<std::string>, PANE_COUNT> panes;
    {
        std::lock_guard lock(m_paneMutex);
        panes.swap(m_pendingPanes);
    }
    for (int32_t pane = 0; pane < PANE_COUNT; ++pane) {
        if (panes[pane]) {
            w.状态条1->setPaneText(pane, DecodeGbk(*panes[pane]));
        }
    }
}

// Later texts of a pane replace earlier ones still waiting, so a frame sets each pane once. The
// window's own handlers see their pane change at once.
void QtWindow::setPaneText(int32_t pane, const std::string& text)
{
    if (m_windowGone || pane < 0 || pane >= PANE_COUNT) {
        return;
    }
    {
        std::lock_guard lock(m_paneMutex);
        m_pendingPanes[pane] = text;
    }
    if (onWindowThread() && m_window) {
        showPendingPanes(*m_window);
        return;
    }
    requestFrame();
}

std::string QtWindow::threadCountText()
{
    return ask(std::string(), [](MainWindow& w) { return EncodeGbk(w.编辑框1->text()); });
}

void QtWindow::setThreadCountText(const std::string& text)
{
    run([&](MainWindow& w) { w.编辑框1->setText(DecodeGbk(text)); });
}

std::string QtWindow::caption(WindowButton which)
{
    return ask(std::string(), [&](MainWindow& w) { return EncodeGbk(button(w, which)->text()); });
}

void QtWindow::setCaption(WindowButton which, const std::string& text)
{
    run([&](MainWindow& w) {
        deliverFrame();
        button(w, which)->setText(DecodeGbk(text));
    });
}

void QtWindow::showMessage(const std::string& title, const std::string& text)
{
    run([&](MainWindow&) {
        deliverFrame();
        QMessageBox box(QMessageBox::Information, DecodeGbk(title), DecodeGbkMessage(text),
                        QMessageBox::Ok);
        box.exec();
    });
}

bool QtWindow::askYesNo(const std::string& title, const std::string& text)
{
    return ask(false, [&](MainWindow&) {
        deliverFrame();
        QMessageBox box(QMessageBox::Information, DecodeGbk(title), DecodeGbkMessage(text),
                        QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    });
}

// Window thread. The box is not modal, so the main window stays usable while it is up; nothing
// is shown once the window is closing.
std::shared_ptr<QtWindow::CompletionWait> QtWindow::openCompletionBox(const std::string& title,
                                                                      const std::string& text)
{
    if (!m_window || !windowOpen()) {
        return nullptr;
    }
    deliverFrame();
    auto wait = std::make_shared<CompletionWait>();
    auto* box = new QMessageBox(QMessageBox::Information, DecodeGbk(title), DecodeGbkMessage(text),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    connect(box, &QDialog::finished, this, [wait] { wait->finish(); });
    connect(box, &QObject::destroyed, this, [wait] { wait->finish(); });
    wait->box = box;
    m_completionWaits.push_back(wait);
    box->show();
    return wait;
}

void QtWindow::endCompletionBoxes()
{
    std::vector<std::weak_ptr<CompletionWait>> waits;
    waits.swap(m_completionWaits);
    for (const auto& weak : waits) {
        if (const auto wait = weak.lock()) {
            if (wait->box) {
                wait->box->close();
            }
            wait->finish();
        }
    }
}

void QtWindow::showCompletionBox(const std::string& title, const std::string& text)
{
    if (!onWindowThread()) {
        const auto wait = ask(std::shared_ptr<CompletionWait>(),
                              [&](MainWindow&) { return openCompletionBox(title, text); });
        if (wait) {
            wait->waitUntilDone();
        }
        return;
    }
    const auto wait = openCompletionBox(title, text);
    if (!wait) {
        return;
    }
    QEventLoop loop;
    connect(wait->box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(wait->box.data(), &QDialog::finished, &loop, &QEventLoop::quit);
    while (!wait->isDone()) {
        loop.exec();
    }
}

std::optional<std::string> QtWindow::chooseOpenFile(const std::string& filter,
                                                    const std::string& previousPath)
{
    // The first import starts in the home folder, not in the current directory (the program's
    // hidden data folder, where the skin library is read from).
    const std::string initialPath =
        previousPath.empty() ? QDir::homePath().toStdString() : previousPath;
    std::string chosen;
    const bool accepted = ask(false, [&](MainWindow& w) {
        deliverFrame();
        if (m_nextFileChoice) {
            chosen = std::move(*m_nextFileChoice);
            m_nextFileChoice.reset();
            return true;
        }
        if (m_fileChooser) {
            std::optional<std::string> path = m_fileChooser(filter, initialPath);
            chosen = path.value_or(std::string());
            return path.has_value();
        }
        return runFileDialog(w, filter, initialPath, chosen);
    });
    if (!accepted) {
        return std::nullopt;
    }
    return chosen;
}

void QtWindow::setFileChooser(FileChooser chooser)
{
    m_fileChooser = std::move(chooser);
}

// Window modal: the list cannot be changed under the import, and Esc goes to the box (cancel)
// instead of closing the main window.
void QtWindow::openProgress(const std::string& text, int64_t total)
{
    if (!onWindowThread() || !m_window || !windowOpen()) {
        return;
    }
    closeProgress();
    auto* box = new QProgressDialog(DecodeGbk(text), DecodeGbk(Texts().cancel), 0, PROGRESS_STEPS,
                                    m_window.data());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setMinimumDuration(static_cast<int>(m_progressDelay.count()));
    box->setAutoClose(false);
    box->setAutoReset(false);
    box->setValue(0);
    connect(box, &QProgressDialog::canceled, this, [this] { m_progressCancelled = true; });
    m_progress = box;
    m_progressTotal = total;
    m_progressCancelled = false;
}

bool QtWindow::progressGoesOn(int64_t done)
{
    if (!onWindowThread() || m_progressCancelled || !m_progress) {
        return !m_progressCancelled;
    }
    const int step = m_progressTotal > 0
                         ? static_cast<int>(std::min<int64_t>(
                               PROGRESS_STEPS, done * PROGRESS_STEPS / m_progressTotal))
                         : 0;
    // setValue serves the box's events itself once it is shown (it is modal).
    if (step != m_progress->value()) {
        m_progress->setValue(step);
    }
    return !m_progressCancelled;
}

// Closing is no cancel: an import started between two rows of another (the box is modal only to
// the main window's input) takes the box over, and the first goes on without one.
void QtWindow::closeProgress()
{
    if (m_progress) {
        disconnect(m_progress.data(), nullptr, this, nullptr);
        m_progress->close();
    }
    m_progress = nullptr;
    m_progressCancelled = false;
}

bool QtWindow::processPendingEvents()
{
    if (!onWindowThread() || !windowOpen()) {
        return windowOpen();
    }
    if (m_lastPassNanoseconds >= 0 &&
        m_passClock.nsecsElapsed() - m_lastPassNanoseconds < m_passInterval.count()) {
        return true;
    }
    deliverFrame(Follow::Paced);
    QCoreApplication::processEvents();
    m_lastPassNanoseconds = m_passClock.nsecsElapsed();
    return windowOpen();
}

void QtWindow::waitServing(const std::function<bool()>& done)
{
    if (done()) {
        return;
    }
    if (!onWindowThread()) {
        // Nothing to serve from here: the window's thread serves its own calls.
        while (!done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_POLL_MILLISECONDS));
        }
        return;
    }
    InputHold hold(m_window.data());
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(WAIT_POLL_MILLISECONDS);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start();
    // An application quit ends every running loop; the wait goes on until its condition holds.
    while (!done()) {
        loop.exec();
    }
}
