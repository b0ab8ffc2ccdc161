#pragma once
// The Internet date forms of HTTP, read into calendar fields (GMT):
//   "Sun, 06 Nov 1994 08:49:37 GMT"   (RFC 1123; a two-digit year is also read)
//   "Sunday, 06-Nov-94 08:49:37 GMT"  (RFC 850)
//   "Sun Nov  6 08:49:37 1994"        (asctime)
// Names are matched without regard to case; the fields are separated by spaces, commas or dashes.
// The day of the week is worked out from the date, so a wrong weekday name does not make it wrong.

#include "web/json_values.h"

#include <optional>
#include <string_view>

// The date, or nothing when the text is none of these forms or names no real time (31 Feb, 25:00,
// a year before 1601, the first year a Windows calendar date can hold).
[[nodiscard]] std::optional<JsonDate> parseInternetDate(std::string_view text);
