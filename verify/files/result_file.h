#pragma once
// "可用代理.txt": one working proxy per line (its bytes, then CR LF), only ever appended to.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "verify/files/lock_patience.h"

struct ResultFile {
    ResultFile() = default;
    ~ResultFile(); // closes the file; the program keeps it open until it ends
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    int fd = -1; // a regular file opened O_APPEND by OpenResultFile; -1 when none
    // A character device or a descriptor of the process's own (standard output) rather than a
    // file: written as a stream, without the lock and the look at its last byte.
    bool isStream = false;
    int openError = 0; // the errno of the last opening that failed, 0 while none did
    // Held while one working proxy is recorded: its line, the counts below and pane 5.
    std::mutex recordLock;
    // Guarded by recordLock. Working proxies found since the program started, and how many of
    // them are in the file; they differ once a line could not be written whole (or there is no
    // file), and the window then says so.
    int32_t availableCount = 0;
    int32_t savedCount = 0;
    int lastSaveError = 0; // the errno of the last line that could not be saved, 0 while none
    // How long a write waits for the file's lock when another program holds it: the run's (see
    // RunContext), or the file's own while no run owns it. Never null.
    LockPatience ownLockPatience;
    LockPatience* lockPatience = &ownLockPatience;
};

// What an opening takes besides a regular file.
enum class ResultTarget {
    RegularFile,
    // Also a character device (/dev/null, a terminal) and, through /proc/self/fd or /dev/stdout,
    // a descriptor the process already holds (a pipe): written as streams.
    FileOrStream,
};

// Creates the file empty when missing, then opens it for appending without truncation. True when
// the file is open afterwards. `directory` is the program directory (UTF-8, ending in "/").
[[nodiscard]] bool OpenResultFile(ResultFile& resultFile, const std::string& directory);

// The same for a file of any name: `path` names the file itself (UTF-8). The console program
// takes it from its command line. A regular file is taken only when it passes the file-trust rule
// (verify/file_trust: it belongs to the user or root, in a directory others cannot change); a
// FIFO, a directory and, unless `target` takes streams, a device are refused without waiting for
// anything (a FIFO nobody reads would hold every working proxy). A symbolic link, for a folder on
// the way or for the file itself, is followed only when it passes the same rule
// (verify/files/trusted_place), so that a link planted in a shared directory cannot aim the
// program's writes at a file of someone else's choosing. On failure `whyNot`, when given, gets
// the reason in English, and resultFile.openError the errno (EPERM for the rule).
[[nodiscard]] bool OpenResultFileAt(ResultFile& resultFile, const std::string& path,
                                    std::string* whyNot = nullptr,
                                    ResultTarget target = ResultTarget::RegularFile);

// Appends `proxy` and CR LF, written whole (a short write is continued) under O_APPEND, so that
// neither concurrent tasks nor another program appending to the same file can overwrite the
// line. A line that cannot go in whole (a full disk, the file-size limit) is taken back, so the
// file is as it was before and the failure is returned. A file that ends inside a line anyway
// (a killed program, another program's cut-off write) gets that line ended first, so the new line
// never joins the fragment: after a CR only LF, after any other byte CR LF. The look at the last
// byte and the write are one step under an advisory lock (flock) of the file, held for this line
// only, so two programs appending to one file never leave a blank or a merged line. A lock that
// another program keeps is waited for as the file's lockPatience allows (once a run at most, never
// during a stop); the line then goes in whole without it, and lockPatience notes that it was passed
// over. Returns 0 when the line is in the file, else the errno of the failure (EBADF without an
// open file). Callers hold recordLock.
[[nodiscard]] int AppendResultLine(const ResultFile& resultFile, std::string_view proxy);

// The same for bytes that already end their own line (a record of the console program's): written
// whole, after the fragment's line end when the file ends inside a line, under the same lock.
// A stream is written as it is. Returns 0 or the errno of the failure.
[[nodiscard]] int AppendWholeLines(const ResultFile& resultFile, std::string_view lines);

// Why a line could not be saved, for the window: code page 936, in the system's language for
// the usual causes, the system's own words otherwise.
[[nodiscard]] std::string DescribeSaveError(int error);

// Pane 5: the number found, and beside it the number saved when they differ. Code page 936.
[[nodiscard]] std::string AvailablePaneText(int32_t found, int32_t saved);
