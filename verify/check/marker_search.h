#pragma once
// The check's search for its marker in the reply. Pure; any thread may call them.

#include <cstdint>
#include <string_view>

// The 1-based byte position of the first match of `marker` in the code page 936 `text`, or -1
// when there is none. Bytes are compared exactly, and a match is tried only where a character
// starts: a byte of 0x80 or above leads a double-byte character, so its trail byte is stepped
// over and never starts a match. A lead byte that is the last byte ends the search: no match.
[[nodiscard]] int32_t FindMarker(std::string_view text, std::string_view marker);

// Whether the reply `body` (UTF-8), converted to code page 936 up to its first NUL character,
// holds `marker` (code page 936). So the marker counts only where its UTF-8 form stands intact.
[[nodiscard]] bool ReplyContainsMarker(std::string_view body, std::string_view marker);
