#pragma once
// How the text of a proxy list becomes its lines.
//
// The text ends at the first zero byte (or with the bytes). A line ends at every LF, and a CR
// right before that LF belongs to the line end (CR LF, the line end of the result file and of
// lists written on Windows). A CR alone does not split. Code page 936 steps by characters, but a
// trail byte is always 0x40 to 0xFE (never 0x7F), so neither a CR nor an LF is ever part of a
// character: a lead byte before them stands alone and the line end stays whole. The same holds
// for UTF-8, whose multi-byte characters use only bytes of 0x80 and above. Every piece before a
// line end is a line, empty ones included; the piece after the last line end is a line only when
// it is not empty. Nothing is trimmed or decoded.

#include <cstddef>
#include <string_view>
#include <vector>

// Gives the lines one by one, so that a large file needs no list of its lines. The views point
// into the bytes given, which must outlive them. Pure; cannot fail.
class ImportLineSplitter {
  public:
    explicit ImportLineSplitter(std::string_view bytes);
    // The next line into `line`; false when there is none left.
    bool next(std::string_view& line);

  private:
    std::string_view m_text;
    std::size_t m_lineStart = 0;
};

// All the lines at once. Pure; cannot fail.
[[nodiscard]] std::vector<std::string_view> SplitImportText(std::string_view bytes);
