/*
 * Polls the run's snapshot on a timer, and also when startStopClicked fires, and turns it into
 * session bus messages. While a run is under way, refresh() sends the finished share of the rows;
 * otherwise it takes down a bar still showing and handles the end of a finished run once. The last
 * bar state and the last run told are remembered, so that repeated polls do not repeat messages.
 */
#include "app/features/desktop_progress.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "verify/run/run_context.h"
#include "verify/run/run_progress.h"
#include "verify/text/system_texts.h"

namespace {

constexpr int PERMILLE = 1000;
// The notification server's own default for how long it stays.
constexpr int DEFAULT_EXPIRY = -1;

} // namespace

DesktopProgress::DesktopProgress(MainWindow& window, const RunContext& context, QDBusConnection bus)
    : QObject(&window), m_window(window), m_context(context), m_bus(std::move(bus))
{
    connect(&window, &MainWindow::startStopClicked, this, &DesktopProgress::refresh);
    m_timer.setInterval(UPDATE_INTERVAL);
    connect(&m_timer, &QTimer::timeout, this, &DesktopProgress::refresh);
    m_timer.start();
}

void DesktopProgress::refresh()
{
    const RunProgress& progress = m_context.state.progress;
    const RunSnapshot run = progress.snapshot(m_context.probe);
    // Paused and stopping runs count as under way, so the bar stays up until the run has really
    // ended.
    const bool underWay = run.phase == RunPhase::Running || run.phase == RunPhase::Paused ||
                          run.phase == RunPhase::Stopping;
    if (underWay) {
        // At least 1, so a run without rows gives a fraction of 0 instead of dividing by zero.
        const int64_t rows = std::max<int64_t>(run.counts.rows, 1);
        sendProgress(static_cast<double>(run.counts.finished) / static_cast<double>(rows), true);
        return;
    }
    if (m_barShown)
        sendProgress(0, false);
    const uint64_t current = progress.currentRun();
    if (run.phase == RunPhase::Finished && current != m_toldRun) {
        // Marked even when the window is active, so a run that ended in the user's view is not
        // announced later, once they switch away.
        m_toldRun = current;
        if (!m_window.isActiveWindow())
            notifyEnd(run.counts.finished, run.counts.working);
    }
}

void DesktopProgress::sendProgress(double fraction, bool visible)
{
    // Cuts to whole thousandths: 1 of 3 rows gives 333, sent as 0.333. In a run of 10000 rows the
    // value changes once per 10 finished rows, and polls in between send nothing.
    const int permille = static_cast<int>(fraction * PERMILLE);
    if (visible == m_barShown && permille == m_shownPermille)
        return;
    m_barShown = visible;
    m_shownPermille = permille;
    if (!m_bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(QString::fromLatin1(LAUNCHER_ENTRY_PATH),
                                                     QString::fromLatin1(LAUNCHER_ENTRY_INTERFACE),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), static_cast<double>(permille) / PERMILLE);
    properties.insert(QStringLiteral("progress-visible"), visible);
    update << QString::fromLatin1(DESKTOP_ENTRY_URI) << properties;
    static_cast<void>(m_bus.send(update));
}

void DesktopProgress::notifyEnd(int64_t checked, int64_t working)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString body = DecodeGbk(Texts().runComplete) +
                         QStringLiteral("已验证 %1 个，可用 %2 个。").arg(checked).arg(working);
    // The order and types must match the Notify signature. The unsigned 0 means that no earlier
    // notification is replaced; the empty list and map stand for no actions and no hints.
    notify << QStringLiteral("proxyverify") << 0U << QStringLiteral("proxyverify")
           << QStringLiteral("栗鸮多线程验证HTTP代理助手") << body << QStringList() << QVariantMap()
           << DEFAULT_EXPIRY;
    // Sent without waiting: a missing server answers with an error that nobody needs.
    static_cast<void>(m_bus.send(notify));
}
