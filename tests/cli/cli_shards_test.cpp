// Past one machine: shards of one list, runs that go on where a stopped one left off, a pace
// limit, and a list read as it is checked. Every proxy is a scripted one on loopback.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/console_program.h"
#include "tests/cli/child_program.h"
#include "tests/cli/json_member.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"

#ifndef PV_README
#error "PV_README must name the README whose recipe is run"
#endif

namespace {

using testbed::Behaviour;
using testbed::ScriptedServer;
using testbed::ServerFarm;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UNDER_SANITIZER = true;
#else
constexpr bool UNDER_SANITIZER = false;
#endif

std::string fileContent(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What a record says about its line, without what differs between two runs (the time, the ms).
struct Record {
    std::string line;
    std::string works;
    std::string reason;
    bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* out)
{
    *out << r.line << " " << r.works << " " << r.reason;
}

// The jsonl records of `text` by line number; a line number twice fails the test.
std::map<int64_t, Record> recordsByNumber(const std::string& text)
{
    std::map<int64_t, Record> records;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const JsonPointer record = ParsedJson(line);
        if (!record) {
            ADD_FAILURE() << "not a record: " << line;
            continue;
        }
        const int64_t number = std::stoll(JsonMember(record.get(), "line_number"));
        const bool added = records
                               .emplace(number, Record{JsonMember(record.get(), "line"),
                                                       JsonMember(record.get(), "works"),
                                                       JsonMember(record.get(), "reason")})
                               .second;
        EXPECT_TRUE(added) << "line " << number << " recorded twice";
    }
    EXPECT_EQ(start, text.size()) << "the records do not end with a whole one";
    return records;
}

class ShardsTest : public ::testing::Test {
  protected:
    // Lines that fail at once, each its own text: a refusing proxy, and lines that name none.
    std::vector<std::string> failingLines(int count) const
    {
        std::vector<std::string> lines;
        for (int i = 1; i <= count; ++i)
            lines.push_back(i % 2 == 0 ? refusing.address() + "/" + std::to_string(i)
                                       : "not a proxy " + std::to_string(i));
        return lines;
    }

    void writeList(const std::vector<std::string>& lines) const
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        (void)scratch.write("list.txt", text);
    }

    [[nodiscard]] std::string directory() const { return scratch.path().string(); }

    ScriptedServer refusing{Behaviour::refuse()};
    testbed::ScratchDirectory scratch;
};

struct ShardCase {
    int shards;
    int lines;
    bool connectFirst = false;
};

void PrintTo(const ShardCase& c, std::ostream* out)
{
    *out << c.shards << " shards of " << c.lines << " lines"
         << (c.connectFirst ? ", connect pass first" : "");
}

// The arguments with --connect-first after them when `connectFirst` holds.
std::vector<std::string> passIf(bool connectFirst, std::vector<std::string> arguments)
{
    if (connectFirst)
        arguments.emplace_back("--connect-first");
    return arguments;
}

class ShardTableTest : public ShardsTest, public ::testing::WithParamInterface<ShardCase> {};

// Shard K takes the lines whose number modulo N is K - 1; together the shards take each line
// once, also when there are more shards than lines (some then check nothing, and succeed).
TEST_P(ShardTableTest, ShardsTogetherHoldEachLineOnce)
{
    const ShardCase c = GetParam();
    const std::vector<std::string> lines = failingLines(c.lines);
    writeList(lines);
    std::map<int64_t, Record> merged;
    for (int k = 1; k <= c.shards; ++k) {
        const std::string out = "shard-" + std::to_string(k) + ".jsonl";
        const std::string shard = std::to_string(k) + "/" + std::to_string(c.shards);
        const ChildOutcome outcome =
            RunChild({passIf(c.connectFirst, {"list.txt", "--shard", shard, "--format=jsonl", "-o",
                                              out, "-t", "3"}),
                      directory(),
                      {}});
        ASSERT_EQ(outcome.status, EXIT_RUN_COMPLETED) << shard << "\n" << outcome.errorOutput;
        for (const auto& [number, record] : recordsByNumber(fileContent(scratch.path() / out))) {
            EXPECT_EQ(number % c.shards, k - 1) << "shard " << shard << " took line " << number;
            EXPECT_TRUE(merged.emplace(number, record).second) << "line " << number << " twice";
        }
    }
    ASSERT_EQ(merged.size(), lines.size());
    for (const auto& [number, record] : merged)
        EXPECT_EQ(record.line, lines[static_cast<std::size_t>(number - 1)]) << number;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShardTableTest,
                         ::testing::Values(ShardCase{1, 5}, ShardCase{2, 9}, ShardCase{3, 10},
                                           ShardCase{4, 4}, ShardCase{7, 3}, ShardCase{3, 10, true},
                                           ShardCase{7, 3, true}));

