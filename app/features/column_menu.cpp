/*
 * Ties a checkable menu on the list header to the window's columns. A toggled item goes to the
 * window's chooseColumn(), and the check marks are read back from the window whenever the menu is
 * about to show, so the window holds the choice and the menu mirrors it. Widths are tracked here
 * from the header's resize signal. The constructor builds the items before it restores the kept
 * columns, and closeBegins triggers the saving.
 */
#include "app/features/column_menu.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include "app/features/column_choice_store.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"

ColumnMenu::ColumnMenu(MainWindow& window, QString settingsFile)
    : QObject(&window), m_window(window), m_settingsFile(std::move(settingsFile))
{
    QHeaderView* header = window.超级列表框1->horizontalHeader();
    menu = new QMenu(header);
    menu->setObjectName(QStringLiteral("列菜单"));
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        // Starts from the opening width, so keep() has a value even for a column that is never
        // resized.
        m_widths[static_cast<std::size_t>(column)] = MainWindow::OpeningColumnWidth(column);
        if (!MainWindow::IsOptionalColumn(column))
            continue;
        QAction* action =
            menu->addAction(window.listModel().headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        // toggled also fires when code changes the check mark, which is why showChoices() blocks
        // it.
        connect(action, &QAction::toggled, this,
                [this, column](bool shown) { m_window.chooseColumn(column, shown); });
        m_actions[static_cast<std::size_t>(column)] = action;
    }
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Hiding a column sets its section to 0; its width is the one it comes back at.
        if (width > 0 && column >= 0 && column < LIST_COLUMN_COUNT)
            m_widths[static_cast<std::size_t>(column)] = width;
    });
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &ColumnMenu::popUp);
    connect(menu, &QMenu::aboutToShow, this, &ColumnMenu::showChoices);
    restore();
    // Brings the marks in line with the restored columns at once, without waiting for the menu to
    // open.
    showChoices();
    if (!m_settingsFile.isEmpty())
        connect(&window, &MainWindow::closeBegins, this, &ColumnMenu::keep);
}

void ColumnMenu::restore()
{
    if (m_settingsFile.isEmpty())
        return;
    const ColumnChoice kept = ColumnChoiceStore(m_settingsFile).load();
    QHeaderView* header = m_window.超级列表框1->horizontalHeader();
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        const auto at = static_cast<std::size_t>(column);
        if (kept.widths[at]) {
            // A hidden section takes the width for when it shows again.
            header->resizeSection(column, *kept.widths[at]);
            // Stored by hand, because a hidden section only remembers its new size and emits no
            // sectionResized.
            m_widths[at] = *kept.widths[at];
        }
        if (kept.hidden[at])
            m_window.chooseColumn(column, false);
    }
}

void ColumnMenu::keep() const
{
    ColumnChoice choice;
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        const auto at = static_cast<std::size_t>(column);
        choice.widths[at] = m_widths[at];
        // The store writes this flag for optional columns only, so its value for the others has no
        // effect.
        choice.hidden[at] = !m_window.isColumnChosen(column);
    }
    // Columns that cannot be kept only go unkept: they open as they always do next time.
    static_cast<void>(ColumnChoiceStore(m_settingsFile).save(choice));
}

void ColumnMenu::popUp(const QPoint& at)
{
    // The position is the header's rows area's, as for every scroll area.
    menu->popup(m_window.超级列表框1->horizontalHeader()->viewport()->mapToGlobal(at));
}

void ColumnMenu::showChoices()
{
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        QAction* action = m_actions[static_cast<std::size_t>(column)];
        if (action == nullptr)
            continue;
        // Without the blocker, setChecked() would emit toggled and call chooseColumn() as if the
        // user had clicked.
        const QSignalBlocker quiet(action);
        action->setChecked(m_window.isColumnChosen(column));
        action->setEnabled(m_window.columnHasContent(column));
    }
}
