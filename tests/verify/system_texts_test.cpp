#include "verify/text/system_texts.h"

#include "verify/text/text_encoding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

struct TextCase {
    // A pointer to member lets the loop pick a different text from the same object for each row.
    std::string SystemTexts::*member;
    const char* utf8;
};

// Every text exists in code page 936, so none may carry a "?" of an unmappable character, and each
// must read back as the literal it came from.
TEST(SystemTextsTest, EveryTextIsItsLiteralInCodePage936)
{
    const TextCase cases[] = {
        {&SystemTexts::start, "开始"},
        {&SystemTexts::stop, "停止"},
        {&SystemTexts::pause, "暂停"},
        {&SystemTexts::resume, "继续"},
        {&SystemTexts::ready, "软件准备完毕，可以开始工作！"},
        {&SystemTexts::runStarted, "工作已经开始！"},
        {&SystemTexts::runStopping, "正在停止，等待进行中的验证结束……"},
        {&SystemTexts::runStopped, "工作已经停止！"},
        {&SystemTexts::runPaused, "工作已经暂停，需要等待线程！"},
        {&SystemTexts::runResumed, "工作已经继续！"},
        {&SystemTexts::runComplete, "全部代理验证完毕！"},
        {&SystemTexts::tipTitle, "温馨提示"},
        {&SystemTexts::closeTitle, "温馨提示："},
        {&SystemTexts::emptyList, "您还没有导入代理呢，验证个什么东东？"},
        {&SystemTexts::completionBox,
         "全部代理已经验证完毕啦！\r\n可用代理已经自动保存在软件运行目录的：可用代理.txt文件里！"},
        {&SystemTexts::resultFileFailed, "打开保存文件失败！"},
        {&SystemTexts::closePrompt, "栗鸮软件工作室又有新作品啦，进去看看吧！"},
        {&SystemTexts::memberIndex, "序号"},
        {&SystemTexts::memberProxy, "代理"},
    };
    const SystemTexts& texts = Texts();
    for (const TextCase& c : cases) {
        const std::string& text = texts.*c.member;
        EXPECT_EQ(text.find('?'), std::string::npos) << c.utf8;
        EXPECT_EQ(AnsiToUtf8(text), c.utf8);
    }
    EXPECT_EQ(texts.memberIndex, "\xD0\xF2\xBA\xC5");
    EXPECT_EQ(&Texts(), &texts);
}

} // namespace

namespace {

// The window is Chinese throughout: the errno values a user meets read in Chinese, in code page
// 936 like every window text; any other keeps the system's words.
TEST(SystemErrorTextTest, UsualCausesInChineseOthersInTheSystemsWords)
{
    const std::pair<int, const char*> chinese[] = {
        {ENOSPC, "磁盘空间不足"},    {EROFS, "文件系统只读"},        {EACCES, "没有权限"},
        {EFBIG, "文件超过大小上限"}, {ENOENT, "文件或文件夹不存在"},
    };
    for (const auto& [error, words] : chinese)
        EXPECT_EQ(AnsiToUtf8(SystemErrorText(error)), words) << error;
    for (const int error :
         {EPERM, EDQUOT, EEXIST, EISDIR, ENOTDIR, ELOOP, EIO, ENAMETOOLONG, EMFILE, ENFILE}) {
        const std::string text = AnsiToUtf8(SystemErrorText(error));
        EXPECT_NE(text, std::strerror(error)) << error;
        EXPECT_GT(static_cast<unsigned char>(text[0]), 0x7F) << error << ": " << text;
    }
    EXPECT_EQ(SystemErrorText(ECONNRESET), std::strerror(ECONNRESET));
}

} // namespace
