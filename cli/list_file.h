#pragma once
// Reading the proxy list named on the command line.

#include <string>
#include <variant>

#include <functional>

struct ReadFailure {
    std::string reason;   // the system's words for it, e.g. "No such file or directory"
    bool stopped = false; // a stop signal came while the list was still being read
};

// LIST "-" names standard input.
inline constexpr const char* STANDARD_INPUT_LIST = "-";

// Waits until the descriptor can be read; false when the program is told to stop meanwhile.
using InputWait = std::function<bool(int fd)>;

// The list's bytes up to its first zero byte (the import takes nothing after it, so a list like
// /dev/zero ends at once), or why it could not be read (missing, a directory, no permission, a
// read error, more than the memory holds, a stop signal). A FIFO, a terminal or standard input
// is read to its end, each read only once `waitForInput` says there is something to take, so
// the program stays responsive while a writer is slow or absent. Unlike the window's import,
// which takes an unreadable file as an empty one, the console program must tell the two apart:
// one is a usage error, the other a list to finish.
[[nodiscard]] std::variant<std::string, ReadFailure> ReadListFile(const std::string& path,
                                                                  const InputWait& waitForInput);
