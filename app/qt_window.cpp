#include "app/qt_window.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/main_window.h"
#include "app/pane_status_bar.h"
#include "app/proxy_list_model.h"
#include "app/proxy_list_view.h"
#include "app/thread_count_edit.h"
#include "verify/text_encoding.h"

namespace {

// How often a long loop on the window's thread really serves events: often enough that input
// and painting feel immediate, rarely enough that a pass per row costs almost nothing.
constexpr std::chrono::nanoseconds PASS_INTERVAL = std::chrono::milliseconds(5);
// How often waitServing tests its condition; other threads' calls wake it at once.
constexpr int WAIT_POLL_MILLISECONDS = 2;

QString decode(const std::string& gbk)
{
    return QString::fromUtf8(AnsiToUtf8(gbk));
}

std::string encode(const QString& text)
{
    return Utf8ToAnsi(text.toStdString());
}

// Message texts break their lines with CR LF; a label breaks at LF alone.
QString decodeMessage(const std::string& gbk)
{
    return decode(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The open-file dialog 通用对话框1: the system's title, starting at the previous path.
bool runFileDialog(QWidget& owner, const std::string& filter, const std::string& initialPath,
                   std::string& chosen)
{
    QFileDialog dialog(&owner, QString(), QString::fromStdString(initialPath), decode(filter));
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
    : m_windowThread(std::this_thread::get_id()), m_window(&window), m_passInterval(PASS_INTERVAL)
{
    m_passClock.start();
    connect(&window, &MainWindow::closeBegins, this, [this] {
        m_windowClosing = true;
        endCompletionBoxes();
    });
    // Emitted while the widgets are being destroyed: from here on nothing may touch them.
    connect(&window, &QObject::destroyed, this, [this] {
        m_window = nullptr;
        m_windowClosing = true;
        m_windowGone = true;
        // Calls queued before the flag was set find no window and return at once.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        endCompletionBoxes();
    });
}

QtWindow::~QtWindow()
{
    m_windowClosing = true;
    m_windowGone = true;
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

void QtWindow::flushRows()
{
    m_flushScheduled = false;
    if (m_window) {
        m_window->listModel().flushPendingRows();
    }
}

// Rows appended one by one reach the view together at the next pass of the event loop.
void QtWindow::scheduleFlush()
{
    if (m_flushScheduled) {
        return;
    }
    m_flushScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { flushRows(); }, Qt::QueuedConnection);
}

int32_t QtWindow::itemCount()
{
    return ask(0, [](MainWindow& w) { return w.listModel().itemCount(); });
}

int32_t QtWindow::insertRow()
{
    return ask(-1, [this](MainWindow& w) {
        const int32_t row = w.listModel().appendRow();
        scheduleFlush();
        return row;
    });
}

std::string QtWindow::cellText(int32_t row, int32_t column)
{
    return ask(std::string(), [&](MainWindow& w) { return w.listModel().cellText(row, column); });
}

void QtWindow::setCellText(int32_t row, int32_t column, const std::string& text)
{
    run([&](MainWindow& w) { w.listModel().setCellText(row, column, text); });
}

void QtWindow::setCurrentSelection(int32_t row)
{
    run([&](MainWindow& w) {
        QItemSelectionModel* selection = w.超级列表框1->selectionModel();
        if (row == -1) {
            selection->clearSelection();
            return;
        }
        if (row < 0 || row >= w.listModel().itemCount()) {
            return;
        }
        flushRows();
        // A row that the view does not show (filtered out) cannot be selected there.
        selection->setCurrentIndex(w.viewIndexOfRow(row),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
}

int32_t QtWindow::currentSelection()
{
    return ask(-1, [](MainWindow& w) { return w.selectedRow(); });
}

void QtWindow::makeRowVisible(int32_t row)
{
    run([&](MainWindow& w) {
        if (row < 0 || row >= w.listModel().itemCount()) {
            return;
        }
        flushRows();
        const QModelIndex shown = w.viewIndexOfRow(row);
        if (shown.isValid()) {
            w.超级列表框1->scrollTo(shown, QAbstractItemView::EnsureVisible);
        }
    });
}

void QtWindow::deleteAllRows()
{
    run([this](MainWindow& w) {
        w.listModel().clear();
        m_rowTimes.clear();
    });
}

void QtWindow::checkFinished(const CheckReport& report)
{
    if (report.sent) {
        m_rowTimes.record(report.row, report.milliseconds);
    } else {
        m_rowTimes.forget(report.row);
    }
}

void QtWindow::setRowInfo(int32_t row, const std::string& gbkText)
{
    run([&](MainWindow& w) { w.listModel().setRowInfo(row, gbkText); });
}

void QtWindow::setPaneText(int32_t pane, const std::string& text)
{
    run([&](MainWindow& w) { w.状态条1->setPaneText(pane, decode(text)); });
}

std::string QtWindow::threadCountText()
{
    return ask(std::string(), [](MainWindow& w) { return encode(w.编辑框1->text()); });
}

void QtWindow::setThreadCountText(const std::string& text)
{
    run([&](MainWindow& w) { w.编辑框1->setText(decode(text)); });
}

std::string QtWindow::caption(WindowButton which)
{
    return ask(std::string(), [&](MainWindow& w) { return encode(button(w, which)->text()); });
}

void QtWindow::setCaption(WindowButton which, const std::string& text)
{
    run([&](MainWindow& w) { button(w, which)->setText(decode(text)); });
}

void QtWindow::showMessage(const std::string& title, const std::string& text)
{
    run([&](MainWindow&) {
        QMessageBox box(QMessageBox::Information, decode(title), decodeMessage(text),
                        QMessageBox::Ok);
        box.exec();
    });
}

bool QtWindow::askYesNo(const std::string& title, const std::string& text)
{
    return ask(false, [&](MainWindow&) {
        QMessageBox box(QMessageBox::Information, decode(title), decodeMessage(text),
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
    auto wait = std::make_shared<CompletionWait>();
    auto* box = new QMessageBox(QMessageBox::Information, decode(title), decodeMessage(text),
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
                                                    const std::string& initialPath)
{
    std::string chosen;
    const bool accepted = ask(false, [&](MainWindow& w) {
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

bool QtWindow::processPendingEvents()
{
    if (!onWindowThread() || !windowOpen()) {
        return windowOpen();
    }
    if (m_lastPassNanoseconds >= 0 &&
        m_passClock.nsecsElapsed() - m_lastPassNanoseconds < m_passInterval.count()) {
        return true;
    }
    flushRows();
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
