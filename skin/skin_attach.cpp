// The skin library: its one entry reads the skin file from the current directory and applies it
// as the style sheet of the application that loaded the library.
#include <QApplication>
#include <QFile>
#include <QString>

#include <cstdint>

namespace {

// The program makes its own directory the current one before it attaches the skin.
constexpr const char* SKIN_FILE_NAME = "skinh.she";
// A style sheet is a few kilobytes; a file far larger than any skin is not one, and reading it
// whole would only cost memory.
constexpr qint64 MAX_SKIN_FILE_BYTES = 1024 * 1024;

} // namespace

// Returns 1 when the skin file was applied, 0 when there is no application with widgets or no
// readable skin file of an acceptable size (the look then stays as it was). Window thread only.
extern "C" __attribute__((visibility("default"))) int32_t SkinH_Attach()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return 0;
    }
    QFile file(QString::fromLatin1(SKIN_FILE_NAME));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray bytes = file.read(MAX_SKIN_FILE_BYTES + 1);
    if (bytes.size() > MAX_SKIN_FILE_BYTES) {
        return 0;
    }
    application->setStyleSheet(QString::fromUtf8(bytes));
    return 1;
}
