#pragma once
// How the bytes of a proxy file become the lines of the proxy list.
//
// The text ends at the first zero byte (or with the bytes). It is split at every CR LF met while
// stepping through it by code page 936 characters: a byte of 0x80 or above takes the next byte
// with it, so a CR right behind such a byte is not a line end. A CR or an LF alone does not
// split. Every piece before a CR LF is a line, empty ones included; the piece after the last
// CR LF is a line only when it is not empty. Nothing is trimmed or decoded.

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
