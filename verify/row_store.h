#pragma once
// The rows of the proxy list as every thread shares them: the item count, the cells (code page
// 936 bytes, kept exactly), each row's info text and the current selection, under one short lock
// of their own. Check tasks and the dispatcher read and change them here at any rate, without
// waiting for the window's thread; the view takes what changed once a frame (takeChanges) and
// reads the cells it paints. A read sees every change made before it.
//
// Threads: every operation may be called from any thread, except that rows are appended and
// cleared by the thread that owns the view (the window's thread), which is also the only caller
// of takeChanges. Rows that do not exist make a setter do nothing and a getter return the empty
// text, so a task that writes into a cleared list changes nothing.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "verify/window.h"

// Rows first to last, both included.
struct RowSpan {
    int32_t first = 0;
    int32_t last = 0;
    bool operator==(const RowSpan&) const = default;
};

// What changed since the view last took its changes.
struct RowChanges {
    int32_t shownRows = 0; // rows the view knew of before
    int32_t rowCount = 0;  // rows there are now: the view shows this many from here on
    // Rows below shownRows whose cells changed, ascending, each span as long as it can be.
    std::vector<RowSpan> changedSpans;
    std::optional<int32_t> selection;    // the newest selection set (-1: none), if any was
    std::optional<int32_t> scrollTarget; // the newest row to bring into view, if any
};

class RowStore {
  public:
    // Called, on the changing thread and outside the lock, after every change that a view must
    // learn of; it must not wait for the window's thread.
    using ChangeListener = std::function<void()>;

    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Set once, before any other thread uses the store.
    void setChangeListener(ChangeListener listener) { m_listener = std::move(listener); }

    [[nodiscard]] int32_t itemCount() const;
    // Appends a row with empty cells and returns its index. The view's thread only.
    int32_t appendRow();
    // Removes every row; the selection ends and pending changes are dropped. The view's thread
    // only.
    void clear();

    [[nodiscard]] std::string cellText(int32_t row, int32_t column) const;
    void setCellText(int32_t row, int32_t column, std::string text);
    // The row's info text (up to its first zero byte); an empty text removes it. Tips are read
    // when they are shown, so a view need not hear of it.
    void setRowInfo(int32_t row, const std::string& text);
    [[nodiscard]] std::string rowInfo(int32_t row) const; // empty when there is none

    // Selects `row` only (-1 clears the selection); a row that does not exist changes nothing.
    void setSelection(int32_t row);
    [[nodiscard]] int32_t selection() const; // -1 when none
    // The selection the view already shows (the user chose it): no change to deliver.
    void noteShownSelection(int32_t row);
    // Asks the view to scroll so that `row` is entirely visible; a missing row asks nothing.
    void makeRowVisible(int32_t row);

    // The view's thread: everything that changed since the last call, which starts a new round.
    RowChanges takeChanges();

  private:
    struct Row {
        std::array<std::string, LIST_COLUMN_COUNT> cells;
        // After a run every row has one: a pointer and a block of the text's own size keep a
        // million of them cheap, where a string would add 32 bytes to every row besides.
        std::unique_ptr<char[]> info; // none: no info text
    };

    bool isRow(int32_t row) const; // with m_mutex held
    void changed() const;

    mutable std::mutex m_mutex; // guards every member below
    // A deque grows without moving the rows it holds: no pause while a million rows arrive.
    std::deque<Row> m_rows;
    int32_t m_selection = -1;
    int32_t m_shownRows = 0;            // rows the view knows of, as of the last takeChanges
    std::vector<int32_t> m_changedRows; // in change order, repeats allowed
    std::optional<int32_t> m_newSelection;
    std::optional<int32_t> m_scrollTarget;
    ChangeListener m_listener; // set before use, then only read
};
