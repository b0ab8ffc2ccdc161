// The console program's records against the test bed: each behaviour of a proxy gives its
// reason, parsed back as JSON or CSV as a script would read it. The probe's own host is never
// reached: every request goes to a local proxy, which answers it itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/check_record.h"
#include "cli/cli_options.h"
#include "cli/console_program.h"
#include "tests/cli/child_program.h"
#include "tests/cli/json_member.h"
#include "tests/support/csv_reader.h"
#include "tests/support/microsocks.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_tls.h"
#include "tests/support/tinyproxy.h"
#include "verify/text/text_encoding.h"

namespace {

using testbed::Behaviour;
using testbed::ScriptedServer;

// Every line of jsonl output parsed, by its "line" (its base64 when it has one).
std::map<std::string, JsonPointer> recordsByLine(const std::string& output)
{
    std::map<std::string, JsonPointer> records;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        JsonPointer record = ParsedJson(line);
        EXPECT_NE(record, nullptr) << line;
        if (!record)
            continue;
        const std::string base64 = JsonMember(record.get(), "line_b64");
        const std::string key = base64 != "(absent)" ? base64 : JsonMember(record.get(), "line");
        EXPECT_EQ(records.count(key), 0U) << "two records for " << key;
        records.emplace(key, std::move(record));
    }
    EXPECT_EQ(start, output.size()) << "output does not end with a whole record";
    return records;
}

