#include "cli/console_window.h"

#include <thread>

namespace {

// How often a wait looks at its condition, which other threads make true without a wake-up.
constexpr auto SERVE_INTERVAL = std::chrono::milliseconds(20);

} // namespace

void ConsoleWindow::setEventServer(EventServer server)
{
    m_eventServer = std::move(server);
}

void ConsoleWindow::setCompletionListener(std::function<void()> listener)
{
    m_completionListener = std::move(listener);
}

std::string ConsoleWindow::paneText(int32_t pane)
{
    std::lock_guard lock(m_mutex);
    return pane >= 0 && pane < PANE_COUNT ? m_panes[pane] : std::string();
}

void ConsoleWindow::setPaneText(int32_t pane, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (pane >= 0 && pane < PANE_COUNT)
        m_panes[pane] = text;
}

void ConsoleWindow::announceCompletion(const std::string& /*title*/, const std::string& /*text*/)
{
    // The program reports the end of the run itself, naming the file it really wrote to.
    if (m_completionListener)
        m_completionListener();
}

bool ConsoleWindow::processPendingEvents()
{
    // A zero limit lets the server handle what is pending without waiting for more.
    if (m_eventServer)
        m_eventServer(std::chrono::milliseconds(0));
    return true;
}

// The condition is tested before the first wait, so one that already holds returns at once. It
// runs with no lock held, so it may call the window's own methods.
void ConsoleWindow::waitServing(const std::function<bool()>& done)
{
    while (!done()) {
        if (m_eventServer)
            m_eventServer(SERVE_INTERVAL);
        else
            std::this_thread::sleep_for(SERVE_INTERVAL);
    }
}
