#pragma once
// Rewrites the three forms the JSON parser accepts beyond json-c's grammar into text that
// json_tokener_parse reads, leaving everything else (quoted strings, comments) as it was:
//   {name: 1}                         an unquoted member name, ending at white space or ":"
//   #Sun, 06 Nov 1994 08:49:37 GMT#   an Internet date (see internet_date.h)
//   <QUJD>                            a byte string in base64; characters outside the alphabet
//                                     are skipped, and what remains ("=" included) must be a
//                                     non-zero multiple of 4 characters
//
// A date or byte string becomes a placeholder string value: a zero character, PLACEHOLDER_MARK
// and the decimal index of its value in `specials`. No string of the input can be mistaken for
// one: a value string of the input that itself begins with a zero character (written \u0000)
// gets ESCAPED_MARK put in front, to be taken off again after parsing. Member names are left
// alone, since placeholders only ever stand for values.

#include "web/json_values.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

inline constexpr char PLACEHOLDER_MARK = 'S';
inline constexpr char ESCAPED_MARK = 'U';

using JsonSpecial = std::variant<JsonDate, JsonBytes>;

struct JsonPrepass {
    std::string text;                  // for json_tokener_parse
    std::vector<JsonSpecial> specials; // the values the placeholders stand for
    bool escapedStrings = false;       // whether some value string got ESCAPED_MARK
};

// The rewritten text, or nothing when a date or byte string is malformed or not closed. Once the
// first complete value at the top level has been read, the rest is copied as it is: json-c stops
// there and ignores it.
[[nodiscard]] std::optional<JsonPrepass> rewriteJsonExtensions(std::string_view text);

// The bytes of base64 `text`, or nothing when what remains after skipping characters outside the
// alphabet is empty or not a multiple of 4. Within each group of four, "=" ends the data.
[[nodiscard]] std::optional<std::string> decodeLenientBase64(std::string_view text);
