#pragma once
// "按状态筛选": a submenu that shows only the rows of one status ("全部显示" ends it), named in
// the caption while it is on (" — 筛选：代理可用"). Window thread only.

#include <QObject>

class MainWindow;
class QMenu;
class RunProgressCaption;

class StatusFilterMenu : public QObject {
    Q_OBJECT
  public:
    // Adds the submenu to `parent`. All must outlive the window.
    StatusFilterMenu(MainWindow& window, QMenu& parent, RunProgressCaption& caption);

    QMenu* menu = nullptr;

  private:
    MainWindow& m_window;
    RunProgressCaption& m_caption;
};
