#pragma once
// Draws the list's cells as usual, with the statuses 代理可用 and 代理失效 in the colours that the
// view takes from the skin.

#include "app/window/cached_text_delegate.h"

class ProxyListView;

class StatusColourDelegate : public CachedTextDelegate {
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
