#include "verify/text/text_encoding.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// Four characters, 12 bytes here and 8 in code page 936, so a conversion that mixes up the two
// lengths shows.
const std::string MARKER_UTF8 = "百度一下";
const std::string MARKER_CP936 = "\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2";

// The texts are std::string rather than char pointers because some cases hold zero bytes, written
// with the s suffix so that the literal is not cut at the first one.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::string cp936;
};

// Keeps ctest's names readable: the case's name instead of a byte dump.
void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}

class Utf8ToAnsiTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToAnsiTest, ConvertsAndKeepsTheSizeRules)
{
    const Utf8Case& c = GetParam();
    const std::string text = Utf8ToAnsi(c.utf8);
    EXPECT_EQ(text, c.cp936);
    // The result never outgrows its input: a three-byte character shrinks to two bytes or one, and
    // a broken byte becomes a single question mark.
    EXPECT_LE(text.size(), c.utf8.size());
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // The composition the check task relies on.
    EXPECT_EQ(Utf16ToAnsi(Utf8ToUtf16(c.utf8)), text);
    // The size counts bytes and ignores where the text ends: "ab\0cd" is 5 bytes and gives 10,
    // although only "ab" survives the conversion to code page 936.
    EXPECT_EQ(Utf8ToUtf16(c.utf8).size(), 2 * c.utf8.size());
}

// The number of question marks depends on the kind of error. The cut-off E7 99 counts as one
// broken character and gives one, while ED A0 80, an encoded surrogate, is rejected byte by byte
// and gives three. Some literals are split because a hex escape takes in every hex digit after it:
// "\x80" followed directly by b would read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToAnsiTest,
    testing::Values(Utf8Case{"Empty", "", ""},
                    Utf8Case{"AsciiUsesAllTheRoom", "GET / HTTP/1.1", "GET / HTTP/1.1"},
                    Utf8Case{"Marker", MARKER_UTF8, MARKER_CP936},
                    Utf8Case{"MarkerInsideAPage", "<title>" + MARKER_UTF8 + "</title>",
                             "<title>" + MARKER_CP936 + "</title>"},
                    Utf8Case{"ZeroByteEndsTheText", "ab\0cd"s, "ab"},
                    Utf8Case{"LeadingZeroByte", "\0abc"s, ""},
                    Utf8Case{"OutsideBmpBecomesQuestionMark",
                             "a\xF0\x9F\x98\x80"
                             "b",
                             "a?b"},
                    Utf8Case{"StrayFFBecomesQuestionMark",
                             "a\xFF"
                             "c",
                             "a?c"},
                    Utf8Case{"DesignSample",
                             "a\xF0\x9F\x98\x80"
                             "b\xFF"
                             "c",
                             "a?b?c"},
                    Utf8Case{"TruncatedSequenceAtEnd", "ab\xE7\x99", "ab?"},
                    Utf8Case{"EncodedSurrogateIsInvalid", "\xED\xA0\x80", "???"},
                    Utf8Case{"EuroIsByte80", "\xE2\x82\xAC", "\x80"},
                    Utf8Case{"CharacterOutsideCp936", "\xE0\xA4\x85", "?"}),
    testbed::CaseName());

TEST(Utf8ToUtf16Test, IsAlwaysTwiceTheInputWithUnitsFirstThenZeros)
{
    EXPECT_EQ(Utf8ToUtf16(""), "");
    EXPECT_EQ(Utf8ToUtf16("A"), "A\0"s);
    // Three UTF-8 bytes give one unit (U+767E), then four zero bytes of unused room.
    EXPECT_EQ(Utf8ToUtf16("\xE7\x99\xBE"), "\x7E\x76\0\0\0\0"s);
    // A character outside the BMP is a surrogate pair, little-endian.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), "\x3D\xD8\x00\xDE\0\0\0\0"s);
    // Invalid bytes are U+FFFD, a zero byte a zero unit.
    EXPECT_EQ(Utf8ToUtf16("\xFF\0"s), "\xFD\xFF\0\0"s);
}

