#pragma once
// The proxy list, owned by the run's context and watched by every front end: the item count, each
// row's texts ("序号" and "代理", code page 936 bytes, kept exactly), its status, the reason and
// time of its last check, and the current selection, under one short lock of their own. The
// import appends to it, the dispatcher reads it and the check tasks change it, each directly and
// at any rate, without waiting for the window's thread; a view takes what changed once a frame
// (takeChanges) and reads the rows it paints. A read sees every change made before it.
//
// The list's generation: a number the store raises at every clear and at every reshape (rows
// removed, rewritten or numbered again). Every row present belongs to
// the current generation, so the store keeps it once for all of them; a check addresses its row
// by index and the generation it was read in (RowRef), and a row of an earlier generation is
// gone, whatever row now has its index.
//
// Threads: every operation may be called from any thread, except that rows are appended and
// cleared by one thread (the window's, or the console program's main thread); takeChanges has one
// caller, the view. Rows that do not exist make a setter do nothing and a getter return the empty
// text, so a task that writes into a cleared list changes nothing.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "verify/list/proxy_findings.h"
#include "verify/list/row_status.h"

// Columns of ProxyList (超级列表框1).
inline constexpr int32_t NUMBER_COLUMN = 0; // "序号"
inline constexpr int32_t PROXY_COLUMN = 1;  // "代理"
inline constexpr int32_t STATUS_COLUMN = 2; // "状态"
// The milliseconds of the row's last check (RowFacts::milliseconds); empty while there are none.
inline constexpr int32_t TIME_COLUMN = 3; // "耗时"
// What a judge and the address databases found of a working proxy (shown once either is set).
inline constexpr int32_t EXIT_COLUMN = 4;      // "出口地址"
inline constexpr int32_t ANONYMITY_COLUMN = 5; // "匿名度"
inline constexpr int32_t COUNTRY_COLUMN = 6;   // "国家"
inline constexpr int32_t NETWORK_COLUMN = 7;   // "网络"
inline constexpr int32_t LIST_COLUMN_COUNT = 8;

// The list's generation that no list ever has: a row the dispatcher found missing gets it, so
// nothing its check finds is ever written into a row imported later.
inline constexpr uint32_t NO_GENERATION = 0;

// A row as a check addresses it: its index and the list's generation when the dispatcher read
// it. The list raises its generation at every clear, so a check of a row that was cleared away
// writes nothing into the rows that came after it, whatever their indexes.
struct RowRef {
    int32_t index = -1;
    uint32_t generation = NO_GENERATION;
    bool operator==(const RowRef&) const = default;
};

// What the dispatcher reads of a row, in one read: its proxy and where the row is.
struct RowToCheck {
    std::string proxy; // empty for a row that does not exist
    RowRef row;
};

// Milliseconds of a check that sent nothing (or has not run).
inline constexpr int32_t NO_MILLISECONDS = -1;

// How a check ended, as its row keeps it.
struct RowOutcome {
    RowStatus status = RowStatus::Failed; // Working or Failed
    const char* reasonCode = nullptr;     // ReasonCode's stable word (static storage)
    int32_t milliseconds = NO_MILLISECONDS;
    std::string info;                      // why, for the row's tip (code page 936)
    std::optional<ProxyFindings> findings; // a working proxy's, when the probe asks for them
};

// Rows first to last, both included.
struct RowSpan {
    int32_t first = 0;
    int32_t last = 0;
    bool operator==(const RowSpan&) const = default;
};

// What changed since the view last took its changes.
struct RowChanges {
    // The list was cleared since: every row the view knew of is gone, and shownRows is 0.
    bool cleared = false;
    int32_t shownRows = 0; // rows the view knew of before
    int32_t rowCount = 0;  // rows there are now: the view shows this many from here on
    // Rows below shownRows whose cells changed, ascending, each span as long as it can be.
    std::vector<RowSpan> changedSpans;
    std::optional<int32_t> selection;    // the newest selection set (-1: none), if any was
    std::optional<int32_t> scrollTarget; // the newest row to bring into view, if any
};

