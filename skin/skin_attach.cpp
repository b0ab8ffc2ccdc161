// The skin library: its one entry reads the skin file from the current directory (the program
// makes its own directory the current one before it attaches the skin) and applies it
// as the style sheet of the application that loaded the library.
#include <QApplication>
#include <QFile>
#include <QString>

#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "skin/skin_names.h"
#include "verify/files/file_trust.h"

namespace {

// A style sheet is a few kilobytes; a file far larger than any skin is not one, and reading it
// whole would only cost memory.
constexpr qint64 MAX_SKIN_FILE_BYTES = qint64{1024} * 1024;

} // namespace

// Returns 1 when the skin file was applied, 0 when there is no application with widgets or no
// readable skin file of an acceptable size (the look then stays as it was). Window thread only.
extern "C" __attribute__((visibility("default"))) int32_t SkinH_Attach()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return 0;
    }
    // A skin file that is no regular file (a FIFO would hold the start for ever), a link, or one
    // that fails the program's file-trust rule counts as missing. The open must not wait, so it
    // is made here and handed to QFile.
    const int fd = OpenTrustedFile(SKIN_FILE_NAME, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        return 0;
    }
    struct stat info {};
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return 0;
    }
    const QByteArray bytes = file.read(MAX_SKIN_FILE_BYTES + 1);
    if (bytes.size() > MAX_SKIN_FILE_BYTES) {
        return 0;
    }
    application->setStyleSheet(QString::fromUtf8(bytes));
    return 1;
}
