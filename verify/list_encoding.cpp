#include "verify/list_encoding.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "verify/text_encoding.h"

namespace {

// Converting piece by piece keeps the conversion's buffers small whatever the list's size.
constexpr std::size_t CONVERSION_PIECE_BYTES = std::size_t{1} << 20;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where a piece that starts at `start` ends: at most CONVERSION_PIECE_BYTES on, moved back to
// the start of a character, so that no character is split between two pieces (at most three
// bytes back; further only in an invalid sequence, which becomes "?" either way).
std::size_t pieceEnd(std::string_view text, std::size_t start)
{
    std::size_t end = std::min(text.size(), start + CONVERSION_PIECE_BYTES);
    for (int back = 0;
         back < 3 && end < text.size() && end > start + 1 && isContinuationByte(text[end]); ++back)
        --end;
    return end;
}

// Valid UTF-8 by the Unicode rules: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8WithHighBytes(std::string_view text)
{
    bool high = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        high = true;
        UChar32 character = 0;
        U8_NEXT(bytes, i, length, character);
        if (character < 0)
            return false;
    }
    return high;
}

bool startsWithByteOrderMark(std::string_view text)
{
    return text.substr(0, UTF8_BYTE_ORDER_MARK.size()) == UTF8_BYTE_ORDER_MARK;
}

} // namespace

bool IsUtf8List(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    return startsWithByteOrderMark(text) || isValidUtf8WithHighBytes(text);
}

std::string ListTextInAnsi(std::string bytes)
{
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    if (!IsUtf8List(bytes))
        return bytes;
    std::string_view utf8 = bytes;
    if (startsWithByteOrderMark(utf8))
        utf8.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    std::string text;
    text.reserve(utf8.size()); // no character is longer in code page 936 than in UTF-8
    for (std::size_t start = 0; start < utf8.size();) {
        const std::size_t end = pieceEnd(utf8, start);
        text += Utf8ToAnsi(utf8.substr(start, end - start));
        start = end;
    }
    return text;
}
