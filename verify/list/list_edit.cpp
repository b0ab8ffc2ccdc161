#include "verify/list/list_edit.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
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
    explicit RemoveRepeats(const RowStore& rows)
        : ListEditPlan(rows), m_slots(slotCountFor(rowCount())), m_mask(m_slots.size() - 1)
    {
    }

  protected:
    void look(int32_t row, RowReshape& reshape) override
    {
        const std::string text = rows().cellText(row, PROXY_COLUMN);
        const std::size_t hash = std::hash<std::string>()(text);
        const auto tag = static_cast<uint32_t>(hash >> 32U);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.row == NO_ROW) {
                slot = {tag, row};
                return;
            }
            if (slot.tag == tag && rows().cellText(slot.row, PROXY_COLUMN) == text) {
                reshape.removed.push_back(row);
                return;
            }
        }
    }

  private:
    static constexpr int32_t NO_ROW = -1;
    struct Slot {
        uint32_t tag = 0; // the high half of the text's hash
        int32_t row = NO_ROW;
    };
    // At least twice as many slots as there are rows to look at, and a power of two: a slot is
    // always free, and a look seldom goes past two.
    static std::size_t slotCountFor(int32_t rows)
    {
        return std::bit_ceil(2 * static_cast<std::size_t>(std::max(rows, 1)));
    }

    // The first row of each text, in one block, at the place its hash gives (the next free
    // slot when that is taken): no copy of a text is kept, nothing grows while the rows are
    // read, and the plan of a million rows is freed at once. Texts whose hashes agree are
    // compared.
    std::vector<Slot> m_slots;
    std::size_t m_mask; // slot count - 1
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
