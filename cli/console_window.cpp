#include "cli/console_window.h"

#include <unistd.h>

#include <iterator>
#include <thread>

#include "verify/system_texts.h"
#include "verify/text_encoding.h"

namespace {

// How often a wait looks at its condition, which other threads make true without a wake-up.
constexpr auto SERVE_INTERVAL = std::chrono::milliseconds(20);

void writeToStderr(const std::string& line)
{
    const std::string bytes = line + "\n";
    (void)::write(STDERR_FILENO, bytes.data(), bytes.size());
}

} // namespace

ConsoleWindow::ConsoleWindow()
    : m_startStopCaption(Texts().start), m_pauseContinueCaption(Texts().pause)
{
}

void ConsoleWindow::addRows(const std::vector<std::string_view>& lines)
{
    std::lock_guard lock(m_mutex);
    m_rows.reserve(m_rows.size() + lines.size());
    int64_t number = 0;
    for (const std::string_view line : lines)
        m_rows.push_back({std::to_string(++number), std::string(line), Texts().waiting});
}

void ConsoleWindow::setEventServer(EventServer server)
{
    m_eventServer = std::move(server);
}

void ConsoleWindow::setCompletionListener(std::function<void()> listener)
{
    m_completionListener = std::move(listener);
}

void ConsoleWindow::setReportListener(std::function<void(const CheckReport&)> listener)
{
    m_reportListener = std::move(listener);
}

int64_t ConsoleWindow::runningCount()
{
    std::lock_guard lock(m_runningMutex);
    return static_cast<int64_t>(m_runningSince.size());
}

std::optional<ConsoleWindow::Clock::time_point> ConsoleWindow::latestStartBy(Clock::time_point time)
{
    std::lock_guard lock(m_runningMutex);
    const auto after = m_runningStarts.upper_bound(time);
    if (after == m_runningStarts.begin())
        return std::nullopt;
    return *std::prev(after);
}

std::string ConsoleWindow::paneText(int32_t pane)
{
    std::lock_guard lock(m_mutex);
    return pane >= 0 && pane < PANE_COUNT ? m_panes[pane] : std::string();
}

int32_t ConsoleWindow::itemCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_rows.size());
}

int32_t ConsoleWindow::insertRow()
{
    std::lock_guard lock(m_mutex);
    m_rows.emplace_back();
    return static_cast<int32_t>(m_rows.size()) - 1;
}

bool ConsoleWindow::validCell(int32_t row, int32_t column) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size() && column >= 0 &&
           column < LIST_COLUMN_COUNT;
}

std::string ConsoleWindow::cellText(int32_t row, int32_t column)
{
    std::lock_guard lock(m_mutex);
    return validCell(row, column) ? m_rows[row][column] : std::string();
}

void ConsoleWindow::setCellText(int32_t row, int32_t column, const std::string& text)
{
    {
        std::lock_guard lock(m_mutex);
        if (!validCell(row, column))
            return;
        m_rows[row][column] = text;
    }
    // The port's only sign that a check begins is its row turning "正在验证", and that a stop cut
    // it off, its row turning back to "等待操作".
    if (column == STATUS_COLUMN && text == Texts().checking)
        noteStarted(row);
    else if (column == STATUS_COLUMN && text == Texts().waiting)
        noteEnded(row);
}

void ConsoleWindow::noteEnded(int32_t row)
{
    std::lock_guard lock(m_runningMutex);
    const auto running = m_runningSince.find(row);
    if (running == m_runningSince.end())
        return;
    m_runningStarts.erase(m_runningStarts.find(running->second));
    m_runningSince.erase(running);
}

void ConsoleWindow::noteStarted(int32_t row)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_runningMutex);
    if (m_runningSince.emplace(row, now).second)
        m_runningStarts.insert(now);
}

void ConsoleWindow::checkFinished(const CheckReport& report)
{
    noteEnded(report.row);
    if (m_reportListener)
        m_reportListener(report);
    if (report.works)
        m_working.fetch_add(1);
    m_checked.fetch_add(1);
}

void ConsoleWindow::setCurrentSelection(int32_t row)
{
    std::lock_guard lock(m_mutex);
    m_selection = row >= 0 && static_cast<std::size_t>(row) < m_rows.size() ? row : -1;
}

int32_t ConsoleWindow::currentSelection()
{
    std::lock_guard lock(m_mutex);
    return m_selection;
}

void ConsoleWindow::makeRowVisible(int32_t /*row*/)
{
    // Nothing scrolls.
}

void ConsoleWindow::deleteAllRows()
{
    std::lock_guard lock(m_mutex);
    m_rows.clear();
    m_selection = -1;
}

void ConsoleWindow::setPaneText(int32_t pane, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (pane >= 0 && pane < PANE_COUNT)
        m_panes[pane] = text;
}

std::string ConsoleWindow::threadCountText()
{
    std::lock_guard lock(m_mutex);
    return m_threadCount;
}

void ConsoleWindow::setThreadCountText(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_threadCount = text;
}

std::string ConsoleWindow::caption(WindowButton button)
{
    std::lock_guard lock(m_mutex);
    return button == WindowButton::StartStop ? m_startStopCaption : m_pauseContinueCaption;
}

void ConsoleWindow::setCaption(WindowButton button, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    (button == WindowButton::StartStop ? m_startStopCaption : m_pauseContinueCaption) = text;
}

void ConsoleWindow::showMessage(const std::string& title, const std::string& text)
{
    writeToStderr(AnsiToUtf8(title) + ": " + AnsiToUtf8(text));
}

bool ConsoleWindow::askYesNo(const std::string& title, const std::string& text)
{
    // Nobody is there to answer: the question is shown and taken as declined.
    showMessage(title, text);
    return false;
}

void ConsoleWindow::showCompletionBox(const std::string& /*title*/, const std::string& /*text*/)
{
    // The program reports the end of the run itself, naming the file it really wrote to.
    m_announced.store(true);
    if (m_completionListener)
        m_completionListener();
}

std::optional<std::string> ConsoleWindow::chooseOpenFile(const std::string& /*filter*/,
                                                         const std::string& /*initialPath*/)
{
    return std::nullopt; // the list comes from the command line
}

bool ConsoleWindow::processPendingEvents()
{
    if (m_eventServer)
        m_eventServer(std::chrono::milliseconds(0));
    return true;
}

void ConsoleWindow::waitServing(const std::function<bool()>& done)
{
    while (!done()) {
        if (m_eventServer)
            m_eventServer(SERVE_INTERVAL);
        else
            std::this_thread::sleep_for(SERVE_INTERVAL);
    }
}
