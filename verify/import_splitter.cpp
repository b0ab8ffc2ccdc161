#include "verify/import_splitter.h"

#include <algorithm>
#include <cstddef>

std::vector<std::string_view> SplitImportText(std::string_view bytes)
{
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) >= 0x80) {
            pos = std::min(pos + 2, text.size());
        } else if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            lines.push_back(text.substr(lineStart, pos - lineStart));
            pos += 2;
            lineStart = pos;
        } else {
            ++pos;
        }
    }
    if (lineStart < text.size()) {
        lines.push_back(text.substr(lineStart));
    }
    return lines;
}
