#pragma once
// The command line of the console program: proxyverify-cli [OPTION]... LIST, read with
// getopt_long, so options take GNU's forms: "-t 5", "-t5", "--threads 5", "--threads=5" and any
// unambiguous abbreviation ("--thr=5"); "--" ends the options; a later option overrides an
// earlier one.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "verify/check/probe_settings.h"
#include "verify/list/anonymity.h"
#include "verify/run/thread_count.h"

inline constexpr int32_t MAX_CLI_THREADS = CONSOLE_MAX_WORKERS;
// The window's default: an empty edit box or 0 gives as many workers.
inline constexpr int32_t DEFAULT_CLI_THREADS = DEFAULT_WORKERS;
// Beside the caller, as a script expects of a tool that writes a file: the current directory.
inline constexpr const char* DEFAULT_RESULT_PATH = "可用代理.txt";
// As a file name: standard output.
inline constexpr const char* STANDARD_STREAM_NAME = "-";

enum class ResultFormat {
    Txt,   // the line of each working proxy, CR LF, as the window's result file
    Jsonl, // one JSON object per checked proxy, one per line
    Csv,   // one CSV row per checked proxy, under a header row
};

// --shard K/N: the run checks only the lines whose number (from 1) modulo N is K - 1, so N runs
// with K = 1 to N over the same list check each line once between them.
struct Shard {
    int64_t index = 1; // K, from 1 to count
    int64_t count = 1; // N
    [[nodiscard]] bool takes(int64_t lineNumber) const { return lineNumber % count == index - 1; }
};

// The most checks begun per second that --rate takes.
inline constexpr int32_t MAX_CLI_RATE = 1'000'000;

struct CliOptions {
    std::string listPath; // the proxy file, as given
    int32_t threads = DEFAULT_CLI_THREADS;
    std::string resultPath = DEFAULT_RESULT_PATH; // STANDARD_STREAM_NAME: standard output
    ResultFormat format = ResultFormat::Txt;
    std::string failedPath; // where failing proxies go; empty: nowhere
    ProbeSettings probe;    // the built-in probe unless the options change it
    Shard shard;
    std::vector<std::string> resumePaths; // records of earlier runs: their lines are skipped
    // Records of earlier runs: the lines they found working are skipped, the rest checked again.
    std::vector<std::string> onlyFailedPaths;
    int32_t checksPerSecond = 0; // --rate; 0: no limit
    bool tidy = false; // the list is tidied (verify/list/list_tidy.h) before it is checked
    // A connect pass before the checks (connect_first_feed.h): a proxy whose connect is refused
    // or times out is recorded as its check would record it, without a request.
    bool connectFirst = false;
    // Each check under way holds a pool thread while it waits, as the window's do; otherwise a
    // few transfer loops wait for all of them (verify/run/transfer_checks.h).
    bool pooledChecks = false;
    // --anonymity and --country: the outputs keep only the working proxies of these grades and
    // countries (ISO codes as given, or names); empty: every one.
    std::vector<Anonymity> anonymities;
    std::vector<std::string> countries;
};

// --help or --version: the caller prints the text and ends with success.
struct HelpRequested {};
struct VersionRequested {};

// A usage error, with the one-line sentence that says what is wrong.
struct UsageError {
    std::string message;
};

using ParsedCommandLine = std::variant<CliOptions, HelpRequested, VersionRequested, UsageError>;

// `arguments` without the program name. Options are taken in order: the first faulty one, or
// --help or --version, decides. Not thread-safe (getopt_long keeps its state in globals); the
// program calls it once on its main thread, tests from one thread.
[[nodiscard]] ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help: every option with its default, ending in a line end.
[[nodiscard]] std::string UsageText();

// The text of --version: the program, its package and the build's version, then a line end.
[[nodiscard]] std::string VersionText();
