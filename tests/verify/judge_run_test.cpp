#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/geo_test_database.h"
#include "tests/support/judge_servers.h"
#include "tests/support/test_tls.h"
#include "tests/verify/run_fixture.h"
#include "verify/text/text_encoding.h"

namespace {

using testbed::EchoJudge;
using testbed::JudgeForm;
using testbed::RelayProxy;
using testbed::RelayStyle;

// Runs through proxies that really carry the probe and the judge, leaving from other loopback
// addresses than the test's own (127.0.0.1), so the judge sees each proxy's exit.
class JudgeRunTest : public RunFixture {
  protected:
    JudgeRunTest() { context.probe.url = page.url("/"); }

    void checkAll(const std::vector<std::string>& proxies)
    {
        window.addRows(proxies);
        startRun();
        window.waitForCompletionBoxes(1);
    }

    RowFacts facts(int32_t row) { return window.rows().facts(row); }

    ScriptedServer page{Behaviour::workingProxy()};
};

TEST_F(JudgeRunTest, GradesEachWorkingProxyAndNamesItsExitCountryAndNetwork)
{
    EchoJudge judge(JudgeForm::CgiLines);
    RelayProxy transparent(RelayStyle::Transparent, "127.0.0.2");
    RelayProxy anonymous(RelayStyle::Anonymous, "127.0.0.3");
    RelayProxy elite(RelayStyle::Elite, "127.0.0.2");
    RelayProxy rewriting(RelayStyle::Rewriting, "127.0.0.2");
    context.probe.judgeUrl = judge.url();
    context.probe.forbiddenText = testbed::REWRITTEN_TEXT;
    context.probe.geoDatabases = {MakeGeoDatabase(scratch, testbed::GeoLayout::MaxMind)};
    checkAll({transparent.address(), anonymous.address(), elite.address(), rewriting.address()});

    struct Expected {
        Anonymity anonymity;
        const char* exit;
        const char* country;
        uint32_t asn;
    };
    const Expected expected[] = {{Anonymity::Transparent, "127.0.0.2", "中国", 4134},
                                 {Anonymity::Anonymous, "127.0.0.3", "DE", 3320},
                                 {Anonymity::Elite, "127.0.0.2", "中国", 4134}};
    for (int32_t row = 0; row < 3; ++row) {
        const RowFacts row_facts = facts(row);
        ASSERT_EQ(row_facts.status, RowStatus::Working) << AnsiToUtf8(row_facts.info);
        ASSERT_TRUE(row_facts.findings) << row;
        EXPECT_EQ(row_facts.findings->anonymity, expected[row].anonymity) << row;
        EXPECT_EQ(row_facts.findings->exitAddress, expected[row].exit) << row;
        EXPECT_EQ(AnsiToUtf8(CountryText(*row_facts.findings)), expected[row].country) << row;
        EXPECT_EQ(row_facts.findings->asn, expected[row].asn) << row;
        EXPECT_NE(AnsiToUtf8(row_facts.info)
                      .find(std::string("匿名度：") + AnonymityTextUtf8(expected[row].anonymity)),
                  std::string::npos)
            << AnsiToUtf8(row_facts.info);
    }
    // The page the proxy rewrote still holds the marker, but the proxy does not count.
    const RowFacts rewritten = facts(3);
    EXPECT_EQ(rewritten.status, RowStatus::Failed);
    EXPECT_STREQ(rewritten.reasonCode, "forbidden_text");
    EXPECT_FALSE(rewritten.findings);
    // The own address once, then one fetch per working proxy.
    EXPECT_EQ(judge.requests(), 1 + 3);
    EXPECT_FALSE(context.inquiry.ownAddressFailure());
    EXPECT_EQ(resultFileContent().find(rewriting.address()), std::string::npos);
    EXPECT_NE(resultFileContent().find(elite.address()), std::string::npos);
}

TEST_F(JudgeRunTest, WithoutTheOwnAddressEveryGradeIsUnknownAndTheRunSaysWhyOnce)
{
    // Plain header lines name no client address: the run cannot learn its own.
    EchoJudge judge(JudgeForm::HeaderLines);
    RelayProxy first(RelayStyle::Transparent, "127.0.0.2");
    RelayProxy second(RelayStyle::Elite, "127.0.0.3");
    context.probe.judgeUrl = judge.url();
    checkAll({first.address(), second.address()});

    for (int32_t row = 0; row < 2; ++row) {
        const RowFacts row_facts = facts(row);
        ASSERT_EQ(row_facts.status, RowStatus::Working);
        ASSERT_TRUE(row_facts.findings);
        EXPECT_EQ(row_facts.findings->anonymity, Anonymity::Unknown);
        EXPECT_NE(AnsiToUtf8(row_facts.info).find("匿名度未知：本机地址未知"), std::string::npos)
            << AnsiToUtf8(row_facts.info);
    }
    const std::optional<HttpOutcome> failure = context.inquiry.ownAddressFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, HttpOutcomeKind::Replied);
    EXPECT_EQ(judge.requests(), 1 + 2);
}

