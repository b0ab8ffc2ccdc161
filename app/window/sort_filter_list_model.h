#pragma once
// What the list view shows of the proxy list: every row in list order, or the rows sorted by one
// column and/or only those of one status. The engine keeps addressing rows by their index in the
// list (the source model); only the view sees this order, and indexes are mapped between the two.
//
// While a run changes statuses, a sorted or filtered view takes the changes into its order at
// most once per REORDER_INTERVAL (the cells themselves show at once): one pass over the list
// costs a few milliseconds even on 100,000 rows, where moving every changed row at once would
// cost that much per change. A new sort or filter applies at once. Window thread only.

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verify/list/anonymity.h"
#include "verify/list/row_status.h"
#include "verify/list/row_store.h"

class ProxyListModel;

// Which rows a view shows: all of them, or only those with one status.
// The statuses, and the anonymity grades of the working proxies.
enum class StatusFilter {
    All,
    Waiting,
    Checking,
    Working,
    Failed,
    Transparent,
    Anonymous,
    Elite,
    AnonymityUnknown,
};

// The status a filter shows; nothing for All. Every grade is a grade of a working proxy. Pure.
[[nodiscard]] std::optional<RowStatus> FilteredStatus(StatusFilter filter);
// The anonymity a filter shows; nothing for the filters of a status. Pure.
[[nodiscard]] std::optional<Anonymity> FilteredAnonymity(StatusFilter filter);

class SortFilterListModel : public QAbstractProxyModel {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds REORDER_INTERVAL{1000};

    explicit SortFilterListModel(ProxyListModel& rows, QObject* parent = nullptr);

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

    // "序号" by its number, "代理" by its bytes, "状态" in the order of a row's life (等待操作,
    // 正在验证, 代理可用, 代理失效), "耗时" by the milliseconds (rows without any behind); rows
    // that compare equal keep list order. A column of -1 (or any that does not exist) brings
    // list order back.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    void setStatusFilter(StatusFilter filter);
    StatusFilter statusFilter() const { return m_filter; }

    // The list rows the view shows, in its order.
    [[nodiscard]] std::vector<int32_t> shownListRows() const;

    // True while changes wait for the next reorder; reorderNow applies them at once.
    bool reorderPending() const { return m_reorderTimer.isActive(); }
    void reorderNow();

  private:
    // List order and every row: the view is the list itself, with nothing to keep in step.
    bool wantsIdentity() const { return m_sortColumn < 0 && m_filter == StatusFilter::All; }
    int sourceRows() const;
    int sourceRowOf(int viewRow) const;
    int viewRowOf(int sourceRow) const;
    bool accepts(const RowStore::RowView& row) const;
    std::vector<int> wantedOrder() const;
    // The sort column's key of `row`, for the columns that do not sort by their text.
    uint64_t sortKey(const RowStore::RowView& row) const;
    // Takes `order` (view row -> list row; empty in identity) as the view's order, telling the
    // views through one layout change that carries their persistent indexes along.
    void applyOrder(std::vector<int> order);
    // Takes `order` without telling anyone (inside a reset or a layout change of the source).
    void takeOrder(std::vector<int> order);
    void scheduleReorder();
    void connectSource();

    void onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QList<int>& roles);
    void onSourceLayoutAboutToBeChanged();
    void onSourceLayoutChanged();
    void beginResetFromSource();
    void endResetFromSource();

    ProxyListModel& m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    StatusFilter m_filter = StatusFilter::All;
    // False: the view shows the list as it is (identity), and both vectors are empty.
    bool m_mapped = false;
    std::vector<int> m_viewToSource;
    std::vector<int> m_sourceToView; // -1: not shown
    bool m_resetting = false;        // a source change is being passed on as a reset
    QTimer m_reorderTimer;
    // Across a layout change of the source: the view's persistent indexes and their list cells.
    QModelIndexList m_layoutViewIndexes;
    QList<QPersistentModelIndex> m_layoutSourceIndexes;
};
