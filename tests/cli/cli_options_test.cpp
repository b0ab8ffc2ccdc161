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

namespace {

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + ("\"" + word + "\"");
    return text;
}

struct AcceptedCase {
    std::vector<std::string> arguments;
    std::string listPath;
    int32_t threads;
    std::string resultPath;
};

void PrintTo(const AcceptedCase& c, std::ostream* out)
{
    *out << joined(c.arguments);
}

class AcceptedCommandLine : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedCommandLine, GivesItsOptions)
{
    const AcceptedCase& expected = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(expected.arguments);
    const auto* options = std::get_if<CliOptions>(&parsed);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->listPath, expected.listPath);
    EXPECT_EQ(options->threads, expected.threads);
    EXPECT_EQ(options->resultPath, expected.resultPath);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedCommandLine,
    ::testing::Values(
        AcceptedCase{{"list.txt"}, "list.txt", 20, "可用代理.txt"},
        AcceptedCase{{"list.txt", "--threads", "5000"}, "list.txt", 5000, "可用代理.txt"},
        AcceptedCase{{"--threads=10000", "list.txt"}, "list.txt", 10000, "可用代理.txt"},
        AcceptedCase{{"list.txt", "--threads", "0"}, "list.txt", 20, "可用代理.txt"},
        AcceptedCase{{"list.txt", "--threads", "1"}, "list.txt", 1, "可用代理.txt"},
        AcceptedCase{{"--out", "/tmp/found.txt", "list.txt"}, "list.txt", 20, "/tmp/found.txt"},
        AcceptedCase{{"list.txt", "--out=a=b.txt"}, "list.txt", 20, "a=b.txt"},
        // After "--" a name that starts with a dash is the list; a lone "-" is a name anyway.
        AcceptedCase{{"--threads", "3", "--", "-list.txt"}, "-list.txt", 3, "可用代理.txt"},
        AcceptedCase{{"-"}, "-", 20, "可用代理.txt"}));

TEST(HelpOption, IsRecognisedAnywhere)
{
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(ParseCommandLine({"--help"})));
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(ParseCommandLine({"list.txt", "-h"})));
}

// Usage errors, run through the real program: status 1, a message naming the fault, the usage.
struct RefusedCase {
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << joined(c.arguments);
}

class RefusedCommandLine : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommandLine, EndsWithStatusOneAndSaysWhy)
{
    const testbed::ScratchDirectory scratch;
    (void)scratch.write("list.txt", "127.0.0.1:1\r\n");
    const RefusedCase& refused = GetParam();
    const ChildOutcome outcome = RunChild({refused.arguments, scratch.path().string(), {}});
    EXPECT_EQ(outcome.status, EXIT_NOT_RUN);
    EXPECT_NE(outcome.errorOutput.find(refused.message), std::string::npos) << outcome.errorOutput;
    // Nothing was run, so nothing was made.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / DEFAULT_RESULT_PATH));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommandLine,
    ::testing::Values(
        RefusedCase{{}, "no proxy list given"},
        RefusedCase{{"list.txt", "other.txt"}, "only one proxy list"},
        RefusedCase{{"list.txt", "--thread", "5"}, "unknown option --thread"},
        RefusedCase{{"list.txt", "--threads"}, "--threads needs a value"},
        RefusedCase{{"list.txt", "--threads", "many"}, "--threads takes a number"},
        RefusedCase{{"list.txt", "--threads", "-5"}, "--threads takes a number"},
        RefusedCase{{"list.txt", "--threads", "+5"}, "--threads takes a number"},
        RefusedCase{{"list.txt", "--threads", "10001"}, "--threads takes a number"},
        RefusedCase{{"list.txt", "--threads", "99999999999"}, "--threads takes a number"},
        RefusedCase{{"list.txt", "--threads", "5x"}, "--threads takes a number"},
        RefusedCase{{"list.txt", "--threads", "5", "--threads", "6"}, "--threads given twice"},
        RefusedCase{{"list.txt", "--out="}, "--out needs a file name"},
        RefusedCase{{"list.txt", "--out", "no/such/folder/found.txt"},
                    "cannot open the result file \"no/such/folder/found.txt\""},
        RefusedCase{{"missing.txt"}, "cannot read the proxy list \"missing.txt\""},
        RefusedCase{{"."}, "cannot read the proxy list \".\": Is a directory"}));

TEST(HelpOption, PrintsTheUsageAndSucceeds)
{
    const testbed::ScratchDirectory scratch;
    const ChildOutcome outcome = RunChild({{"--help"}, scratch.path().string(), {}});
    EXPECT_EQ(outcome.status, EXIT_RUN_COMPLETED);
    EXPECT_TRUE(outcome.errorOutput.empty()) << outcome.errorOutput;  // the usage goes to stdout
}

} // namespace