TEST_F(ShardsTest, BadShardFormsAreUsageErrors)
{
    writeList({"not a proxy"});
    for (const std::string form : {"0/4", "5/4", "1/0", "2", "1/", "/4", "-1/4", "1/4x", "a/b"}) {
        const ChildOutcome outcome = RunChild({{"list.txt", "--shard", form}, directory(), {}});
        EXPECT_EQ(outcome.status, EXIT_USAGE) << form;
        EXPECT_NE(outcome.errorOutput.find("--shard takes K/N"), std::string::npos)
            << outcome.errorOutput;
    }
}

class ConnectFirstTest : public ShardsTest, public ::testing::WithParamInterface<bool> {};

// A run stopped by SIGTERM half-way (two threads held by silent proxies) and started again with
// --resume on its own output ends with the records one run gives, each line once; with the
// connect pass before the checks too.
TEST_P(ConnectFirstTest, ResumedRunRecordsWhatOneRunDoesWithNoLineTwice)
{
    ScriptedServer working(Behaviour::workingProxy());
    ServerFarm silent(2, Behaviour::silent());
    std::vector<std::string> lines = failingLines(6);
    lines.push_back(working.address());
    lines.push_back(silent[0].address());
    lines.push_back(silent[1].address());
    for (const std::string& line : failingLines(5))
        lines.push_back(line);
    lines.push_back(working.address());
    writeList(lines);
    const std::vector<std::string> common =
        passIf(GetParam(), {"list.txt", "--format=jsonl", "-t", "2", "--receive-timeout=300"});
    auto with = [&common](std::vector<std::string> more) {
        more.insert(more.begin(), common.begin(), common.end());
        return more;
    };

    {
        ChildProgram stopped({with({"-o", "out.jsonl"}), directory(), {}});
        ASSERT_TRUE(silent[0].waitForRequests(1)) << stopped.outputSoFar();
        ASSERT_TRUE(silent[1].waitForRequests(1)) << stopped.outputSoFar();
        stopped.signal(SIGTERM);
        ASSERT_EQ(stopped.waitForExit(), EXIT_STOPPED) << stopped.errorOutput();
    }
    const std::size_t beforeResume =
        recordsByNumber(fileContent(scratch.path() / "out.jsonl")).size();
    EXPECT_LT(beforeResume, lines.size());
    const ChildOutcome resumed =
        RunChild({with({"--resume", "out.jsonl", "-o", "out.jsonl"}), directory(), {}});
    ASSERT_EQ(resumed.status, EXIT_RUN_COMPLETED) << resumed.errorOutput;
    const ChildOutcome whole = RunChild({with({"-o", "whole.jsonl"}), directory(), {}});
    ASSERT_EQ(whole.status, EXIT_RUN_COMPLETED) << whole.errorOutput;

    const std::map<int64_t, Record> records =
        recordsByNumber(fileContent(scratch.path() / "out.jsonl"));
    EXPECT_EQ(records.size(), lines.size());
    EXPECT_EQ(records, recordsByNumber(fileContent(scratch.path() / "whole.jsonl")));
}

