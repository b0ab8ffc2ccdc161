#pragma once
// The proxy list named on the command line, read a chunk at a time as its lines are taken: the
// program holds one chunk and one line of it, whatever the list's size, so the first check can
// begin as soon as the first line is in.
//
// Lines split as the window's import splits them (import_splitter.h): at LF, a CR before it
// belonging to the line end; the list ends at its first zero byte (so /dev/zero ends at once).
// Each line is decoded by itself (ListLineInAnsi): a byte order mark at the start makes every
// line UTF-8. Unlike the window's import, which takes an unreadable file as an empty one, the
// console program tells the two apart: one is a usage error, the other a list to finish.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

struct ReadFailure {
    std::string reason;   // the system's words for it, e.g. "No such file or directory"
    bool stopped = false; // a stop signal came while the list was still being read
};

// LIST "-" names standard input.
inline constexpr const char* STANDARD_INPUT_LIST = "-";

// The longest line kept: a proxy line is a few hundred bytes at most, and a list without line
// ends must not be held whole. The bytes of a longer line past it are read and dropped.
inline constexpr std::size_t MAX_LIST_LINE_BYTES = std::size_t{1} << 20;

// Waits until the descriptor can be read; false when the program is told to stop meanwhile.
using InputWait = std::function<bool(int fd)>;

// One line of the list: its number (from 1, every line counted, empty ones too) and its text in
// code page 936.
struct ListLine {
    int64_t number = 0;
    std::string text;
};

class ListFile {
  public:
    // Opens `path` without waiting (a FIFO without a writer opens at once; the reads wait in
    // `waitForInput` instead). The system's reason when it cannot be opened.
    static std::variant<std::unique_ptr<ListFile>, ReadFailure> Open(const std::string& path);
    ~ListFile();
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    // The next line, reading more of the list when it needs to, each read only once
    // `waitForInput` says there is something to take. Nothing at the list's end, or when a read
    // failed or the wait was stopped: failure() then says which. One thread at a time.
    [[nodiscard]] std::optional<ListLine> next(const InputWait& waitForInput);
    // True when no line is left: the list has ended right after the last line taken. Reads what
    // can be read at once to tell, and never waits: false when the rest is still to come.
    [[nodiscard]] bool endsHere();
    // Why the last next() gave nothing when it was not the list's end.
    [[nodiscard]] const std::optional<ReadFailure>& failure() const { return m_failure; }

  private:
    explicit ListFile(int fd) : m_fd(fd) {}
    // False at the end of the list or on a failure.
    bool readMore(const InputWait& waitForInput);
    // Drops the bytes of an overlong line up to its line end; false when the list ends first.
    bool skipRestOfLine(const InputWait& waitForInput);
    std::string lineAt(std::size_t end);

    const int m_fd;
    std::string m_buffer;    // read and not yet taken, from m_start on
    std::size_t m_start = 0; // the first byte not yet taken
    bool m_ended = false;    // no more bytes come: the end, a zero byte, a failure
    bool m_byteOrderMark = false;
    int64_t m_lineNumber = 0;
    std::optional<ReadFailure> m_failure;
};
