// Any file may be imported: splitting must never read outside it, and the lines joined with
// CR LF must give the text back (with the final line end that added no line).
#include "verify/import_splitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    const auto lines = SplitImportText(bytes);

    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.data() < text.data() || line.data() + line.size() > text.data() + text.size()) {
            std::abort();
        }
        if (i > 0) {
            joined += "\r\n";
        }
        joined += line;
    }
    if (joined != text && joined + "\r\n" != text) {
        std::abort();
    }
    return 0;
}
