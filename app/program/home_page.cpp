#include "app/program/home_page.h"

#include "app/program/program_directory.h"

#include "app/window/gbk_text.h"
#include "verify/text/system_texts.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view BUILD_HOME_PAGE = PV_HOME_PAGE_URL;
// Where the guide lies among the documents, and beside the program in the build folder.
constexpr const char* GUIDE_NAME = "guide/index.html";

std::function<bool(const QUrl&)>& opener()
{
    static std::function<bool(const QUrl&)> replacement;
    return replacement;
}

bool isFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string GuideFile(const std::string& programDirectory)
{
    const std::filesystem::path directory(programDirectory);
    const std::filesystem::path installed =
        (directory / PV_INSTALLED_DOCUMENTS / GUIDE_NAME).lexically_normal();
    const std::filesystem::path beside = (directory / GUIDE_NAME).lexically_normal();
    if (!isFile(installed) && isFile(beside)) {
        return beside.string();
    }
    return installed.string();
}

QUrl HomePageUrl()
{
    if (!BUILD_HOME_PAGE.empty()) {
        return QUrl(QString::fromUtf8(BUILD_HOME_PAGE.data(),
                                      static_cast<qsizetype>(BUILD_HOME_PAGE.size())));
    }
    return QUrl::fromLocalFile(QString::fromStdString(GuideFile(ProgramFileDirectory())));
}

QString NoBrowserText()
{
    return QStringLiteral("无法打开浏览器。请阅读使用说明：\n%1")
        .arg(QString::fromStdString(GuideFile(ProgramFileDirectory())));
}

void OpenHomePage()
{
    const QUrl url = HomePageUrl();
    const bool opened = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (opened)
        return;
    // Like the system's own boxes: task-modal with no owner window, an information icon.
    QMessageBox box(QMessageBox::Information, DecodeGbk(Texts().tipTitle), NoBrowserText(),
                    QMessageBox::Ok);
    box.exec();
}

void SetHomePageOpener(std::function<bool(const QUrl&)> replacement)
{
    opener() = std::move(replacement);
}
