#include "app/features/kept_thread_count.h"

#include <QLineEdit>

#include <optional>

#include "app/features/thread_count_store.h"
#include "app/window/main_window.h"
#include "app/window/thread_count_edit.h"

void KeepThreadCount(MainWindow& window, const QString& settingsFile)
{
    if (settingsFile.isEmpty())
        return;
    QLineEdit* edit = window.编辑框1;
    if (const std::optional<QString> kept = ThreadCountStore(settingsFile).load())
        edit->setText(*kept);
    // The box's text after its own handler ran, so a count of 1000 or more is kept as "1000". A
    // count that cannot be kept only goes unkept: a box at every keystroke would help nobody. A
    // text with a minus sign (a negative count, which 开始 refuses, or one being typed) is not
    // kept either, so the next start never shows a count that cannot run.
    QObject::connect(edit, &QLineEdit::textChanged, &window, [settingsFile, edit] {
        if (edit->text().contains(QLatin1Char('-')))
            return;
        static_cast<void>(ThreadCountStore(settingsFile).save(edit->text()));
    });
}