// Each file is refused before anything is checked, naming its line; a file not there yet (the
// first run of a shard) holds no records.
TEST_F(ShardsTest, ResumeRefusesWhatIsNoRecordsOfTheProgram)
{
    ScriptedServer working(Behaviour::workingProxy());
    writeList({working.address()});
    (void)scratch.write("found.txt", "1.2.3.4:80\r\n");
    (void)scratch.write("torn.jsonl", "{\"line\":\"a\",\"line_number\":1}\n{\"line\":\"b\",\"li");
    for (const std::string file : {"found.txt", "torn.jsonl"}) {
        const ChildOutcome outcome =
            RunChild({{"list.txt", "--resume", file, "-o", "-"}, directory(), {}});
        EXPECT_EQ(outcome.status, EXIT_USAGE) << file;
        EXPECT_NE(outcome.errorOutput.find("--resume \"" + file + "\" cannot be used: line "),
                  std::string::npos)
            << outcome.errorOutput;
        EXPECT_EQ(outcome.standardOutput, "");
    }
    EXPECT_TRUE(working.requests().empty());
    const ChildOutcome first =
        RunChild({{"list.txt", "--resume", "none.jsonl", "-o", "-"}, directory(), {}});
    EXPECT_EQ(first.status, EXIT_RUN_COMPLETED) << first.errorOutput;
    EXPECT_EQ(first.standardOutput, working.address() + "\n");
}

class OnlyFailedTest : public ShardsTest, public ::testing::WithParamInterface<const char*> {};

