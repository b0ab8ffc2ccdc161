#pragma once
// "可用代理.txt": one working proxy per line (its bytes, then CR LF), only ever appended to.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

struct ResultFile {
    ResultFile() = default;
    ~ResultFile();  // closes the file; the program keeps it open until it ends
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    int fd = -1;  // opened O_APPEND by OpenResultFile; -1 when none (then nothing is saved)
    // Held while one working proxy is recorded: its line, availableCount and pane 5.
    std::mutex recordLock;
    int32_t availableCount = 0;  // working proxies found since the program started; guarded above
};

// Creates the file empty when missing, then opens it for appending without truncation. True when
// the file is open afterwards. `directory` is the program directory (UTF-8, ending in "/").
[[nodiscard]] bool OpenResultFile(ResultFile& resultFile, const std::string& directory);

// The same for a file of any name: `path` names the file itself (UTF-8). The console program
// takes it from its command line. When false, errno says why the open failed.
[[nodiscard]] bool OpenResultFileAt(ResultFile& resultFile, const std::string& path);

// Appends `proxy` and CR LF to the open file as one write, so that neither concurrent tasks nor
// another program appending to the same file can split or overwrite the line. Does nothing
// without an open file; a failed write is not reported. Callers hold recordLock.
void AppendResultLine(const ResultFile& resultFile, std::string_view proxy);
