// The console program with a judge, a database and the filters: the records a script reads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/console_program.h"
#include "tests/cli/child_program.h"
#include "tests/cli/json_member.h"
#include "tests/support/geo_test_database.h"
#include "tests/support/judge_servers.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"

namespace {

using testbed::EchoJudge;
using testbed::JudgeForm;
using testbed::RelayProxy;
using testbed::RelayStyle;

// Fixture for whole runs of the program against one list of four proxies: three relays that differ
// in what they give away, and one that refuses. GoogleTest builds a new fixture for each test, so
// the servers, the judge's request count and the scratch directory are not shared between tests.
class JudgeRecordsTest : public ::testing::Test {
  protected:
    // Members are constructed before this body runs, so the servers declared further down already
    // have their addresses when the list is written.
    JudgeRecordsTest()
    {
        (void)scratch.write("list.txt", transparent.address() + "\n" + anonymous.address() + "\n" +
                                            elite.address() + "\n" + refusing.address() + "\n");
    }

    // The records of standard output by their line.
    std::map<std::string, JsonPointer> run(std::vector<std::string> extra,
                                           int expectedStatus = EXIT_RUN_COMPLETED)
    {
        // The arguments a run shares: results as JSON lines on standard output, with the local
        // page, the local judge and the test database.
        std::vector<std::string> arguments{"list.txt", "-o",          "-",       "--format=jsonl",
                                           "--url",    page.url("/"), "--judge", judge.url(),
                                           "--geoip",  database};
        // The extra arguments come last because the last of an option given twice counts. A test
        // can thus replace the judge or the database set above by naming the option again.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ChildOutcome outcome = RunChild({arguments, scratch.path().string(), {}});
        // An EXPECT, since GoogleTest's ASSERT macros return without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(outcome.status, expectedStatus) << outcome.errorOutput;
        errorOutput = outcome.errorOutput;
        std::map<std::string, JsonPointer> records;
        std::size_t start = 0;
        while (start < outcome.standardOutput.size()) {
            const std::size_t end = outcome.standardOutput.find('\n', start);
            JsonPointer record = ParsedJson(outcome.standardOutput.substr(start, end - start));
            // The key is taken out before the record is moved into the map on the next line.
            const std::string line = JsonMember(record.get(), "line");
            records.emplace(line, std::move(record));
            start = end + 1;
        }
        return records;
    }

    // Declared before the database, whose initializer writes into it; members are built in
    // declaration order and destroyed in reverse.
    testbed::ScratchDirectory scratch;
    testbed::ScriptedServer page{testbed::Behaviour::workingProxy()};
    testbed::ScriptedServer refusing{testbed::Behaviour::refuse()};
    EchoJudge judge{JudgeForm::CgiLines};
    // Transparent and elite share an exit address, so they also share a country. Only the
    // anonymity grade can tell them apart, which the filter test relies on.
    RelayProxy transparent{RelayStyle::Transparent, "127.0.0.2"};
    RelayProxy anonymous{RelayStyle::Anonymous, "127.0.0.3"};
    RelayProxy elite{RelayStyle::Elite, "127.0.0.2"};
    std::string database = MakeGeoDatabase(scratch, testbed::GeoLayout::MaxMind);
    // Standard error of the latest run, replaced by each call of run().
    std::string errorOutput;
};

TEST_F(JudgeRecordsTest, RecordsCarryExitAnonymityCountryAndNetwork)
{
    const std::map<std::string, JsonPointer> records = run({});
    ASSERT_EQ(records.size(), 4u);
    // The fields are compared as text, so a JSON null is expected as the word "null".
    struct Expected {
        std::string line;
        const char* exit;
        const char* anonymity;
        const char* country;
        const char* asn;
        const char* organisation;
    };
    const std::vector<Expected> expected{
        {transparent.address(), "127.0.0.2", "transparent", "CN", "4134", "Chinanet"},
        {anonymous.address(), "127.0.0.3", "anonymous", "DE", "3320", "Deutsche Telekom AG"},
        {elite.address(), "127.0.0.2", "elite", "CN", "4134", "Chinanet"},
        {refusing.address(), "null", "null", "null", "null", "null"},
    };
    for (const Expected& e : expected) {
        // An ASSERT, because at() below would throw on a line without a record.
        ASSERT_EQ(records.count(e.line), 1u) << e.line;
        json_object* record = records.at(e.line).get();
        EXPECT_EQ(JsonMember(record, "exit_address"), e.exit) << e.line;
        EXPECT_EQ(JsonMember(record, "anonymity"), e.anonymity) << e.line;
        EXPECT_EQ(JsonMember(record, "country"), e.country) << e.line;
        EXPECT_EQ(JsonMember(record, "asn"), e.asn) << e.line;
        EXPECT_EQ(JsonMember(record, "organisation"), e.organisation) << e.line;
    }
    // The own address is learned once for the run, however many checks wait for it: one fetch
    // without a proxy beside the three working proxies' own.
    EXPECT_EQ(judge.requests(), 4);
}

TEST_F(JudgeRecordsTest, FiltersKeepOnlyTheGradesAndCountriesAsked)
{
    const std::map<std::string, JsonPointer> elite_or_anonymous =
        run({"--anonymity", "elite,anonymous"});
    // The transparent proxy fails the grade filter, and the refusing one has no grade at all: two
    // of four remain.
    EXPECT_EQ(elite_or_anonymous.size(), 2u);
    EXPECT_EQ(elite_or_anonymous.count(elite.address()), 1u);
    EXPECT_EQ(elite_or_anonymous.count(anonymous.address()), 1u);

    // Both filters must hold. The country alone would keep transparent and elite, the grade then
    // leaves elite; "cn" in small letters matches the record's "CN".
    const std::map<std::string, JsonPointer> chinese =
        run({"--country", "cn", "--anonymity", "elite"});
    ASSERT_EQ(chinese.size(), 1u);
    EXPECT_EQ(chinese.count(elite.address()), 1u);
    // A country by the name the list shows.
    EXPECT_EQ(run({"--country=中国"}).size(), 2u);
}

TEST_F(JudgeRecordsTest, UnknownOwnAddressIsSaidOnceAndGradesUnknown)
{
    EchoJudge headerJudge(JudgeForm::HeaderLines);
    // This second --judge overrides the fixture's, so the own address is asked of a judge that
    // answers in the other form.
    const std::map<std::string, JsonPointer> records = run({"--judge", headerJudge.url()});
    ASSERT_EQ(records.count(elite.address()), 1u);
    EXPECT_EQ(JsonMember(records.at(elite.address()).get(), "anonymity"), "unknown");
    const std::string said = "the own address is unknown";
    const std::size_t first = errorOutput.find(said);
    EXPECT_NE(first, std::string::npos) << errorOutput;
    // The search resumes one character after the first hit, so a repeat would be found. With no
    // first hit, npos + 1 wraps to 0 and this search fails too, leaving the check above to report
    // it.
    EXPECT_EQ(errorOutput.find(said, first + 1), std::string::npos) << errorOutput;
}

TEST_F(JudgeRecordsTest, ADatabaseThatCannotBeOpenedEndsTheRunBeforeItStarts)
{
    // The later --geoip replaces the valid database with a name that was never written.
    const std::map<std::string, JsonPointer> records =
        run({"--geoip", (scratch.path() / "missing.mmdb").string()}, EXIT_NOT_RUN);
    EXPECT_TRUE(records.empty());
    EXPECT_NE(errorOutput.find("cannot open the database"), std::string::npos) << errorOutput;
}

} // namespace
