/*
 * Keeps the list's rows behind one mutex and gathers writes from several threads into batches for
 * the view. setCellText, setSelection and makeRowVisible check the row, record what the view has
 * yet to learn, and call the listener once the lock is released. takeChanges hands over that
 * record and starts an empty one. It carries row numbers, not texts, so the view fetches those
 * through cellText.
 */
#include "verify/row_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

bool isColumn(int32_t column)
{
    return column >= 0 && column < LIST_COLUMN_COUNT;
}

// Sorted, repeated rows merged, neighbours joined: one span per run of adjacent rows.
std::vector<RowSpan> spansOf(std::vector<int32_t> rows)
{
    // Rows 7, 3, 4, 3 sort to 3, 3, 4, 7. The second 3 and the 4 extend the first span, while 7
    // lies beyond 4 + 1, giving 3-4 and 7-7.
    std::sort(rows.begin(), rows.end());
    std::vector<RowSpan> spans;
    for (const int32_t row : rows) {
        if (!spans.empty() && row <= spans.back().last + 1) {
            spans.back().last = std::max(spans.back().last, row);
            continue;
        }
        spans.push_back({row, row});
    }
    return spans;
}

} // namespace

bool RowStore::isRow(int32_t row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size();
}

void RowStore::changed() const
{
    // Callers release m_mutex first: it is not recursive, so a listener that reads the store would
    // otherwise lock it twice.
    if (m_listener)
        m_listener();
}

int32_t RowStore::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_rows.size());
}

int32_t RowStore::appendRow()
{
    int32_t row = 0;
    {
        std::lock_guard lock(m_mutex);
        m_rows.emplace_back();
        row = static_cast<int32_t>(m_rows.size() - 1);
    }
    changed();
    return row;
}

void RowStore::clear()
{
    std::deque<Row> gone;
    {
        std::lock_guard lock(m_mutex);
        gone.swap(m_rows); // freed below, outside the lock
        m_selection = -1;
        // Rows appended after a clear must count as new, even at indexes shown before: 5 shown,
        // cleared, 2 appended gives shownRows 0 and rowCount 2.
        m_shownRows = 0;
        m_changedRows.clear();
        m_changedRows.shrink_to_fit();
        m_newSelection.reset();
        m_scrollTarget.reset();
    }
}

std::string RowStore::cellText(int32_t row, int32_t column) const
{
    std::lock_guard lock(m_mutex);
    return isRow(row) && isColumn(column) ? m_rows[row].cells[column] : std::string();
}

void RowStore::setCellText(int32_t row, int32_t column, std::string text)
{
    {
        std::lock_guard lock(m_mutex);
        if (!isRow(row) || !isColumn(column))
            return;
        m_rows[row].cells[column].swap(text);
        // Rows the view does not know of yet reach it whole, as new rows.
        if (row >= m_shownRows)
            return;
        m_changedRows.push_back(row);
    }
    changed();
    // `text` now holds the old cell, freed here outside the lock.
}

void RowStore::setRowInfo(int32_t row, const std::string& text)
{
    const std::size_t length = std::strlen(text.c_str());
    std::unique_ptr<char[]> info;
    if (length > 0) {
        // Left uninitialised because the copy fills all of it, including the final zero byte that
        // rowInfo needs to find the end.
        info = std::make_unique_for_overwrite<char[]>(length + 1);
        std::memcpy(info.get(), text.c_str(), length + 1);
    }
    std::lock_guard lock(m_mutex);
    // The old block ends up in `info`, declared before the lock and so freed after the unlock.
    if (isRow(row))
        m_rows[row].info.swap(info);
}

std::string RowStore::rowInfo(int32_t row) const
{
    std::lock_guard lock(m_mutex);
    return isRow(row) && m_rows[row].info ? std::string(m_rows[row].info.get()) : std::string();
}

void RowStore::setSelection(int32_t row)
{
    {
        std::lock_guard lock(m_mutex);
        if (row != -1 && !isRow(row))
            return;
        m_selection = row;
        // A stored -1 means "show no selection"; nullopt means nothing new to show.
        m_newSelection = row;
    }
    changed();
}

int32_t RowStore::selection() const
{
    std::lock_guard lock(m_mutex);
    return m_selection;
}

void RowStore::noteShownSelection(int32_t row)
{
    std::lock_guard lock(m_mutex);
    m_selection = isRow(row) ? row : -1;
    // The user's choice is newer than any selection still waiting to be shown.
    m_newSelection.reset();
}

void RowStore::makeRowVisible(int32_t row)
{
    {
        std::lock_guard lock(m_mutex);
        if (!isRow(row))
            return;
        m_scrollTarget = row;
    }
    changed();
}

RowChanges RowStore::takeChanges()
{
    RowChanges changes;
    std::vector<int32_t> changedRows;
    {
        std::lock_guard lock(m_mutex);
        changes.shownRows = m_shownRows;
        changes.rowCount = static_cast<int32_t>(m_rows.size());
        m_shownRows = changes.rowCount;
        changedRows.swap(m_changedRows);
        changes.selection = std::exchange(m_newSelection, std::nullopt);
        changes.scrollTarget = std::exchange(m_scrollTarget, std::nullopt);
    }
    // Sorted after the unlock, so a long list of changes does not hold up other threads.
    changes.changedSpans = spansOf(std::move(changedRows));
    return changes;
}
