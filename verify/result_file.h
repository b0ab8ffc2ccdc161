#pragma once
// "可用代理.txt": one working proxy per line (its bytes, then CR LF), only ever appended to.

#include <cstdint>
#include <mutex>
#include <string>

struct ResultFile {
    int fd = -1;  // opened O_APPEND by OpenResultFile; -1 when none (then nothing is saved)
    // Held while one working proxy is recorded: its line, availableCount and pane 5.
    std::mutex recordLock;
    int32_t availableCount = 0;  // working proxies found since the program started; guarded above
};

// Creates the file empty when missing, then opens it for appending without truncation. True when
// the file is open afterwards. `directory` is the program directory (UTF-8, ending in "/").
[[nodiscard]] bool OpenResultFile(ResultFile& resultFile, const std::string& directory);
