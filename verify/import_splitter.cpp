/*
 * Cuts text into lines without copying: m_lineStart marks where the next line begins, and each
 * call scans on from there. "a\r\n\nb" gives "a", an empty line and "b".
 */
#include "verify/import_splitter.h"

#include <algorithm>

ImportLineSplitter::ImportLineSplitter(std::string_view bytes)
    : m_text(bytes.substr(0, bytes.find('\0')))
{
}

bool ImportLineSplitter::next(std::string_view& line)
{
    std::size_t pos = m_lineStart;
    while (pos < m_text.size()) {
        const char c = m_text[pos];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // The clamp keeps pos inside the text when a lead byte comes last. The bytes 0x81 0x0A
            // are stepped over together, so that 0x0A ends no line.
            pos = std::min(pos + 2, m_text.size());
        } else if (c == '\r' && pos + 1 < m_text.size() && m_text[pos + 1] == '\n') {
            return endLine(line, pos, 2);
        } else if (c == '\n') {
            return endLine(line, pos, 1);
        } else {
            ++pos;
        }
    }
    if (m_lineStart < m_text.size()) {
        line = m_text.substr(m_lineStart);
        // Moving to the end makes the following call return false.
        m_lineStart = m_text.size();
        return true;
    }
    return false;
}

bool ImportLineSplitter::endLine(std::string_view& line, std::size_t end, std::size_t endLength)
{
    line = m_text.substr(m_lineStart, end - m_lineStart);
    m_lineStart = end + endLength;
    return true;
}

std::vector<std::string_view> SplitImportText(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    ImportLineSplitter splitter(bytes);
    std::string_view line;
    while (splitter.next(line)) {
        lines.push_back(line);
    }
    return lines;
}
