#pragma once
// The number in the thread-count edit box. Pure; any thread may call it.

#include <cstdint>
#include <string_view>

// The leading decimal number of a code page 936 text: leading blanks skipped, an optional sign,
// then digits; full-width digits, signs and the ideographic blank count as their single-byte
// forms. 0 when the text has no number; a number beyond the 32-bit range gives the nearest limit.
[[nodiscard]] int32_t ParseThreadCount(std::string_view text);
