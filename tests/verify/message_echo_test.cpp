#include "verify/text/message_echo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageEcho, ShortTextsWholeLongOnesCutAtACharacterWithTheirLength)
{
    struct Case {
        std::string text;
        std::string echo;
    };
    const std::string hundred(MAX_ECHO_BYTES, 'a');
    const std::string ninetyNine(MAX_ECHO_BYTES - 1, 'a');
    const Case cases[] = {
        {"", ""},
        {"--bogus", "--bogus"},
        {hundred, hundred},
        {hundred + "b", hundred + "... (101 bytes)"},
        {std::string(100'000, 'x'), std::string(MAX_ECHO_BYTES, 'x') + "... (100000 bytes)"},
        // "代" (E4 BB A3) would be split at the cut: it goes whole to the part left out.
        {ninetyNine + "\xE4\xBB\xA3" + "b", ninetyNine + "... (103 bytes)"},
        {hundred + "\xE4\xBB\xA3", hundred + "... (103 bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageEcho(c.text), c.echo) << c.text.size();
}

} // namespace
