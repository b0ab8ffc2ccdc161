#pragma once
// The run's progress as a suffix of the window caption, after the caption's own text:
// " — 已验证 1,234/10,000 · 可用 321 · 每秒 950 · 剩余约 9 秒", renewed once a second while a run
// goes on, " — 已验证 1,234/10,000 · 可用 321 · 停止中" while a stop cuts off the checks under way,
// and gone when the run has ended. It reads the rows' statuses as the list shows them, so it costs
// the checks nothing. Window thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/features/run_tally.h"

class MainWindow;
struct RunContext;

struct ProgressFigures {
    int64_t total = 0;
    int64_t ended = 0;
    int64_t working = 0;
    double endsPerSecond = 0;
    std::optional<std::chrono::seconds> timeLeft;
    bool paused = false;
    bool stopping = false;
};

// The suffix for `figures`, beginning with " — ". Pure.
[[nodiscard]] QString ProgressSuffix(const ProgressFigures& figures);

class RunProgressCaption : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds UPDATE_INTERVAL{1000};

    // The caption the window has now is its own text, kept in front of every suffix.
    RunProgressCaption(MainWindow& window, const RunContext& context);

    // Looks at the run now: begins, renews or removes the suffix.
    void refresh();

  private:
    void onRowsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    ProgressFigures figures(RunTally::Clock::time_point now);

    MainWindow& m_window;
    const RunContext& m_context;
    const QString m_caption;
    RunTally m_tally;
    bool m_inRun = false;
    QTimer m_timer;
};
