#pragma once
// UTF-8 <-> code page 936 (ICU's windows-936-2000: 0x80 is the euro sign, "?" for what it lacks).
// Stateless; any thread may call them. None reports an error.

#include <string>
#include <string_view>

// Exactly 2 * utf8.size() bytes: the UTF-16LE units (invalid sequences as U+FFFD), then zero
// bytes to the end. Empty for an empty argument.
[[nodiscard]] std::string Utf8ToUtf16(std::string_view utf8);

// The units (a last odd byte ignored) in code page 936, in at most units.size() / 2 bytes, never
// half a double-byte character, ending at the first zero. Empty for an empty argument.
[[nodiscard]] std::string Utf16ToAnsi(std::string_view units);

// Utf16ToAnsi(Utf8ToUtf16(utf8)): the text decoded and re-encoded, up to its first NUL character.
[[nodiscard]] std::string Utf8ToAnsi(std::string_view utf8);

// Code page 936 bytes decoded for display and file names; bytes that are not valid code page 936
// become U+FFFD. Not an inverse of Utf8ToAnsi for invalid input: cells keep their own bytes.
[[nodiscard]] std::string AnsiToUtf8(std::string_view ansi);
