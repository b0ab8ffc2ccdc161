#pragma once
// Draws the list's cells as usual, with the statuses whose colour role stands out (a working and a
// failed proxy) in the colours that the view takes from the skin. It goes by the row's typed
// status, never by the text the cell shows.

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
};
