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
constexpr const char* README_NAME = "README.md";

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

std::string ReadmeFile(const std::string& programDirectory)
{
    const std::filesystem::path directory(programDirectory);
    const std::filesystem::path installed =
        (directory / PV_INSTALLED_DOCUMENTS / README_NAME).lexically_normal();
    const std::filesystem::path beside = (directory / README_NAME).lexically_normal();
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
    return QUrl::fromLocalFile(QString::fromStdString(ReadmeFile(ProgramFileDirectory())));
}

QString NoBrowserText()
{
    return QStringLiteral("无法打开浏览器。请阅读说明文件：\n%1")
        .arg(QString::fromStdString(ReadmeFile(ProgramFileDirectory())));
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
