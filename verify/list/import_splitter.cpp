#include "verify/list/import_splitter.h"

ImportLineSplitter::ImportLineSplitter(std::string_view bytes)
    : m_text(bytes.substr(0, bytes.find('\0')))
{
}

bool ImportLineSplitter::next(std::string_view& line)
{
    if (m_lineStart >= m_text.size())
        return false;
    const std::size_t lineFeed = m_text.find('\n', m_lineStart);
    if (lineFeed == std::string_view::npos) {
        line = m_text.substr(m_lineStart);
        m_lineStart = m_text.size();
        return true;
    }
    const bool carriageReturnBefore = lineFeed > m_lineStart && m_text[lineFeed - 1] == '\r';
    const std::size_t end = carriageReturnBefore ? lineFeed - 1 : lineFeed;
    line = m_text.substr(m_lineStart, end - m_lineStart);
    m_lineStart = lineFeed + 1;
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
