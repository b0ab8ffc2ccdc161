#pragma once
// Which encoding a proxy list's lines are read in. Lists written on Linux are UTF-8, the lists of
// the program's own world (and its result file) are code page 936, the encoding of every cell;
// a list put together from both holds lines of each.

#include <cstddef>
#include <string>
#include <string_view>

// The byte order mark that some editors put at the start of a UTF-8 file.
inline constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// How a list's lines are read: each by itself (a line that is valid UTF-8 holding a byte above
// 0x7F is UTF-8, any other code page 936), or every one as UTF-8 (the list begins with the byte
// order mark, which says so for the whole list).
enum class ListEncoding { PerLine, Utf8 };

// True when `line` (its line end may be there) is read as UTF-8 without a byte order mark: it is
// valid UTF-8 by the Unicode rules and holds a byte above 0x7F. A line of ASCII only reads the
// same either way. Pure.
[[nodiscard]] bool IsUtf8Line(std::string_view line);

// Appends `lines` (whole lines, each ending in LF but perhaps the last; no zero byte) to `out`
// as the cells hold them, code page 936: a line read as UTF-8 converted (a character that code
// page 936 lacks, and an invalid sequence in a list of ListEncoding::Utf8, becomes "?"), any
// other as it is. Line ends are kept, so the lines split the same as before. Throws
// std::bad_alloc when the memory cannot hold the text.
void AppendLinesInAnsi(std::string& out, std::string_view lines, ListEncoding encoding);

// True when `bytes` (the start of a list) begin with the byte order mark. Pure.
[[nodiscard]] bool StartsWithByteOrderMark(std::string_view bytes);

// One line of a list as the cells hold it, by AppendLinesInAnsi's rule for that line alone: every
// line is UTF-8 when the list starts with a byte order mark (`byteOrderMark`, the mark itself
// already taken off the first line). So a list read a line at a time needs none of its other
// lines. Pure.
[[nodiscard]] std::string ListLineInAnsi(std::string_view line, bool byteOrderMark);

// The list's text as the cells hold it, code page 936, up to its first zero byte and without a
// byte order mark, each line read by AppendLinesInAnsi's rule. Throws std::bad_alloc when the
// memory cannot hold the converted text.
[[nodiscard]] std::string ListTextInAnsi(std::string bytes);

// ListTextInAnsi a piece at a time, so that the window can serve its events between pieces of a
// large list. A list of ASCII only is done at once.
class ListTextConversion {
  public:
    explicit ListTextConversion(std::string bytes);
    // The text being converted is a view into the conversion's own bytes.
    ListTextConversion(const ListTextConversion&) = delete;
    ListTextConversion& operator=(const ListTextConversion&) = delete;

    [[nodiscard]] bool done() const { return m_converted >= m_lines.size(); }
    // Converts the next piece (about a mebibyte of whole lines); nothing once done.
    void convertPiece();
    // The whole text, converting what is left first. The conversion is empty afterwards.
    [[nodiscard]] std::string take();

  private:
    std::string m_bytes;      // the list as read, while it is being converted
    std::string_view m_lines; // its lines, without the byte order mark
    ListEncoding m_encoding = ListEncoding::PerLine;
    std::size_t m_converted = 0; // bytes of m_lines converted so far
    std::string m_text;
};
