#pragma once
// The run's progress as a suffix of the window caption, after the caption's own text:
// " — 已验证 1234/10000 · 可用 321 · 每秒 950 · 剩余约 9 秒", renewed once a second while a run
// goes on, " — 已验证 1234/10000 · 可用 321 · 停止中" while a stop cuts off the checks under way,
// the final " — 已验证 10000/10000 · 可用 321" once every check has ended, and gone when the run
// has been stopped. It reads the run's progress (RunState::progress), which the engine keeps as
// checks begin and end. Window thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

class MainWindow;
struct RunContext;
struct RunSnapshot;

// The suffix for the run at one moment (its counts, phase, rate and the engine's time left),
// beginning with " — ". Pure.
[[nodiscard]] QString ProgressSuffix(const RunSnapshot& run);

class RunProgressCaption : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds UPDATE_INTERVAL{1000};

    // The caption the window has now is its own text, kept in front of every suffix.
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
