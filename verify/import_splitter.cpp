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
        if (static_cast<unsigned char>(m_text[pos]) >= 0x80) {
            pos = std::min(pos + 2, m_text.size());
        } else if (m_text[pos] == '\r' && pos + 1 < m_text.size() && m_text[pos + 1] == '\n') {
            line = m_text.substr(m_lineStart, pos - m_lineStart);
            m_lineStart = pos + 2;
            return true;
        } else {
            ++pos;
        }
    }
    if (m_lineStart < m_text.size()) {
        line = m_text.substr(m_lineStart);
        m_lineStart = m_text.size();
        return true;
    }
    return false;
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
