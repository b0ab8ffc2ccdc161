#pragma once
// The rows of the proxy list: three cells of code page 936 bytes each, shown decoded.

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <deque>
#include <string>

class ProxyListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int COLUMN_COUNT = 3;

    explicit ProxyListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // All rows, also those not yet shown.
    int32_t itemCount() const { return static_cast<int32_t>(m_rows.size()); }
    // Appends a row with empty cells and returns its index. The view learns of it at the next
    // flushPendingRows(), so that many appends cost one view update.
    int32_t appendRow();
    // Announces the rows appended since the last flush to the views. Cheap when there are none.
    void flushPendingRows();
    bool hasPendingRows() const { return m_shownRows < m_rows.size(); }

    // The cell's bytes exactly as set; empty for a cell that does not exist.
    std::string cellText(int32_t row, int32_t column) const;
    // No effect for a cell that does not exist.
    void setCellText(int32_t row, int32_t column, std::string text);
    void clear();

private:
    using Row = std::array<std::string, COLUMN_COUNT>;
    bool isCell(int32_t row, int32_t column) const;

    // A deque grows without moving the rows it holds: no pause while a million rows arrive.
    std::deque<Row> m_rows;
    std::size_t m_shownRows = 0; // rows the views know of: the first m_shownRows of m_rows
};
