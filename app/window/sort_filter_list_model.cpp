#include "app/window/sort_filter_list_model.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <optional>

#include "app/window/key_sort.h"
#include "app/window/proxy_list_model.h"
#include "verify/list/row_status.h"
#include "verify/list/row_store.h"

namespace {

// Keys that are no number or no status sort behind every real one.
constexpr uint64_t UNKNOWN_KEY = std::numeric_limits<uint64_t>::max();

uint64_t statusRank(std::optional<RowStatus> status)
{
    return status ? static_cast<uint64_t>(SortRankOf(*status)) : UNKNOWN_KEY;
}

// Rows without a grade sort behind every graded one.
uint64_t anonymityRank(const ProxyFindings* findings)
{
    return findings ? static_cast<uint64_t>(findings->anonymity) : UNKNOWN_KEY;
}

uint64_t networkKey(const ProxyFindings* findings)
{
    return findings && findings->asn != 0 ? findings->asn : UNKNOWN_KEY;
}

uint64_t millisecondsKey(int32_t milliseconds)
{
    return milliseconds == NO_MILLISECONDS ? UNKNOWN_KEY : static_cast<uint64_t>(milliseconds);
}

// Columns that sort by their text, byte by byte.
bool sortsByText(int column)
{
    return column == PROXY_COLUMN || column == EXIT_COLUMN || column == COUNTRY_COLUMN;
}

uint64_t numberKey(const std::string& text)
{
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end != text.data() ? number : UNKNOWN_KEY;
}

} // namespace

std::optional<RowStatus> FilteredStatus(StatusFilter filter)
{
    switch (filter) {
    case StatusFilter::Waiting:
        return RowStatus::Waiting;
    case StatusFilter::Checking:
        return RowStatus::Checking;
    case StatusFilter::Working:
        return RowStatus::Working;
    case StatusFilter::Failed:
        return RowStatus::Failed;
    case StatusFilter::Transparent:
    case StatusFilter::Anonymous:
    case StatusFilter::Elite:
    case StatusFilter::AnonymityUnknown:
        return RowStatus::Working;
    case StatusFilter::All:
        break;
    }
    return std::nullopt;
}

std::optional<Anonymity> FilteredAnonymity(StatusFilter filter)
{
    switch (filter) {
    case StatusFilter::Transparent:
        return Anonymity::Transparent;
    case StatusFilter::Anonymous:
        return Anonymity::Anonymous;
    case StatusFilter::Elite:
        return Anonymity::Elite;
    case StatusFilter::AnonymityUnknown:
        return Anonymity::Unknown;
    default:
        return std::nullopt;
    }
}

SortFilterListModel::SortFilterListModel(ProxyListModel& rows, QObject* parent)
    : QAbstractProxyModel(parent), m_rows(rows)
{
    m_reorderTimer.setSingleShot(true);
    m_reorderTimer.setInterval(REORDER_INTERVAL);
    connect(&m_reorderTimer, &QTimer::timeout, this, &SortFilterListModel::reorderNow);
    QAbstractProxyModel::setSourceModel(&rows);
    connectSource();
}

void SortFilterListModel::connectSource()
{
    const QAbstractItemModel* source = &m_rows;
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &SortFilterListModel::onRowsAboutToBeInserted);
    connect(source, &QAbstractItemModel::rowsInserted, this, &SortFilterListModel::onRowsInserted);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &SortFilterListModel::onRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &SortFilterListModel::onRowsRemoved);
    connect(source, &QAbstractItemModel::dataChanged, this, &SortFilterListModel::onDataChanged);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &SortFilterListModel::onSourceLayoutAboutToBeChanged);
    connect(source, &QAbstractItemModel::layoutChanged, this,
            &SortFilterListModel::onSourceLayoutChanged);
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    // The list never moves rows or changes its columns; should it, the view starts afresh.
    const auto begin = [this] { beginResetFromSource(); };
    const auto end = [this] { endResetFromSource(); };
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
    connect(source, &QAbstractItemModel::modelReset, this, end);
    connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, begin);
    connect(source, &QAbstractItemModel::columnsInserted, this, end);
    connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, begin);
    connect(source, &QAbstractItemModel::columnsRemoved, this, end);
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
    connect(source, &QAbstractItemModel::rowsMoved, this, end);
}

QModelIndex SortFilterListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return {};
    }
    return createIndex(row, column);
}

QModelIndex SortFilterListModel::parent(const QModelIndex&) const
{
    return {};
}

int SortFilterListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_mapped ? static_cast<int>(m_viewToSource.size()) : sourceRows();
}

int SortFilterListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.columnCount();
}

bool SortFilterListModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

