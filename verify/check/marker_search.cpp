#include "verify/check/marker_search.h"

#include <string>

#include "verify/text/text_encoding.h"

namespace {

constexpr unsigned char FIRST_LEAD_BYTE = 0x80;

bool isLeadByte(char byte)
{
    return static_cast<unsigned char>(byte) >= FIRST_LEAD_BYTE;
}

} // namespace

int32_t FindMarker(std::string_view text, std::string_view marker)
{
    std::size_t position = 0;
    while (position < text.size()) {
        const bool lead = isLeadByte(text[position]);
        if (lead && position + 1 == text.size())
            return -1;
        if (text.substr(position, marker.size()) == marker)
            return static_cast<int32_t>(position + 1);
        position += lead ? 2 : 1;
    }
    return -1;
}

bool ReplyContainsMarker(std::string_view body, std::string_view marker)
{
    const std::string text = Utf8ToAnsi(body);
    return FindMarker(text, marker) != -1;
}
