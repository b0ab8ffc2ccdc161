#include "verify/check/marker_search.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

const std::string MARKER = "\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2"; // 百度一下 in code page 936
const std::string MARKER_UTF8 = "百度一下";

struct TextCase {
    const char* name;
    std::string text;
    // Counted in bytes from 1, with -1 for no match: after "ab" the marker is at 3.
    int32_t position;
};

void PrintTo(const TextCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class FindMarkerTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FindMarkerTest, GivesFirstPositionAtACharacterStart)
{
    EXPECT_EQ(FindMarker(GetParam().text, MARKER), GetParam().position);
}

// In ShiftedBackInStepAgain the extra 0xB0 shifts the pairing through the first marker, whose last
// byte 0xC2 pairs with the "a" at byte 10. The next character starts at byte 11, where the second
// marker is found.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindMarkerTest,
    ::testing::Values(TextCase{"AtTheVeryStart", MARKER, 1},
                      TextCase{"AfterAscii", "ab" + MARKER, 3},
                      TextCase{"FirstOfTwo", "x" + MARKER + MARKER, 2},
                      TextCase{"AfterADoubleByteCharacter", "\xC4\xE3" + MARKER, 3},
                      // The lead byte 0xB0 takes the marker's first byte as its trail byte, so the
                      // marker never starts a character; a naive byte search would find it at 2.
                      TextCase{"InsideCharactersOnly", "\xB0" + MARKER, -1},
                      TextCase{"ShiftedBackInStepAgain", "\xB0" + MARKER + "a" + MARKER, 11},
                      TextCase{"CaseMatters", "Marker", -1}, TextCase{"Missing", "abc", -1},
                      TextCase{"Empty", "", -1}, TextCase{"CutShort", MARKER.substr(0, 6), -1}),
    testbed::CaseName());

TEST(FindMarkerTest, LeadByteAsLastByteEndsWithoutMatch)
{
    // A lead byte with no trail byte is no whole character, so no match starts there; a match that
    // starts at the "b" before it may still include it.
    EXPECT_EQ(FindMarker("ab\xB0", "\xB0"), -1);
    EXPECT_EQ(FindMarker("ab\xB0", "b\xB0"), 2);
}

struct BodyCase {
    const char* name;
    std::string body;
    bool found;
};

void PrintTo(const BodyCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class ReplyContainsMarkerTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ReplyContainsMarkerTest, LooksInTheConvertedBody)
{
    EXPECT_EQ(ReplyContainsMarker(GetParam().body, MARKER), GetParam().found);
}

// A zero byte ends the body, so the marker counts before it but not behind it. What replaces the
// invalid 0xFF must not pair with the marker's first byte, or the match would be lost.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReplyContainsMarkerTest,
    ::testing::Values(BodyCase{"Utf8Marker", MARKER_UTF8, true},
                      BodyCase{"InAPage", "<html><input value=\"" + MARKER_UTF8 + "\"></html>",
                               true},
                      BodyCase{"AfterOtherChinese", "你好，" + MARKER_UTF8, true},
                      // Not UTF-8: the bytes become replacement characters before the search.
                      BodyCase{"Cp936BytesOnly", "<b>" + MARKER + "</b>", false},
                      BodyCase{"NulBeforeMarker", "abc\0"s + MARKER_UTF8, false},
                      BodyCase{"NulAfterMarker", MARKER_UTF8 + "\0tail"s, true},
                      BodyCase{"InvalidByteBeforeMarker", "\xFF" + MARKER_UTF8, true},
                      BodyCase{"Empty", "", false}, BodyCase{"Partial", "百度一", false}),
    testbed::CaseName());

} // namespace
