#pragma once
// How the bytes of a proxy file become the lines of the proxy list.
//
// The text ends at the first zero byte (or with the bytes). A line ends at every CR LF and at
// every LF without a CR before it (the line end of files written on Linux), met while stepping
// through the text by code page 936 characters: a byte of 0x80 or above takes the next byte with
// it, so a CR or an LF right behind such a byte is part of that character, not of a line end. A
// CR alone does not split. Every piece before a line end is a line, empty ones included; the
// piece after the last line end is a line only when it is not empty. Nothing is trimmed or
// decoded.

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
    // The line from m_lineStart to `end`, then on past the line end of `endLength` bytes.
    bool endLine(std::string_view& line, std::size_t end, std::size_t endLength);

    std::string_view m_text;
    std::size_t m_lineStart = 0;
};

// All the lines at once. Pure; cannot fail.
[[nodiscard]] std::vector<std::string_view> SplitImportText(std::string_view bytes);
