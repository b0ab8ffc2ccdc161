#pragma once
// The list control of the proxy list: a report view with grid lines, one whole-row selection,
// headers that can be clicked without effect, and a right-click signal for the rows area.

#include <QTableView>

class ProxyListView : public QTableView {
    Q_OBJECT
public:
    explicit ProxyListView(QWidget* parent = nullptr);

signals:
    // A right click anywhere in the rows area: on a row, below the last one, in an empty list.
    void rightClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool showTipForTruncatedCell(const QPoint& viewportPos, const QPoint& globalPos);
};
