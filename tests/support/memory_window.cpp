/*
 * Keeps the list, panes, captions and recorded messages as plain members behind one mutex, so
 * tests can read what the code under test did to its window. Setters of cells and completion boxes
 * wake waiters through one condition variable, while posted events wait in a queue until the
 * window's thread serves them. Hooks and events are taken out under the mutex and run after it is
 * released, since the mutex is not recursive and they may call back into the window.
 */
#include "tests/support/memory_window.h"

#include <chrono>
#include <thread>

#include "verify/system_texts.h"

namespace {

constexpr auto SERVE_POLL_INTERVAL = std::chrono::milliseconds(1);

} // namespace

// The constructing thread counts as the window's thread from here on: cellText compares against it
// to decide whether a proxy read runs a hook.
MemoryWindow::MemoryWindow()
    : m_windowThread(std::this_thread::get_id()), m_panes(PANE_COUNT), m_threadCount("500"),
      m_startStopCaption(Texts().start), m_pauseContinueCaption(Texts().pause)
{
}

void MemoryWindow::addRows(const std::vector<std::string>& proxies)
{
    std::lock_guard lock(m_mutex);
    // Numbering goes on from the rows already there: added to a list of two, the first new row
    // gets "3" in column 0.
    for (const std::string& proxy : proxies)
        m_rows.push_back({std::to_string(m_rows.size() + 1), proxy, Texts().waiting});
}

std::string MemoryWindow::status(int32_t row)
{
    return cellText(row, STATUS_COLUMN);
}

std::string MemoryWindow::paneText(int32_t pane)
{
    std::lock_guard lock(m_mutex);
    return pane >= 0 && pane < PANE_COUNT ? m_panes[pane] : std::string();
}

std::string MemoryWindow::rowInfo(int32_t row)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_rowInfo.find(row);
    return found == m_rowInfo.end() ? std::string() : found->second;
}

std::vector<MemoryWindow::Message> MemoryWindow::messages()
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

int32_t MemoryWindow::completionBoxesShown()
{
    std::lock_guard lock(m_mutex);
    return m_completionBoxesShown;
}

void MemoryWindow::onStatusChange(int32_t row, Hook hook)
{
    std::lock_guard lock(m_mutex);
    m_statusHooks[row] = std::move(hook);
}

void MemoryWindow::onProxyRead(int32_t row, Hook hook)
{
    std::lock_guard lock(m_mutex);
    m_proxyReadHooks[row] = std::move(hook);
}

void MemoryWindow::setCompletionBoxClosesAtOnce(bool atOnce)
{
    std::lock_guard lock(m_mutex);
    m_completionBoxClosesAtOnce = atOnce;
}

void MemoryWindow::releaseCompletionBoxes()
{
    std::lock_guard lock(m_mutex);
    // Releases every box shown so far, not later ones: after a release at two boxes, a third
    // blocks until the next call.
    m_completionBoxesReleased = m_completionBoxesShown;
    m_changed.notify_all();
}

void MemoryWindow::closeWindow()
{
    std::lock_guard lock(m_mutex);
    // Nothing resets this flag, so completion boxes shown later return at once and
    // processPendingEvents keeps answering false.
    m_closed = true;
    m_changed.notify_all();
}

void MemoryWindow::waitForCompletionBoxes(int32_t count)
{
    std::unique_lock lock(m_mutex);
    // The count is cumulative, so a box shown before this call counts too and no wake-up can be
    // missed.
    m_changed.wait(lock, [&] { return m_completionBoxesShown >= count; });
}

std::vector<std::string> MemoryWindow::statusesAtCompletionBox()
{
    std::lock_guard lock(m_mutex);
    return m_statusesAtCompletionBox;
}

void MemoryWindow::post(std::function<void()> event)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
}

void MemoryWindow::runPostedEvents()
{
    std::vector<std::function<void()>> events;
    {
        std::lock_guard lock(m_mutex);
        // Swapping empties the queue in one step and lets the events run without the mutex. An
        // event that posts another leaves it for the next round, so this loop ends.
        events.swap(m_events);
    }
    for (const auto& event : events)
        event();
}

// Copies the hook under the mutex and calls the copy after releasing it, so another thread may
// replace the hook meanwhile. Callers must not hold the mutex.
void MemoryWindow::runHook(const std::map<int32_t, Hook>& hooks, int32_t row,
                           const std::string& text)
{
    Hook hook;
    {
        std::lock_guard lock(m_mutex);
        const auto found = hooks.find(row);
        if (found == hooks.end())
            return;
        hook = found->second;
    }
    hook(text);
}

int32_t MemoryWindow::itemCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_rows.size());
}

int32_t MemoryWindow::insertRow()
{
    std::lock_guard lock(m_mutex);
    m_rows.emplace_back(LIST_COLUMN_COUNT);
    return static_cast<int32_t>(m_rows.size()) - 1;
}

std::string MemoryWindow::cellText(int32_t row, int32_t column)
{
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        if (row >= 0 && row < static_cast<int32_t>(m_rows.size()) && column >= 0 &&
            column < LIST_COLUMN_COUNT)
            text = m_rows[row][column];
    }
    // Runs after the read, so a hook that changes the cell does not alter the text this call
    // returns. A row out of range still runs its hook, with empty text.
    if (column == PROXY_COLUMN && std::this_thread::get_id() != m_windowThread)
        runHook(m_proxyReadHooks, row, text);
    return text;
}

