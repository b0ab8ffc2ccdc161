#pragma once
// Reading the proxy list named on the command line.

#include <string>
#include <variant>

struct ReadFailure {
    std::string reason;  // the system's words for it, e.g. "No such file or directory"
};

// The whole file's bytes, or why it could not be read (missing, a directory, no permission, a
// read error). Unlike the window's import, which takes an unreadable file as an empty one, the
// console program must tell the two apart: one is a usage error, the other a list to finish.
[[nodiscard]] std::variant<std::string, ReadFailure> ReadListFile(const std::string& path);
