#pragma once
// The list's row commands worked out from its rows: the failed rows, the repeated proxies, the
// tidy rule (list_tidy.h). A plan reads the rows a piece at a time, so that a window can serve
// its events between pieces of a list of a million rows, and gives a RowReshape for
// RowStore::reshape, which refuses it if the list changed meanwhile. No Qt; the thread that
// appends rows.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "verify/list/row_store.h"

class ListEditPlan {
  public:
    // Reads `rows` as they are now (their generation and item count); it must outlive the plan.
    // `renumber`: the rows that stay are numbered again from 1.
    explicit ListEditPlan(const RowStore& rows, bool renumber = false);
    virtual ~ListEditPlan() = default;
    ListEditPlan(const ListEditPlan&) = delete;
    ListEditPlan& operator=(const ListEditPlan&) = delete;

    // Looks at rows until every row has been looked at (true) or `deadline` has passed (false).
    bool step(std::chrono::steady_clock::time_point deadline);
    // The reshape, once step has returned true.
    [[nodiscard]] RowReshape take() { return std::move(m_reshape); }

  protected:
    // Decides what becomes of `row`, adding to `reshape`.
    virtual void look(int32_t row, RowReshape& reshape) = 0;
    [[nodiscard]] const RowStore& rows() const { return m_rows; }
    [[nodiscard]] int32_t rowCount() const { return m_reshape.rowCount; } // rows to look at

  private:
    const RowStore& m_rows;
    RowReshape m_reshape;
    int32_t m_next = 0;
};

// Removes the given rows (any order; repeats and rows that do not exist are left out).
[[nodiscard]] std::unique_ptr<ListEditPlan> RemoveRowsPlan(const RowStore& rows,
                                                           std::vector<int32_t> chosen);
// Removes the rows whose last check found the proxy failed ("代理失效").
[[nodiscard]] std::unique_ptr<ListEditPlan> RemoveFailedPlan(const RowStore& rows);
// Removes every row whose proxy text, byte for byte, an earlier row already has.
[[nodiscard]] std::unique_ptr<ListEditPlan> RemoveRepeatsPlan(const RowStore& rows);
// TidyLine on every row: blank and comment rows go, a proxy is taken out of a row that holds
// more (the row then waits to be checked again), and the rows are numbered again from 1.
[[nodiscard]] std::unique_ptr<ListEditPlan> TidyPlan(const RowStore& rows);
