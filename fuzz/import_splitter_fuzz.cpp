// Any file may be imported: reading it as UTF-8 or code page 936 and splitting it must never
// read outside it, the lines must come in order, what lies between them must be exactly one line
// end (LF or CR LF, a CR right before an LF always being part of it), and no line holds an LF,
// so the lines and their ends give the text back (the final line end added no line).
#include "verify/list/import_splitter.h"
#include "verify/list/list_encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isLineEnd(std::string_view between)
{
    return between == "\n" || between == "\r\n";
}

void checkLines(std::string_view bytes)
{
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    const auto lines = SplitImportText(bytes);

    const char* const end = text.data() + text.size();
    const char* next = text.data(); // where the next line must begin
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.data() < next || line.data() + line.size() > end)
            std::abort();
        if (line.find('\n') != std::string_view::npos)
            std::abort();
        const std::string_view between(next, static_cast<std::size_t>(line.data() - next));
        if (i == 0 ? !between.empty() : !isLineEnd(between))
            std::abort();
        const bool endsInLineFeed = line.data() + line.size() < end;
        if (endsInLineFeed && !line.empty() && line.back() == '\r' &&
            *(line.data() + line.size()) == '\n')
            std::abort(); // the CR of a CR LF was left in the line
        next = line.data() + line.size();
    }
    const std::string_view rest(next, static_cast<std::size_t>(end - next));
    if (!rest.empty() && !(isLineEnd(rest) && !lines.empty()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkLines(bytes);
    const std::string text = ListTextInAnsi(bytes);
    if (text.size() > bytes.size() || text.find('\0') != std::string::npos)
        std::abort(); // no character is longer in code page 936, and the text ends at a zero
    checkLines(text);
    return 0;
}
