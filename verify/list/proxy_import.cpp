#include "verify/list/proxy_import.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "verify/list/import_memory.h"
#include "verify/list/import_splitter.h"
#include "verify/list/list_encoding.h"
#include "verify/list/row_store.h"
#include "verify/port/window.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

constexpr std::size_t READ_CHUNK_BYTES = std::size_t{1} << 20;

enum class ReadEnd { Read, NotAFile, TooLarge, WindowClosing, Cancelled };

// The bytes of the sample that judges a list's lines before it is read.
constexpr std::size_t SAMPLE_BYTES = std::size_t{1} << 20;

// What importing the list would need, and what the process has.
struct MemoryVerdict {
    int64_t listBytes = 0; // up to the first zero byte, as far as it is known
    int64_t needed = 0;
    int64_t available = 0;
    [[nodiscard]] bool fits() const { return needed <= available; }
};

// The list ends at its first zero byte, so at the file's first hole at the latest: a sparse file
// is as long as its data before the hole. Judged from the first mebibyte's lines, before a byte
// of the rest is read.
MemoryVerdict judgeBeforeReading(int fd, off_t fileBytes)
{
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    (void)::lseek(fd, 0, SEEK_SET);
    int64_t listBytes = hole >= 0 ? std::min<int64_t>(hole, fileBytes) : fileBytes;
    std::string sample(std::min<std::size_t>(SAMPLE_BYTES, static_cast<std::size_t>(listBytes)),
                       '\0');
    const ssize_t got = sample.empty() ? 0 : ::pread(fd, sample.data(), sample.size(), 0);
    sample.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t zero = sample.find('\0');
    if (zero != std::string::npos) {
        sample.resize(zero);
        listBytes = static_cast<int64_t>(zero);
    }
    const auto lineEnds = static_cast<int64_t>(std::count(sample.begin(), sample.end(), '\n'));
    const int64_t lines = EstimatedLines(listBytes, static_cast<int64_t>(sample.size()), lineEnds);
    return {listBytes, ImportBytesNeeded(listBytes, lines), MemoryAvailableToProcess()};
}

// Once the list is read: what the rest of the import needs beside the bytes already held.
MemoryVerdict judgeAfterReading(const std::string& bytes)
{
    const auto listBytes = static_cast<int64_t>(bytes.size());
    const int64_t lines = static_cast<int64_t>(std::count(bytes.begin(), bytes.end(), '\n')) +
                          (bytes.empty() || bytes.back() == '\n' ? 0 : 1);
    return {listBytes, ImportBytesNeeded(listBytes, lines) - listBytes, MemoryAvailableToProcess()};
}

// Appends what one read gives, up to a zero byte: the import takes nothing after it, so a huge
// file (or one without end) is read no further. False at the end of the list.
bool appendUpToZero(std::string& bytes, std::size_t before, std::size_t got)
{
    const char* start = bytes.data() + before;
    const void* zero = std::memchr(start, '\0', got);
    const std::size_t taken =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : got;
    bytes.resize(before + taken);
    return zero == nullptr;
}

// Reads the file up to its first zero byte, serving the window's events between chunks so that
// a large file does not hold the window up. Only a regular file is read: the open does not wait
// (a FIFO would hold the window in open() for ever) and anything else is refused. No bytes when
// the file cannot be read (missing, a read error). A list whose import the memory cannot hold is
// refused (TooLarge, with `verdict` saying why) before it is read, and again once it is read if
// the first judgement was wrong, but before any row goes in. Throws std::bad_alloc when the memory
// runs out all the same.
ReadEnd readListFile(const std::string& path, Window& window, std::string& bytes,
                     MemoryVerdict& verdict)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return ReadEnd::Read;
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return ReadEnd::NotAFile;
    verdict = judgeBeforeReading(fd, info.st_size);
    if (!verdict.fits())
        return ReadEnd::TooLarge;
    // Reading is the first half of the work, inserting the rows the second.
    window.openProgress(Texts().importing, 2 * verdict.listBytes);
    for (;;) {
        const std::size_t before = bytes.size();
        bytes.resize(before + READ_CHUNK_BYTES);
        const ssize_t got = ::read(fd, bytes.data() + before, READ_CHUNK_BYTES);
        if (got < 0 && errno == EINTR) {
            bytes.resize(before);
            continue;
        }
        if (got < 0) {
            bytes.clear();
            return ReadEnd::Read;
        }
        if (got == 0) {
            bytes.resize(before);
            break;
        }
        if (!appendUpToZero(bytes, before, static_cast<std::size_t>(got)))
            break;
        if (!window.processPendingEvents())
            return ReadEnd::WindowClosing;
        if (!window.progressGoesOn(static_cast<int64_t>(bytes.size())))
            return ReadEnd::Cancelled;
    }
    return ReadEnd::Read;
}

enum class RowsEnd { Inserted, WindowClosing, Cancelled };

// The list's text in code page 936, serving events between the pieces a UTF-8 list is converted
// in; nothing when the window is closing meanwhile.
std::optional<std::string> textInAnsi(Window& window, std::string bytes)
{
    ListTextConversion conversion(std::move(bytes));
    while (!conversion.done()) {
        conversion.convertPiece();
        if (!window.processPendingEvents())
            return std::nullopt;
    }
    return conversion.take();
}

