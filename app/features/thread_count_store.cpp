#include "app/features/thread_count_store.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString KEY = QStringLiteral("window/threads");
// Longer than any count the box clamps to, shorter than a pasted paragraph.
constexpr qsizetype LONGEST_KEPT = 16;

bool isTypedCount(const QString& text)
{
    return text.size() <= LONGEST_KEPT && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
           });
}

} // namespace

std::optional<QString> ThreadCountStore::load() const
{
    const QSettings settings(m_file, QSettings::IniFormat);
    if (!settings.contains(KEY))
        return std::nullopt;
    const QString count = settings.value(KEY).toString();
    if (!isTypedCount(count))
        return std::nullopt;
    return count;
}

bool ThreadCountStore::save(const QString& count) const
{
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(KEY, count);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
