#pragma once
// The list control of the proxy list: a report view with grid lines, whole-row selection (the
// user may select several rows), headers that sort the view when clicked (a third click brings
// list order back), the statuses 代理可用 and 代理失效 in colours of their own, a right-click
// signal for the rows area, and signals for the keys and drops that the window turns into
// commands.

#include <QColor>
#include <QStringList>
#include <QTableView>

class ProxyListView : public QTableView {
    Q_OBJECT
    // Set by the skin (qproperty-workingStatusColor in skinh.she); green and red without one.
    Q_PROPERTY(QColor workingStatusColor READ workingStatusColor WRITE setWorkingStatusColor)
    Q_PROPERTY(QColor failedStatusColor READ failedStatusColor WRITE setFailedStatusColor)
  public:
    explicit ProxyListView(QWidget* parent = nullptr);

    // Selection and scrolling that the program makes while it follows a run, not the user's:
    // while one lives, a scroll does not ask where the pointer is (verticalScrollbarValueChanged).
    class ProgramScroll {
      public:
        explicit ProgramScroll(ProxyListView& view) : m_view(view) { ++m_view.m_programScrolls; }
        ~ProgramScroll() { --m_view.m_programScrolls; }
        ProgramScroll(const ProgramScroll&) = delete;
        ProgramScroll& operator=(const ProgramScroll&) = delete;

      private:
        ProxyListView& m_view;
    };

    // The tip of a cell: its whole text when that does not fit the column, then the row's info
    // text (the model's tool tip); empty when there is neither. Shown as plain text.
    QString tipText(const QModelIndex& cell) const;

    QColor workingStatusColor() const { return m_workingColour; }
    void setWorkingStatusColor(const QColor& colour);
    QColor failedStatusColor() const { return m_failedColour; }
    void setFailedStatusColor(const QColor& colour);

    // The view no longer follows a run because the user scrolled away: End then asks to follow
    // again (followRequested) instead of going to the last row.
    void setFollowAway(bool away) { m_followAway = away; }

  signals:
    // A right click anywhere in the rows area: on a row, below the last one, in an empty list.
    void rightClicked();
    // The Menu key or Shift+F10: the pop-up menu is asked for at the current row.
    void menuKeyPressed();
    // Ctrl+C (the platform's copy key).
    void copyRequested();
    // Ctrl+V (the platform's paste key).
    void pasteRequested();
    // The Delete key.
    void deleteRequested();
    // Local files dropped on the list, in the order the drop names them.
    void filesDropped(const QStringList& paths);
    // The rows scrolled by the user's hand (wheel, keys, scroll bar), not by the program.
    void userScrolled();
    // End while the view does not follow the run.
    void followRequested();

  protected slots:
    void verticalScrollbarValueChanged(int value) override;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

  private:
    void keepTopRowWhole();
    bool isTruncated(const QModelIndex& cell, const QString& text) const;

    QColor m_workingColour;
    QColor m_failedColour;
    int m_programScrolls = 0; // ProgramScroll guards alive
    bool m_followAway = false;
};
