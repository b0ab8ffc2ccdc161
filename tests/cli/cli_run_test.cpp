// The console program against scripted proxies on loopback. The probe URL is the program's own
// constant: every request goes to a local proxy, which answers it itself, so its host is never
// looked up or reached.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console_program.h"
#include "tests/cli/child_program.h"
#include "tests/cli/json_member.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "tests/support/tidy_cases.h"

namespace {

using testbed::Behaviour;
using testbed::ScriptedServer;
using testbed::ServerFarm;

std::string listText(const std::vector<std::string>& proxies)
{
    std::string text;
    for (const std::string& proxy : proxies)
        text += proxy + "\r\n";
    return text;
}

std::string fileContent(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The file's CR LF lines, sorted: checks finish in any order.
std::vector<std::string> sortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "a line without CR LF at the end";
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> concat(std::vector<std::string> first,
                                const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class ConsoleRunTest : public ::testing::Test {
  protected:
    std::string writeList(const std::vector<std::string>& proxies) const
    {
        return scratch.write("list.txt", listText(proxies));
    }
    [[nodiscard]] std::string directory() const { return scratch.path().string(); }

    testbed::ScratchDirectory scratch;
};

TEST_F(ConsoleRunTest, CompletedRunAppendsEveryWorkingProxyToTheFileInTheCurrentDirectory)
{
    ServerFarm working(3, Behaviour::workingProxy());
    ServerFarm failing({Behaviour::refuse(), Behaviour::refuse(),
                        Behaviour::page("<html>no marker</html>"), Behaviour::garbage(),
                        // The marker in a 502 page still counts: the body alone decides.
                        Behaviour::page(std::string(testbed::WORKING_PROXY_PAGE), 502)});
    const std::vector<std::string> proxies = concat(working.addresses(), failing.addresses());
    writeList(proxies);
    (void)scratch.write(DEFAULT_RESULT_PATH, "kept from before\r\n");

    const ChildOutcome outcome = RunChild({{"list.txt", "--threads", "4"}, directory(), {}});

    EXPECT_EQ(outcome.status, EXIT_RUN_COMPLETED) << outcome.errorOutput;
    std::vector<std::string> expected = concat(working.addresses(), {failing.addresses().back()});
    expected.push_back("kept from before");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedLines(fileContent(scratch.path() / DEFAULT_RESULT_PATH)), expected);
    for (std::size_t i = 0; i < working.size(); ++i) {
        const std::vector<std::string> requests = working[i].requests();
        ASSERT_EQ(requests.size(), 1U);
        EXPECT_EQ(requests[0].rfind("GET http://www.baidu.com/ HTTP/1.1\r\n", 0), 0U)
            << requests[0];
    }
    EXPECT_NE(outcome.errorOutput.find("done: 8 proxies checked"), std::string::npos)
        << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("4 working"), std::string::npos) << outcome.errorOutput;
}

struct RecordPlace {
    const char* name;
    std::vector<std::string> output; // the options that say where the records go
    const char* file;                // where to read them; nullptr: standard output
};

void PrintTo(const RecordPlace& place, std::ostream* out)
{
    *out << place.name;
}

class WorkingRecordsTest : public ConsoleRunTest,
                           public ::testing::WithParamInterface<RecordPlace> {};

// The outputs are the console program's record of every result: a working proxy's record tells
// the check's own reason, with no word of a save that the program never meant to make.
TEST_P(WorkingRecordsTest, CarryTheCheckReasonAlone)
{
    ServerFarm working(3, Behaviour::workingProxy());
    writeList(working.addresses());
    std::vector<std::string> arguments{"list.txt", "--threads", "3", "--format=jsonl"};
    arguments.insert(arguments.end(), GetParam().output.begin(), GetParam().output.end());
    const ChildOutcome outcome = RunChild({arguments, directory(), {}});
    ASSERT_EQ(outcome.status, EXIT_RUN_COMPLETED) << outcome.errorOutput;

    const std::string records = GetParam().file == nullptr
                                    ? outcome.standardOutput
                                    : fileContent(scratch.path() / GetParam().file);
    std::size_t count = 0;
    for (std::size_t at = 0, end; (end = records.find('\n', at)) != std::string::npos;
         at = end + 1) {
        const JsonPointer record = ParsedJson(records.substr(at, end - at));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(JsonMember(record.get(), "works"), "true");
        const std::string reason = JsonMember(record.get(), "reason_text");
        EXPECT_EQ(reason.rfind("代理可用（HTTP 200），耗时 ", 0), 0U) << reason;
        EXPECT_EQ(reason.find("保存"), std::string::npos) << reason;
        ++count;
    }
    EXPECT_EQ(count, 3U);
    EXPECT_EQ(outcome.errorOutput.find("cannot save"), std::string::npos) << outcome.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WorkingRecordsTest,
    ::testing::Values(RecordPlace{"File", {"-o", "found.jsonl"}, "found.jsonl"},
                      RecordPlace{"StandardOutput", {"-o", "-"}, nullptr}),
    testbed::CaseName());

// --tidy takes the engine's tidying rule: every line of the shared table becomes what the rule
// makes of it, and only what it keeps is checked.
TEST_F(ConsoleRunTest, TidyChecksWhatTheTidyingRuleKeeps)
{
    ScriptedServer proxy(Behaviour::workingProxy());
    const std::string port = std::to_string(proxy.port());
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (const testbed::TidyCase& c : testbed::TidyCases()) {
        lines.push_back(testbed::WithPort(c.line, port));
        if (c.tidied)
            expected.push_back(testbed::WithPort(*c.tidied, port));
    }
    writeList(lines);
    const ChildOutcome outcome =
        RunChild({{"list.txt", "--tidy", "--format=jsonl", "-o", "-", "-t", "8",
                   "--connect-timeout=1000", "--send-timeout=1000", "--receive-timeout=1000"},
                  directory(),
                  {}});
    ASSERT_EQ(outcome.status, EXIT_RUN_COMPLETED) << outcome.errorOutput;

    std::vector<std::string> checked;
    const std::string& records = outcome.standardOutput;
    for (std::size_t at = 0, end; (end = records.find('\n', at)) != std::string::npos;
         at = end + 1) {
        const JsonPointer record = ParsedJson(records.substr(at, end - at));
        ASSERT_NE(record, nullptr);
        checked.push_back(JsonMember(record.get(), "line"));
    }
    std::sort(checked.begin(), checked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(checked, expected);
    const std::string dropped = std::to_string(lines.size() - expected.size());
    EXPECT_NE(outcome.errorOutput.find("tidied the list: " + dropped + " blank or comment lines"),
              std::string::npos)
        << outcome.errorOutput;
}

// Every worker is held by a silent proxy when Ctrl+C comes; the working proxies behind them are
// still queued and must never be asked, and the silent ones are cut off.
TEST_F(ConsoleRunTest, StopSignalEndsQueuedChecksWithoutARequestAndCutsOffRunningOnes)
{
    constexpr int WORKERS = 3;
    ServerFarm silent(WORKERS, Behaviour::silent());
    ServerFarm queued(5, Behaviour::workingProxy());
    writeList(concat(silent.addresses(), queued.addresses()));

    ChildProgram child({{"list.txt", "--threads", std::to_string(WORKERS), "--out", "found.txt"},
                        directory(),
                        {}});
    for (std::size_t i = 0; i < silent.size(); ++i)
        ASSERT_TRUE(silent[i].waitForRequests(1)) << child.outputSoFar();
    child.signal(SIGINT);

    EXPECT_EQ(child.waitForExit(), EXIT_STOPPED);
    for (std::size_t i = 0; i < queued.size(); ++i)
        EXPECT_TRUE(queued[i].requests().empty()) << "queued proxy " << i << " was asked";
    for (std::size_t i = 0; i < silent.size(); ++i)
        EXPECT_EQ(silent[i].requests().size(), 1U);
    EXPECT_EQ(fileContent(scratch.path() / "found.txt"), "");
    const std::string output = child.errorOutput();
    // As many lines were read as there are threads to check them: the list's size is not known.
    EXPECT_NE(output.find("stopped: 0 proxies checked"), std::string::npos) << output;
    EXPECT_NE(output.find("the rest of the list not checked"), std::string::npos) << output;
}

// One worker: the working proxy is recorded before the worker moves on to the silent one, so
// once the silent proxy has its request the line is in the file. The second signal comes while
// the first one's stop cuts the silent check off, or just after: the program ends at once either
// way, with status 130 and every found proxy saved.
TEST_F(ConsoleRunTest, SecondStopSignalDuringTheStopEndsWithEveryFoundProxySaved)
{
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer silent(Behaviour::silent());
    ScriptedServer queued(Behaviour::workingProxy());
    writeList({working.address(), silent.address(), queued.address()});

    ChildProgram child({{"list.txt", "--threads", "1", "--out", "found.txt"}, directory(), {}});
    ASSERT_TRUE(silent.waitForRequests(1)) << child.outputSoFar();
    child.signal(SIGTERM);
    child.signal(SIGINT);

    EXPECT_EQ(child.waitForExit(), EXIT_STOPPED);
    EXPECT_EQ(fileContent(scratch.path() / "found.txt"), working.address() + "\r\n");
    EXPECT_TRUE(queued.requests().empty());
}

// 64 descriptors besides the workers and 3 per worker: a limit of 256 carries 64 workers. A
// proxy named by host name takes 2 more while it is looked up: such checks are held to as many at
// once as the descriptors left over carry (at least one), so the count is the same for them.
struct LimitCase {
    int threads;
    bool hostNames;
    bool pooled; // --pooled-checks: a thread per check, which holds more descriptors
    int status;
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.threads << " threads" << (c.hostNames ? " for proxies named by host" : "")
         << (c.pooled ? ", pooled" : "");
}

class OpenFileLimitTest : public ConsoleRunTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(OpenFileLimitTest, RefusesAThreadCountTheLimitCannotCarry)
{
    constexpr rlim_t HARD_LIMIT = 256;
    ScriptedServer refusing(Behaviour::refuse());
    const std::string host = GetParam().hostNames ? "localhost" : "127.0.0.1";
    writeList({host + ":" + std::to_string(refusing.port()), refusing.address()});
    const int threads = GetParam().threads;
    std::vector<std::string> arguments{"list.txt", "--threads", std::to_string(threads)};
    if (GetParam().pooled)
        arguments.emplace_back("--pooled-checks");
    const ChildOutcome outcome = RunChild({arguments, directory(), HARD_LIMIT});

    EXPECT_EQ(outcome.status, GetParam().status) << outcome.errorOutput;
    const bool refused = GetParam().status == EXIT_NOT_RUN;
    EXPECT_EQ(outcome.errorOutput.find("--threads " + std::to_string(threads) +
                                       " needs an open-file limit of at least ") !=
                  std::string::npos,
              refused)
        << outcome.errorOutput;
    EXPECT_EQ(std::filesystem::exists(scratch.path() / DEFAULT_RESULT_PATH), !refused);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFileLimitTest,
                         ::testing::Values(LimitCase{64, false, true, EXIT_RUN_COMPLETED},
                                           LimitCase{65, false, true, EXIT_NOT_RUN},
                                           LimitCase{64, true, true, EXIT_RUN_COMPLETED},
                                           LimitCase{65, true, true, EXIT_NOT_RUN},
                                           LimitCase{192, false, false, EXIT_RUN_COMPLETED},
                                           LimitCase{193, false, false, EXIT_NOT_RUN},
                                           LimitCase{192, true, false, EXIT_RUN_COMPLETED},
                                           LimitCase{5000, false, false, EXIT_NOT_RUN}));

// Lines end in CR LF or LF alone, as for the window's import; a lone CR stays inside its entry.
TEST_F(ConsoleRunTest, ListLinesEndAtLineFeedsAsAtCrLf)
{
    ServerFarm refusing(3, Behaviour::refuse());
    const std::vector<std::string>& at = refusing.addresses();
    (void)scratch.write("list.txt", at[0] + "\n" + at[1] + "\r\n" + at[2] + "\rX\n");
    const ChildOutcome outcome = RunChild({{"list.txt"}, directory(), {}});
    EXPECT_EQ(outcome.status, EXIT_RUN_COMPLETED);
    EXPECT_EQ(outcome.errorOutput.find("warning"), std::string::npos) << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("done: 3 proxies checked"), std::string::npos)
        << outcome.errorOutput;
}

// A proxy that trickles its page keeps its check going past every timeout, up to the cap on one
// request (60 s): the time left must say so, not "--" or "0s" for the rest of the run. The stop
// cuts that check off and says so.
TEST_F(ConsoleRunTest, TimeLeftCountsWhatATricklingCheckCanStillTake)
{
    ScriptedServer trickling(
        Behaviour::trickle(std::string(10'000, 'x'), std::chrono::milliseconds(100)));
    writeList({trickling.address()});

    // Its timeouts together (3 s) pass before the second log line, 5 s after the first.
    ChildProgram child({{"list.txt", "--connect-timeout=500", "--send-timeout=500",
                         "--receive-timeout=2000", "-o", "found.txt"},
                        directory(),
                        {}});
    ASSERT_TRUE(child.waitForOutput("s left\n")) << child.outputSoFar();
    // The only check is under way and none has ended: its cap bounds the time left, and the
    // line says it is a bound.
    const std::string firstLines = child.outputSoFar();
    EXPECT_TRUE(std::regex_search(
        firstLines,
        std::regex("checked 0/1 \\(0%\\), working 0, --/s, at most (1m00s|59s) left\n")))
        << firstLines;
    // Past its timeouts it trickles on: the cap still bounds it, a log line later.
    ASSERT_TRUE(child.waitForOutput("s left\n", 2)) << child.outputSoFar();
    const std::regex honest("checked 0/1 \\(0%\\), working 0, --/s, at most 5[0-9]s left\n");
    std::smatch match;
    const std::string output = child.outputSoFar();
    EXPECT_TRUE(std::regex_search(output, match, honest)) << output;

    child.signal(SIGINT);
    EXPECT_EQ(child.waitForExit(), EXIT_STOPPED);
    const std::string stopped = child.errorOutput();
    EXPECT_NE(stopped.find("1 running check is cut off and counted as unchecked"),
              std::string::npos)
        << stopped;
    EXPECT_NE(stopped.find("stopped: 0 of 1 proxy checked"), std::string::npos) << stopped;
}

// `-o - | head -1`: once nothing reads standard output, the rest of the list is not checked for
// nobody. With one thread the first proxies answer at once and the silent ones each take their
// receive timeout, so the pipe is closed long before the next record meets it.
struct ClosedPipeCase {
    const char* name;
    std::vector<std::string> moreArguments;
    std::optional<rlim_t> fileSizeLimit;
    int status;
};

void PrintTo(const ClosedPipeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosedStandardOutputTest : public ConsoleRunTest,
                                 public ::testing::WithParamInterface<ClosedPipeCase> {};

TEST_P(ClosedStandardOutputTest, StopsTheRunAsAStopSignalWould)
{
    ServerFarm silent(5, Behaviour::silent());
    ScriptedServer refusing(Behaviour::refuse());
    ScriptedServer working(Behaviour::workingProxy());
    // The refused proxy ends before the working one is written, so its record (where it has one
    // to lose) is lost before the reader goes: the check under way when the pipe closes is cut off
    // and records nothing.
    std::vector<std::string> proxies{refusing.address(), working.address()};
    for (const std::string& address : silent.addresses())
        proxies.push_back(address);
    writeList(proxies);
    std::vector<std::string> arguments{
        "list.txt", "-o", "-", "--format=jsonl", "-t", "1", "--receive-timeout=1000"};
    arguments.insert(arguments.end(), GetParam().moreArguments.begin(),
                     GetParam().moreArguments.end());
    ChildSettings settings{arguments, directory(), {}};
    settings.fileSizeLimit = GetParam().fileSizeLimit;
    settings.closeStdoutAfterFirstLine = true;

    ChildProgram child(settings);
    EXPECT_EQ(child.waitForExit(), GetParam().status);
    const std::string output = child.errorOutput();
    const std::string closed = "standard output was closed";
    EXPECT_NE(output.find(closed), std::string::npos) << output;
    EXPECT_EQ(output.find(closed), output.rfind(closed)) << output;
    EXPECT_NE(output.find("stopping: queued checks end unchecked"), std::string::npos) << output;
    EXPECT_EQ(output.find("cannot save results to standard output"), std::string::npos) << output;
    std::smatch checked;
    // One thread: the list was read no further than the line under way.
    ASSERT_TRUE(std::regex_search(output, checked, std::regex("stopped: ([0-9]) prox"))) << output;
    EXPECT_LT(std::stoi(checked[1].str()), 7) << output;
    EXPECT_TRUE(silent[4].requests().empty()) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedStandardOutputTest,
    ::testing::Values(ClosedPipeCase{"EndsWithStatus141", {}, std::nullopt, EXIT_OUTPUT_CLOSED},
                      // The failing proxies cannot be saved: that loss is what the status says.
                      ClosedPipeCase{"AResultLostElsewhereKeepsItsStatus",
                                     {"--failed=failed.txt"},
                                     0,
                                     EXIT_NOT_ALL_SAVED}),
    testbed::CaseName());

// A reader that goes away while no record is due (txt writes only working proxies, and the rest
// of the list fails slowly) is noticed without a write: the run stops with the first silent
// check under way, and the silent proxies after it are never asked.
TEST_F(ConsoleRunTest, GoneReaderIsNoticedBeforeTheNextRecord)
{
    ServerFarm silent(4, Behaviour::silent());
    ScriptedServer working(Behaviour::workingProxy());
    std::vector<std::string> proxies{working.address()};
    for (const std::string& address : silent.addresses())
        proxies.push_back(address);
    writeList(proxies);
    ChildSettings settings{
        {"list.txt", "-o", "-", "-t", "1", "--receive-timeout=3000"}, directory(), {}};
    settings.closeStdoutAfterFirstLine = true;

    ChildProgram child(settings);
    EXPECT_EQ(child.waitForExit(), EXIT_OUTPUT_CLOSED) << child.errorOutput();
    const std::string output = child.errorOutput();
    EXPECT_NE(output.find("standard output was closed"), std::string::npos) << output;
    for (std::size_t later = 1; later < silent.addresses().size(); ++later)
        EXPECT_TRUE(silent[later].requests().empty()) << later << ": " << output;
}

} // namespace
