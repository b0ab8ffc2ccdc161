/*
 * Turns column widths and hidden flags into INI entries and back. Both directions build their keys
 * through the same two helpers, so column 0's width is found under columns/number/width. Loading
 * judges each value by itself, so an unusable entry costs only its own column its setting. Saving
 * replaces the whole group.
 */
#include "app/features/column_choice_store.h"

#include <QSettings>

#include "app/window/main_window.h"

namespace {

const QString GROUP = QStringLiteral("columns");
// The settings' own names of the columns, in column order; never shown.
const char* const COLUMN_WORDS[LIST_COLUMN_COUNT] = {"number", "proxy",     "status",  "time",
                                                     "exit",   "anonymity", "country", "network"};
// Wider than any screen: a kept width beyond it is an edited file.
constexpr int WIDEST_KEPT = 100'000;

QString widthKey(int column)
{
    return QString::fromLatin1(COLUMN_WORDS[column]) + QStringLiteral("/width");
}

QString hiddenKey(int column)
{
    return QString::fromLatin1(COLUMN_WORDS[column]) + QStringLiteral("/hidden");
}

} // namespace

ColumnChoice ColumnChoiceStore::load() const
{
    QSettings settings(m_file, QSettings::IniFormat);
    settings.beginGroup(GROUP);
    ColumnChoice choice;
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        bool read = false;
        // A missing key or text that is no number leaves read false. The range then drops 0 and
        // 100001 but takes 100000.
        const int width = settings.value(widthKey(column)).toInt(&read);
        if (read && width > 0 && width <= WIDEST_KEPT)
            choice.widths[static_cast<std::size_t>(column)] = width;
        const QVariant hidden = settings.value(hiddenKey(column));
        // Only "true" hides: anything else leaves the column shown, as it opens.
        if (MainWindow::IsOptionalColumn(column) && hidden.toString() == QStringLiteral("true"))
            choice.hidden[static_cast<std::size_t>(column)] = true;
    }
    return choice;
}

bool ColumnChoiceStore::save(const ColumnChoice& choice) const
{
    QSettings settings(m_file, QSettings::IniFormat);
    // Clears the group first, so a column without a width now leaves no older width behind.
    settings.remove(GROUP);
    settings.beginGroup(GROUP);
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        const auto at = static_cast<std::size_t>(column);
        if (choice.widths[at])
            settings.setValue(widthKey(column), *choice.widths[at]);
        if (MainWindow::IsOptionalColumn(column))
            settings.setValue(hiddenKey(column), choice.hidden[at]);
    }
    settings.endGroup();
    // Writes now instead of at destruction, so that the status read next covers the write itself.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
