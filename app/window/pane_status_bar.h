#pragma once
// The window's status bar: fixed panes side by side, each a sunken frame with one text.
//
// A pane right of the widest one (the message pane) is never narrower than its text, so a count
// is never cut: when its text needs more room the pane widens to the left, the panes between
// move left with it, and the widest pane gives up the room. A pane whose text still does not fit
// (the message pane) shows the whole text as its tip.

#include <QStatusBar>

#include <vector>

class QLabel;

class PaneStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    // `rightEdges` are the panes' right edges from the bar's left side, in pixels, ascending.
    PaneStatusBar(const std::vector<int>& rightEdges, QWidget* parent = nullptr);

    int paneCount() const { return static_cast<int>(m_panes.size()); }
    // A pane that does not exist: nothing changes, and its text is empty.
    void setPaneText(int pane, const QString& text);
    QString paneText(int pane) const;
    QLabel* pane(int pane) const;

  private:
    void placePanes();

    std::vector<int> m_rightEdges;
    std::vector<QLabel*> m_panes;
    int m_widestPane = 0;
    int m_paneHeight = 0;
};
