/*
 * Checks looking up an address's country and network in databases that the tests write into a
 * scratch directory. Files are opened as an ordered list, look-ups fill a ProxyFindings from them,
 * and CountryText and NetworkText turn that into display text. The order of the list matters,
 * since earlier files win.
 */
#include "verify/check/geo_database.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/geo_test_database.h"
#include "tests/support/scratch_directory.h"
#include "verify/text/text_encoding.h"

namespace {

using testbed::GeoLayout;

// The address must be a valid literal, because the parsed optional is dereferenced unchecked.
// Findings start out empty, so whatever comes back was filled in by this one look-up.
ProxyFindings lookUp(const GeoDatabases& databases, const char* address)
{
    ProxyFindings findings;
    databases.lookUp(*ParseIpAddress(address), findings);
    return findings;
}

TEST(GeoDatabases, NamesCountryInChineseWhereItCanAndTheNetwork)
{
    const testbed::ScratchDirectory scratch;
    GeoDatabases databases;
    // open returns one message for each file it could not use, so an empty result means success.
    ASSERT_TRUE(databases.open({MakeGeoDatabase(scratch, GeoLayout::MaxMind)}).empty());

    const ProxyFindings china = lookUp(databases, "127.0.0.2");
    EXPECT_EQ(china.countryCode, "CN");
    EXPECT_EQ(AnsiToUtf8(CountryText(china)), "中国");
    EXPECT_EQ(NetworkText(china), "AS4134 Chinanet");

    // No Chinese name: the code stands.
    const ProxyFindings germany = lookUp(databases, "127.0.0.3");
    EXPECT_EQ(CountryText(germany), "DE");
    EXPECT_EQ(NetworkText(germany), "AS3320 Deutsche Telekom AG");

    EXPECT_EQ(AnsiToUtf8(CountryText(lookUp(databases, "2001:db8::7"))), "日本");
    // An address without a record leaves the findings as they were, here all defaults.
    EXPECT_EQ(lookUp(databases, "127.0.0.9"), ProxyFindings{});
}

TEST(GeoDatabases, ReadsIpInfosLayoutAndTakesEachFactFromTheFirstFileThatHasIt)
{
    const testbed::ScratchDirectory scratch;
    GeoDatabases databases;
    // IpInfo comes first on purpose: with the order reversed, the country would come from the file
    // that has the Chinese name, and the check for "CN" below would fail.
    ASSERT_TRUE(databases
                    .open({MakeGeoDatabase(scratch, GeoLayout::IpInfo),
                           MakeGeoDatabase(scratch, GeoLayout::MaxMind)})
                    .empty());
    const ProxyFindings china = lookUp(databases, "127.0.0.2");
    EXPECT_EQ(china.countryCode, "CN");
    // IPinfo has no Chinese name; the second file's is not taken for another file's country.
    EXPECT_EQ(CountryText(china), "CN");
    EXPECT_EQ(NetworkText(china), "AS4134 Chinanet");
    EXPECT_EQ(lookUp(databases, "127.0.0.3").countryCode, "DE");
}

TEST(GeoDatabases, AFileThatIsNoDatabaseIsNamedAndLeftOut)
{
    const testbed::ScratchDirectory scratch;
    const std::string broken = (scratch.path() / "broken.mmdb").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before open
    // reads it.
    std::ofstream(broken) << "not a database";
    GeoDatabases databases;
    const std::vector<std::string> failures =
        databases.open({broken, (scratch.path() / "missing.mmdb").string()});
    ASSERT_EQ(failures.size(), 2u);
    // rfind with position 0 is a prefix test: the message must begin with the path, whatever
    // reason follows.
    EXPECT_EQ(failures[0].rfind(broken + ": ", 0), 0u) << failures[0];
    EXPECT_TRUE(databases.empty());
    EXPECT_EQ(lookUp(databases, "127.0.0.2"), ProxyFindings{});
}

} // namespace