int SortFilterListModel::sourceRows() const
{
    return m_rows.rowCount();
}

int SortFilterListModel::sourceRowOf(int viewRow) const
{
    return m_mapped ? m_viewToSource[static_cast<std::size_t>(viewRow)] : viewRow;
}

int SortFilterListModel::viewRowOf(int sourceRow) const
{
    if (!m_mapped)
        return sourceRow;
    return sourceRow >= 0 && static_cast<std::size_t>(sourceRow) < m_sourceToView.size()
               ? m_sourceToView[static_cast<std::size_t>(sourceRow)]
               : -1;
}

QModelIndex SortFilterListModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= rowCount())
        return {};
    return m_rows.index(sourceRowOf(proxyIndex.row()), proxyIndex.column());
}

QModelIndex SortFilterListModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != &m_rows)
        return {};
    const int row = viewRowOf(sourceIndex.row());
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

std::vector<int32_t> SortFilterListModel::shownListRows() const
{
    const int count = rowCount();
    std::vector<int32_t> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int viewRow = 0; viewRow < count; ++viewRow)
        rows.push_back(sourceRowOf(viewRow));
    return rows;
}

bool SortFilterListModel::accepts(const RowStore::RowView& row) const
{
    if (m_filter == StatusFilter::All)
        return true;
    if (row.status() != FilteredStatus(m_filter))
        return false;
    const std::optional<Anonymity> grade = FilteredAnonymity(m_filter);
    if (!grade)
        return true;
    const ProxyFindings* findings = row.findings();
    return (findings ? findings->anonymity : Anonymity::Unknown) == *grade;
}

uint64_t SortFilterListModel::sortKey(const RowStore::RowView& row) const
{
    switch (m_sortColumn) {
    case NUMBER_COLUMN:
        return numberKey(row.cellText(NUMBER_COLUMN));
    case TIME_COLUMN:
        return millisecondsKey(row.milliseconds());
    case ANONYMITY_COLUMN:
        return anonymityRank(row.findings());
    case NETWORK_COLUMN:
        return networkKey(row.findings());
    default:
        return statusRank(row.status());
    }
}

std::vector<int> SortFilterListModel::wantedOrder() const
{
    if (wantsIdentity())
        return {};
    const int count = sourceRows();
    const bool byText = m_sortColumn >= 0 && sortsByText(m_sortColumn);
    const bool byKey = m_sortColumn >= 0 && !byText;
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(count));
    // Keys are read once per row, not once per comparison, in one pass over the list.
    std::vector<std::string> texts(byText ? static_cast<std::size_t>(count) : 0);
    std::vector<uint64_t> keys(byKey ? static_cast<std::size_t>(count) : 0);
    m_rows.rows().readRows(0, count, [&](int32_t row, const RowStore::RowView& view) {
        if (!accepts(view))
            return;
        order.push_back(row);
        if (byText)
            texts[static_cast<std::size_t>(row)] = view.cellText(m_sortColumn);
        else if (byKey)
            keys[static_cast<std::size_t>(row)] = sortKey(view);
    });
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    if (byText) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const std::string& left = texts[static_cast<std::size_t>(a)];
            const std::string& right = texts[static_cast<std::size_t>(b)];
            return descending ? right < left : left < right;
        });
    } else if (byKey) {
        StableSortByKey(order, keys, descending);
    }
    return order;
}

void SortFilterListModel::takeOrder(std::vector<int> order)
{
    m_mapped = !wantsIdentity();
    m_viewToSource = std::move(order);
    m_sourceToView.clear();
    if (!m_mapped)
        return;
    m_sourceToView.assign(static_cast<std::size_t>(sourceRows()), -1);
    for (std::size_t viewRow = 0; viewRow < m_viewToSource.size(); ++viewRow)
        m_sourceToView[static_cast<std::size_t>(m_viewToSource[viewRow])] =
            static_cast<int>(viewRow);
}

void SortFilterListModel::applyOrder(std::vector<int> order)
{
    const bool toIdentity = wantsIdentity();
    if (!m_mapped && toIdentity)
        return;
    if (m_mapped && !toIdentity && order == m_viewToSource)
        return;
    const int newCount = toIdentity ? sourceRows() : static_cast<int>(order.size());
    const auto hint = rowCount() == newCount ? QAbstractItemModel::VerticalSortHint
                                             : QAbstractItemModel::NoLayoutChangeHint;
    emit layoutAboutToBeChanged({}, hint);
    const QModelIndexList from = persistentIndexList();
    std::vector<int> fromSourceRows;
    fromSourceRows.reserve(static_cast<std::size_t>(from.size()));
    for (const QModelIndex& viewIndex : from)
        fromSourceRows.push_back(sourceRowOf(viewIndex.row()));
    takeOrder(std::move(order));
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const int row = viewRowOf(fromSourceRows[static_cast<std::size_t>(i)]);
        to.append(row < 0 ? QModelIndex() : createIndex(row, from[i].column()));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, hint);
}

void SortFilterListModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column >= 0 && column < columnCount() ? column : -1;
    m_sortOrder = order;
    reorderNow();
}

void SortFilterListModel::setStatusFilter(StatusFilter filter)
{
    m_filter = filter;
    reorderNow();
}

void SortFilterListModel::reorderNow()
{
    m_reorderTimer.stop();
    applyOrder(wantedOrder());
}

void SortFilterListModel::scheduleReorder()
{
    if (!m_reorderTimer.isActive())
        m_reorderTimer.start();
}

void SortFilterListModel::onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (!m_mapped) {
        beginInsertRows({}, first, last);
        return;
    }
    // Only appended rows can simply follow the view's rows; anything else shifts list indexes.
    if (static_cast<std::size_t>(first) != m_sourceToView.size())
        beginResetFromSource();
}

void SortFilterListModel::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (!m_mapped) {
        endInsertRows();
        return;
    }
    if (m_resetting) {
        endResetFromSource();
        return;
    }
    std::vector<int> shown;
    m_rows.rows().readRows(first, last + 1, [&](int32_t row, const RowStore::RowView& view) {
        if (accepts(view))
            shown.push_back(row);
    });
    m_sourceToView.resize(static_cast<std::size_t>(last) + 1, -1);
    if (!shown.empty()) {
        const int at = static_cast<int>(m_viewToSource.size());
        beginInsertRows({}, at, at + static_cast<int>(shown.size()) - 1);
        for (const int row : shown) {
            m_sourceToView[static_cast<std::size_t>(row)] = static_cast<int>(m_viewToSource.size());
            m_viewToSource.push_back(row);
        }
        endInsertRows();
    }
    // New rows wait at the end, or unshown, until the next reorder puts them in their places.
    if (m_sortColumn >= 0 || static_cast<int>(shown.size()) != last - first + 1)
        scheduleReorder();
}

void SortFilterListModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (!m_mapped)
        beginRemoveRows({}, first, last);
    else
        beginResetFromSource();
}

void SortFilterListModel::onRowsRemoved(const QModelIndex& parent, int, int)
{
    if (parent.isValid())
        return;
    if (m_resetting)
        endResetFromSource();
    else
        endRemoveRows();
}

void SortFilterListModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QList<int>& roles)
{
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    const int left = topLeft.column();
    const int right = bottomRight.column();
    if (!m_mapped) {
        emit dataChanged(index(topLeft.row(), left), index(bottomRight.row(), right), roles);
        return;
    }
    int firstShown = -1;
    int lastShown = -1;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int viewRow = viewRowOf(row);
        if (viewRow < 0)
            continue;
        firstShown = firstShown < 0 ? viewRow : std::min(firstShown, viewRow);
        lastShown = std::max(lastShown, viewRow);
    }
    if (firstShown >= 0)
        emit dataChanged(index(firstShown, left), index(lastShown, right), roles);
    const auto within = [&](int column) { return column >= left && column <= right; };
    if (within(m_sortColumn) || (m_filter != StatusFilter::All && within(STATUS_COLUMN)))
        scheduleReorder();
}

void SortFilterListModel::onSourceLayoutAboutToBeChanged()
{
    emit layoutAboutToBeChanged();
    m_layoutViewIndexes = persistentIndexList();
    m_layoutSourceIndexes.clear();
    for (const QModelIndex& viewIndex : std::as_const(m_layoutViewIndexes))
        m_layoutSourceIndexes.append(QPersistentModelIndex(mapToSource(viewIndex)));
}

void SortFilterListModel::onSourceLayoutChanged()
{
    m_reorderTimer.stop();
    takeOrder(wantedOrder());
    QModelIndexList to;
    to.reserve(m_layoutSourceIndexes.size());
    for (const QPersistentModelIndex& source : std::as_const(m_layoutSourceIndexes))
        to.append(mapFromSource(source));
    changePersistentIndexList(m_layoutViewIndexes, to);
    m_layoutViewIndexes.clear();
    m_layoutSourceIndexes.clear();
    emit layoutChanged();
}

void SortFilterListModel::beginResetFromSource()
{
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void SortFilterListModel::endResetFromSource()
{
    if (!m_resetting)
        return;
    m_reorderTimer.stop();
    takeOrder(wantedOrder());
    m_resetting = false;
    endResetModel();
}