std::string fileContent(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Expected {
    std::string line;   // as imported
    std::string key;    // its "line", or its base64 when it is no code page 936
    std::string reason; // the code
    std::string form;   // its name, or "null"
    std::string status;
};

// One proxy of every behaviour the test bed can play on loopback, and odd lines.
class BehaviourList {
  public:
    BehaviourList()
        : m_working(Behaviour::workingProxy()), m_refusing(Behaviour::refuse()),
          m_backlogged(Behaviour::backlogged()), m_silent(Behaviour::silent()),
          m_noMarker(Behaviour::page("<html>no marker</html>")),
          m_wantsCredentials(Behaviour::page("credentials, please", 407)),
          m_endless(Behaviour::endless()), m_garbage(Behaviour::garbage()),
          m_redirecting(Behaviour::redirect("http://www.baidu.com/next")),
          m_untrustedTls(Behaviour::workingProxy(), {"127.0.0.1", &m_authority.server()}),
          m_socks5({"127.0.0.1", "user", "secret"})
    {
        m_redirecting.route("/next", Behaviour::workingProxy());
        // A lead byte at the end of a line would take its CR as the trail byte.
        const std::string invalidBytes = "\x81 not";
        m_expected = {
            {m_working.address(), "", "ok", "http", "200"},
            {m_redirecting.address(), "", "ok", "http", "200"},
            {m_refusing.address(), "", "refused", "http", "null"},
            {m_backlogged.address(), "", "connect_timeout", "http", "null"},
            {m_silent.address(), "", "receive_timeout", "http", "null"},
            {m_noMarker.address(), "", "no_marker", "http", "200"},
            {m_wantsCredentials.address(), "", "proxy_auth", "http", "407"},
            {m_endless.address(), "", "reply_cap", "http", "200"},
            {m_garbage.address(), "", "bad_reply", "http", "null"},
            // A certificate of a test authority the program does not trust; microsocks speaks no
            // SOCKS4 (4a: the proxy resolves the name, so nothing is looked up here).
            {"https://" + m_untrustedTls.address(), "", "tls_failed", "https", "null"},
            {"socks4a://" + m_socks5.authority(), "", "socks_failed", "socks4a", "null"},
            {"socks5://user:wrong@" + m_socks5.authority(), "", "credentials_rejected", "socks5",
             "null"},
            {"socks5://" + m_socks5.authority(), "", "socks_no_method", "socks5", "null"},
            // The connect first, under every form a line may take: the same ends whether the
            // connect is the check's own or made before it (--connect-first).
            {"https://" + m_refusing.address(), "", "refused", "https", "null"},
            {"https://" + m_backlogged.address(), "", "connect_timeout", "https", "null"},
            {"socks5://" + m_refusing.address(), "", "refused", "socks5", "null"},
            {"socks5h://u:p@" + m_backlogged.address(), "", "connect_timeout", "socks5h", "null"},
            {"localhost:" + port(m_refusing), "", "refused", "http", "null"},
            {"localhost:" + port(m_backlogged), "", "connect_timeout", "http", "null"},
            {"localhost:" + port(m_working), "", "ok", "http", "200"},
            {"127.1:" + port(m_refusing), "", "refused", "http", "null"},
            {"127.1:" + port(m_working), "", "ok", "http", "200"},
            {"[::1]:" + port(m_refusing), "", "refused", "http", "null"},
            {"not a proxy", "", "bad_line", "null", "null"},
            {"127.0.0.1:1,\"quoted\"", "", "bad_line", "null", "null"},
            {"", "", "empty", "null", "null"},
            {invalidBytes, "gSBub3Q=", "bad_line", "null", "null"},
        };
        for (Expected& expected : m_expected) {
            if (expected.key.empty())
                expected.key = expected.line;
        }
    }

    [[nodiscard]] const std::vector<Expected>& expected() const { return m_expected; }
    [[nodiscard]] std::string listText() const
    {
        std::string text;
        for (const Expected& expected : m_expected)
            text += expected.line + "\r\n";
        return text;
    }
    [[nodiscard]] std::string redirectingAddress() const { return m_redirecting.address(); }

  private:
    static std::string port(const ScriptedServer& server) { return std::to_string(server.port()); }

    ScriptedServer m_working;
    ScriptedServer m_refusing;
    ScriptedServer m_backlogged;
    ScriptedServer m_silent;
    ScriptedServer m_noMarker;
    ScriptedServer m_wantsCredentials;
    ScriptedServer m_endless;
    ScriptedServer m_garbage;
    ScriptedServer m_redirecting;
    testbed::TestCertificateAuthority m_authority;
    ScriptedServer m_untrustedTls;
    testbed::MicroSocks m_socks5;
    std::vector<Expected> m_expected;
};

// Short timeouts keep the silent and backlogged proxies quick; loopback answers well within them.
const std::vector<std::string> QUICK_PROBE{"--connect-timeout=1500", "--receive-timeout=1500",
                                           "--threads=20"};

std::vector<std::string> withQuickProbe(std::vector<std::string> arguments)
{
    arguments.insert(arguments.end(), QUICK_PROBE.begin(), QUICK_PROBE.end());
    return arguments;
}

// How the console program runs its checks: the same record for every line under each.
enum class CheckWay { OnLoops, ConnectPassFirst, PooledThreads };

std::vector<std::string> withCheckWay(std::vector<std::string> arguments, CheckWay way)
{
    if (way == CheckWay::ConnectPassFirst)
        arguments.emplace_back("--connect-first");
    if (way == CheckWay::PooledThreads)
        arguments.emplace_back("--pooled-checks");
    return arguments;
}

std::string checkWayName(const ::testing::TestParamInfo<CheckWay>& info)
{
    switch (info.param) {
    case CheckWay::OnLoops:
        return "OnLoops";
    case CheckWay::ConnectPassFirst:
        return "ConnectPassFirst";
    case CheckWay::PooledThreads:
        return "PooledThreads";
    }
    return "Unknown";
}

class RecordsTest : public ::testing::TestWithParam<CheckWay> {
  protected:
    void SetUp() override
    {
        if (testbed::MicroSocks::executable().empty())
            GTEST_SKIP() << "microsocks is not installed (apt-get install microsocks)";
        behaviours = std::make_unique<BehaviourList>();
        (void)scratch.write("list.txt", behaviours->listText());
    }
    [[nodiscard]] std::string directory() const { return scratch.path().string(); }

    testbed::ScratchDirectory scratch;
    std::unique_ptr<BehaviourList> behaviours;
};

TEST_P(RecordsTest, JsonlOnStandardOutputGivesEveryCheckItsReason)
{
    const std::vector<std::string> arguments = withCheckWay(
        {"list.txt", "-o", "-", "--format=jsonl", "--failed=failed.jsonl"}, GetParam());
    const ChildOutcome outcome = RunChild({withQuickProbe(arguments), directory(), {}});
    ASSERT_EQ(outcome.status, EXIT_RUN_COMPLETED) << outcome.errorOutput;

    const std::map<std::string, JsonPointer> records = recordsByLine(outcome.standardOutput);
    EXPECT_EQ(records.size(), behaviours->expected().size());
    std::size_t failing = 0;
    for (const Expected& expected : behaviours->expected()) {
        const auto found = records.find(expected.key);
        ASSERT_NE(found, records.end()) << "no record for " << expected.key;
        json_object* record = found->second.get();
        const bool works = expected.reason == "ok";
        failing += works ? 0 : 1;
        EXPECT_EQ(JsonMember(record, "reason"), expected.reason) << expected.key;
        EXPECT_EQ(JsonMember(record, "works"), works ? "true" : "false") << expected.key;
        EXPECT_EQ(JsonMember(record, "form"), expected.form) << expected.key;
        EXPECT_EQ(JsonMember(record, "status"), expected.status) << expected.key;
        // The window's words for it: the tip's text, in UTF-8, with the time of a check that
        // sent its request.
        const bool sentNothing = expected.reason == "empty" || expected.reason == "bad_line";
        const std::string reasonText = JsonMember(record, "reason_text");
        EXPECT_EQ(reasonText.find("毫秒") == std::string::npos, sentNothing) << expected.key;
        EXPECT_EQ(reasonText.find("未发送请求") != std::string::npos, sentNothing) << expected.key;
        EXPECT_NE(JsonMember(record, "ms"), "null");
    }
    json_object* redirected = records.at(behaviours->redirectingAddress()).get();
    EXPECT_EQ(JsonMember(redirected, "redirect_host"), "www.baidu.com");
    EXPECT_EQ(JsonMember(records.at("").get(), "reason_text"), "代理为空，未发送请求");

    // The failing ones again, on their own; nothing went to the default file.
    const std::map<std::string, JsonPointer> failed =
        recordsByLine(fileContent(scratch.path() / "failed.jsonl"));
    EXPECT_EQ(failed.size(), failing);
    for (const auto& [key, record] : failed)
        EXPECT_EQ(JsonMember(record.get(), "works"), "false") << key;
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / DEFAULT_RESULT_PATH));
}

