/*
 * Plays the application's window for tests by keeping panes, captions, messages and box counts in
 * members under m_mutex. watch() ties it to a run: the list's listeners lead to rowChanged() and
 * rowRead(), which look up a test's hook and run it unlocked, and check reports are stored as they
 * come. It must be called before addRows(), status() or rows(), which use the list unchecked.
 * Blocked calls sleep on m_changed and test their condition again when a box is shown or released
 * or the window closes.
 */
#include "tests/support/memory_window.h"

#include <chrono>
#include <thread>

#include "verify/list/row_store.h"
#include "verify/run/run_context.h"
#include "verify/text/system_texts.h"

namespace {

// The pause between two rounds of waitServing(), so a posted event or a met condition is noticed
// after about a millisecond.
constexpr auto SERVE_POLL_INTERVAL = std::chrono::milliseconds(1);

} // namespace

MemoryWindow::MemoryWindow()
    : m_windowThread(std::this_thread::get_id()), m_panes(PANE_COUNT), m_threadCount("500"),
      m_startStopCaption(Texts().start), m_pauseContinueCaption(Texts().pause)
{
}

void MemoryWindow::watch(RunContext& context)
{
    m_rows = &context.rows;
    // The listeners hold a bare this, so the list must not report anything once the window is
    // gone.
    m_rows->setChangeListener([this](int32_t row) { rowChanged(row); });
    m_rows->setCheckReadListener([this](int32_t row) { rowRead(row); });
    context.checkFinished = [this](const CheckReport& report) { checkFinished(report); };
}

void MemoryWindow::addRows(const std::vector<std::string>& proxies)
{
    // Numbering goes on from the rows already there: with three in the list, the next is "4".
    int32_t number = m_rows->itemCount();
    for (const std::string& proxy : proxies)
        (void)m_rows->appendRow(std::to_string(++number), proxy);
}

std::optional<RowStatus> MemoryWindow::status(int32_t row)
{
    return m_rows->status(row);
}

std::string MemoryWindow::paneText(int32_t pane)
{
    std::lock_guard lock(m_mutex);
    // A pane number out of range reads as empty text, and setPaneText() ignores it.
    return pane >= 0 && pane < PANE_COUNT ? m_panes[pane] : std::string();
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

void MemoryWindow::onStatusChange(int32_t row, StatusHook hook)
{
    std::lock_guard lock(m_mutex);
    // One hook per row: a later one replaces the earlier.
    m_statusHooks[row] = std::move(hook);
}

void MemoryWindow::onProxyRead(int32_t row, ReadHook hook)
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
    // Frees the boxes shown so far and no later ones: after two boxes this is 2, so box 3 blocks
    // again.
    m_completionBoxesReleased = m_completionBoxesShown;
    m_changed.notify_all();
}

void MemoryWindow::closeWindow()
{
    std::lock_guard lock(m_mutex);
    // Nothing sets this back, so later completion boxes return at once too.
    m_closed = true;
    m_changed.notify_all();
}

void MemoryWindow::waitForCompletionBoxes(int32_t count)
{
    std::unique_lock lock(m_mutex);
    // The count runs over the window's whole life, so this returns at once if enough boxes were
    // shown before.
    m_changed.wait(lock, [&] { return m_completionBoxesShown >= count; });
}

std::vector<RowStatus> MemoryWindow::statusesAtCompletionBox()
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
        // Taken out under the lock but run without it, since events may call methods that lock
        // m_mutex. An event posted by a running event waits for the next round.
        events.swap(m_events);
    }
    for (const auto& event : events)
        event();
}

void MemoryWindow::rowChanged(int32_t row)
{
    StatusHook hook;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_statusHooks.find(row);
        if (found == m_statusHooks.end())
            return;
        // Copied, so the hook can replace itself through onStatusChange() while it runs.
        hook = found->second;
    }
    // The status is read now, not handed over with the change; if the row is gone, the hook is not
    // run.
    if (const std::optional<RowStatus> status = m_rows->status(row))
        hook(*status);
}

void MemoryWindow::rowRead(int32_t row)
{
    // Reads by the window's own thread, the one that constructed it, must not set off the hook.
    if (std::this_thread::get_id() == m_windowThread)
        return;
    ReadHook hook;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_proxyReadHooks.find(row);
        if (found == m_proxyReadHooks.end())
            return;
        hook = found->second;
    }
    hook();
}

void MemoryWindow::checkFinished(const CheckReport& report)
{
    // A negative row means the report belongs to no row, so no status is stored with it.
    const std::optional<RowStatus> statusThen =
        report.row >= 0 ? m_rows->status(report.row) : std::nullopt;
    std::lock_guard lock(m_mutex);
    m_finishedChecks.push_back({report, statusThen});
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
    // Any button other than StartStop is treated as the pause button.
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

bool MemoryWindow::askYesNo(const std::string& title, const std::string& text)
{
    // The question is recorded like a message and the answer is no. showMessage() takes the lock
    // itself, so it must not be held here.
    showMessage(title, text);
    return false;
}

void MemoryWindow::showCompletionBox(const std::string& title, const std::string& text)
{
    std::unique_lock lock(m_mutex);
    m_messages.push_back({title, text});
    m_statusesAtCompletionBox.clear();
    // Before watch() there is no list, and the box records no statuses.
    const int32_t rows = m_rows != nullptr ? m_rows->itemCount() : 0;
    // The list is read while m_mutex is held, so it must not call the listeners under its own
    // lock: they take m_mutex, and the two orders could deadlock. A row that has gone counts as
    // Waiting, which keeps each index equal to its row number.
    for (int32_t row = 0; row < rows; ++row)
        m_statusesAtCompletionBox.push_back(m_rows->status(row).value_or(RowStatus::Waiting));
    // The box's number is the total so far, which the wait below compares with the released count.
    const int32_t box = ++m_completionBoxesShown;
    m_changed.notify_all();
    // Tested once: changing the setting later does not free a box that already blocks.
    if (m_completionBoxClosesAtOnce)
        return;
    // Waiting gives up the mutex, so other threads can go on using the window while the box is
    // open.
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
    // The choice is not used up; each call gets the same answer until setChosenFile() changes it.
    return m_chosenFile;
}

bool MemoryWindow::processPendingEvents()
{
    // Events run before the test, so a posted closeWindow() already makes this call return false.
    runPostedEvents();
    std::lock_guard lock(m_mutex);
    return !m_closed;
}

void MemoryWindow::waitServing(const std::function<bool()>& done)
{
    // Calls from other threads run directly, so only posted events need serving; the condition,
    // which other threads change without telling this window, is tested again and again.
    for (;;) {
        runPostedEvents();
        // Tested after the events, so one that fulfils the condition ends the wait in the same
        // round. Closing the window does not end it by itself.
        if (done())
            return;
        std::this_thread::sleep_for(SERVE_POLL_INTERVAL);
    }
}
