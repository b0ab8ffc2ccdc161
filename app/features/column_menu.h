#pragma once
// The list header's pop-up menu (a right click on the header): an item per column beyond the
// form's three (耗时, 出口地址, 匿名度, 国家, 网络), checked while the user wants it shown. A
// findings' column can be chosen only while the probe has a judge or a database, which give it
// something to show; the choice stands for when they are set. The choice and every column's width
// are kept in the settings file and come back at the next start. Window thread only.

#include <QObject>
#include <QString>

#include <array>

#include "verify/list/row_store.h"

class MainWindow;
class QAction;
class QMenu;
class QPoint;

class ColumnMenu : public QObject {
    Q_OBJECT
  public:
    // Takes what `settingsFile` keeps and keeps the columns there when the window closes; an
    // empty `settingsFile` keeps nothing. Before the window is shown; `window` must outlive it.
    ColumnMenu(MainWindow& window, QString settingsFile);

    // The item of an optional column; nullptr for the others.
    [[nodiscard]] QAction* action(int column) const
    {
        return column >= 0 && column < LIST_COLUMN_COUNT
                   ? m_actions[static_cast<std::size_t>(column)]
                   : nullptr;
    }

    QMenu* menu = nullptr;

  private:
    void restore();
    void keep() const;
    void popUp(const QPoint& at);
    void showChoices();

    MainWindow& m_window;
    const QString m_settingsFile;
    std::array<QAction*, LIST_COLUMN_COUNT> m_actions{};
    // Each column's width, also while it is hidden (a hidden column's section has no width).
    std::array<int, LIST_COLUMN_COUNT> m_widths{};
};
