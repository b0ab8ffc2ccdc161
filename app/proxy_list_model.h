#pragma once
// The rows of the proxy list: three cells of code page 936 bytes each, shown decoded, and an
// info text per row (why its last check ended as it did), shown as the tip of each of its cells.

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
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
    // The row's info text (code page 936, up to its first zero byte); an empty text removes it.
    // No effect for a row that does not exist.
    void setRowInfo(int32_t row, const std::string& text);
    std::string rowInfo(int32_t row) const;  // empty when there is none
    void clear();

private:
    struct Row {
        std::array<std::string, COLUMN_COUNT> cells;
        // After a run every row has one: a pointer and a block of the text's own size keep a
        // million of them cheap, where a string would add 32 bytes to every row besides.
        std::unique_ptr<char[]> info;  // none: no info text
    };
    bool isCell(int32_t row, int32_t column) const;
    bool isRow(int32_t row) const;

    // A deque grows without moving the rows it holds: no pause while a million rows arrive.
    std::deque<Row> m_rows;
    std::size_t m_shownRows = 0; // rows the views know of: the first m_shownRows of m_rows
};
