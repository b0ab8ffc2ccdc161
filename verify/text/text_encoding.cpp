#include "verify/text/text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// ICU's Windows form of code page 936: 0x80 is the euro sign and "?" stands for what it lacks.
constexpr const char* CP936_CONVERTER = "windows-936-2000";
constexpr UChar32 REPLACEMENT_CHARACTER = 0xFFFD;

// A UConverter keeps conversion state, so it must not be shared between threads; opening one per
// thread once keeps the per-call cost at a reset.
class ThreadConverter {
  public:
    ThreadConverter()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_converter = ucnv_open(CP936_CONVERTER, &status);
        if (U_FAILURE(status)) {
            ucnv_close(m_converter);
            m_converter = nullptr;
        }
    }
    ~ThreadConverter() { ucnv_close(m_converter); }
    ThreadConverter(const ThreadConverter&) = delete;
    ThreadConverter& operator=(const ThreadConverter&) = delete;

    UConverter* get() const { return m_converter; }

  private:
    UConverter* m_converter = nullptr;
};

// Null only when ICU lacks the converter's data; every conversion then yields an empty result.
UConverter* cp936()
{
    thread_local ThreadConverter converter;
    return converter.get();
}

// Decodes `utf8` into `units` (room for utf8.size() units, always enough: one UTF-8 byte never
// yields more than one UTF-16 unit). Invalid sequences become U+FFFD, a zero byte a zero unit.
// Returns the number of units written.
size_t decodeUtf8(std::string_view utf8, UChar* units)
{
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units, static_cast<int32_t>(utf8.size()), &written, utf8.data(),
                         static_cast<int32_t>(utf8.size()), REPLACEMENT_CHARACTER, nullptr,
                         &status);
    if (U_FAILURE(status))
        return 0;
    return static_cast<size_t>(written);
}

size_t unitsBeforeZero(const UChar* units, size_t count)
{
    return static_cast<size_t>(std::find(units, units + count, UChar(0)) - units);
}

// The longest prefix of the encoding of `units` that fits in `room` bytes and ends on a character
// boundary. Only reached when the first attempt ran out of room: ICU would otherwise keep the
// first byte of a double-byte character that straddles the limit.
std::string encodeWholeCharacters(UConverter* converter, const UChar* units, size_t count,
                                  size_t room)
{
    // One character more than the room, so the byte at the limit is there to be tested.
    const size_t probe = room + static_cast<size_t>(ucnv_getMaxCharSize(converter));
    std::string bytes(probe, '\0');
    std::vector<int32_t> offsets(probe, -1);
    char* target = bytes.data();
    const UChar* source = units;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    ucnv_fromUnicode(converter, &target, bytes.data() + probe, &source, units + count,
                     offsets.data(), true, &status);
    ucnv_resetFromUnicode(converter);
    const size_t written = static_cast<size_t>(target - bytes.data());
    size_t cut = std::min(room, written);
    // Bytes of one character share the offset of the unit it came from.
    while (cut > 0 && cut < written && offsets[cut] == offsets[cut - 1])
        --cut;
    bytes.resize(cut);
    return bytes;
}

// Encodes `count` units (none of them zero) into at most `room` bytes of code page 936, never
// half a double-byte character.
std::string encodeCp936(const UChar* units, size_t count, size_t room)
{
    UConverter* converter = cp936();
    if (converter == nullptr || count == 0 || room == 0)
        return {};
    std::string text(room, '\0');
    char* target = text.data();
    const UChar* source = units;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    ucnv_fromUnicode(converter, &target, text.data() + room, &source, units + count, nullptr, true,
                     &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
        return encodeWholeCharacters(converter, units, count, room);
    text.resize(static_cast<size_t>(target - text.data()));
    return text;
}

} // namespace

std::string Utf8ToUtf16(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    std::vector<UChar> units(utf8.size(), 0);
    const size_t written = decodeUtf8(utf8, units.data());
    std::string bytes(2 * utf8.size(), '\0');
    for (size_t i = 0; i < written; ++i) {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return bytes;
}

std::string Utf16ToAnsi(std::string_view bytes)
{
    const size_t count = bytes.size() / 2;
    if (count == 0)
        return {};
    std::unique_ptr<UChar[]> units(new UChar[count]);
    for (size_t i = 0; i < count; ++i) {
        units[i] = static_cast<UChar>(static_cast<unsigned char>(bytes[2 * i]) |
                                      static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    // The room for the text is one byte per unit.
    return encodeCp936(units.get(), unitsBeforeZero(units.get(), count), count);
}

// The same result as Utf16ToAnsi(Utf8ToUtf16(utf8)) without the byte form in between: the zero
// units behind the decoded ones would end the text anyway.
std::string Utf8ToAnsi(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    std::unique_ptr<UChar[]> units(new UChar[utf8.size()]);
    const size_t written = decodeUtf8(utf8, units.get());
    return encodeCp936(units.get(), unitsBeforeZero(units.get(), written), utf8.size());
}

std::string AnsiToUtf8(std::string_view ansi)
{
    UConverter* converter = cp936();
    if (converter == nullptr || ansi.empty())
        return {};
    // Every code page 936 character is one BMP unit, and every invalid byte at most one U+FFFD.
    std::vector<UChar> units(ansi.size());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    const int32_t unitCount =
        ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), ansi.data(),
                      static_cast<int32_t>(ansi.size()), &status);
    ucnv_resetToUnicode(converter);
    if (U_FAILURE(status))
        return {};
    // A BMP unit takes at most three UTF-8 bytes.
    std::string utf8(3 * static_cast<size_t>(unitCount), '\0');
    int32_t length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length, units.data(),
                       unitCount, REPLACEMENT_CHARACTER, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    utf8.resize(static_cast<size_t>(length));
    return utf8;
}
