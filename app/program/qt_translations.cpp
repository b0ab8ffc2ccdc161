#include "app/program/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Every text of the window is Simplified Chinese, so Qt's are too, not the locale's.
constexpr const char* QT_TRANSLATION = "qtbase_zh_CN";

} // namespace

bool InstallQtTranslations()
{
    // Lives as long as the program: the application keeps only a pointer to it. Installed once,
    // since the application would search a second copy of it in vain.
    static QTranslator translator;
    static bool installed = false;
    if (installed)
        return true;
    installed = translator.load(QString::fromLatin1(QT_TRANSLATION),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                QCoreApplication::installTranslator(&translator);
    return installed;
}
