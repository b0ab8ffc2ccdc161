#pragma once
// The run's progress in the window caption, its counts first, so that a title the desktop cuts
// short still shows them: "[1234/10000 · 可用 321] 栗鸮多线程验证HTTP代理助手 … — 每秒 950 ·
// 剩余约 9 秒", renewed once a second while a run goes on ("剩余至多 45 秒" when the time left is
// the bound of the checks still under way), "… — 停止中" while a stop cuts off the checks under
// way, "… — 已暂停" while paused, the counts alone once every check has ended, and gone when the
// run has been stopped. It reads the run's progress (RunState::progress), which the engine keeps
// as checks begin and end. Window thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

class MainWindow;
struct RunContext;
struct RunSnapshot;

// The counts of the run at one moment for the caption's front, "[1234/10000 · 可用 321] ".
// Pure.
[[nodiscard]] QString ProgressPrefix(const RunSnapshot& run);
// The rest for its end (the phase, rate and the engine's time left), beginning with " — "; empty
// once every check has ended. Pure.
[[nodiscard]] QString ProgressSuffix(const RunSnapshot& run);

class RunProgressCaption : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds UPDATE_INTERVAL{1000};

    // The caption the window has now is its own text, kept between the prefix and the suffix.
    RunProgressCaption(MainWindow& window, const RunContext& context);

    // Looks at the run now: begins, renews or removes the suffix.
    void refresh();
    // A note kept right after the caption's own text, before any progress (empty: none).
    void setNote(const QString& note);

  private:
    MainWindow& m_window;
    const RunContext& m_context;
    const QString m_caption;
    QString m_note;
    QTimer m_timer;
};
