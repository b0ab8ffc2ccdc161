#include "verify/text/message_echo.h"

namespace {

// The longest a UTF-8 character runs past its first byte.
constexpr int MAX_CONTINUATION_BYTES = 3;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string MessageEcho(std::string_view text)
{
    if (text.size() <= MAX_ECHO_BYTES)
        return std::string(text);
    std::size_t kept = MAX_ECHO_BYTES;
    for (int back = 0; back < MAX_CONTINUATION_BYTES && isContinuationByte(text[kept]); ++back)
        --kept;
    return std::string(text.substr(0, kept)) + "... (" + std::to_string(text.size()) + " bytes)";
}