INSTANTIATE_TEST_SUITE_P(CheckWays, RecordsTest,
                         ::testing::Values(CheckWay::OnLoops, CheckWay::ConnectPassFirst,
                                           CheckWay::PooledThreads),
                         checkWayName);

// The second run checks in the way under test, the first on loops: each line still has one
// reason over both runs.
TEST_P(RecordsTest, CsvHasOneHeaderAndARowPerCheckAcrossRuns)
{
    for (int run = 0; run < 2; ++run) {
        const std::vector<std::string> arguments = withCheckWay(
            {"list.txt", "-o", "out.csv", "--form=csv"}, run == 1 ? GetParam() : CheckWay::OnLoops);
        const ChildOutcome outcome = RunChild({withQuickProbe(arguments), directory(), {}});
        ASSERT_EQ(outcome.status, EXIT_RUN_COMPLETED) << outcome.errorOutput;
    }
    const std::vector<std::vector<std::string>> rows =
        testbed::ReadCsv(fileContent(scratch.path() / "out.csv"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{
                           "line", "line_b64", "form", "works", "reason", "reason_text", "status",
                           "redirect_host", "ms", "tries", "exit_address", "anonymity", "country",
                           "asn", "organisation", "line_number", "host", "time", "version"}));
    ASSERT_EQ(rows.size(), 1 + 2 * behaviours->expected().size());
    std::map<std::string, std::set<std::string>> reasonsByKey;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), rows[0].size()) << rows[i][0];
        const std::string key = rows[i][1].empty() ? rows[i][0] : rows[i][1];
        reasonsByKey[key].insert(rows[i][4]);
    }
    for (const Expected& expected : behaviours->expected())
        EXPECT_EQ(reasonsByKey[expected.key], std::set<std::string>{expected.reason})
            << expected.key;
}

// Results into a pipe, stderr not a terminal: the results alone on stdout, and no progress lines
// on stderr, which a caller may have merged with it.
TEST(ResultsOnStandardOutput, TxtWritesTheWorkingLinesThereTheFailingOnesApartAndNoProgress)
{
    const testbed::ScratchDirectory scratch;
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer refusing(Behaviour::refuse());
    (void)scratch.write("list.txt", working.address() + "\r\n" + refusing.address() + "\r\n");
    const ChildOutcome outcome =
        RunChild({{"list.txt", "-o-", "--failed", "failed.txt"}, scratch.path().string(), {}});
    EXPECT_EQ(outcome.status, EXIT_RUN_COMPLETED) << outcome.errorOutput;
    // A pipe's reader (a shell loop, curl -x "$p") wants LF lines; the file keeps CR LF.
    EXPECT_EQ(outcome.standardOutput, working.address() + "\n");
    EXPECT_EQ(("\n" + outcome.errorOutput).find("\nchecked "), std::string::npos)
        << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find(
                  "done: 2 proxies checked in 0s, 1 working, written to standard output"),
              std::string::npos)
        << outcome.errorOutput;
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / DEFAULT_RESULT_PATH));
    EXPECT_EQ(fileContent(scratch.path() / "failed.txt"), refusing.address() + "\r\n");
}

