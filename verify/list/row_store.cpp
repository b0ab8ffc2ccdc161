#include "verify/list/row_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "verify/list/free_heap.h"
#include "verify/list/proxy_look_up.h"

namespace {

// Sorted, repeated rows merged, neighbours joined: one span per run of adjacent rows.
std::vector<RowSpan> spansOf(std::vector<int32_t> rows)
{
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

std::string findingsText(const ProxyFindings& findings, int32_t column)
{
    switch (column) {
    case EXIT_COLUMN:
        return findings.exitAddress;
    case ANONYMITY_COLUMN:
        return AnonymityText(findings.anonymity);
    case COUNTRY_COLUMN:
        return CountryText(findings);
    case NETWORK_COLUMN:
        return NetworkText(findings);
    default:
        return {};
    }
}

} // namespace

bool RowStore::isRow(int32_t row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size();
}

bool RowStore::isRow(const RowRef& row) const
{
    return row.generation == m_generation && isRow(row.index);
}

void RowStore::noteChanged(int32_t row)
{
    // Rows the view does not know of yet reach it whole, as new rows.
    if (row < m_shownRows)
        m_changedRows.push_back(row);
}

void RowStore::setProxy(Row& row, std::string& text, bool needsLookUp)
{
    m_lookUpRows += (needsLookUp ? 1 : 0) - (row.needsLookUp ? 1 : 0);
    row.needsLookUp = needsLookUp;
    row.proxy.swap(text);
}

void RowStore::raiseGeneration()
{
    // Never NO_GENERATION, which no list has, also once the count wraps.
    m_generation =
        m_generation == std::numeric_limits<uint32_t>::max() ? NO_GENERATION + 1 : m_generation + 1;
}

void RowStore::forgetShownRows()
{
    m_selection = -1;
    m_cleared = true;
    m_shownRows = 0;
    m_changedRows.clear();
    m_changedRows.shrink_to_fit();
    m_newSelection.reset();
    m_scrollTarget.reset();
}

void RowStore::changed(int32_t row) const
{
    if (m_listener)
        m_listener(row);
}

std::unique_ptr<char[]> RowStore::infoOf(const std::string& text)
{
    const std::size_t length = std::strlen(text.c_str());
    if (length == 0)
        return nullptr;
    auto info = std::make_unique_for_overwrite<char[]>(length + 1);
    std::memcpy(info.get(), text.c_str(), length + 1);
    return info;
}

int32_t RowStore::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_rows.size());
}

int32_t RowStore::appendRow(std::string number, std::string proxy)
{
    // Worked out before the lock: the parse is the costliest step of an append.
    const bool needsLookUp = ProxyNeedsLookUp(proxy);
    int32_t row = 0;
    {
        std::lock_guard lock(m_mutex);
        Row& appended = m_rows.emplace_back();
        appended.number = std::move(number);
        setProxy(appended, proxy, needsLookUp);
        row = static_cast<int32_t>(m_rows.size() - 1);
    }
    changed(row);
    return row;
}

void RowStore::clear()
{
    std::deque<Row> gone;
    {
        std::lock_guard lock(m_mutex);
        gone.swap(m_rows); // freed below, outside the lock
        raiseGeneration();
        m_lookUpRows = 0;
        forgetShownRows();
    }
    changed(MANY_ROWS);
}

uint32_t RowStore::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

bool RowStore::reshape(RowReshape reshape)
{
    Rebuild rebuild(std::move(reshape));
    const auto never = std::chrono::steady_clock::time_point::max();
    (void)buildStep(rebuild, never);
    const bool made = commit(rebuild);
    (void)freeStep(rebuild, never);
    return made;
}

