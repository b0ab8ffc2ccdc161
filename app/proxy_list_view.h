#pragma once
// The list control of the proxy list: a report view with grid lines, one whole-row selection,
// headers that can be clicked without effect, and a right-click signal for the rows area.

#include <QTableView>

class ProxyListView : public QTableView {
    Q_OBJECT
public:
    explicit ProxyListView(QWidget* parent = nullptr);

    // The tip of a cell: its whole text when that does not fit the column, then the row's info
    // text (the model's tool tip); empty when there is neither. Shown as plain text.
    QString tipText(const QModelIndex& cell) const;

signals:
    // A right click anywhere in the rows area: on a row, below the last one, in an empty list.
    void rightClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    void keepTopRowWhole();
    bool isTruncated(const QModelIndex& cell, const QString& text) const;
};
