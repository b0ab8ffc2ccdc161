/*
 * Opens the built-in home page address through a replaceable handler.
 */
#include "app/home_page.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// The function-local static gives setter and caller one shared handler, which starts empty and so
// selects the desktop.
std::function<void(const QUrl&)>& opener()
{
    static std::function<void(const QUrl&)> replacement;
    return replacement;
}

} // namespace

QUrl HomePageUrl()
{
    return QUrl(QString::fromUtf8(PV_HOME_PAGE_URL));
}

void OpenHomePage()
{
    if (opener()) {
        opener()(HomePageUrl());
        return;
    }
    QDesktopServices::openUrl(HomePageUrl());
}

void SetHomePageOpener(std::function<void(const QUrl&)> replacement)
{
    opener() = std::move(replacement);
}
