#pragma once
// The thread count typed into the window's edit box, read as a number.

#include <cstdint>
#include <string>

// The leading decimal number of a code page 936 text: leading blanks skipped, an optional sign,
// then decimal digits. Full-width digits, signs and the ideographic blank count as their
// single-byte forms. 0 when there is no number; values beyond the 32-bit range saturate at
// INT32_MIN or INT32_MAX. Pure; any thread may call it.
[[nodiscard]] int32_t ParseThreadCount(const std::string& gbkText);
