#pragma once
// Which encoding a proxy list is read in. Lists written on Linux are UTF-8, the lists of the
// program's own world (and its result file) are code page 936, the encoding of every cell.

#include <cstddef>
#include <string>
#include <string_view>

// The byte order mark that some editors put at the start of a UTF-8 file.
inline constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// True when the list is read as UTF-8: it starts with the byte order mark, or it is valid UTF-8
// and holds a byte above 0x7F. A list of ASCII only reads the same either way and is taken as
// code page 936. Pure.
[[nodiscard]] bool IsUtf8List(std::string_view text);

// True when `bytes` (the start of a list) begin with the byte order mark. Pure.
[[nodiscard]] bool StartsWithByteOrderMark(std::string_view bytes);

// One line of a list as the cells hold it, code page 936, decided by the line alone: converted
// from UTF-8 when the list starts with a byte order mark (`byteOrderMark`, the mark itself
// already taken off the first line) or when the line is valid UTF-8 holding a byte above 0x7F;
// any other line as it is. So a list read a line at a time needs none of its other lines. Pure.
[[nodiscard]] std::string ListLineInAnsi(std::string_view line, bool byteOrderMark);

// The list's text as the cells hold it, code page 936, up to its first zero byte: a UTF-8 list
// converted without its byte order mark (a character that code page 936 lacks, and an invalid
// sequence behind a byte order mark, becomes "?"), any other list as it is. Line ends are kept,
// so the lines split the same as before. Throws std::bad_alloc when the memory cannot hold the
// converted text.
[[nodiscard]] std::string ListTextInAnsi(std::string bytes);

// ListTextInAnsi a piece at a time, so that the window can serve its events between pieces of a
// large UTF-8 list. A list that needs no conversion is done at once.
class ListTextConversion {
  public:
    explicit ListTextConversion(std::string bytes);
    // The text being converted is a view into the conversion's own bytes.
    ListTextConversion(const ListTextConversion&) = delete;
    ListTextConversion& operator=(const ListTextConversion&) = delete;

    [[nodiscard]] bool done() const { return m_converted >= m_utf8.size(); }
    // Converts the next piece (about a mebibyte); nothing once done.
    void convertPiece();
    // The whole text, converting what is left first. The conversion is empty afterwards.
    [[nodiscard]] std::string take();

  private:
    std::string m_bytes;         // the list as read, while it is being converted
    std::string_view m_utf8;     // its UTF-8 text, without the byte order mark
    std::size_t m_converted = 0; // bytes of m_utf8 converted so far
    std::string m_text;
};