// A change of the list's shape, worked out from the rows of one generation (verify/list/list_edit)
// and made at once by RowStore::reshape.
struct RowReshape {
    uint32_t generation = NO_GENERATION; // the list's generation the rows were read in
    int32_t rowCount = 0;                // and its item count then
    std::vector<int32_t> removed;        // rows to remove, ascending
    // A row whose proxy is replaced: the row's last check was of another text, so it waits
    // again with nothing found.
    struct Rewrite {
        int32_t row = 0;
        std::string proxy;
        bool needsLookUp = false; // ProxyNeedsLookUp(proxy), worked out with the plan
    };
    std::vector<Rewrite> rewritten; // ascending
    bool renumber = false;          // the rows that stay are numbered "1", "2", ... in order
};

// What a row holds besides its texts: its status and its last check's reason and time.
struct RowFacts {
    RowStatus status = RowStatus::Waiting;
    const char* reasonCode = nullptr;       // none until a check has ended
    int32_t milliseconds = NO_MILLISECONDS; // none when the last check sent nothing
    std::string info;                       // the row's tip; empty when there is none
    std::optional<ProxyFindings> findings;  // what the last check learned of a working proxy
};

class RowStore {
    struct Row;

  public:
    // The row a listener hears of when a change concerns many rows (an append of many, a clear).
    static constexpr int32_t MANY_ROWS = -1;
    // Called, on the changing thread and outside the lock, after every change that a view must
    // learn of, with the row it concerns; it must not wait for the window's thread.
    using ChangeListener = std::function<void(int32_t row)>;
    // Called, on the reading thread and outside the lock, after rowToCheck has read `row`: a
    // watcher (a test) acts at that exact point of the dispatcher.
    using CheckReadListener = std::function<void(int32_t row)>;

    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Set while no other thread uses the store (before a run, or when the view goes).
    void setChangeListener(ChangeListener listener) { m_listener = std::move(listener); }
    void setCheckReadListener(CheckReadListener listener) { m_readListener = std::move(listener); }

    [[nodiscard]] int32_t itemCount() const;
    // Appends a row with these texts and the status "等待操作" and returns its index.
    int32_t appendRow(std::string number, std::string proxy);
    // Removes every row and raises the generation; the selection ends, and the view learns of
    // the clear with its next changes.
    void clear();
    [[nodiscard]] uint32_t generation() const;
    // Makes `reshape` when the list still is what it was read from (its generation and item
    // count): false, with nothing changed, otherwise. The generation rises, so nothing checked
    // before writes into a row that moved; the view learns of it as of a clear (its rows are
    // all new), and the selection ends. The thread that appends rows only.
    bool reshape(RowReshape reshape);
    // The same a piece at a time, so that the thread can serve a window between pieces: the new
    // list is built beside the current one (buildStep, until it returns true), put in its place
    // at once (commit, which refuses as reshape does) and the old rows are freed (freeStep, until
    // it returns true). The list is whole and unchanged until the commit.
    class Rebuild;
    bool buildStep(Rebuild& rebuild, std::chrono::steady_clock::time_point deadline) const;
    bool commit(Rebuild& rebuild);
    static bool freeStep(Rebuild& rebuild, std::chrono::steady_clock::time_point deadline);
    // True when checking some row's proxy looks a host name up (ProxyNeedsLookUp): what the
    // open-file budget of a run needs to know of the list, kept as proxy texts come and go.
    [[nodiscard]] bool anyNeedsLookUp() const;

    // The status column gives the status's text, the time column the last check's milliseconds
    // (empty when there are none), the columns of the findings theirs (empty for a row without).
    [[nodiscard]] std::string cellText(int32_t row, int32_t column) const;
    // A row as readRows gives it, valid only inside the call that gives it.
    class RowView {
      public:
        [[nodiscard]] std::string cellText(int32_t column) const; // as RowStore::cellText
        [[nodiscard]] RowStatus status() const;
        [[nodiscard]] int32_t milliseconds() const;          // NO_MILLISECONDS when none
        [[nodiscard]] const ProxyFindings* findings() const; // none when nothing was found

