/*
 * Splits the text into tokens, picks a layout by their number, and has small readers turn each
 * field into an int, with -1 or 0 marking a bad one. Those marks are not tested where they arise:
 * they pass as arguments into makeDate, whose range checks reject them together with impossible
 * dates. No state is kept between calls, and the tokens are views into the caller's text, which
 * must outlive them.
 */
#include "web/internet_date.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace {

constexpr int EARLIEST_YEAR = 1601;
// A two-digit year below this is in the 2000s, as HTTP clients commonly read RFC 850 dates.
constexpr int TWO_DIGIT_YEAR_PIVOT = 70;

constexpr std::array<std::string_view, 7> WEEKDAYS = {"sunday",   "monday", "tuesday", "wednesday",
                                                      "thursday", "friday", "saturday"};
constexpr std::array<std::string_view, 12> MONTHS = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// Only `text` is folded, so `lowerName` must already be in lower case, as the entries of WEEKDAYS
// and MONTHS are.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerName)
{
    if (text.size() != lowerName.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerName[i])
            return false;
    }
    return true;
}

// "Sun" or "Sunday".
bool isWeekdayName(std::string_view token)
{
    // "Thu" and "Thursday" match, but "Thurs" does not.
    for (std::string_view name : WEEKDAYS) {
        if (equalsIgnoringCase(token, name) || equalsIgnoringCase(token, name.substr(0, 3)))
            return true;
    }
    return false;
}

// 1 to 12, or 0 for no month name.
int monthNumber(std::string_view token)
{
    for (size_t i = 0; i < MONTHS.size(); ++i) {
        if (equalsIgnoringCase(token, MONTHS[i]))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// A number of `minDigits` to `maxDigits` digits and nothing else, or -1.
int digits(std::string_view token, size_t minDigits, size_t maxDigits)
{
    if (token.size() < minDigits || token.size() > maxDigits)
        return -1;
    int value = 0;
    // from_chars would take a leading minus sign, but tokens() splits at dashes, so none gets
    // here. Comparing `end` rejects "6a", where reading stops after the 6.
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size())
        return -1;
    return value;
}

int year(std::string_view token, bool twoDigitsAllowed)
{
    if (twoDigitsAllowed && token.size() == 2) {
        const int yy = digits(token, 2, 2);
        if (yy < 0)
            return -1;
        // 94 gives 1994, 70 gives 1970 and 69 gives 2069.
        return yy < TWO_DIGIT_YEAR_PIVOT ? 2000 + yy : 1900 + yy;
    }
    return digits(token, 4, 4);
}

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    constexpr std::array<int, 12> DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : DAYS[static_cast<size_t>(m - 1)];
}

// 0 for Sunday (Sakamoto's method on the Gregorian calendar).
int dayOfWeek(int y, int m, int d)
{
    constexpr std::array<int, 12> OFFSETS = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the year before, which puts the leap day at the end
    // of the counted year.
    if (m < 3)
        y -= 1;
    // For 6 Nov 1994: 1994 + 498 - 19 + 4 + 2 + 6 = 2485, which 7 divides evenly, so 0, a Sunday.
    return (y + y / 4 - y / 100 + y / 400 + OFFSETS[static_cast<size_t>(m - 1)] + d) % 7;
}

// "08:49:37" into the date's hour, minute and second.
bool readTime(std::string_view token, JsonDate& date)
{
    if (token.size() != 8 || token[2] != ':' || token[5] != ':')
        return false;
    const int h = digits(token.substr(0, 2), 2, 2);
    const int m = digits(token.substr(3, 2), 2, 2);
    const int s = digits(token.substr(6, 2), 2, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return false;
    // Stored only after all three fields have passed, so a failure leaves `date` untouched.
    date.hour = static_cast<uint16_t>(h);
    date.minute = static_cast<uint16_t>(m);
    date.second = static_cast<uint16_t>(s);
    return true;
}

std::vector<std::string_view> tokens(std::string_view text)
{
    constexpr std::string_view SEPARATORS = " \t,-";
    std::vector<std::string_view> result;
    // Runs of separators are skipped whole, so the two spaces in "Nov  6" make no empty token and
    // "06-Nov-94" gives three tokens.
    size_t pos = text.find_first_not_of(SEPARATORS);
    while (pos != std::string_view::npos) {
        const size_t end = text.find_first_of(SEPARATORS, pos);
        result.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = text.find_first_not_of(SEPARATORS, end);
    }
    return result;
}

std::optional<JsonDate> makeDate(int y, int m, int d, std::string_view time)
{
    // The order matters: daysInMonth indexes its table with m - 1, so a month of 0 must be ruled
    // out first. A failed year or day arrives as -1 and fails its lower bound.
    if (y < EARLIEST_YEAR || m == 0 || d < 1 || d > daysInMonth(y, m))
        return std::nullopt;
    JsonDate date;
    if (!readTime(time, date))
        return std::nullopt;
    date.year = static_cast<uint16_t>(y);
    date.month = static_cast<uint16_t>(m);
    date.day = static_cast<uint16_t>(d);
    date.dayOfWeek = static_cast<uint16_t>(dayOfWeek(y, m, d));
    return date;
}

} // namespace

std::optional<JsonDate> parseInternetDate(std::string_view text)
{
    const std::vector<std::string_view> t = tokens(text);
    if (t.empty() || !isWeekdayName(t[0]))
        return std::nullopt;
    // RFC 1123 and RFC 850: weekday, day, month, year, time, zone.
    if (t.size() == 6 && equalsIgnoringCase(t[5], "gmt"))
        return makeDate(year(t[3], true), monthNumber(t[2]), digits(t[1], 1, 2), t[4]);
    // asctime: weekday, month, day, time, year.
    if (t.size() == 5)
        return makeDate(year(t[4], false), monthNumber(t[1]), digits(t[2], 1, 2), t[3]);
    return std::nullopt;
}
