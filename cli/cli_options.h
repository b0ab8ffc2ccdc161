#pragma once
// The command line of the console program: proxyverify-cli LIST [--threads N] [--out FILE].

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "verify/thread_count.h"

inline constexpr int32_t MAX_CLI_THREADS = CONSOLE_MAX_WORKERS;
// The window's default: an empty edit box or 0 gives as many workers.
inline constexpr int32_t DEFAULT_CLI_THREADS = DEFAULT_WORKERS;
// Beside the caller, as a script expects of a tool that writes a file: the current directory.
inline constexpr const char* DEFAULT_RESULT_PATH = "可用代理.txt";

struct CliOptions {
    std::string listPath;  // the proxy file, as given
    int32_t threads = DEFAULT_CLI_THREADS;
    std::string resultPath = DEFAULT_RESULT_PATH;
};

// --help (or -h) anywhere: the caller prints the usage and ends with success.
struct HelpRequested {};

// A usage error, with the sentence to show above the usage.
struct UsageError {
    std::string message;
};

using ParsedCommandLine = std::variant<CliOptions, HelpRequested, UsageError>;

// `arguments` without the program name. "--threads N" and "--threads=N" alike (so "--out");
// "--" ends the options. N is a decimal number from 0 to MAX_CLI_THREADS, 0 meaning the default.
// Pure; cannot fail beyond the UsageError it returns.
[[nodiscard]] ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text, ending in a line end.
[[nodiscard]] std::string UsageText();
