#pragma once
// The system's own texts in code page 936, converted once from the UTF-8 literals of the source.
// A row's status texts belong to the status vocabulary (row_status.h).
// Thread-safe after the first call (function-local statics).

#include <cstdint>
#include <string>

struct SystemTexts {
    // Captions of 按钮1 and 按钮2.
    std::string start;  // 开始
    std::string stop;   // 停止
    std::string pause;  // 暂停
    std::string resume; // 继续
    // Pane 1 messages.
    std::string ready;          // 软件准备完毕，可以开始工作！
    std::string runStarted;     // 工作已经开始！
    std::string runStopping;    // 正在停止，等待进行中的验证结束……
    std::string runStopped;     // 工作已经停止！
    std::string runPaused;      // 工作已经暂停，需要等待线程！
    std::string runResumed;     // 工作已经继续！
    std::string runComplete;    // 全部代理验证完毕！
    std::string saveFailed;     // 保存可用代理失败：(followed by the reason)
    std::string lockPassedOver; // 别的程序锁住了保存文件…
    // Message boxes.
    std::string tipTitle;   // 温馨提示
    std::string closeTitle; // 温馨提示：
    std::string emptyList;  // 您还没有导入代理呢，验证个什么东东？
    std::string completionBox; // 全部代理已经验证完毕啦！\r\n可用代理已经自动保存在…
    std::string resultFileFailed; // 打开保存文件失败！
    std::string noThreads;        // 系统无法再创建线程，工作没有开始！…
    std::string listNotAFile;     // 只能导入普通文件…
    std::string listTooLarge;     // 内存不足…
    std::string importing;        // 正在导入代理……
    std::string cancel;           // 取消
    std::string closePrompt;      // 栗鸮软件工作室又有新作品啦，进去看看吧！
    // Task parameter member names.
    std::string memberIndex; // 序号
    std::string memberProxy; // 代理
};

const SystemTexts& Texts();

// The completion box of a run in which `unsaved` working proxies could not be written to the
// result file, the last time for `reason` (code page 936); the usual text when none. The usual
// words name the program's directory; a result file elsewhere (an installed program's, in the
// user's data directory) is named by its full path `elsewherePath` (code page 936) instead, on a
// line of its own.
[[nodiscard]] std::string CompletionBoxText(int32_t unsaved, const std::string& reason,
                                            const std::string& elsewherePath = std::string());

// What a failed file operation's errno means, for the window: code page 936, in Chinese for the
// causes a user can meet (a full disk, a read-only or forbidden place, a missing folder, a file
// past its size limit, ...), the system's own words for any other.
[[nodiscard]] std::string SystemErrorText(int error);

// The box that refuses a list before any of it is imported: "代理列表太大，内存不够导入：需要约
// 2300 MB，只有约 900 MB 可用。列表里没有导入任何一行。" (megabytes rounded up).
[[nodiscard]] std::string ListTooLargeText(int64_t neededBytes, int64_t availableBytes);

// The result file's name in the program directory (UTF-8, as file names are).
inline constexpr const char* RESULT_FILE_NAME = "可用代理.txt";
