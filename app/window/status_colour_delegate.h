#pragma once
// Draws the list's cells as usual, with the statuses 代理可用 and 代理失效 in the colours that the
// view takes from the skin.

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
    const QString m_working;
    const QString m_failed;
};
