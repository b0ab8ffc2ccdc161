#include "verify/result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "verify/system_texts.h"

namespace {

constexpr mode_t NEW_FILE_MODE = 0644;

} // namespace

ResultFile::~ResultFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool OpenResultFile(ResultFile& resultFile, const std::string& directory)
{
    return OpenResultFileAt(resultFile, directory + RESULT_FILE_NAME);
}

bool OpenResultFileAt(ResultFile& resultFile, const std::string& path)
{
    // O_CREAT without O_TRUNC makes a missing file empty and leaves an existing one as it is, in
    // one step, so a file that another program creates meanwhile is never truncated. O_APPEND puts
    // every write at the end of the file as it is at that moment, also when another program
    // appends to it too, so lines are never overwritten.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0)
        return false;
    if (resultFile.fd >= 0)
        ::close(resultFile.fd);
    resultFile.fd = fd;
    return true;
}

void AppendResultLine(const ResultFile& resultFile, std::string_view proxy)
{
    if (resultFile.fd < 0)
        return;
    std::string line;
    line.reserve(proxy.size() + 2);
    line.append(proxy).append("\r\n");
    [[maybe_unused]] const ssize_t written = ::write(resultFile.fd, line.data(), line.size());
}