void MemoryWindow::setCellText(int32_t row, int32_t column, const std::string& text)
{
    {
        std::lock_guard lock(m_mutex);
        if (row >= 0 && row < static_cast<int32_t>(m_rows.size()) && column >= 0 &&
            column < LIST_COLUMN_COUNT)
            m_rows[row][column] = text;
        m_changed.notify_all();
    }
    // The new status is already stored when the hook runs, so the hook can read it back through
    // the window.
    if (column == STATUS_COLUMN)
        runHook(m_statusHooks, row, text);
}

void MemoryWindow::setCurrentSelection(int32_t row)
{
    std::lock_guard lock(m_mutex);
    // A row outside the list clears the selection instead of keeping the old one.
    m_selection = row >= 0 && row < static_cast<int32_t>(m_rows.size()) ? row : -1;
}

int32_t MemoryWindow::currentSelection()
{
    std::lock_guard lock(m_mutex);
    return m_selection;
}

void MemoryWindow::makeRowVisible(int32_t /*row*/) {}

// Info texts and the selection refer to row indexes, so they go with the rows. Hooks stay
// registered and apply to whichever rows later take those indexes.
void MemoryWindow::deleteAllRows()
{
    std::lock_guard lock(m_mutex);
    m_rows.clear();
    m_rowInfo.clear();
    m_selection = -1;
}

void MemoryWindow::setRowInfo(int32_t row, const std::string& gbkText)
{
    std::lock_guard lock(m_mutex);
    if (row >= 0 && row < static_cast<int32_t>(m_rows.size()))
        m_rowInfo[row] = gbkText;
}

void MemoryWindow::checkFinished(const CheckReport& report)
{
    std::lock_guard lock(m_mutex);
    const bool rowExists = report.row >= 0 && report.row < static_cast<int32_t>(m_rows.size());
    // The report and the status are taken under one lock, so no other thread can change the status
    // in between. A report for a row already deleted is still recorded, with an empty status.
    m_finishedChecks.push_back({report, rowExists ? m_rows[report.row][STATUS_COLUMN] : ""});
}

std::vector<MemoryWindow::FinishedCheck> MemoryWindow::finishedChecks()
{
    std::lock_guard lock(m_mutex);
    return m_finishedChecks;
}

void MemoryWindow::setPaneText(int32_t pane, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (pane >= 0 && pane < PANE_COUNT)
        m_panes[pane] = text;
    m_changed.notify_all();
}

std::string MemoryWindow::threadCountText()
{
    std::lock_guard lock(m_mutex);
    return m_threadCount;
}

void MemoryWindow::setThreadCountText(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_threadCount = text;
}

std::string MemoryWindow::caption(WindowButton button)
{
    std::lock_guard lock(m_mutex);
    return button == WindowButton::StartStop ? m_startStopCaption : m_pauseContinueCaption;
}

void MemoryWindow::setCaption(WindowButton button, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    (button == WindowButton::StartStop ? m_startStopCaption : m_pauseContinueCaption) = text;
}

void MemoryWindow::showMessage(const std::string& title, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_messages.push_back({title, text});
}

// The question is recorded like a message and always answered no. showMessage takes the mutex
// itself, so it must not be held here.
bool MemoryWindow::askYesNo(const std::string& title, const std::string& text)
{
    showMessage(title, text);
    return false;
}

void MemoryWindow::showCompletionBox(const std::string& title, const std::string& text)
{
    std::unique_lock lock(m_mutex);
    m_messages.push_back({title, text});
    // The snapshot is replaced before the count rises, all under one lock, so a test returning
    // from waitForCompletionBoxes finds the statuses that belong to that box or a later one.
    m_statusesAtCompletionBox.clear();
    for (const Row& row : m_rows)
        m_statusesAtCompletionBox.push_back(row[STATUS_COLUMN]);
    // The box's number in order of showing: box 2 stays open while m_completionBoxesReleased is 1
    // and closes once it reaches 2.
    const int32_t box = ++m_completionBoxesShown;
    m_changed.notify_all();
    if (m_completionBoxClosesAtOnce)
        return;
    m_changed.wait(lock, [&] { return m_closed || m_completionBoxesReleased >= box; });
}

void MemoryWindow::setChosenFile(std::optional<std::string> path)
{
    std::lock_guard lock(m_mutex);
    m_chosenFile = std::move(path);
}

std::optional<std::string> MemoryWindow::chooseOpenFile(const std::string& /*filter*/,
                                                        const std::string& /*initialPath*/)
{
    std::lock_guard lock(m_mutex);
    return m_chosenFile;
}

bool MemoryWindow::processPendingEvents()
{
    // Events run before the flag is read, so one that closes the window makes this same call
    // return false.
    runPostedEvents();
    std::lock_guard lock(m_mutex);
    return !m_closed;
}

void MemoryWindow::waitServing(const std::function<bool()>& done)
{
    // Calls from other threads run directly, so only posted events need serving; the condition,
    // which other threads change without telling this window, is tested again and again.
    for (;;) {
        // Events come before the test, so one that fulfils the condition ends the wait without
        // another sleep. Closing the window does not end it by itself.
        runPostedEvents();
        if (done())
            return;
        std::this_thread::sleep_for(SERVE_POLL_INTERVAL);
    }
}
