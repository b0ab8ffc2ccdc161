#include "app/features/run_progress_caption.h"

#include <QStringList>

#include "app/window/main_window.h"
#include "verify/run/run_context.h"
#include "verify/run/run_progress.h"

#include <cmath>

namespace {

constexpr int64_t SECONDS_PER_MINUTE = 60;
constexpr int64_t SECONDS_PER_HOUR = 3600;
// Below this a rate shows one decimal, so a slow run does not read "每秒 0".
constexpr double WHOLE_RATE = 10;

// Counts as the status bar's panes write them: plain digits, "50000", so the caption and pane 5
// read alike.
QString count(int64_t number)
{
    return QString::number(number);
}

QString rate(double perSecond)
{
    return perSecond >= WHOLE_RATE ? count(std::lround(perSecond))
                                   : QString::number(perSecond, 'f', 1);
}

QString duration(std::chrono::seconds left)
{
    const int64_t seconds = left.count();
    if (seconds < SECONDS_PER_MINUTE)
        return QStringLiteral("%1 秒").arg(seconds);
    if (seconds < SECONDS_PER_HOUR) {
        return QStringLiteral("%1 分 %2 秒")
            .arg(seconds / SECONDS_PER_MINUTE)
            .arg(seconds % SECONDS_PER_MINUTE);
    }
    return QStringLiteral("%1 小时 %2 分")
        .arg(seconds / SECONDS_PER_HOUR)
        .arg(seconds % SECONDS_PER_HOUR / SECONDS_PER_MINUTE);
}

} // namespace

QString ProgressPrefix(const RunSnapshot& run)
{
    return QStringLiteral("[%1/%2 · 可用 %3] ")
        .arg(count(run.counts.finished), count(run.counts.rows), count(run.counts.working));
}

QString ProgressSuffix(const RunSnapshot& run)
{
    const QString lead = QStringLiteral(" — ");
    switch (run.phase) {
    case RunPhase::Stopping: // the checks under way are being cut off: no time is left to tell
        return lead + QStringLiteral("停止中");
    case RunPhase::Finished:
        return {};
    case RunPhase::Paused:
        return lead + QStringLiteral("已暂停");
    case RunPhase::Idle:
    case RunPhase::Running:
        break;
    }
    QStringList parts;
    if (run.endsPerSecond > 0)
        parts << QStringLiteral("每秒 %1").arg(rate(run.endsPerSecond));
    if (run.timeLeft) {
        parts << (run.timeLeftIsBound ? QStringLiteral("剩余至多 ") : QStringLiteral("剩余约 ")) +
                     duration(*run.timeLeft);
    }
    return parts.isEmpty() ? QString() : lead + parts.join(QStringLiteral(" · "));
}

RunProgressCaption::RunProgressCaption(MainWindow& window, const RunContext& context)
    : QObject(&window), m_window(window), m_context(context), m_caption(window.windowTitle())
{
    // Run control's own handler is connected first, so the run has begun or ended by now.
    connect(&window, &MainWindow::startStopClicked, this, &RunProgressCaption::refresh);
    m_timer.setInterval(UPDATE_INTERVAL);
    connect(&m_timer, &QTimer::timeout, this, &RunProgressCaption::refresh);
    m_timer.start();
}

void RunProgressCaption::refresh()
{
    const RunSnapshot run = m_context.state.progress.snapshot(m_context.probe);
    const QString caption = run.phase == RunPhase::Idle
                                ? m_caption + m_note
                                : ProgressPrefix(run) + m_caption + m_note + ProgressSuffix(run);
    if (m_window.windowTitle() != caption)
        m_window.setWindowTitle(caption);
}

void RunProgressCaption::setNote(const QString& note)
{
    m_note = note;
    refresh();
}