bool RowStore::buildStep(Rebuild& rebuild, std::chrono::steady_clock::time_point deadline) const
{
    // Rows copied under one hold of the lock: a few microseconds' work.
    constexpr int32_t ROWS_PER_PIECE = 256;
    const RowReshape& reshape = rebuild.m_reshape;
    while (rebuild.m_next < reshape.rowCount) {
        {
            std::lock_guard lock(m_mutex);
            // A list that changed since it was read: the commit refuses the rebuild.
            if (reshape.generation != m_generation ||
                reshape.rowCount != static_cast<int32_t>(m_rows.size()))
                return true;
            const int32_t end = std::min(reshape.rowCount, rebuild.m_next + ROWS_PER_PIECE);
            for (; rebuild.m_next < end; ++rebuild.m_next)
                copyRow(rebuild, m_rows[static_cast<std::size_t>(rebuild.m_next)]);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return rebuild.m_next >= reshape.rowCount;
    }
    return true;
}

void RowStore::copyRow(Rebuild& rebuild, const Row& from)
{
    const RowReshape& reshape = rebuild.m_reshape;
    const int32_t row = rebuild.m_next;
    if (rebuild.m_removedAt < reshape.removed.size() &&
        reshape.removed[rebuild.m_removedAt] == row) {
        ++rebuild.m_removedAt;
        return;
    }
    Row& to = rebuild.m_rows.emplace_back();
    to.number = reshape.renumber ? std::to_string(rebuild.m_rows.size()) : from.number;
    if (rebuild.m_rewrittenAt < reshape.rewritten.size() &&
        reshape.rewritten[rebuild.m_rewrittenAt].row == row) {
        // A new text: the row waits to be checked, with nothing found.
        const RowReshape::Rewrite& rewrite = reshape.rewritten[rebuild.m_rewrittenAt++];
        to.proxy = rewrite.proxy;
        to.needsLookUp = rewrite.needsLookUp;
    } else {
        to.proxy = from.proxy;
        to.needsLookUp = from.needsLookUp;
        to.status = from.status;
        to.reasonCode = from.reasonCode;
        to.milliseconds = from.milliseconds;
        if (from.info)
            to.info = infoOf(from.info.get());
        if (from.findings)
            to.findings = std::make_unique<ProxyFindings>(*from.findings);
    }
    rebuild.m_lookUpRows += to.needsLookUp ? 1 : 0;
}

bool RowStore::commit(Rebuild& rebuild)
{
    const RowReshape& reshape = rebuild.m_reshape;
    {
        std::lock_guard lock(m_mutex);
        if (rebuild.m_committed || reshape.generation != m_generation ||
            reshape.rowCount != static_cast<int32_t>(m_rows.size()) ||
            rebuild.m_next != reshape.rowCount)
            return false;
        m_rows.swap(rebuild.m_rows); // the old rows, freed by freeStep outside the lock
        m_lookUpRows = rebuild.m_lookUpRows;
        raiseGeneration();
        forgetShownRows();
        rebuild.m_committed = true;
    }
    changed(MANY_ROWS);
    return true;
}

bool RowStore::freeStep(Rebuild& rebuild, std::chrono::steady_clock::time_point deadline)
{
    constexpr std::size_t ROWS_PER_PIECE = 4096;
    std::deque<Row>& rows = rebuild.m_rows;
    std::vector<RowReshape::Rewrite>& rewritten = rebuild.m_reshape.rewritten;
    while (!rows.empty() || !rewritten.empty()) {
        rows.erase(rows.end() - static_cast<std::ptrdiff_t>(std::min(ROWS_PER_PIECE, rows.size())),
                   rows.end());
        rewritten.erase(rewritten.end() -
                            static_cast<std::ptrdiff_t>(std::min(ROWS_PER_PIECE, rewritten.size())),
                        rewritten.end());
        // The allocator's merge of the blocks just freed is part of this piece's work: left to
        // itself, it would merge those of every piece at once, at the next large allocation.
        ReturnFreeHeap();
        if (std::chrono::steady_clock::now() >= deadline)
            return rows.empty() && rewritten.empty();
    }
    rows.shrink_to_fit();
    return true;
}

bool RowStore::anyNeedsLookUp() const
{
    std::lock_guard lock(m_mutex);
    return m_lookUpRows > 0;
}

std::string RowStore::cellText(int32_t row, int32_t column) const
{
    std::lock_guard lock(m_mutex);
    if (!isRow(row))
        return {};
    return RowView(m_rows[static_cast<std::size_t>(row)]).cellText(column);
}

std::string RowStore::RowView::cellText(int32_t column) const
{
    switch (column) {
    case NUMBER_COLUMN:
        return m_row.number;
    case PROXY_COLUMN:
        return m_row.proxy;
    case STATUS_COLUMN:
        return StatusText(m_row.status);
    case TIME_COLUMN:
        return m_row.milliseconds == NO_MILLISECONDS ? std::string()
                                                     : std::to_string(m_row.milliseconds);
    default:
        return m_row.findings ? findingsText(*m_row.findings, column) : std::string();
    }
}

RowStatus RowStore::RowView::status() const
{
    return m_row.status;
}

int32_t RowStore::RowView::milliseconds() const
{
    return m_row.milliseconds;
}

const ProxyFindings* RowStore::RowView::findings() const
{
    return m_row.findings.get();
}

void RowStore::readRows(int32_t first, int32_t last,
                        const std::function<void(int32_t row, const RowView& view)>& read) const
{
    // Rows read under one hold of the lock: well under a millisecond's work.
    constexpr int32_t ROWS_PER_HOLD = 4096;
    constexpr std::size_t ROWS_FETCHED_AHEAD = 16;
    for (int32_t row = std::max(first, 0); row < last;) {
        std::lock_guard lock(m_mutex);
        const int32_t end = std::min(static_cast<int32_t>(m_rows.size()),
                                     row + std::min(ROWS_PER_HOLD, last - row));
        if (row >= end)
            return;
        const auto past = static_cast<std::size_t>(end);
        for (; row < end; ++row) {
            const auto at = static_cast<std::size_t>(row);
            // The deque keeps a few rows to a block, and the blocks lie apart among the rows'
            // texts: asking for the rows ahead early halves the time of a pass over a million.
            if (at + ROWS_FETCHED_AHEAD < past)
                __builtin_prefetch(&m_rows[at + ROWS_FETCHED_AHEAD]);
            read(row, RowView(m_rows[at]));
        }
    }
}

std::optional<ProxyFindings> RowStore::findings(int32_t row) const
{
    std::lock_guard lock(m_mutex);
    if (!isRow(row) || !m_rows[static_cast<std::size_t>(row)].findings)
        return std::nullopt;
    return *m_rows[static_cast<std::size_t>(row)].findings;
}

void RowStore::setCellText(int32_t row, int32_t column, std::string text)
{
    if (column != NUMBER_COLUMN && column != PROXY_COLUMN)
        return;
    const bool needsLookUp = column == PROXY_COLUMN && ProxyNeedsLookUp(text);
    {
        std::lock_guard lock(m_mutex);
        if (!isRow(row))
            return;
        Row& r = m_rows[static_cast<std::size_t>(row)];
        if (column == PROXY_COLUMN)
            setProxy(r, text, needsLookUp);
        else
            r.number.swap(text);
        noteChanged(row);
    }
    changed(row);
    // `text` now holds the old cell, freed here outside the lock.
}

std::optional<RowStatus> RowStore::status(int32_t row) const
{
    std::lock_guard lock(m_mutex);
    if (!isRow(row))
        return std::nullopt;
    return m_rows[static_cast<std::size_t>(row)].status;
}

RowFacts RowStore::facts(int32_t row) const
{
    std::lock_guard lock(m_mutex);
    RowFacts facts;
    if (!isRow(row))
        return facts;
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    facts.status = r.status;
    facts.reasonCode = r.reasonCode;
    facts.milliseconds = r.milliseconds;
    if (r.info)
        facts.info = r.info.get();
    if (r.findings)
        facts.findings = *r.findings;
    return facts;
}

void RowStore::setStatus(int32_t row, RowStatus status)
{
    {
        std::lock_guard lock(m_mutex);
        if (!isRow(row))
            return;
        m_rows[static_cast<std::size_t>(row)].status = status;
        noteChanged(row);
    }
    changed(row);
}

void RowStore::setRowInfo(int32_t row, const std::string& text)
{
    std::unique_ptr<char[]> info = infoOf(text);
    std::lock_guard lock(m_mutex);
    if (isRow(row))
        m_rows[static_cast<std::size_t>(row)].info.swap(info);
}

std::string RowStore::rowInfo(int32_t row) const
{
    std::lock_guard lock(m_mutex);
    return isRow(row) && m_rows[static_cast<std::size_t>(row)].info
               ? std::string(m_rows[static_cast<std::size_t>(row)].info.get())
               : std::string();
}

RowToCheck RowStore::rowToCheck(int32_t row) const
{
    RowToCheck read{std::string(), {row, NO_GENERATION}};
    {
        std::lock_guard lock(m_mutex);
        if (isRow(row))
            read = {m_rows[static_cast<std::size_t>(row)].proxy, {row, m_generation}};
    }
    if (m_readListener)
        m_readListener(row);
    return read;
}

bool RowStore::beginCheck(const RowRef& row)
{
    {
        std::lock_guard lock(m_mutex);
        if (!isRow(row))
            return false;
        m_rows[static_cast<std::size_t>(row.index)].status = RowStatus::Checking;
        noteChanged(row.index);
        // Several checks begin together: the list follows the latest.
        m_selection = row.index;
        m_newSelection = row.index;
        m_scrollTarget = row.index;
    }
    changed(row.index);
    return true;
}

bool RowStore::setStatus(const RowRef& row, RowStatus status)
{
    {
        std::lock_guard lock(m_mutex);
        if (!isRow(row))
            return false;
        m_rows[static_cast<std::size_t>(row.index)].status = status;
        noteChanged(row.index);
    }
    changed(row.index);
    return true;
}

bool RowStore::endCheck(const RowRef& row, const RowOutcome& outcome)
{
    std::unique_ptr<char[]> info = infoOf(outcome.info);
    std::unique_ptr<ProxyFindings> findings =
        outcome.findings ? std::make_unique<ProxyFindings>(*outcome.findings) : nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!isRow(row))
            return false;
        Row& r = m_rows[static_cast<std::size_t>(row.index)];
        r.status = outcome.status;
        r.reasonCode = outcome.reasonCode;
        r.milliseconds = outcome.milliseconds;
        r.info.swap(info);
        r.findings.swap(findings);
        noteChanged(row.index);
    }
    changed(row.index);
    // `info` and `findings` now hold the old ones, freed here outside the lock.
    return true;
}

void RowStore::setSelection(int32_t row)
{
    {
        std::lock_guard lock(m_mutex);
        if (row != -1 && !isRow(row))
            return;
        m_selection = row;
        m_newSelection = row;
    }
    changed(row);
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
    changed(row);
}

RowChanges RowStore::takeChanges()
{
    RowChanges changes;
    std::vector<int32_t> changedRows;
    {
        std::lock_guard lock(m_mutex);
        changes.cleared = std::exchange(m_cleared, false);
        changes.shownRows = m_shownRows;
        changes.rowCount = static_cast<int32_t>(m_rows.size());
        m_shownRows = changes.rowCount;
        changedRows.swap(m_changedRows);
        changes.selection = std::exchange(m_newSelection, std::nullopt);
        changes.scrollTarget = std::exchange(m_scrollTarget, std::nullopt);
    }
    changes.changedSpans = spansOf(std::move(changedRows));
    return changes;
}