// The units are raw bytes, low byte first, so "A\0" is the letter A. The expected text may be at
// most half as long as the units, rounded down. Four bytes holding 百度 leave room for two, which is
// 百 alone; four more zero bytes make room for both. In NeverHalfACharacter the room is also two,
// but "a" takes one and the two-byte character no longer fits, so it is dropped whole.
struct Utf16Case {
    const char* name;
    std::string units;
    std::string cp936;
};

// GoogleTest finds this overload through the argument's type, so it has to stay in the same
// namespace as the struct.
void PrintTo(const Utf16Case& c, std::ostream* os)
{
    *os << c.name;
}

class Utf16ToAnsiTest : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToAnsiTest, Converts)
{
    EXPECT_EQ(Utf16ToAnsi(GetParam().units), GetParam().cp936);
}

// U+767E is 百 (B0 D9), U+5EA6 is 度 (B6 C8).
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToAnsiTest,
    testing::Values(Utf16Case{"Empty", "", ""}, Utf16Case{"OneOddByte", "A", ""},
                    Utf16Case{"OddLengthIgnoresLastByte", "A\0B"s, "A"},
                    Utf16Case{"RoomHoldsBothCharacters", "\x7E\x76\xA6\x5E\0\0\0\0"s,
                              "\xB0\xD9\xB6\xC8"},
                    Utf16Case{"RoomForOneOfTwo", "\x7E\x76\xA6\x5E"s, "\xB0\xD9"},
                    Utf16Case{"NeverHalfACharacter", "a\0\x7E\x76"s, "a"},
                    Utf16Case{"AsciiFillsTheRoom", "a\0b\0"s, "ab"},
                    Utf16Case{"ZeroUnitEndsTheText", "a\0\0\0b\0"s, "a"},
                    Utf16Case{"LoneLeadSurrogate", "a\0\x00\xD8z\0"s, "a?z"},
                    Utf16Case{"LoneTrailSurrogateAtEnd", "a\0\x00\xDC"s, "a?"},
                    Utf16Case{"LeadSurrogateBeforeZero", "\x00\xD8\0\0"s, "?"},
                    Utf16Case{"EuroSign", "\xAC\x20"s, "\x80"}),
    testbed::CaseName());

TEST(AnsiToUtf8Test, RoundTripsValidTextAndMarksInvalidBytes)
{
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(AnsiToUtf8(MARKER_CP936), MARKER_UTF8);
    // Mixes ASCII, double-byte characters and the euro sign, which is the single byte 80 in this
    // code page.
    const std::string mixed = "127.0.0.1:8080 代理可用 €";
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(mixed)), mixed);
    // A lead byte without a valid trail byte, and one cut off at the end.
    EXPECT_EQ(AnsiToUtf8("\x81\x30"), "\xEF\xBF\xBD"
                                      "0");
    // B0 would begin a two-byte character such as 百; with nothing after it, it becomes one U+FFFD.
    EXPECT_EQ(AnsiToUtf8("ab\xB0"), "ab\xEF\xBF\xBD");
}

// Converters keep state; each thread needs its own, so interleaved calls must not disturb
// each other.
TEST(TextEncodingConcurrencyTest, ThreadsConvertAtOnceWithCorrectResults)
{
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 200;
    std::string page;
    std::string expected;
    // The emoji has no place in code page 936, so each round also goes through the replacement
    // path 50 times.
    for (int i = 0; i < 50; ++i) {
        page += "<a href=\"/x\">" + MARKER_UTF8 + "</a>\xF0\x9F\x98\x80";
        expected += "<a href=\"/x\">" + MARKER_CP936 + "</a>?";
    }
    // Holds the threads back until all eight have arrived, so that their loops really overlap.
    std::latch start(THREADS);
    // One slot per thread: no two threads write the same element, and the slots are read only
    // after the joins, so no lock is needed.
    std::vector<int> failures(THREADS, 0);
    std::vector<std::thread> threads;
    threads.reserve(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        // The index is captured by value because the loop changes it while the thread runs; the
        // rest is captured by reference and outlives the joins below.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int r = 0; r < ROUNDS; ++r) {
                if (Utf8ToAnsi(page) != expected || AnsiToUtf8(MARKER_CP936) != MARKER_UTF8)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Comparing the whole vector shows in a failure which thread went wrong and how often.
    EXPECT_EQ(failures, std::vector<int>(THREADS, 0));
}

} // namespace
