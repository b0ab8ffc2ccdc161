#pragma once
// Which encoding a proxy list is read in. Lists written on Linux are UTF-8, the lists of the
// program's own world (and its result file) are code page 936, the encoding of every cell.

#include <string>
#include <string_view>

// The byte order mark that some editors put at the start of a UTF-8 file.
inline constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// True when the list is read as UTF-8: it starts with the byte order mark, or it is valid UTF-8
// and holds a byte above 0x7F. A list of ASCII only reads the same either way and is taken as
// code page 936. Pure.
[[nodiscard]] bool IsUtf8List(std::string_view text);

// The list's text as the cells hold it, code page 936, up to its first zero byte: a UTF-8 list
// converted without its byte order mark (a character that code page 936 lacks, and an invalid
// sequence behind a byte order mark, becomes "?"), any other list as it is. Line ends are kept,
// so the lines split the same as before. Throws std::bad_alloc when the memory cannot hold the
// converted text.
[[nodiscard]] std::string ListTextInAnsi(std::string bytes);
