// Any file may be imported: splitting must never read outside it, the lines must come in order,
// and what lies between them must be exactly one line end (LF or CR LF), so the lines and their
// ends give the text back (the final line end added no line).
#include "verify/import_splitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool isLineEnd(std::string_view between)
{
    return between == "\n" || between == "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    const auto lines = SplitImportText(bytes);

    const char* const end = text.data() + text.size();
    const char* next = text.data(); // where the next line must begin
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.data() < next || line.data() + line.size() > end)
            std::abort();
        const std::string_view between(next, static_cast<std::size_t>(line.data() - next));
        if (i == 0 ? !between.empty() : !isLineEnd(between))
            std::abort();
        next = line.data() + line.size();
    }
    const std::string_view rest(next, static_cast<std::size_t>(end - next));
    if (!rest.empty() && !(isLineEnd(rest) && !lines.empty()))
        std::abort();
    return 0;
}
