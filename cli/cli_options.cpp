#include "cli/cli_options.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view THREADS_OPTION = "--threads";
constexpr std::string_view OUT_OPTION = "--out";

// Digits only: no sign, no blanks, nothing after the number.
std::optional<int32_t> parseThreadCount(std::string_view text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end)
        return std::nullopt;
    if (value < 0 || value > MAX_CLI_THREADS)
        return std::nullopt;
    return value == 0 ? DEFAULT_CLI_THREADS : value;
}

class Parser {
public:
    explicit Parser(const std::vector<std::string>& arguments) : m_arguments(arguments) {}

    ParsedCommandLine run()
    {
        bool optionsEnded = false;
        for (m_next = 0; m_next < m_arguments.size();) {
            const std::string& argument = m_arguments[m_next++];
            const bool isOption = !optionsEnded && argument.size() > 1 && argument.front() == '-';
            if (!isOption) {
                if (!takeList(argument))
                    return m_error;
                continue;
            }
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--help" || argument == "-h") {
                return HelpRequested{};
            } else if (!takeOption(argument)) {
                return m_error;
            }
        }
        if (!m_haveList)
            return UsageError{"no proxy list given"};
        return m_options;
    }

private:
    bool fail(std::string message)
    {
        m_error = UsageError{std::move(message)};
        return false;
    }

    bool takeList(const std::string& argument)
    {
        if (m_haveList)
            return fail("only one proxy list, please: \"" + argument + "\" is one too many");
        m_options.listPath = argument;
        m_haveList = true;
        return true;
    }

    // "--name=value" or "--name value".
    bool takeOption(const std::string& argument)
    {
        const std::string_view text = argument;
        const std::size_t equals = text.find('=');
        const std::string_view name = text.substr(0, equals);
        if (name != THREADS_OPTION && name != OUT_OPTION)
            return fail("unknown option " + std::string(name));
        std::string value;
        if (equals != std::string_view::npos) {
            value = text.substr(equals + 1);
        } else if (m_next < m_arguments.size()) {
            value = m_arguments[m_next++];
        } else {
            return fail(std::string(name) + " needs a value");
        }
        return name == THREADS_OPTION ? takeThreads(value) : takeOut(value);
    }

    bool takeThreads(const std::string& value)
    {
        if (m_haveThreads)
            return fail("--threads given twice");
        const std::optional<int32_t> count = parseThreadCount(value);
        if (!count) {
            return fail("--threads takes a number from 0 to " + std::to_string(MAX_CLI_THREADS) +
                        ", not \"" + value + "\"");
        }
        m_options.threads = *count;
        m_haveThreads = true;
        return true;
    }

    bool takeOut(const std::string& value)
    {
        if (m_haveOut)
            return fail("--out given twice");
        if (value.empty())
            return fail("--out needs a file name");
        m_options.resultPath = value;
        m_haveOut = true;
        return true;
    }

    const std::vector<std::string>& m_arguments;
    std::size_t m_next = 0;
    CliOptions m_options;
    UsageError m_error;
    bool m_haveList = false;
    bool m_haveThreads = false;
    bool m_haveOut = false;
};

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    return Parser(arguments).run();
}

std::string UsageText()
{
    return "usage: proxyverify-cli LIST [--threads N] [--out FILE]\n"
           "\n"
           "Checks every proxy of LIST (one per line, ending in LF or CR LF) by fetching the probe\n"
           "page through it, and appends each working proxy to FILE as soon as it is found.\n"
           "\n"
           "  --threads N  checks at once, 1 to " + std::to_string(MAX_CLI_THREADS) +
           " (0 or none: " + std::to_string(DEFAULT_CLI_THREADS) + ")\n"
           "  --out FILE   where working proxies are appended (default: " + DEFAULT_RESULT_PATH +
           " in the current directory)\n"
           "\n"
           "Ctrl+C stops: queued checks end unchecked, running ones finish. A second Ctrl+C ends at\n"
           "once; every proxy found is already saved.\n"
           "Exit status: 0 the run completed, 1 nothing was checked (usage error, unreadable LIST,\n"
           "unwritable FILE, a thread count the open-file limit cannot carry), 130 stopped.\n";
}
