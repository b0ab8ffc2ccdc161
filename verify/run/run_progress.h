#pragma once
// The progress of the current run as the engine sees it, fed by the engine's own events: the run
// started, rows posted, a check began, a check finished, a check ended unchecked (a stop), every
// check ended, the run ended. Its counts, its phase, the rate at which checks end and the time
// left are what every front end shows: the window's caption and panes, the exports, the console
// program's progress line and summary. Nothing is counted from what a list shows.
//
// Threads: every operation may be called from any thread; each takes one short lock (the phase
// reads two atomics besides). A read sees every event that was fed before it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

#include "verify/check/probe_settings.h"
#include "verify/run/time_left.h"

enum class RunPhase : uint8_t {
    Idle,     // no run: none was started, or the last one was stopped
    Running,  // checks go on
    Paused,   // a run goes on, but checks that begin now wait at their start
    Stopping, // a stop waits for the checks under way
    Finished, // every check of the run has ended; the run holds its workers until it is stopped
};

// The counts of one run. A check that began counts in `begun`; it ends once, in `finished` (with
// an outcome: `working` or `failed`) or in `endedUnchecked`. A task that a stop ended before its
// check began counts in `endedUnchecked` only.
struct RunCounts {
    int64_t rows = 0;   // rows the run goes over: the list's count as the run read it
    int64_t posted = 0; // tasks the dispatcher posted
    int64_t begun = 0;
    int64_t finished = 0;
    int64_t working = 0;
    int64_t failed = 0;
    int64_t endedUnchecked = 0;
    bool operator==(const RunCounts&) const = default;
};

// The run at one moment.
struct RunSnapshot {
    RunPhase phase = RunPhase::Idle;
    RunCounts counts;
    int64_t underWay = 0;     // checks begun and not ended
    double endsPerSecond = 0; // checks finished per second lately; 0 when none
    // The most that a check under way past its timeouts may still take (0 when none is): the
    // floor under the time left.
    std::chrono::steady_clock::duration longestUnderWayMayTake{0};
    std::optional<std::chrono::seconds> timeLeft; // nothing when it cannot be told
    bool timeLeftIsBound = false; // timeLeft is the bound of checks under way (TimeLeftIsBound)
    // Rows neither finished nor ended unchecked: what the time left is for.
    [[nodiscard]] int64_t unfinished() const;
};

// A check under way, as RunProgress::checkBegan handed it out. An empty one stands for a task that
// never began its check.
struct CheckUnderWay {
    std::chrono::steady_clock::time_point began{};
    uint64_t run = 0;
    bool begun = false;
};

class RunProgress {
  public:
    using Clock = std::chrono::steady_clock;
    // How far back the rate looks: long enough to even out bursts, short enough to follow a
    // change of pace (a pause, the slow tail of a run).
    static constexpr Clock::duration RATE_WINDOW = std::chrono::seconds(10);

    using Check = CheckUnderWay;

    // The phase reads the run state's pause flag (1: paused) and the stop's phase (non-zero while
    // a stop is under way): both must outlive this object.
    RunProgress(const std::atomic<int32_t>& paused, const std::atomic<int32_t>& stopping);
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // Run control. A run over `rows` rows begins: every count starts again from 0. Returns the
    // run's number, which the events of its dispatcher carry.
    uint64_t runStarted(int64_t rows, Clock::time_point now = Clock::now());
    // The run's stop has ended: back to idle.
    void runEnded();

    // The dispatcher of run `run`: the row count it read, a post, and the end of every check.
    // Events of a run that is no longer the current one change nothing.
    void rowsCounted(uint64_t run, int64_t rows);
    void taskPosted(uint64_t run);
    void runCompleted(uint64_t run);
    [[nodiscard]] uint64_t currentRun() const;

    // The check tasks.
    [[nodiscard]] Check checkBegan(Clock::time_point now = Clock::now());
    void checkFinished(const Check& check, bool works, Clock::time_point now = Clock::now());
    // A check that ended without an outcome because a stop cut it off, or (with an empty Check) a
    // queued task that a stop ended before its check began.
    void checkEndedUnchecked(const Check& check = Check());

    [[nodiscard]] RunPhase phase() const;
    // True from a run's start until its stop has ended, while checks may still be under way or
    // begin: a run neither finished nor idle.
    [[nodiscard]] bool checksMayRun() const;
    [[nodiscard]] RunCounts counts() const;
    // Everything at `now`; the time left by TimeLeft's rule, with the probe's timeouts and cap.
    [[nodiscard]] RunSnapshot snapshot(const ProbeSettings& probe,
                                       Clock::time_point now = Clock::now()) const;

  private:
    static constexpr Clock::duration RATE_BUCKET = std::chrono::milliseconds(100);
    static constexpr std::size_t RATE_BUCKETS = RATE_WINDOW / RATE_BUCKET;

    RunPhase phaseLocked() const;                                 // with m_mutex held
    double endsPerSecondLocked(Clock::time_point now) const;      // with m_mutex held
    void noteEndLocked(Clock::time_point now);                    // with m_mutex held
    void forgetUnderWayLocked(const Check& check);                // with m_mutex held
    [[nodiscard]] int64_t bucketOf(Clock::time_point when) const; // with m_mutex held

    const std::atomic<int32_t>& m_paused;
    const std::atomic<int32_t>& m_stopping;
    mutable std::mutex m_mutex; // guards every member below
    uint64_t m_run = 0;         // the current (or last) run's number; 0 before the first
    bool m_open = false;        // a run has started and its stop has not ended
    bool m_completed = false;   // its dispatcher saw every check end
    RunCounts m_counts;
    Clock::time_point m_runBegan{};
    std::multiset<Clock::time_point> m_underWay; // when each check under way began
    // Checks finished per RATE_BUCKET of the run's time, over the last RATE_WINDOW: a fixed
    // ring, so the rate costs the same at a million checks as at ten.
    std::array<int64_t, RATE_BUCKETS> m_endsInBucket{};
    std::array<int64_t, RATE_BUCKETS> m_bucketNumber{};
};