// A list written on Linux (UTF-8) and one in code page 936 whose line ends in a lone lead byte:
// every line is a row of its own, the Chinese comment comes out as written, and the proxy after
// the lead byte is checked.
TEST(ListEncodings, EveryLineOfAUtf8OrCodePage936ListIsCheckedOnItsOwn)
{
    struct ListCase {
        const char* file;
        std::string firstLine; // as the file holds it
        std::string firstKey;  // its record's "line", or its base64 when it is no code page 936
    };
    const testbed::ScratchDirectory scratch;
    ScriptedServer working(Behaviour::workingProxy());
    const ListCase lists[] = {
        {"utf8.txt", "# \xE6\x88\x91\xE7\x9A\x84\xE4\xBB\xA3\xE7\x90\x86\r", "# 我的代理"},
        {"cp936.txt", "caf\xE9", "Y2Fm6Q=="}, // "caf" and a lone lead byte
    };
    for (const ListCase& list : lists) {
        (void)scratch.write(list.file, list.firstLine + "\n" + working.address() + "\n");
        const ChildOutcome outcome =
            RunChild({{list.file, "-o", "-", "--format=jsonl"}, scratch.path().string(), {}});
        ASSERT_EQ(outcome.status, EXIT_RUN_COMPLETED) << list.file << ": " << outcome.errorOutput;
        const std::map<std::string, JsonPointer> records = recordsByLine(outcome.standardOutput);
        EXPECT_EQ(records.size(), 2U) << list.file << ": " << outcome.standardOutput;
        EXPECT_EQ(records.count(list.firstKey), 1U) << list.file << ": " << outcome.standardOutput;
        ASSERT_EQ(records.count(working.address()), 1U) << list.file;
        EXPECT_EQ(JsonMember(records.at(working.address()).get(), "works"), "true") << list.file;
    }
}

// /dev/stdout names the pipe standard output is: taken as a stream through the descriptor the
// program holds, with LF lines like `-o -`, and a CSV there starts with its header.
TEST(ResultsOnStandardOutput, DevStdoutIsThePipeWithLfLines)
{
    const testbed::ScratchDirectory scratch;
    ScriptedServer working(Behaviour::workingProxy());
    (void)scratch.write("list.txt", working.address() + "\r\n");
    const ChildOutcome outcome =
        RunChild({{"list.txt", "-o", "/dev/stdout", "--format=csv"}, scratch.path().string(), {}});
    EXPECT_EQ(outcome.status, EXIT_RUN_COMPLETED) << outcome.errorOutput;
    const std::string& out = outcome.standardOutput;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), CsvHeader().substr(0, CsvHeader().size() - 2));
    EXPECT_NE(out.find("\n" + working.address() + ",,http,true,ok,"), std::string::npos) << out;
}

// A judge page of the user's own, reached through a real forwarding proxy, with a marker of its
// own: UTF-8 on the command line, searched for in code page 936 like the built-in one.
struct MarkerCase {
    std::string marker;
    bool works;
};

class OwnProbe : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(OwnProbe, ChecksAgainstTheGivenPageAndMarker)
{
    if (testbed::TinyProxy::executable().empty())
        GTEST_SKIP() << "tinyproxy is not installed (apt-get install tinyproxy)";
    const testbed::ScratchDirectory scratch;
    ScriptedServer origin(Behaviour::page("elsewhere"));
    origin.route("/judge", Behaviour::page("<p>MYTEXT \xE4\xBD\xA0\xE5\xA5\xBD</p>")); // 你好
    const testbed::TinyProxy proxy;
    (void)scratch.write("list.txt", proxy.address() + "\r\n");

    const ChildOutcome outcome = RunChild({{"list.txt", "--url=" + origin.url("/judge"), "--marker",
                                            GetParam().marker, "-o", "-", "--format=jsonl"},
                                           scratch.path().string(),
                                           {}});

    ASSERT_EQ(outcome.status, EXIT_RUN_COMPLETED) << outcome.errorOutput;
    const std::map<std::string, JsonPointer> records = recordsByLine(outcome.standardOutput);
    ASSERT_EQ(records.count(proxy.address()), 1U) << outcome.standardOutput;
    json_object* record = records.at(proxy.address()).get();
    EXPECT_EQ(JsonMember(record, "works"), GetParam().works ? "true" : "false");
    EXPECT_EQ(JsonMember(record, "reason"), GetParam().works ? "ok" : "no_marker");
    const std::vector<std::string> requests = origin.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].rfind("GET /judge HTTP/1.", 0), 0U) << requests[0];
}

INSTANTIATE_TEST_SUITE_P(Markers, OwnProbe,
                         ::testing::Values(MarkerCase{"MYTEXT", true},
                                           MarkerCase{"\xE4\xBD\xA0\xE5\xA5\xBD", true}, // 你好
                                           MarkerCase{"mytext", false},
                                           // The built-in marker is not on this page.
                                           MarkerCase{MARKER_TEXT_UTF8, false}));

} // namespace
