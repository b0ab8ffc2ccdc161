#include "app/features/dropped_files.h"

#include <QTimer>

#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "verify/list/proxy_import.h"
#include "verify/run/run_context.h"

namespace {

// A drop that arrives while a stop is under way waits this long before it looks again.
constexpr int DROP_RETRY_MILLISECONDS = 100;

} // namespace

DroppedFiles::DroppedFiles(MainWindow& window, QtWindow& port, RunContext& context,
                           ImportState& state)
    : QObject(&window), m_window(window), m_port(port), m_context(context), m_importState(state)
{
}

void DroppedFiles::queue(const QStringList& paths)
{
    for (const QString& path : paths)
        m_files.push_back(path.toStdString());
    // Not inside the drop itself: the import serves events for a while, and the drop's sender
    // waits for the drop to end.
    QTimer::singleShot(0, this, &DroppedFiles::importQueued);
}

void DroppedFiles::importQueued()
{
    if (m_importing)
        return;
    m_importing = true;
    while (!m_files.empty() && !m_window.isClosing()) {
        if (m_context.state.stopping.load() != NOT_STOPPING) {
            QTimer::singleShot(DROP_RETRY_MILLISECONDS, this, &DroppedFiles::importQueued);
            break;
        }
        m_port.answerNextFileChoice(std::move(m_files.front()));
        m_files.pop_front();
        ImportProxies(m_port, m_context.rows, m_importState);
    }
    m_importing = false;
}