// A second run over the grown list checks again the lines that the first one's records (jsonl or
// csv) did not find working, and the line they have no record of; never a working one.
TEST_P(OnlyFailedTest, ChecksAgainOnlyWhatTheRecordsDidNotFindWorkingAndWhatTheyLack)
{
    const std::string format = GetParam();
    const std::string records = std::string("first.") + format;
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer added(Behaviour::workingProxy());
    std::vector<std::string> lines = {working.address(), refusing.address() + "/2",
                                      working.address(), "not a proxy"};
    writeList(lines);
    const ChildOutcome first =
        RunChild({{"list.txt", "--format", format, "-o", records}, directory(), {}});
    ASSERT_EQ(first.status, EXIT_RUN_COMPLETED) << first.errorOutput;
    ASSERT_EQ(working.requests().size(), 2U);

    lines.push_back(added.address());
    writeList(lines);
    const ChildOutcome again =
        RunChild({{"list.txt", "--only-failed", records, "--format=jsonl", "-o", "again.jsonl"},
                  directory(),
                  {}});
    ASSERT_EQ(again.status, EXIT_RUN_COMPLETED) << again.errorOutput;
    const std::map<int64_t, Record> checked =
        recordsByNumber(fileContent(scratch.path() / "again.jsonl"));
    std::vector<int64_t> numbers;
    numbers.reserve(checked.size());
    for (const auto& [number, record] : checked)
        numbers.push_back(number);
    EXPECT_EQ(numbers, (std::vector<int64_t>{2, 4, 5}));
    EXPECT_EQ(checked.at(5).works, "true");
    EXPECT_EQ(working.requests().size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(Formats, OnlyFailedTest, ::testing::Values("jsonl", "csv"));

// Records to check again must be this program's, say whether each line worked, and be there.
TEST_F(ShardsTest, OnlyFailedRefusesWhatIsNoRecordsOfTheProgram)
{
    ScriptedServer working(Behaviour::workingProxy());
    writeList({working.address()});
    (void)scratch.write("found.txt", "1.2.3.4:80\n");
    (void)scratch.write("unsaid.jsonl", "{\"line\":\"a\",\"line_number\":1}\n");
    (void)scratch.write("unsaid.csv", "line,line_number\na,1\n");
    for (const std::string file : {"found.txt", "unsaid.jsonl", "unsaid.csv", "none.jsonl"}) {
        const ChildOutcome outcome =
            RunChild({{"list.txt", "--only-failed", file, "-o", "-"}, directory(), {}});
        EXPECT_EQ(outcome.status, EXIT_USAGE) << file;
        EXPECT_NE(outcome.errorOutput.find("--only-failed \"" + file + "\" cannot be used: "),
                  std::string::npos)
            << outcome.errorOutput;
        EXPECT_EQ(outcome.standardOutput, "") << file;
    }
    EXPECT_TRUE(working.requests().empty());
}

// Checks begin evenly spaced at the rate: the k-th begins no earlier than k / rate seconds after
// the first, so 21 checks at 20 a second take a second at least, however fast they fail; also
// when the connect pass finds their ends before them.
TEST_P(ConnectFirstTest, RateSpacesTheChecksBegun)
{
    writeList(failingLines(21));
    const auto started = std::chrono::steady_clock::now();
    const ChildOutcome outcome = RunChild(
        {passIf(GetParam(), {"list.txt", "--rate", "20", "-t", "8", "-o", "-", "--format=jsonl"}),
         directory(),
         {}});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(outcome.status, EXIT_RUN_COMPLETED) << outcome.errorOutput;
    EXPECT_EQ(recordsByNumber(outcome.standardOutput).size(), 21U);
    EXPECT_GE(took, std::chrono::seconds(1));
}

// SIGTERM while the checks wait on silent proxies and the connect pass holds connects that hang
// (a full accept queue) ends the program within a second or so, with every record whole.
TEST_F(ShardsTest, StopEndsTheConnectPassWithItsConnectsUnderWay)
{
    ServerFarm silent(2, Behaviour::silent());
    ScriptedServer hanging(Behaviour::backlogged());
    std::vector<std::string> lines{silent[0].address(), silent[1].address()};
    for (int i = 0; i < 20; ++i)
        lines.push_back(hanging.address());
    writeList(lines);
    ChildProgram child({{"list.txt", "--connect-first", "-t", "2", "--connect-timeout=60000",
                         "--receive-timeout=60000", "--format=jsonl", "-o", "out.jsonl"},
                        directory(),
                        {}});
    ASSERT_TRUE(silent[0].waitForRequests(1)) << child.outputSoFar();
    ASSERT_TRUE(silent[1].waitForRequests(1)) << child.outputSoFar();
    const auto signalled = std::chrono::steady_clock::now();
    child.signal(SIGTERM);
    EXPECT_EQ(child.waitForExit(), EXIT_STOPPED) << child.errorOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
    EXPECT_EQ(fileContent(scratch.path() / "out.jsonl"), "");
}

TEST_F(ShardsTest, RateTakesAWholeNumberOfChecksASecond)
{
    writeList(failingLines(1));
    for (const std::string rate : {"0", "-5", "1.5", "1000001"}) {
        const ChildOutcome refused = RunChild({{"list.txt", "--rate", rate}, directory(), {}});
        EXPECT_EQ(refused.status, EXIT_USAGE) << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ConnectFirstTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "WithConnectPass" : "WithoutConnectPass";
                         });

// The list comes through a FIFO whose writer has not finished: the first check is under way
// before the list's end is written, and a list much larger than the program's memory share is
// read through without its memory growing with it.
class ListAsItComesTest : public ShardsTest, public ::testing::WithParamInterface<bool> {
  protected:
    // Writes `text` to the FIFO's writer; false when the reader went away.
    static bool writeAll(int fd, const std::string& text)
    {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    std::string makeFifo() const
    {
        std::string path = (scratch.path() / "list.fifo").string();
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
};

TEST_P(ListAsItComesTest, FirstCheckBeginsBeforeTheListEnds)
{
    ScriptedServer working(Behaviour::workingProxy());
    const std::string fifo = makeFifo();
    ChildProgram child({passIf(GetParam(), {"list.fifo", "-o", "-"}), directory(), {}});
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(writeAll(writer, working.address() + "\n"));
    // Still open: the list has not ended.
    EXPECT_TRUE(working.waitForRequests(1)) << child.outputSoFar();
    ASSERT_TRUE(writeAll(writer, "not a proxy\n" + working.address() + "\n"));
    ::close(writer);
    EXPECT_EQ(child.waitForExit(), EXIT_RUN_COMPLETED) << child.errorOutput();
    EXPECT_EQ(child.standardOutput(), working.address() + "\n" + working.address() + "\n");
    EXPECT_NE(child.errorOutput().find("done: 3 proxies checked"), std::string::npos)
        << child.errorOutput();
}

// Four million lines (about 190 MB of text, which whole would take gigabytes as rows and task
// parameters), of which a shard checks forty: the program holds a chunk of it at a time.
TEST_P(ListAsItComesTest, MemoryDoesNotGrowWithTheList)
{
    constexpr int64_t LINES = 4'000'000;
    constexpr int64_t SHARDS = 100'000;
    constexpr int64_t GENEROUS_PEAK_KIBIBYTES = int64_t{128} * 1024;
    const std::string fifo = makeFifo();
    ChildProgram child({passIf(GetParam(), {"list.fifo", "--shard", "1/" + std::to_string(SHARDS),
                                            "-o", "-", "--format=jsonl"}),
                        directory(),
                        {}});
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string line = "not a proxy, but a line of twenty bytes or so\n";
    std::string block;
    for (int i = 0; i < 10'000; ++i)
        block += line;
    for (int64_t written = 0; written < LINES; written += 10'000)
        ASSERT_TRUE(writeAll(writer, block));
    ::close(writer);
    EXPECT_EQ(child.waitForExit(), EXIT_RUN_COMPLETED) << child.errorOutput();
    EXPECT_EQ(recordsByNumber(child.standardOutput()).size(),
              static_cast<std::size_t>(LINES / SHARDS));
    // A sanitizer's shadow memory and quarantine are no figure of the program's own.
    if (!UNDER_SANITIZER) {
        EXPECT_LT(child.peakKibibytes(), GENEROUS_PEAK_KIBIBYTES);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ListAsItComesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "WithConnectPass" : "WithoutConnectPass";
                         });

// The first sh block after the line that names this test.
std::string readmeRecipe()
{
    const std::string readme = fileContent(PV_README);
    const std::size_t marker = readme.find("is run as it is by tests/cli/cli_shards_test.cpp");
    const std::string open = "```sh\n";
    const std::size_t start = readme.find(open, marker);
    if (marker == std::string::npos || start == std::string::npos)
        return std::string();
    const std::size_t end = readme.find("```", start + open.size());
    return end == std::string::npos ? std::string()
                                    : readme.substr(start + open.size(), end - start - open.size());
}

// The README's GNU parallel recipe, run as it is with this machine (":") as its one host: the
// records it merges are those of one run over the whole list.
TEST_F(ShardsTest, ParallelRecipeMergesTheRecordsOfOneRun)
{
    const std::string recipe = readmeRecipe();
    ASSERT_NE(recipe.find("parallel --sshloginfile hosts.txt"), std::string::npos) << recipe;
    ScriptedServer working(Behaviour::workingProxy());
    std::vector<std::string> lines = failingLines(9);
    lines.insert(lines.begin() + 4, working.address());
    lines.push_back(working.address());
    writeList(lines);
    (void)scratch.write("hosts.txt", ":\n");
    const std::string programDirectory =
        std::filesystem::path(PROXYVERIFY_CLI).parent_path().string();
    // The recipe's proxyverify-cli is the one built here; parallel keeps its own files in HOME.
    const std::string script = "cd '" + directory() + "'\nexport PATH='" + programDirectory +
                               "':\"$PATH\" HOME='" + directory() + "'\n" + recipe;
    const std::string path = scratch.write("recipe.sh", script);
    const int status = std::system(("bash -e '" + path + "' >'" + path + ".log' 2>&1").c_str());
    ASSERT_EQ(status, 0) << script << "\n" << fileContent(path + ".log");
    const ChildOutcome whole =
        RunChild({{"list.txt", "--format=jsonl", "-o", "whole.jsonl"}, directory(), {}});
    ASSERT_EQ(whole.status, EXIT_RUN_COMPLETED) << whole.errorOutput;
    const std::map<int64_t, Record> merged =
        recordsByNumber(fileContent(scratch.path() / "records.jsonl"));
    EXPECT_EQ(merged.size(), lines.size());
    EXPECT_EQ(merged, recordsByNumber(fileContent(scratch.path() / "whole.jsonl")));
}

} // namespace