TEST_F(JudgeRunTest, AGivenOwnAddressGradesAJudgeInJson)
{
    EchoJudge judge(JudgeForm::Json);
    RelayProxy transparent(RelayStyle::Transparent, "127.0.0.2");
    context.probe.judgeUrl = judge.url();
    context.probe.ownAddress = "127.0.0.1";
    checkAll({transparent.address()});
    ASSERT_TRUE(facts(0).findings);
    EXPECT_EQ(facts(0).findings->anonymity, Anonymity::Transparent);
    EXPECT_EQ(facts(0).findings->exitAddress, "127.0.0.2");
    EXPECT_EQ(judge.requests(), 1); // nothing to learn
}

// A judge reply that is too large, broken or no echo leaves the proxy working and its grade
// unknown, saying why in its tip.
TEST_F(JudgeRunTest, AHostileJudgeGradesNothingAndBreaksNothing)
{
    struct Case {
        std::string body;
        const char* why;
    };
    const Case cases[] = {
        {std::string(std::size_t{2} * 1024 * 1024, 'x'), "裁判页的回复过大"},
        {R"({"ip": "127.0.0.2", "headers": {"User-Agent": )", "裁判页的回复不是对请求的回显"},
        {"REMOTE_ADDR = 127.0.0.2\nREMOTE_ADDR = 127.0.0.9\nHTTP_USER_AGENT = a\n",
         "裁判页给出了两个不同的客户端地址"},
    };
    std::vector<std::unique_ptr<EchoJudge>> judges;
    RelayProxy elite(RelayStyle::Elite, "127.0.0.2");
    context.probe.ownAddress = "127.0.0.1";
    for (const Case& c : cases) {
        judges.push_back(std::make_unique<EchoJudge>(JudgeForm::Fixed, c.body));
        context.probe.judgeUrl = judges.back()->url();
        window.rows().clear();
        window.addRows({elite.address()});
        startRun();
        window.waitForCompletionBoxes(static_cast<int32_t>(judges.size()));
        StartStopClicked(window, context); // the run's stop, so the next one can start
        const RowFacts row_facts = facts(0);
        EXPECT_EQ(row_facts.status, RowStatus::Working);
        ASSERT_TRUE(row_facts.findings);
        EXPECT_EQ(row_facts.findings->anonymity, Anonymity::Unknown);
        EXPECT_EQ(row_facts.findings->exitAddress, "");
        EXPECT_NE(AnsiToUtf8(row_facts.info).find(c.why), std::string::npos)
            << AnsiToUtf8(row_facts.info);
    }
}

TEST_F(JudgeRunTest, ADatabaseWithoutAJudgeNamesTheCountryOfTheProxysOwnAddress)
{
    ScriptedServer proxy(Behaviour::workingProxy(), testbed::ServerOptions{"127.0.0.2"});
    ScriptedServer unknown(Behaviour::workingProxy(), testbed::ServerOptions{"127.0.0.9"});
    context.probe.geoDatabases = {MakeGeoDatabase(scratch, testbed::GeoLayout::MaxMind)};
    checkAll({proxy.address(), unknown.address()});
    ASSERT_TRUE(facts(0).findings);
    EXPECT_EQ(facts(0).findings->countryCode, "CN");
    EXPECT_EQ(facts(0).findings->exitAddress, "");
    EXPECT_EQ(facts(0).findings->anonymity, Anonymity::Unknown);
    ASSERT_TRUE(facts(1).findings);
    EXPECT_EQ(CountryText(*facts(1).findings), "");
}

TEST_F(JudgeRunTest, NeitherJudgeNorDatabaseAsksNothingMore)
{
    RelayProxy elite(RelayStyle::Elite, "127.0.0.2");
    checkAll({elite.address()});
    EXPECT_EQ(facts(0).status, RowStatus::Working);
    EXPECT_FALSE(facts(0).findings);
}

// The probe's own origin is trusted; a proxy that puts itself between shows another certificate.
TEST_F(JudgeRunTest, AProxyThatInterceptsTlsFailsAndItsTipSaysSo)
{
    const testbed::TestCertificateAuthority trusted;
    const testbed::TestCertificateAuthority foreign;
    ScriptedServer origin(Behaviour::workingProxy(),
                          testbed::ServerOptions{"127.0.0.1", &trusted.server()});
    RelayProxy intercepting(RelayStyle::Intercepting, "127.0.0.2", &foreign.server());
    context.probe.url = origin.url("/");
    context.probe.limits.caFile = trusted.caFile();
    checkAll({intercepting.address()});
    const RowFacts row_facts = facts(0);
    EXPECT_EQ(row_facts.status, RowStatus::Failed);
    EXPECT_STREQ(row_facts.reasonCode, "tls_intercepted");
    EXPECT_NE(AnsiToUtf8(row_facts.info).find("代理截获了加密连接"), std::string::npos)
        << AnsiToUtf8(row_facts.info);
}

} // namespace