      private:
        friend class RowStore;
        explicit RowView(const Row& row) : m_row(row) {}
        const Row& m_row;
    };
    // Calls `read` with each row from `first` up to `last` (not included) that exists, in
    // order, a few thousand rows under each hold of the lock: what a view that orders or filters
    // a million rows reads, without taking the lock once for every row. `read` must not call the
    // store.
    void readRows(int32_t first, int32_t last,
                  const std::function<void(int32_t row, const RowView& view)>& read) const;
    // What the row's last check found beyond the verdict; none when nothing (or no row).
    [[nodiscard]] std::optional<ProxyFindings> findings(int32_t row) const;
    // "序号" and "代理" only: the status is typed (setStatus).
    void setCellText(int32_t row, int32_t column, std::string text);
    [[nodiscard]] std::optional<RowStatus> status(int32_t row) const; // none for a missing row
    [[nodiscard]] RowFacts facts(int32_t row) const;                  // defaults for a missing row
    // The row's status, in the current generation (the import, a tool).
    void setStatus(int32_t row, RowStatus status);
    // The row's info text (up to its first zero byte); an empty text removes it. Tips are read
    // when they are shown, so a view need not hear of it.
    void setRowInfo(int32_t row, const std::string& text);
    [[nodiscard]] std::string rowInfo(int32_t row) const; // empty when there is none

    // A check's side of the rows: false, with nothing changed, for a row that is
    // gone or of another generation.
    [[nodiscard]] RowToCheck rowToCheck(int32_t row) const;
    bool beginCheck(const RowRef& row);
    bool setStatus(const RowRef& row, RowStatus status);
    bool endCheck(const RowRef& row, const RowOutcome& outcome);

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
    // A million of them after a run: the texts stay in their strings' own room (a "序号" and an
    // address are short), the tip in a block of its own size, what a judge and the databases
    // found in a block only working proxies have, and the rest in a few bytes.
    struct Row {
        std::string number;
        std::string proxy;
        std::unique_ptr<char[]> info;            // none: no info text
        std::unique_ptr<ProxyFindings> findings; // none: nothing found beyond the verdict
        const char* reasonCode = nullptr;
        int32_t milliseconds = NO_MILLISECONDS;
        RowStatus status = RowStatus::Waiting;
        bool needsLookUp = false; // ProxyNeedsLookUp(proxy), kept with the text
    };

    bool isRow(int32_t row) const;       // with m_mutex held
    bool isRow(const RowRef& row) const; // with m_mutex held: present and of this generation
    void noteChanged(int32_t row);       // with m_mutex held
    void setProxy(Row& row, std::string& text, bool needsLookUp); // with m_mutex held; swaps
    void raiseGeneration();                                       // with m_mutex held
    void forgetShownRows();                                       // with m_mutex held
    static std::unique_ptr<char[]> infoOf(const std::string& text);
    static void copyRow(Rebuild& rebuild, const Row& from); // the row at rebuild.m_next
    void changed(int32_t row) const;

    mutable std::mutex m_mutex; // guards every member below
    // A deque grows without moving the rows it holds: no pause while a million rows arrive.
    std::deque<Row> m_rows;
    uint32_t m_generation = NO_GENERATION + 1;
    int64_t m_lookUpRows = 0; // rows whose proxy needs a name looked up
    bool m_cleared = false;   // since the last takeChanges
    int32_t m_selection = -1;
    int32_t m_shownRows = 0;            // rows the view knows of, as of the last takeChanges
    std::vector<int32_t> m_changedRows; // in change order, repeats allowed
    std::optional<int32_t> m_newSelection;
    std::optional<int32_t> m_scrollTarget;
    ChangeListener m_listener;        // set before use, then only read
    CheckReadListener m_readListener; // likewise
};

class RowStore::Rebuild {
  public:
    explicit Rebuild(RowReshape reshape) : m_reshape(std::move(reshape)) {}
    [[nodiscard]] const RowReshape& reshape() const { return m_reshape; }

  private:
    friend class RowStore;
    RowReshape m_reshape;
    std::deque<Row> m_rows; // the new list, then the old one once committed
    int32_t m_next = 0;     // the next row of the old list to look at
    std::size_t m_removedAt = 0;
    std::size_t m_rewrittenAt = 0;
    int64_t m_lookUpRows = 0;
    bool m_committed = false;
};
