// Any reply body: the text is never longer than the body, holds no zero byte, and is what the
// two steps give.
#include "verify/text/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::string text = Utf8ToAnsi(body);
    if (text.size() > body.size() || text.find('\0') != std::string::npos)
        std::abort();
    const std::string units = Utf8ToUtf16(body);
    if (units.size() != 2 * body.size() || Utf16ToAnsi(units) != text)
        std::abort();
    // The raw bytes read as UTF-16 units: never more bytes than units, never a zero byte.
    const std::string fromUnits = Utf16ToAnsi(body);
    if (fromUnits.size() > body.size() / 2 || fromUnits.find('\0') != std::string::npos)
        std::abort();
    (void)AnsiToUtf8(text);
    return 0;
}
