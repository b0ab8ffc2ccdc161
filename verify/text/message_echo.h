#pragma once
// A text that a message repeats back (an argument, a file name), kept short: a 100 kB argument
// must not make a 300 kB error message.

#include <cstddef>
#include <string>
#include <string_view>

// How much of a text a message repeats.
inline constexpr std::size_t MAX_ECHO_BYTES = 100;

// `text` whole when it has at most MAX_ECHO_BYTES bytes; else its first MAX_ECHO_BYTES bytes, cut
// back to the start of a UTF-8 character, then "... (N bytes)". Pure.
[[nodiscard]] std::string MessageEcho(std::string_view text);
