#include "verify/proxy_import.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "verify/import_splitter.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"
#include "verify/window.h"

namespace {

constexpr int32_t NUMBER_COLUMN = 0;
constexpr int32_t PROXY_COLUMN = 1;
constexpr int32_t STATUS_COLUMN = 2;
constexpr int32_t ROW_COUNT_PANE = 3;
constexpr std::size_t READ_CHUNK_BYTES = 1 << 16;

// The whole file, or no bytes when it cannot be read (missing, a directory, a read error).
std::string readWholeFile(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return {};
    }
    std::string bytes;
    char chunk[READ_CHUNK_BYTES];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.append(chunk, got);
    }
    if (std::ferror(file.get())) {
        return {};
    }
    return bytes;
}

} // namespace

void ImportProxies(Window& window, ImportState& state)
{
    static const std::string filter = Utf8ToAnsi(IMPORT_FILE_FILTER_UTF8);
    const std::optional<std::string> path = window.chooseOpenFile(filter, state.lastPath);
    if (!path) {
        return;
    }
    state.lastPath = *path;

    // The bytes stay here until the last row is in: the lines are views into them.
    const std::string bytes = readWholeFile(*path);
    const std::vector<std::string_view> lines = SplitImportText(bytes);
    const std::string& waiting = Texts().waiting;
    int64_t number = 0;
    for (const std::string_view line : lines) {
        const int32_t row = window.insertRow();
        window.setCellText(row, NUMBER_COLUMN, std::to_string(++number));
        window.setCellText(row, PROXY_COLUMN, std::string(line));
        window.setCellText(row, STATUS_COLUMN, waiting);
        if (!window.processPendingEvents()) {
            return;  // the window is closing: it must not be written to any more
        }
    }
    window.makeRowVisible(0);
    window.setPaneText(ROW_COUNT_PANE, std::to_string(window.itemCount()));
}

void ClearList(Window& window)
{
    window.deleteAllRows();
}
