#include "verify/system_texts.h"

#include "verify/text_encoding.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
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
