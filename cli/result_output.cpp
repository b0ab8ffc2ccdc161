#include "cli/result_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "verify/files/standard_descriptors.h"

namespace {

bool wanted(ResultSelection selection, bool works)
{
    switch (selection) {
    case ResultSelection::Working:
        return works;
    case ResultSelection::Failing:
        return !works;
    case ResultSelection::All:
        break;
    }
    return true;
}

// A pipe or a terminal starts empty for its reader; a file only when it has no bytes yet.
bool startsEmpty(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0;
}

// Records end in CR LF for files; a stream's reader (a shell loop, curl) wants LF.
std::string forStream(std::string record)
{
    if (record.size() >= 2 && record.compare(record.size() - 2, 2, "\r\n") == 0)
        record.erase(record.size() - 2, 1);
    return record;
}

} // namespace

ResultOutput::ResultOutput(std::string path, ResultFormat format, ResultSelection selection)
    : m_path(std::move(path)), m_format(format), m_selection(selection)
{
}

std::variant<std::unique_ptr<ResultOutput>, std::string>
ResultOutput::Open(const std::string& path, ResultFormat format, ResultSelection selection,
                   LockPatience& patience)
{
    std::unique_ptr<ResultOutput> output(new ResultOutput(path, format, selection));
    ResultFile& file = output->m_file;
    file.lockPatience = &patience;
    if (path == STANDARD_STREAM_NAME) {
        if (StandardDescriptorWasClosed(STDOUT_FILENO))
            return std::string("it was closed when the program started, so results would be lost");
        // A descriptor of its own, so closing the output never closes standard output.
        file.fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        file.isStream = true;
    } else if (std::string whyNot;
               !OpenResultFileAt(file, path, &whyNot, ResultTarget::FileOrStream)) {
        return whyNot;
    }
    if (file.fd < 0)
        return std::string(std::strerror(errno));
    if (format == ResultFormat::Csv && startsEmpty(file.fd))
        (void)output->write(file.isStream ? forStream(CsvHeader()) : CsvHeader());
    return output;
}

void ResultOutput::take(const CheckReport& report, const RecordStamp& stamp)
{
    if (!wanted(m_selection, report.works))
        return;
    std::string record = FormatCheckRecord(report, m_format, stamp);
    if (m_file.isStream)
        record = forStream(std::move(record));
    if (write(record) == 0)
        m_written.fetch_add(1);
    else
        m_failed.fetch_add(1);
}

// Whole or not at all: a short write is continued, and bytes after a line cut off by an earlier
// failure (or another program) start on a line of their own. Returns 0 or the errno.
int ResultOutput::write(const std::string& bytes)
{
    std::lock_guard lock(m_writeLock);
    const int error = AppendWholeLines(m_file, bytes);
    int none = 0;
    // First: whoever then sees the failure sees that the reader has gone.
    if (error == EPIPE)
        m_readerGone.store(true);
    if (error != 0)
        (void)m_firstWriteError.compare_exchange_strong(none, error);
    return error;
}

std::string ResultOutput::writeFailure() const
{
    const int error = m_firstWriteError.load();
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

void ResultOutput::lookForGoneReader()
{
    if (!m_file.isStream || m_readerGone.load())
        return;
    // Asking for no event still reports these two: a pipe without a reader shows POLLERR.
    pollfd output{m_file.fd, 0, 0};
    if (::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0)
        m_readerGone.store(true);
}