// One row per line of `text` (the list in code page 936), serving events after each; a cancel
// keeps the rows already in. The progress goes on from the `readBytes` that reading showed.
RowsEnd insertRows(Window& window, RowStore& rows, const std::string& text, int64_t readBytes)
{
    const auto textBytes = static_cast<int64_t>(text.size());
    // The lines are views into the text, taken one by one as the rows go in.
    ImportLineSplitter lines(text);
    int64_t number = 0;
    std::string_view line;
    // A new row shows "等待操作" from the start.
    while (lines.next(line)) {
        (void)rows.appendRow(std::to_string(++number), std::string(line));
        if (!window.processPendingEvents())
            return RowsEnd::WindowClosing;
        const auto consumed = static_cast<int64_t>(line.data() + line.size() - text.data());
        if (!window.progressGoesOn(readBytes + consumed * readBytes / textBytes))
            return RowsEnd::Cancelled;
    }
    return RowsEnd::Inserted;
}

// Closes the progress box however the import ends, unless the window is going away.
class ProgressBox {
  public:
    explicit ProgressBox(Window& window) : m_window(window) {}
    ~ProgressBox()
    {
        if (m_open)
            m_window.closeProgress();
    }
    ProgressBox(const ProgressBox&) = delete;
    ProgressBox& operator=(const ProgressBox&) = delete;
    void windowClosing() { m_open = false; }

  private:
    Window& m_window;
    bool m_open = true;
};

// How an import's work ended: whether the list is shown afterwards, and whether the window may
// still be touched at all.
enum class ImportEnd { Ended, Refused, WindowClosing };

void refuseTooLarge(Window& window, const MemoryVerdict& verdict)
{
    window.showMessage(Texts().tipTitle, ListTooLargeText(verdict.needed, verdict.available));
}

// The step every import shares once its list's bytes are held whole (progress box open, the bytes
// shown as the first half done): judged for memory, converted by the list's encoding and put in
// one row per line. Nothing goes in when the memory could not hold the import.
ImportEnd importHeldList(Window& window, RowStore& rows, std::string bytes)
{
    // A judgement made before reading may have sampled lines longer than the rest.
    const MemoryVerdict verdict = judgeAfterReading(bytes);
    if (!verdict.fits()) {
        bytes = std::string();
        refuseTooLarge(window, verdict);
        return ImportEnd::Refused;
    }
    const auto readBytes = static_cast<int64_t>(bytes.size());
    std::optional<std::string> text = textInAnsi(window, std::move(bytes));
    if (!text || insertRows(window, rows, *text, readBytes) == RowsEnd::WindowClosing)
        return ImportEnd::WindowClosing;
    return ImportEnd::Ended;
}

// Runs `work` under one progress box; a memory that runs out keeps the rows already in. Unless
// refused or the window is closing, row 0 is made visible and pane 3 shows the item count.
template <typename Work> void importUnderProgress(Window& window, RowStore& rows, Work&& work)
{
    try {
        ProgressBox progress(window);
        const ImportEnd end = std::forward<Work>(work)();
        if (end == ImportEnd::WindowClosing) {
            progress.windowClosing();
            return; // the window is closing: it must not be written to any more
        }
        if (end == ImportEnd::Refused)
            return;
    } catch (const std::bad_alloc&) {
        // The rows already in stay; the list shows how far it came.
        window.showMessage(Texts().tipTitle, Texts().listTooLarge);
    }
    rows.makeRowVisible(0);
    window.setPaneText(ROW_COUNT_PANE, std::to_string(rows.itemCount()));
}

// Reads the file at `path` and imports it; a cancel while reading ends with no row in.
ImportEnd importFile(Window& window, RowStore& rows, const std::string& path)
{
    std::string bytes;
    MemoryVerdict verdict;
    switch (readListFile(path, window, bytes, verdict)) {
    case ReadEnd::WindowClosing:
        return ImportEnd::WindowClosing;
    case ReadEnd::NotAFile:
        window.showMessage(Texts().tipTitle, Texts().listNotAFile);
        return ImportEnd::Refused;
    case ReadEnd::TooLarge:
        refuseTooLarge(window, verdict);
        return ImportEnd::Refused;
    case ReadEnd::Cancelled:
        return ImportEnd::Ended;
    case ReadEnd::Read:
        break;
    }
    return importHeldList(window, rows, std::move(bytes));
}

} // namespace

void ImportProxies(Window& window, RowStore& rows, ImportState& state)
{
    static const std::string filter = Utf8ToAnsi(IMPORT_FILE_FILTER_UTF8);
    const std::optional<std::string> path = window.chooseOpenFile(filter, state.lastPath);
    if (!path) {
        return;
    }
    state.lastPath = *path;
    importUnderProgress(window, rows, [&] { return importFile(window, rows, *path); });
}

void ImportProxyBytes(Window& window, RowStore& rows, std::string bytes)
{
    importUnderProgress(window, rows, [&] {
        // As a file's list, this one ends at its first zero byte.
        bytes.resize(std::min(bytes.size(), bytes.find('\0')));
        window.openProgress(Texts().importing, 2 * static_cast<int64_t>(bytes.size()));
        return importHeldList(window, rows, std::move(bytes));
    });
}

void ClearList(RowStore& rows)
{
    rows.clear();
}
