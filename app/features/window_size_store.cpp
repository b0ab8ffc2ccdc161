/*
 * Keeps the main window's size in an INI file between starts. KeepWindowSize first restores a
 * valid stored size, then hooks the window's closing signal to store the current one, so load and
 * save share the same three keys.
 */
#include "app/features/window_size_store.h"

#include <QSettings>

#include "app/window/main_window.h"

namespace {

const QString WIDTH_KEY = QStringLiteral("window/width");
const QString HEIGHT_KEY = QStringLiteral("window/height");
const QString MAXIMIZED_KEY = QStringLiteral("window/maximized");
// Larger than any screen: a kept size beyond it is an edited file.
constexpr int LARGEST_KEPT = 100'000;

} // namespace

std::optional<KeptWindowSize> WindowSizeStore::load() const
{
    const QSettings settings(m_file, QSettings::IniFormat);
    bool widthRead = false;
    bool heightRead = false;
    const int width = settings.value(WIDTH_KEY).toInt(&widthRead);
    const int height = settings.value(HEIGHT_KEY).toInt(&heightRead);
    // A missing or non-numeric entry clears its read flag, so one bad dimension rejects the pair:
    // 800 by 100000 passes, 800 by 100001 does not.
    if (!widthRead || !heightRead || width <= 0 || height <= 0 || width > LARGEST_KEPT ||
        height > LARGEST_KEPT)
        return std::nullopt;
    return KeptWindowSize{QSize(width, height), settings.value(MAXIMIZED_KEY).toBool()};
}

bool WindowSizeStore::save(const KeptWindowSize& size) const
{
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(WIDTH_KEY, size.client.width());
    settings.setValue(HEIGHT_KEY, size.client.height());
    settings.setValue(MAXIMIZED_KEY, size.maximized);
    // QSettings buffers writes; without this sync, the status below could miss a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void KeepWindowSize(MainWindow& window, const QString& file)
{
    if (file.isEmpty())
        return;
    if (const std::optional<KeptWindowSize> kept = WindowSizeStore(file).load())
        window.restoreSize(kept->client, kept->maximized);
    // A size that cannot be kept only goes unkept: the window opens at the form's size next time.
    QObject::connect(&window, &MainWindow::closeBegins, &window, [&window, file] {
        // The path is captured by value because this handler runs after KeepWindowSize has
        // returned.
        static_cast<void>(WindowSizeStore(file).save({window.sizeToKeep(), window.isMaximized()}));
    });
}
