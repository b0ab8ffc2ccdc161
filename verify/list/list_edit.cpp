#include "verify/list/list_edit.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

#include "verify/list/list_tidy.h"
#include "verify/list/proxy_look_up.h"

namespace {

// Rows looked at between two looks at the clock: a few microseconds' work.
constexpr int32_t ROWS_PER_CLOCK_READ = 256;

class RemoveRows final : public ListEditPlan {
  public:
    RemoveRows(const RowStore& rows, std::vector<int32_t> chosen) : ListEditPlan(rows)
    {
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        m_chosen = std::move(chosen);
    }

  protected:
    void look(int32_t row, RowReshape& reshape) override
    {
        if (std::binary_search(m_chosen.begin(), m_chosen.end(), row))
            reshape.removed.push_back(row);
    }

  private:
    std::vector<int32_t> m_chosen; // ascending, once each
};

class RemoveFailed final : public ListEditPlan {
  public:
    using ListEditPlan::ListEditPlan;

  protected:
    void look(int32_t row, RowReshape& reshape) override
    {
        if (rows().status(row) == RowStatus::Failed)
            reshape.removed.push_back(row);
    }
};

class RemoveRepeats final : public ListEditPlan {
  public:
    using ListEditPlan::ListEditPlan;

  protected:
    void look(int32_t row, RowReshape& reshape) override
    {
        const std::string text = rows().cellText(row, PROXY_COLUMN);
        const std::size_t hash = std::hash<std::string>()(text);
        const auto [first, last] = m_firstRows.equal_range(hash);
        for (auto seen = first; seen != last; ++seen) {
            if (rows().cellText(seen->second, PROXY_COLUMN) == text) {
                reshape.removed.push_back(row);
                return;
            }
        }
        m_firstRows.emplace(hash, row);
    }

  private:
    // The first row of each text by the text's hash: no copy of a text is kept, so a plan of a
    // million rows is freed at once (the rows of one hash are compared by their texts).
    std::unordered_multimap<std::size_t, int32_t> m_firstRows;
};

class Tidy final : public ListEditPlan {
  public:
    explicit Tidy(const RowStore& rows) : ListEditPlan(rows, true) {}

  protected:
    void look(int32_t row, RowReshape& reshape) override
    {
        TidiedLine tidied = TidyLine(rows().cellText(row, PROXY_COLUMN));
        if (tidied.action == TidyAction::Drop)
            reshape.removed.push_back(row);
        else if (tidied.action == TidyAction::Rewrite) {
            const bool needsLookUp = ProxyNeedsLookUp(tidied.proxy);
            reshape.rewritten.push_back({row, std::move(tidied.proxy), needsLookUp});
        }
    }
};

} // namespace

ListEditPlan::ListEditPlan(const RowStore& rows, bool renumber) : m_rows(rows)
{
    m_reshape.renumber = renumber;
    m_reshape.generation = rows.generation();
    m_reshape.rowCount = rows.itemCount();
}

bool ListEditPlan::step(std::chrono::steady_clock::time_point deadline)
{
    while (m_next < m_reshape.rowCount) {
        const int32_t end = std::min(m_reshape.rowCount, m_next + ROWS_PER_CLOCK_READ);
        for (; m_next < end; ++m_next)
            look(m_next, m_reshape);
        if (std::chrono::steady_clock::now() >= deadline)
            return m_next >= m_reshape.rowCount;
    }
    return true;
}

std::unique_ptr<ListEditPlan> RemoveRowsPlan(const RowStore& rows, std::vector<int32_t> chosen)
{
    return std::make_unique<RemoveRows>(rows, std::move(chosen));
}

std::unique_ptr<ListEditPlan> RemoveFailedPlan(const RowStore& rows)
{
    return std::make_unique<RemoveFailed>(rows);
}

std::unique_ptr<ListEditPlan> RemoveRepeatsPlan(const RowStore& rows)
{
    return std::make_unique<RemoveRepeats>(rows);
}

std::unique_ptr<ListEditPlan> TidyPlan(const RowStore& rows)
{
    return std::make_unique<Tidy>(rows);
}
