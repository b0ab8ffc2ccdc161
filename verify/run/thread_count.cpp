#include "verify/run/thread_count.h"

#include <cstddef>
#include <limits>

namespace {

// Full-width forms in code page 936 (row 0xA3 mirrors ASCII, 0xA1A1 is the ideographic blank).
constexpr unsigned char FULL_WIDTH_ROW = 0xA3;
constexpr unsigned char IDEOGRAPHIC_BLANK_LEAD = 0xA1;
constexpr unsigned char IDEOGRAPHIC_BLANK_TRAIL = 0xA1;
constexpr unsigned char FULL_WIDTH_ASCII_OFFSET = 0x80; // 0xA3B0 is "０", 0x30 + 0x80
constexpr char NOT_ASCII = '\x7F'; // stands for any character that is none of the ones read

// Reads one character at `pos` and steps past it: a byte of 0x80 or above takes the next byte
// with it. Returns its single-byte form when it has one, else NOT_ASCII.
char nextCharacter(const std::string& text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return static_cast<char>(lead);
    }
    if (pos + 1 >= text.size()) {
        pos = text.size();
        return NOT_ASCII;
    }
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    pos += 2;
    if (lead == IDEOGRAPHIC_BLANK_LEAD && trail == IDEOGRAPHIC_BLANK_TRAIL) {
        return ' ';
    }
    if (lead == FULL_WIDTH_ROW && trail >= 0xA1 && trail <= 0xFE) {
        return static_cast<char>(trail - FULL_WIDTH_ASCII_OFFSET);
    }
    return NOT_ASCII;
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int32_t ParseThreadCount(const std::string& gbkText)
{
    std::size_t pos = 0;
    char c = '\0';
    do {
        if (pos >= gbkText.size()) {
            return 0;
        }
        c = nextCharacter(gbkText, pos);
    } while (isBlank(c));

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        if (pos >= gbkText.size()) {
            return 0;
        }
        c = nextCharacter(gbkText, pos);
    }

    // Accumulated as a negative number, whose range is the larger one, then flipped.
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    const int64_t limit = negative ? lowest : -highest;
    int64_t value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 - (c - '0');
        if (value < limit) {
            value = limit;
        }
        if (pos >= gbkText.size()) {
            break;
        }
        c = nextCharacter(gbkText, pos);
    }
    return static_cast<int32_t>(negative ? value : -value);
}
