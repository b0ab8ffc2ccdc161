/*
 * Checks the command line at two levels. Tables of arguments go straight into ParseCommandLine,
 * whose variant result holds either the options or a usage error, and the fields are compared with
 * what the arguments should give. A second table starts the real program in a scratch directory
 * and compares its exit status and the first line it writes, which covers the wording of errors
 * and the failures that show only once files are opened. A last test searches the help text for
 * options and defaults.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "cli/console_program.h"
#include "tests/cli/child_program.h"
#include "tests/support/scratch_directory.h"
#include "verify/text/text_encoding.h"

namespace {

// Quotes each word so that a failing case shows where its arguments begin and end: {"-t", "3"}
// becomes "-t" "3", and an empty argument stays visible as a pair of quotes.
std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + ("\"" + word + "\"");
    return text;
}

// Without a newline find() gives npos and substr() returns the whole text, so an empty or
// unfinished output needs no special case.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// One command line that must parse, with the values expected after defaults are filled in. The
// list path is not a field, because the test expects list.txt for each case.
struct AcceptedCase {
    std::vector<std::string> arguments;
    int32_t threads;
    std::string resultPath;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const AcceptedCase& c, std::ostream* out)
{
    *out << joined(c.arguments);
}

class AcceptedCommandLine : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedCommandLine, GivesItsOptions)
{
    const AcceptedCase& expected = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(expected.arguments);
    // get_if gives null when the result is not a set of options. The message on the next line is
    // built only if the assertion fails, so std::get<UsageError> is not reached for a good parse.
    // The pointer refers into parsed, which must outlive it.
    const auto* options = std::get_if<CliOptions>(&parsed);
    ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(options->listPath, "list.txt");
    EXPECT_EQ(options->threads, expected.threads);
    EXPECT_EQ(options->resultPath, expected.resultPath);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedCommandLine,
    ::testing::Values(AcceptedCase{{"list.txt"}, 20, "可用代理.txt"},
                      AcceptedCase{{"list.txt", "--threads", "5000"}, 5000, "可用代理.txt"},
                      AcceptedCase{{"--threads=10000", "list.txt"}, 10000, "可用代理.txt"},
                      AcceptedCase{{"list.txt", "-t", "0"}, 20, "可用代理.txt"},
                      AcceptedCase{{"-t1", "list.txt"}, 1, "可用代理.txt"},
                      AcceptedCase{{"--thr=7", "--ou", "x.txt", "list.txt"}, 7, "x.txt"},
                      AcceptedCase{{"-o", "/tmp/found.txt", "list.txt"}, 20, "/tmp/found.txt"},
                      AcceptedCase{{"list.txt", "--out=a=b.txt"}, 20, "a=b.txt"},
                      AcceptedCase{{"list.txt", "-o-"}, 20, "-"},
                      // The last of an option given twice counts, as with every GNU tool.
                      AcceptedCase{{"-t", "3", "list.txt", "--threads", "4"}, 4, "可用代理.txt"}));

TEST(CommandLine, AfterTheEndOfOptionsANameWithADashIsTheList)
{
    // The arguments start without a program name. After "--" the word -list.txt is no longer read
    // as an option, though its dash would otherwise make it one.
    const ParsedCommandLine parsed = ParseCommandLine({"-t", "3", "--", "-list.txt"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(parsed));
    EXPECT_EQ(std::get<CliOptions>(parsed).listPath, "-list.txt");
}

TEST(CommandLine, ProbeAndFormatOptionsReachTheirSettings)
{
    // Mixes whole and shortened names, and values joined by an equals sign or given as the next
    // word. The marker holds a space and still counts as one argument. Each timeout has a number
    // of its own, so a value stored in the wrong field would show.
    const ParsedCommandLine parsed = ParseCommandLine(
        {"--url=http://127.0.0.1:8/p", "--marker", "你好 MY", "--connect-t=11", "--send-timeout",
         "12", "--rec=13", "--format=csv", "--fai=bad.txt", "list.txt"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(parsed)) << std::get<UsageError>(parsed).message;
    const CliOptions& options = std::get<CliOptions>(parsed);
    EXPECT_EQ(options.probe.url, "http://127.0.0.1:8/p");
    EXPECT_EQ(options.probe.marker, Utf8ToAnsi("你好 MY")); // searched in code page 936
    EXPECT_EQ(options.probe.connectTimeout, 11);
    EXPECT_EQ(options.probe.sendTimeout, 12);
    EXPECT_EQ(options.probe.receiveTimeout, 13);
    EXPECT_EQ(options.format, ResultFormat::Csv);
    EXPECT_EQ(options.failedPath, "bad.txt");
    // --connect-f is the shortest form that works here: --connect-timeout and --connect-first
    // share everything before that letter.
    EXPECT_TRUE(std::get<CliOptions>(ParseCommandLine({"--connect-f", "list.txt"})).connectFirst);

    const ParsedCommandLine more =
        ParseCommandLine({"--retries=3", "--max-time", "90", "--tidy", "list.txt"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(more)) << std::get<UsageError>(more).message;
    EXPECT_EQ(std::get<CliOptions>(more).probe.retries, 3);
    // The option takes seconds and the limit is held in milliseconds: 90 * 1000 = 90,000.
    EXPECT_EQ(std::get<CliOptions>(more).probe.limits.maxSendMilliseconds, 90'000);
    EXPECT_TRUE(std::get<CliOptions>(more).tidy);

    // Nothing set: the built-in probe, exactly.
    const CliOptions plain = std::get<CliOptions>(ParseCommandLine({"list.txt"}));
    // Compared with a default-constructed ProbeSettings instead of written-out values, so a
    // changed default does not need a change here.
    const ProbeSettings builtIn;
    EXPECT_EQ(plain.probe.url, builtIn.url);
    EXPECT_EQ(plain.probe.marker, builtIn.marker);
    EXPECT_EQ(plain.probe.connectTimeout, builtIn.connectTimeout);
    EXPECT_EQ(plain.format, ResultFormat::Txt);
    EXPECT_TRUE(plain.failedPath.empty());
    EXPECT_EQ(plain.probe.retries, 0);
    EXPECT_EQ(plain.probe.limits.maxSendMilliseconds, builtIn.limits.maxSendMilliseconds);
    EXPECT_FALSE(plain.tidy);
    EXPECT_FALSE(plain.connectFirst);
}

// Command lines run through the real program: the exit status, and the first line it writes
// (stdout for --help and --version, stderr otherwise).
struct OptionLineCase {
    std::vector<std::string> arguments;
    int status;
    std::string firstLine;
};

// The overload for this table's type, needed for the same reason as the one for AcceptedCase.
void PrintTo(const OptionLineCase& c, std::ostream* out)
{
    *out << joined(c.arguments);
}

class OptionLine : public ::testing::TestWithParam<OptionLineCase> {};

TEST_P(OptionLine, EndsWithItsStatusAndFirstLine)
{
    // A new directory for each case, so a file left by one case cannot affect the check at the end
    // of another. The cases name list.txt, empty.txt and missing.txt relative to it; the last is
    // left unwritten on purpose.
    const testbed::ScratchDirectory scratch;
    (void)scratch.write("list.txt", "127.0.0.1:1\r\n");
    (void)scratch.write("empty.txt", "");
    const OptionLineCase& c = GetParam();
    const ChildOutcome outcome = RunChild({c.arguments, scratch.path().string(), {}});
    EXPECT_EQ(outcome.status, c.status) << outcome.errorOutput;
    // The cases with a completed status are requests for help or the version, so the status alone
    // decides which stream holds the line. A case that completed a real check would break this
    // rule.
    const bool toStdout = c.status == EXIT_RUN_COMPLETED;
    EXPECT_EQ(firstLine(toStdout ? outcome.standardOutput : outcome.errorOutput), c.firstLine);
    // Compares the whole of standard error, not only its first line, so extra output after a usage
    // error fails the case. Status EXIT_NOT_RUN is left out, as its messages are checked by their
    // first line alone.
    if (c.status == EXIT_USAGE) {
        // One line that says what is wrong, then where to look; never the whole usage.
        EXPECT_EQ(outcome.errorOutput, c.firstLine + "\nTry 'proxyverify-cli --help'.\n");
    }
    // Help and version text must leave standard error empty, so a caller that treats output there
    // as trouble is not misled.
    if (toStdout) {
        EXPECT_EQ(outcome.errorOutput, "");
    }
    // Nothing was run, so nothing was made.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / DEFAULT_RESULT_PATH));
}

// The prefix the program puts before its own messages; the expected lines below are built on it.
const std::string P = "proxyverify-cli: ";
// PV_TEST_VERSION must be a string literal, since it is joined to the text before it at compile
// time.
const std::string VERSION_LINE = "proxyverify-cli (proxyverify) " PV_TEST_VERSION;
const std::string USAGE_LINE = "Usage: proxyverify-cli [OPTION]... LIST";

// The cases run from help and version, through usage errors, to runs that cannot start. Help and
// version win even with a list present or missing. A shortened name is reported in full: --thr
// without a value complains about --threads. The word after an option that needs a value is taken
// as that value even with a dash, so "-t -5" is a range error and not an unknown option. Limits
// are tried just outside: 10001 threads, 6 retries, 0 and 601 seconds. 99999999999 does not fit in
// 32 bits and must be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionLine,
    ::testing::Values(
        OptionLineCase{{"--help"}, EXIT_RUN_COMPLETED, USAGE_LINE},
        OptionLineCase{{"list.txt", "-h"}, EXIT_RUN_COMPLETED, USAGE_LINE},
        OptionLineCase{{"--he"}, EXIT_RUN_COMPLETED, USAGE_LINE},
        OptionLineCase{{"-V"}, EXIT_RUN_COMPLETED, VERSION_LINE},
        OptionLineCase{{"--version", "list.txt"}, EXIT_RUN_COMPLETED, VERSION_LINE},
        OptionLineCase{{}, EXIT_USAGE, P + "no proxy list given"},
        OptionLineCase{{"list.txt", "other.txt"},
                       EXIT_USAGE,
                       P + "only one proxy list, please: 'other.txt' is one too many"},
        OptionLineCase{{"list.txt", "--thread-count", "5"},
                       EXIT_USAGE,
                       P + "unrecognized option '--thread-count'"},
        OptionLineCase{{"-x", "list.txt"}, EXIT_USAGE, P + "invalid option -- 'x'"},
        OptionLineCase{{"list.txt", "--f=x"},
                       EXIT_USAGE,
                       P + "option '--f' is ambiguous; possibilities: '--format' '--failed' "
                           "'--forbidden'"},
        OptionLineCase{{"list.txt", "--version=2"},
                       EXIT_USAGE,
                       P + "option '--version' doesn't allow an argument"},
        OptionLineCase{{"list.txt", "--connect-first=yes"},
                       EXIT_USAGE,
                       P + "option '--connect-first' doesn't allow an argument"},
        OptionLineCase{
            {"list.txt", "--threads"}, EXIT_USAGE, P + "option '--threads' requires an argument"},
        OptionLineCase{
            {"list.txt", "--thr"}, EXIT_USAGE, P + "option '--threads' requires an argument"},
        OptionLineCase{{"list.txt", "-t"}, EXIT_USAGE, P + "option requires an argument -- 't'"},
        OptionLineCase{{"list.txt", "--threads", "many"},
                       EXIT_USAGE,
                       P + "--threads takes a number from 0 to 10000, not 'many'"},
        OptionLineCase{{"list.txt", "-t", "-5"},
                       EXIT_USAGE,
                       P + "--threads takes a number from 0 to 10000, not '-5'"},
        OptionLineCase{{"list.txt", "-t+5"},
                       EXIT_USAGE,
                       P + "--threads takes a number from 0 to 10000, not '+5'"},
        OptionLineCase{{"list.txt", "--threads=10001"},
                       EXIT_USAGE,
                       P + "--threads takes a number from 0 to 10000, not '10001'"},
        OptionLineCase{{"list.txt", "-t", "99999999999"},
                       EXIT_USAGE,
                       P + "--threads takes a number from 0 to 10000, not '99999999999'"},
        OptionLineCase{{"list.txt", "--out="}, EXIT_USAGE, P + "--out needs a file name"},
        OptionLineCase{{"list.txt", "--retries=6"},
                       EXIT_USAGE,
                       P + "--retries takes a number from 0 to 5, not '6'"},
        OptionLineCase{{"list.txt", "--retries", "-1"},
                       EXIT_USAGE,
                       P + "--retries takes a number from 0 to 5, not '-1'"},
        OptionLineCase{{"list.txt", "--max-time=0"},
                       EXIT_USAGE,
                       P + "--max-time takes a number of seconds from 1 to 600, not '0'"},
        OptionLineCase{{"list.txt", "--max-time=601"},
                       EXIT_USAGE,
                       P + "--max-time takes a number of seconds from 1 to 600, not '601'"},
        OptionLineCase{{"list.txt", "--tidy=yes"},
                       EXIT_USAGE,
                       P + "option '--tidy' doesn't allow an argument"},
        OptionLineCase{{"list.txt", "--format=xml"},
                       EXIT_USAGE,
                       P + "--format takes txt, jsonl or csv, not 'xml'"},
        OptionLineCase{{"list.txt", "--url=ftp://127.0.0.1/"},
                       EXIT_USAGE,
                       P + "--url takes an http:// or https:// address, not 'ftp://127.0.0.1/'"},
        OptionLineCase{{"list.txt", "--url", "http://"},
                       EXIT_USAGE,
                       P + "--url takes an http:// or https:// address, not 'http://'"},
        OptionLineCase{{"list.txt", "--marker="},
                       EXIT_USAGE,
                       P + "--marker must not be empty: every reply would hold it"},
        OptionLineCase{{"list.txt", "--marker=a\xF0\x9F\x98\x80"},
                       EXIT_USAGE,
                       P + "--marker must be UTF-8 text whose every character code page 936 has, "
                           "not 'a\xF0\x9F\x98\x80'"},
        OptionLineCase{{"list.txt", "--connect-timeout=0"},
                       EXIT_USAGE,
                       P + "--connect-timeout takes a number of milliseconds above 0, not '0'"},
        OptionLineCase{{"list.txt", "--send-timeout", "-1"},
                       EXIT_USAGE,
                       P + "--send-timeout takes a number of milliseconds above 0, not '-1'"},
        OptionLineCase{{"list.txt", "--receive-timeout=5s"},
                       EXIT_USAGE,
                       P + "--receive-timeout takes a number of milliseconds, not '5s'"},
        // Nothing can be checked: status 1, with the system's reason.
        OptionLineCase{{"missing.txt"},
                       EXIT_NOT_RUN,
                       P + "cannot read the proxy list \"missing.txt\": No such file or directory"},
        OptionLineCase{{"."}, EXIT_NOT_RUN, P + "cannot read the proxy list \".\": Is a directory"},
        OptionLineCase{{"empty.txt"},
                       EXIT_NOT_RUN,
                       P + "the proxy list \"empty.txt\" holds no proxy: nothing to check"},
        OptionLineCase{{"list.txt", "-o", "no/such/folder/found.txt"},
                       EXIT_NOT_RUN,
                       P + "cannot open \"no/such/folder/found.txt\" for appending: No such file "
                           "or directory"},
        OptionLineCase{{"list.txt", "--failed=f.txt", "-o", "."},
                       EXIT_NOT_RUN,
                       P + "cannot open \".\" for appending: Is a directory"}));

// Every option the program takes is in --help, with its default.
TEST(HelpText, NamesEveryOptionWithItsDefault)
{
    // Calls the text's source directly, with no child process; the --help cases above cover the
    // way to standard output.
    const std::string help = UsageText();
    // Each entry is searched with its short form and the name of its value, so changing either in
    // the help text means changing it here.
    for (const char* option :
         {"-t, --threads=N", "-o, --out=FILE", "--format=FORMAT", "--failed=FILE", "--url=URL",
          "--marker=TEXT", "--connect-timeout=MS", "--send-timeout=MS", "--receive-timeout=MS",
          "-h, --help", "-V, --version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Defaults held in constants are joined in from them, so the help text must follow when a
    // constant changes. "(default 20" has no closing parenthesis because more words may follow the
    // number there.
    for (const std::string& value :
         {std::string("(default 20"), std::string("(default ") + DEFAULT_RESULT_PATH,
          std::string("txt: the line of each working proxy (default)"),
          std::string(PROBE_URL) + ")", std::string("(default ") + MARKER_TEXT_UTF8 + ")",
          std::string("(default 5000)"), std::string("they are not written")})
        EXPECT_NE(help.find(value), std::string::npos) << value;
}

} // namespace
