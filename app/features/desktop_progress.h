#pragma once
// The run's progress where a desktop shows it outside the window: a progress bar on the
// program's taskbar or dock entry (the LauncherEntry signal that KDE, Ubuntu's dock and others
// read), and a desktop notification (org.freedesktop.Notifications) when the run's checks have
// all ended while the window is not the active one, so a user who looked away learns of it.
// Both go over the session bus without waiting for an answer; where no bus or no such service
// is there, nothing is shown and nothing fails. Window thread only.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>

class MainWindow;
struct RunContext;

// The desktop entry the taskbar knows the program by.
inline constexpr const char* DESKTOP_ENTRY_URI = "application://proxyverify.desktop";
inline constexpr const char* LAUNCHER_ENTRY_PATH = "/com/canonical/unity/launcherentry/proxyverify";
inline constexpr const char* LAUNCHER_ENTRY_INTERFACE = "com.canonical.Unity.LauncherEntry";

class DesktopProgress : public QObject {
    Q_OBJECT
  public:
    // Often enough for a bar to move smoothly, rarely enough to cost the bus nothing.
    static constexpr std::chrono::milliseconds UPDATE_INTERVAL{1000};

    DesktopProgress(MainWindow& window, const RunContext& context, QDBusConnection bus);

    // Looks at the run now: moves, shows or hides the bar, and tells the run's end once.
    void refresh();

  private:
    void sendProgress(double fraction, bool visible);
    void notifyEnd(int64_t checked, int64_t working);

    MainWindow& m_window;
    const RunContext& m_context;
    QDBusConnection m_bus;
    QTimer m_timer;
    bool m_barShown = false;
    int m_shownPermille = -1; // what the bar shows, in thousandths; -1: nothing sent yet
    uint64_t m_toldRun = 0;   // the last run whose end was told
};
