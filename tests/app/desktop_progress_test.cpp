// The run's progress on the taskbar and the notification at its end, observed on a private
// session bus of the test's own (dbus-daemon --session), and nothing failing without one.
#include "app/features/desktop_progress.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include <vector>

#include "app/window/main_window.h"
#include "verify/run/run_context.h"
#include "verify/run/run_progress.h"

namespace {

// What a desktop would hear: the LauncherEntry signals and the notifications asked for.
class DesktopObserver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Update {
        QString uri;
        double progress = -1;
        bool visible = false;
    };
    struct Notification {
        QString summary;
        QString body;
    };

    std::vector<Update> updates;
    std::vector<Notification> notifications;

  public slots:
    // Qt picks the slot for an incoming D-Bus call by name and argument types, so the unused
    // parameters must stay: with a different list the call would find no match and no notification
    // would be recorded.
    uint Notify(const QString& /*app*/, uint /*replaces*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& /*actions*/,
                const QVariantMap& /*hints*/, int /*timeout*/)
    {
        notifications.push_back({summary, body});
        // The size after the push serves as the notification's id, so the first one gets 1; the
        // notification protocol does not allow 0 as an id.
        return static_cast<uint>(notifications.size());
    }
    void onUpdate(const QString& uri, const QVariantMap& properties)
    {
        // A property missing from the map reads as 0.0 or false, so an update without
        // "progress-visible" counts as hidden.
        updates.push_back({uri, properties.value(QStringLiteral("progress")).toDouble(),
                           properties.value(QStringLiteral("progress-visible")).toBool()});
    }
};

// A session bus of the test's own, gone with the object.
class PrivateSessionBus {
  public:
    PrivateSessionBus()
    {
        // Each early return leaves the address empty, which is how a test learns that there is no
        // bus and skips.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // Without forking, the daemon stays the very process that QProcess started, so the
        // destructor's kill reaches it. The address goes to descriptor 1, standard output, where
        // it is read below.
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10'000))
            return;
        // The address comes as a line of its own; trimming takes off the newline, which is no part
        // of it.
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        // Qt keeps connections in a process-wide table by name, so they must be dropped here, or a
        // later connect under the same name would get the old one, tied to a dead daemon.
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Names must differ within a test: asking again for a name still in use gives back the
    // existing connection, not a second client.
    QDBusConnection connect(const QString& name)
    {
        m_connections.push_back(name);
        return QDBusConnection::connectToBus(address, name);
    }

    QString address; // empty: no bus could be started

  private:
    QProcess m_daemon;
    std::vector<QString> m_connections;
};

class DesktopProgressTest : public ::testing::Test {
  protected:
    // A run over `rows` rows with `finished` of them ended, `working` of those working.
    void runTo(int64_t rows, int64_t finished, int64_t working, bool complete)
    {
        RunProgress& progress = context.state.progress;
        // Only the first call starts a run; later calls carry the same one on, and their row count
        // is not used.
        if (progress.phase() == RunPhase::Idle)
            m_run = progress.runStarted(rows);
        // The targets are totals, not increments: after (8, 2, 1), the call (8, 8, 3) adds six
        // checks, the first two working and the other four not. Repeating a call with the same
        // numbers adds none.
        while (progress.counts().finished < finished)
            progress.checkFinished(progress.checkBegan(), progress.counts().working < working);
        if (complete)
            progress.runCompleted(m_run);
    }

    // Declared before the window, which is built from its rows, and so destroyed after it.
    RunContext context;
    MainWindow window{context.rows}; // never shown: never the active window

  private:
    // What runStarted returned, kept between calls because runCompleted needs it.
    uint64_t m_run = 0;
};

TEST_F(DesktopProgressTest, TaskbarFollowsTheRunAndTheEndIsToldWhileTheWindowIsInactive)
{
    PrivateSessionBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP()
            << "no dbus-daemon to start a private session bus (scripts/deps.sh installs it)";
    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    ASSERT_TRUE(desktop.isConnected());
    DesktopObserver observer;
    // The observer takes the notification service's name and path before the progress object
    // exists, so it is already there to answer when the run ends.
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &observer,
                                       QDBusConnection::ExportAllSlots));
    // Empty service and path match any sender and any object path; the interface and signal name
    // alone select the updates.
    ASSERT_TRUE(desktop.connect(QString(), QString(), QString::fromLatin1(LAUNCHER_ENTRY_INTERFACE),
                                QStringLiteral("Update"), &observer,
                                SLOT(onUpdate(QString, QVariantMap))));

    DesktopProgress shown(window, context, bus.connect(QStringLiteral("program")));
    runTo(8, 2, 1, false);
    shown.refresh();
    runTo(8, 2, 1, false);
    shown.refresh(); // nothing moved: nothing sent
    runTo(8, 8, 3, true);
    shown.refresh();
    shown.refresh(); // the end is told once
    // Both ends live in this process and the slots run from its event loop, so the test has to
    // spin the loop rather than merely sleep.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return observer.updates.size() >= 2 && !observer.notifications.empty(); }));
    QTest::qWait(100); // anything sent twice would have arrived by now

    ASSERT_EQ(observer.updates.size(), 2U);
    EXPECT_EQ(observer.updates[0].uri, QString::fromLatin1(DESKTOP_ENTRY_URI));
    // Two of eight rows finished: 2 / 8 = 0.25.
    EXPECT_DOUBLE_EQ(observer.updates[0].progress, 0.25);
    EXPECT_TRUE(observer.updates[0].visible);
    // The completed run sends one more update, which hides the progress.
    EXPECT_FALSE(observer.updates[1].visible);
    ASSERT_EQ(observer.notifications.size(), 1U);
    EXPECT_EQ(observer.notifications[0].summary, QStringLiteral("栗鸮多线程验证HTTP代理助手"));
    EXPECT_EQ(observer.notifications[0].body,
              QStringLiteral("全部代理验证完毕！已验证 8 个，可用 3 个。"));
}

TEST_F(DesktopProgressTest, WithoutABusNothingIsShownAndNothingFails)
{
    // No connection was ever opened under this name, so Qt hands back a disconnected one. The
    // steps then cover both a running and a completed run; getting to the end is the whole check.
    DesktopProgress shown(window, context, QDBusConnection(QStringLiteral("no such bus")));
    runTo(4, 1, 1, false);
    shown.refresh();
    runTo(4, 4, 1, true);
    shown.refresh();
    SUCCEED();
}

} // namespace

#include "desktop_progress_test.moc"
