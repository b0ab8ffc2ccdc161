#include "app/features/run_progress_caption.h"

#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "verify/dispatcher.h"
#include "verify/run_context.h"
#include "verify/time_left.h"
#include "verify/window.h"

#include <cmath>

namespace {

constexpr int64_t SECONDS_PER_MINUTE = 60;
constexpr int64_t SECONDS_PER_HOUR = 3600;
// Below this a rate shows one decimal, so a slow run does not read "每秒 0".
constexpr double WHOLE_RATE = 10;

// 1,234,567: the digits grouped in threes, as both Chinese and English write large counts.
QString grouped(int64_t number)
{
    QString digits = QString::number(number < 0 ? -number : number);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return number < 0 ? QLatin1Char('-') + digits : digits;
}

QString rate(double perSecond)
{
    return perSecond >= WHOLE_RATE ? grouped(std::lround(perSecond))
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

bool runGoesOn(const RunState& state)
{
    return state.dispatcherThread.load() != nullptr;
}

bool stopping(const RunState& state)
{
    return state.stopping.load() != NOT_STOPPING;
}

} // namespace

QString ProgressSuffix(const ProgressFigures& f)
{
    const QString separator = QStringLiteral(" · ");
    QString suffix = QStringLiteral(" — 已验证 %1/%2").arg(grouped(f.ended), grouped(f.total)) +
                     separator + QStringLiteral("可用 %1").arg(grouped(f.working));
    // The checks under way are being cut off: no time is left to tell.
    if (f.stopping)
        return suffix + separator + QStringLiteral("停止中");
    if (f.paused)
        return suffix + separator + QStringLiteral("已暂停");
    if (f.endsPerSecond > 0)
        suffix += separator + QStringLiteral("每秒 %1").arg(rate(f.endsPerSecond));
    if (f.timeLeft)
        suffix += separator + QStringLiteral("剩余约 ") + duration(*f.timeLeft);
    return suffix;
}

RunProgressCaption::RunProgressCaption(MainWindow& window, const RunContext& context)
    : QObject(&window), m_window(window), m_context(context), m_caption(window.windowTitle())
{
    const ProxyListModel* rows = &window.listModel();
    connect(rows, &QAbstractItemModel::dataChanged, this, &RunProgressCaption::onRowsChanged);
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { m_tally.forgetRows(); });
    // Run control's own handler is connected first, so the run has begun or ended by now.
    connect(&window, &MainWindow::startStopClicked, this, &RunProgressCaption::refresh);
    m_timer.setInterval(UPDATE_INTERVAL);
    connect(&m_timer, &QTimer::timeout, this, &RunProgressCaption::refresh);
    m_timer.start();
}

void RunProgressCaption::onRowsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (topLeft.column() > STATUS_COLUMN || bottomRight.column() < STATUS_COLUMN)
        return;
    const auto now = RunTally::Clock::now();
    const RowStore& rows = m_window.listModel().rows();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        m_tally.rowShows(row, StatusOf(rows.cellText(row, STATUS_COLUMN)), now);
}

ProgressFigures RunProgressCaption::figures(RunTally::Clock::time_point now)
{
    const RunState& state = m_context.state;
    ProgressFigures f;
    f.total = m_tally.total();
    f.ended = m_tally.ended();
    f.working = m_tally.working();
    f.endsPerSecond = m_tally.endsPerSecond(now);
    f.paused = state.paused.load() == 1;
    f.stopping = stopping(state);

    TimeLeftFigures left;
    left.unfinished = std::max<int64_t>(f.total - f.ended, 0);
    left.endsPerSecond = f.endsPerSecond;
    const ProbeSettings& probe = m_context.probe;
    if (const auto newest =
            m_tally.newestStartUnderWayBefore(PastTimeoutsIfBegunBefore(probe, now)))
        left.longestUnderWayMayTake = MayStillTake(probe, *newest, now);
    f.timeLeft = TimeLeft(left);
    return f;
}

void RunProgressCaption::refresh()
{
    const RunState& state = m_context.state;
    const auto now = RunTally::Clock::now();
    const bool inRun = runGoesOn(state) || stopping(state);
    if (inRun && !m_inRun)
        m_tally.beginRun(m_window.listModel().rows().itemCount(), now);
    m_inRun = inRun;
    const QString caption = inRun ? m_caption + ProgressSuffix(figures(now)) : m_caption;
    if (m_window.windowTitle() != caption)
        m_window.setWindowTitle(caption);
}
