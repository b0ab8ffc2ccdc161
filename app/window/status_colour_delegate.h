#pragma once
// Draws the list's cells as usual, with the statuses whose colour role stands out (a working and a
// failed proxy) in the colours that the view takes from the skin. It goes by the row's typed
// status, never by the text the cell shows.

#include <QStyledItemDelegate>

class ProxyListView;

class StatusColourDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit StatusColourDelegate(ProxyListView* view);

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    const ProxyListView* m_view;
};
