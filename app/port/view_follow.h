#pragma once
// How the list follows a run: the checks' selection and the row they bring into view reach the
// view at most once a FOLLOW_INTERVAL, always the newest of each, while the cells change every
// frame. Checks begin hundreds of times a second; every follow scrolls and repaints the rows the
// view shows, which nobody can read at that pace, so following each one would spend the window's
// thread for nothing. A run that ends or pauses is followed at once (takeDue with atOnce), so the
// list rests on the last row the run touched.
//
// A user who scrolls away from the row being checked (to read earlier rows) is left there: the
// view stops scrolling to the checks' rows, while their selection goes on, until the user
// scrolls back to the newest of them or asks to follow again (End).
//
// Plain logic on the times it is given, so a test drives it with a clock of its own. Window's
// thread only.

#include <chrono>
#include <cstdint>
#include <optional>

struct FollowTargets {
    std::optional<int32_t> selection;    // the row to select (-1: none)
    std::optional<int32_t> scrollTarget; // the row to bring into view
    bool any() const { return selection.has_value() || scrollTarget.has_value(); }
};

class ViewFollow {
  public:
    using Clock = std::chrono::steady_clock;
    // At most five follows a second: fast enough that the list visibly keeps up with the run.
    static constexpr std::chrono::milliseconds FOLLOW_INTERVAL{200};

    // Keeps the newest of each: a target replaces the one of its kind still waiting.
    void note(const FollowTargets& targets);
    // The user chose a selection, which is newer than any still waiting: that one is dropped.
    void dropSelection() { m_waiting.selection.reset(); }
    // The rows are gone: nothing waiting names a row that exists, and nobody has scrolled away.
    void clear()
    {
        m_waiting = {};
        m_newestTarget.reset();
        m_away = false;
    }

    // The user scrolled: away from the newest row the checks asked to show (`targetShown` false)
    // or back to it.
    void userScrolled(bool targetShown) { m_away = m_newestTarget.has_value() && !targetShown; }
    // Following again: the newest target is due at once.
    void resume();
    [[nodiscard]] bool away() const { return m_away; }
    // The newest row the checks asked to show, whether or not it was shown.
    [[nodiscard]] std::optional<int32_t> newestTarget() const { return m_newestTarget; }

    // What is to be shown at `now`: everything waiting when FOLLOW_INTERVAL has passed since the
    // last follow, or when `atOnce`; otherwise nothing, and it keeps waiting. While the user is
    // away, no scroll target is shown.
    FollowTargets takeDue(Clock::time_point now, bool atOnce);
    // When what waits falls due; none when nothing waits.
    [[nodiscard]] std::optional<Clock::time_point> dueAt() const;

  private:
    FollowTargets m_waiting;
    std::optional<int32_t> m_newestTarget;
    bool m_away = false;
    std::optional<Clock::time_point> m_lastFollow; // none before the first follow
};
