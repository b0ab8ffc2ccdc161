#include "app/features/result_folder_command.h"

#include <QDesktopServices>
#include <QString>

#include <string>

#include "app/features/command_prompts.h"
#include "app/window/gbk_text.h"
#include "verify/files/result_file.h"
#include "verify/run/run_context.h"
#include "verify/text/system_texts.h"

void OpenResultFolder(const RunContext& context, CommandPrompts& prompts,
                      const FolderOpener& opener)
{
    const std::string& directory = context.resultDirectory;
    if (directory.empty()) {
        prompts.tell(DecodeGbk(Texts().resultFileFailed));
        return;
    }
    const QString folder = QString::fromStdString(directory);
    const QUrl url = QUrl::fromLocalFile(folder);
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        prompts.tell(QStringLiteral("无法打开文件管理器。可用代理保存在：%1")
                         .arg(folder + QString::fromUtf8(RESULT_FILE_NAME)));
    }
}
