#pragma once
// The window's status bar: fixed panes side by side, each a sunken frame with one text.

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
    std::vector<QLabel*> m_panes;
};
