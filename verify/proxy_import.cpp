#include "verify/proxy_import.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include <sys/stat.h>

#include "verify/import_splitter.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"
#include "verify/window.h"

namespace {

constexpr std::size_t READ_CHUNK_BYTES = std::size_t{1} << 20;

// Reads the file whole, serving the window's events between chunks so that a large file does
// not hold the window up. No bytes when the file cannot be read (missing, a directory, a read
// error); nothing at all when the window began to close meanwhile.
std::optional<std::string> readWholeFile(const std::string& path, Window& window)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return std::string();
    }
    std::string bytes;
    struct stat info {};
    if (fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    for (;;) {
        const std::size_t before = bytes.size();
        bytes.resize(before + READ_CHUNK_BYTES);
        const std::size_t got = std::fread(bytes.data() + before, 1, READ_CHUNK_BYTES, file.get());
        bytes.resize(before + got);
        if (got == 0) {
            break;
        }
        if (!window.processPendingEvents()) {
            return std::nullopt;
        }
    }
    if (std::ferror(file.get())) {
        return std::string();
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

    const std::optional<std::string> bytes = readWholeFile(*path, window);
    if (!bytes) {
        return; // the window is closing: it must not be written to any more
    }
    // The lines are views into the bytes, taken one by one as the rows go in.
    ImportLineSplitter lines(*bytes);
    const std::string& waiting = Texts().waiting;
    int64_t number = 0;
    std::string_view line;
    while (lines.next(line)) {
        const int32_t row = window.insertRow();
        window.setCellText(row, NUMBER_COLUMN, std::to_string(++number));
        window.setCellText(row, PROXY_COLUMN, std::string(line));
        window.setCellText(row, STATUS_COLUMN, waiting);
        if (!window.processPendingEvents()) {
            return;
        }
    }
    window.makeRowVisible(0);
    window.setPaneText(ROW_COUNT_PANE, std::to_string(window.itemCount()));
}

void ClearList(Window& window)
{
    window.deleteAllRows();
}
