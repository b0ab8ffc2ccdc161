#include "verify/thread_count.h"

#include <cstddef>
#include <limits>
#include <utility>

namespace {

// Code page 936 forms of the full-width characters that count as their single-byte forms.
constexpr unsigned char FULL_WIDTH_LEAD = 0xA3;  // ０-９ are A3 B0-B9, ＋ A3 AB, － A3 AD
constexpr unsigned char FULL_WIDTH_ZERO = 0xB0;
constexpr unsigned char FULL_WIDTH_PLUS = 0xAB;
constexpr unsigned char FULL_WIDTH_MINUS = 0xAD;
constexpr unsigned char SYMBOL_LEAD = 0xA1;  // the ideographic blank is A1 A1
constexpr unsigned char IDEOGRAPHIC_BLANK = 0xA1;
constexpr unsigned char FIRST_LEAD_BYTE = 0x80;
constexpr char NOT_A_NUMBER_CHARACTER = '\0';

// Reads the text one character at a time, giving each character's single-byte form (or
// NOT_A_NUMBER_CHARACTER for any other double-byte character).
class CharacterReader {
public:
    explicit CharacterReader(std::string_view text) : m_text(text) {}

    [[nodiscard]] char peek() const { return read().first; }
    void skip() { m_position += read().second; }

private:
    [[nodiscard]] std::pair<char, std::size_t> read() const
    {
        if (m_position >= m_text.size())
            return {NOT_A_NUMBER_CHARACTER, 0};
        const auto lead = static_cast<unsigned char>(m_text[m_position]);
        if (lead < FIRST_LEAD_BYTE)
            return {static_cast<char>(lead), 1};
        if (m_position + 1 >= m_text.size())
            return {NOT_A_NUMBER_CHARACTER, 1};
        const auto trail = static_cast<unsigned char>(m_text[m_position + 1]);
        return {fullWidthForm(lead, trail), 2};
    }

    static char fullWidthForm(unsigned char lead, unsigned char trail)
    {
        if (lead == SYMBOL_LEAD && trail == IDEOGRAPHIC_BLANK)
            return ' ';
        if (lead != FULL_WIDTH_LEAD)
            return NOT_A_NUMBER_CHARACTER;
        if (trail >= FULL_WIDTH_ZERO && trail < FULL_WIDTH_ZERO + 10)
            return static_cast<char>('0' + (trail - FULL_WIDTH_ZERO));
        if (trail == FULL_WIDTH_PLUS)
            return '+';
        if (trail == FULL_WIDTH_MINUS)
            return '-';
        return NOT_A_NUMBER_CHARACTER;
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

int32_t ParseThreadCount(std::string_view text)
{
    CharacterReader reader(text);
    while (isBlank(reader.peek()))
        reader.skip();
    bool negative = false;
    if (reader.peek() == '+' || reader.peek() == '-') {
        negative = reader.peek() == '-';
        reader.skip();
    }
    // The magnitude stops growing at that of the lowest value, one beyond the highest.
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    while (isDigit(reader.peek())) {
        value = value * 10 + (reader.peek() - '0');
        if (value > -lowest)
            value = -lowest;
        reader.skip();
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > highest ? highest : value);
}
