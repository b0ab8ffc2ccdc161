#pragma once
// One stream of the console program's results: a file appended to, or standard output, taking
// the records of the checks it is for as they end.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "cli/check_record.h"
#include "cli/cli_options.h"
#include "verify/check/check_report.h"
#include "verify/files/result_file.h"

enum class ResultSelection { Working, Failing, All };

class ResultOutput {
  public:
    // Opens `path` (STANDARD_STREAM_NAME: standard output) for appending, creating a missing
    // file without truncating an existing one, and starts a CSV output that is still empty with
    // its header. A regular file keeps the records' CR LF; standard output and the streams a
    // path may name (a terminal, /dev/null, /dev/stdout) get LF lines, as every Linux reader
    // expects. On failure the reason ("Permission denied"); standard output that was closed when
    // the program started (and so leads to /dev/null) is such a failure.
    // A lock that another program holds on the file is waited for as `patience` allows (the
    // run's, shared by all its outputs).
    static std::variant<std::unique_ptr<ResultOutput>, std::string> Open(const std::string& path,
                                                                         ResultFormat format,
                                                                         ResultSelection selection,
                                                                         LockPatience& patience);

    ResultOutput(const ResultOutput&) = delete;
    ResultOutput& operator=(const ResultOutput&) = delete;

    // Writes the report's record when the output is for it, with one write, so records never
    // interleave. Any thread; blocks while another thread writes.
    void take(const CheckReport& report, const RecordStamp& stamp);

    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] ResultSelection selection() const { return m_selection; }
    // The system's reason for the first write that failed; empty when none did. Any thread.
    [[nodiscard]] std::string writeFailure() const;
    // Records written whole, and records lost to a failed write. Any thread.
    [[nodiscard]] int64_t writtenCount() const { return m_written.load(); }
    [[nodiscard]] int64_t failedCount() const { return m_failed.load(); }
    // True once a write found that nothing reads the output any more: the other end of a pipe
    // was closed (EPIPE; the process ignores SIGPIPE). Any thread.
    [[nodiscard]] bool readerGone() const { return m_readerGone.load(); }
    // Looks, without waiting, whether the reader of a stream has gone (a pipe whose other end
    // was closed, a terminal hung up) before any write finds it, and marks it so. Any thread.
    void lookForGoneReader();

  private:
    ResultOutput(std::string path, ResultFormat format, ResultSelection selection);
    int write(const std::string& bytes);

    const std::string m_path;
    const ResultFormat m_format;
    const ResultSelection m_selection;
    ResultFile m_file;      // its descriptor; only the opening changes it
    std::mutex m_writeLock; // held for one record's write
    std::atomic<int> m_firstWriteError{0};
    std::atomic<int64_t> m_written{0};
    std::atomic<int64_t> m_failed{0};
    std::atomic<bool> m_readerGone{false};
};
