// The console program's first Ctrl+C or SIGTERM in the middle of a run, whatever the proxies under
// way do: the program ends within a second with status 130 (the bound asserted is wider, so load
// never fails it; the time is printed), the checks under way are cut off and counted as unchecked,
// and the records hold exactly the checks that finished before the stop, in whole lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cli/console_program.h"
#include "tests/cli/child_program.h"
#include "tests/cli/json_member.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/stalling_proxies.h"
#include "tests/support/test_servers.h"

namespace {

using Clock = std::chrono::steady_clock;
using testbed::Behaviour;
using testbed::StallCase;
using testbed::StallingProxies;

using testbed::STALLED_ROWS;
using testbed::STOP_SECONDS_ALLOWED;
using testbed::WORKING_ROWS;
constexpr const char* RECORDS = "found.jsonl";

struct SignalCase {
    const char* name;
    int number;
};

using Case = testbed::StallAndStop<SignalCase>;

std::string fileContent(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The records' lines; the text after the last line end, when there is any, as one more line.
std::vector<std::string> recordLines(const std::string& text, bool& whole)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    whole = start == text.size();
    if (!whole)
        lines.push_back(text.substr(start));
    return lines;
}

class ConsoleStopTest : public testing::TestWithParam<Case> {
  protected:
    [[nodiscard]] std::filesystem::path recordsPath() const { return scratch.path() / RECORDS; }

    [[nodiscard]] bool workingRecordsWritten() const
    {
        bool whole = false;
        return recordLines(fileContent(recordsPath()), whole).size() >= WORKING_ROWS && whole;
    }

    testbed::ScratchDirectory scratch;
    testbed::ServerFarm working{WORKING_ROWS, Behaviour::workingProxy()};
    StallingProxies stalled{GetParam().stall.stall, STALLED_ROWS};
};

TEST_P(ConsoleStopTest, FirstSignalEndsWithinASecondWithRecordsOfFinishedChecksOnly)
{
    std::string list;
    for (const std::string& proxy : working.addresses())
        list += proxy + "\n";
    for (const std::string& proxy : stalled.proxies())
        list += proxy + "\n";
    (void)scratch.write("list.txt", list);
    const std::string threads = std::to_string(WORKING_ROWS + STALLED_ROWS);
    ChildProgram child({{"list.txt", "--threads", threads, "--format=jsonl", "-o", RECORDS},
                        scratch.path().string(),
                        {}});
    ASSERT_TRUE(stalled.waitUntilEveryCheckArrived()) << child.outputSoFar();
    while (!workingRecordsWritten())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const Clock::time_point signalled = Clock::now();
    child.signal(GetParam().way.number);
    const int status = child.waitForExit();
    const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    std::printf("%s to the program's end: %.3f s\n", GetParam().way.name, seconds);

    EXPECT_EQ(status, EXIT_STOPPED);
    EXPECT_LT(seconds, STOP_SECONDS_ALLOWED);
    bool whole = false;
    const std::vector<std::string> lines = recordLines(fileContent(recordsPath()), whole);
    EXPECT_TRUE(whole);
    std::vector<std::string> proxies;
    for (const std::string& line : lines) {
        const JsonPointer record = ParsedJson(line);
        ASSERT_NE(record, nullptr) << line;
        EXPECT_EQ(JsonMember(record.get(), "works"), "true") << line;
        proxies.push_back(JsonMember(record.get(), "line"));
    }
    std::sort(proxies.begin(), proxies.end());
    std::vector<std::string> expected = working.addresses();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(proxies, expected);
    const std::string output = child.errorOutput();
    EXPECT_NE(output.find("stopped: 2 of 6 proxies checked"), std::string::npos) << output;
    EXPECT_NE(output.find("4 not checked"), std::string::npos) << output;
}

const std::vector<SignalCase> SIGNALS{{"CtrlC", SIGINT}, {"Sigterm", SIGTERM}, {"Sighup", SIGHUP}};

INSTANTIATE_TEST_SUITE_P(Stalls, ConsoleStopTest,
                         testing::ValuesIn(testbed::EveryStallWith(SIGNALS)),
                         testbed::StallAndStopName());

} // namespace
