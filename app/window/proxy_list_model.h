#pragma once
// The proxy list as the view sees it: the rows of a RowStore, a cell of code page 936 bytes per
// column (the status's, the time's and the findings' made from the row's typed facts), shown
// decoded, and an info text per row (why its last check ended as it did), shown as the tip of
// each of its cells.
//
// The store is the run's (RunContext::rows), which the engine changes from any thread; the view
// learns of those changes only when showChanges() runs (once a frame), and shows the rows it knew
// of until then (a row cleared away meanwhile shows empty cells). Window's thread only, like every
// model.

#include <QAbstractTableModel>

#include "verify/list/row_store.h"

class ProxyListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Every cell of a row gives the row's status (a RowStatus, as an int) for this role: the
    // delegate colours by it and the views sort and filter by it, never by a text.
    static constexpr int STATUS_ROLE = Qt::UserRole + 1;

    // `rows` must outlive the model.
    explicit ProxyListModel(RowStore& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // All rows, also those the view does not show yet.
    RowStore& rows() const { return m_rows; }

    // Takes the store's changes and tells the view: a clear as a reset, the new rows in one
    // insert, one dataChanged per span of changed rows. The selection and the scroll target are
    // left to the caller.
    RowChanges showChanges();

  private:
    RowStore& m_rows;
    int m_shownRows = 0; // rows the view knows of: the first m_shownRows of the store
};
