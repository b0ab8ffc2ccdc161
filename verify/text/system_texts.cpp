#include "verify/text/system_texts.h"

#include "verify/text/text_encoding.h"

#include <cerrno>
#include <cstring>

namespace {

SystemTexts makeTexts()
{
    auto gbk = [](const char* utf8) { return Utf8ToAnsi(utf8); };
    SystemTexts t;
    t.start = gbk("开始");
    t.stop = gbk("停止");
    t.pause = gbk("暂停");
    t.resume = gbk("继续");
    t.ready = gbk("软件准备完毕，可以开始工作！");
    t.runStarted = gbk("工作已经开始！");
    t.runStopping = gbk("正在停止，等待进行中的验证结束……");
    t.runStopped = gbk("工作已经停止！");
    t.runPaused = gbk("工作已经暂停，需要等待线程！");
    t.runResumed = gbk("工作已经继续！");
    t.runComplete = gbk("全部代理验证完毕！");
    t.saveFailed = gbk("保存可用代理失败：");
    t.lockPassedOver = gbk("别的程序锁住了保存文件，本次验证不再等它：可用代理照常整行写入。");
    t.tipTitle = gbk("温馨提示");
    t.closeTitle = gbk("温馨提示：");
    t.emptyList = gbk("您还没有导入代理呢，验证个什么东东？");
    t.completionBox = gbk("全部代理已经验证完毕啦！\r\n"
                          "可用代理已经自动保存在软件运行目录的：可用代理.txt文件里！");
    t.resultFileFailed = gbk("打开保存文件失败！");
    t.noThreads = gbk("系统无法再创建线程，工作没有开始！\r\n请减少线程数，或结束别的程序后再试。");
    t.listNotAFile = gbk("只能导入普通文件，所选的不是文件（可能是管道、设备或目录）！");
    t.importing = gbk("正在导入代理……");
    t.cancel = gbk("取消");
    t.listTooLarge = gbk("内存不足，无法导入整个代理列表！\r\n已经导入的行保留在列表里。");
    t.closePrompt = gbk("栗鸮软件工作室又有新作品啦，进去看看吧！");
    t.memberIndex = gbk("序号");
    t.memberProxy = gbk("代理");
    return t;
}

} // namespace

const SystemTexts& Texts()
{
    static const SystemTexts texts = makeTexts();
    return texts;
}

std::string CompletionBoxText(int32_t unsaved, const std::string& reason,
                              const std::string& elsewherePath)
{
    const std::string done = Utf8ToAnsi("全部代理已经验证完毕啦！\r\n");
    if (unsaved <= 0) {
        return elsewherePath.empty()
                   ? Texts().completionBox
                   : done + Utf8ToAnsi("可用代理已经自动保存在：\r\n") + elsewherePath;
    }
    // A path stands on a line of its own: a box wraps a long line wherever the line-breaking
    // rules allow, which inside a path is in the middle of a folder's name.
    const std::string where = elsewherePath.empty()
                                  ? Utf8ToAnsi("软件运行目录的：可用代理.txt文件里")
                                  : Utf8ToAnsi("：\r\n") + elsewherePath + "\r\n";
    return done + Utf8ToAnsi("有 " + std::to_string(unsaved) + " 个可用代理没能保存到") + where +
           Utf8ToAnsi("（") + reason + Utf8ToAnsi("）！");
}

std::string ListTooLargeText(int64_t neededBytes, int64_t availableBytes)
{
    constexpr int64_t MEGABYTE = int64_t{1} << 20;
    auto megabytes = [](int64_t bytes) {
        return std::to_string((bytes + MEGABYTE - 1) / MEGABYTE);
    };
    return Utf8ToAnsi("代理列表太大，内存不够导入：需要约 " + megabytes(neededBytes) +
                      " MB，只有约 " + megabytes(availableBytes) +
                      " MB 可用。列表里没有导入任何一行。");
}

std::string SystemErrorText(int error)
{
    struct Cause {
        int error;
        const char* words; // UTF-8
    };
    static constexpr Cause CAUSES[] = {
        {ENOSPC, "磁盘空间不足"},
        {EDQUOT, "超出磁盘配额"},
        {EACCES, "没有权限"},
        {EPERM, "不允许这样操作"},
        {EROFS, "文件系统只读"},
        {EEXIST, "文件已存在"},
        {ENOENT, "文件或文件夹不存在"},
        {EISDIR, "这是一个文件夹"},
        {ENOTDIR, "路径中有一项不是文件夹"},
        {ELOOP, "符号链接太多或不能跟随"},
        {EFBIG, "文件超过大小上限"},
        {EIO, "读写出错"},
        {ENAMETOOLONG, "文件名太长"},
        {EMFILE, "本程序打开的文件太多"},
        {ENFILE, "系统打开的文件太多"},
    };
    for (const Cause& cause : CAUSES) {
        if (cause.error == error)
            return Utf8ToAnsi(cause.words);
    }
    return Utf8ToAnsi(std::strerror(error));
}
