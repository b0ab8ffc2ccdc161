#include "app/program/skin_library.h"

#include "app/program/library_file_check.h"
#include "app/program/skin_files.h"
#include "verify/files/file_trust.h"
#include "web/fatal_error.h"

#include <cstdint>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using SkinAttachFunction = int32_t (*)();

} // namespace

std::string MissingSkinEntryMessage()
{
    return std::string("无法找到指定DLL库文件“") + SKIN_LIBRARY_FILE_NAME + "”中的输出命令“" +
           SKIN_ENTRY_NAME + "”\n";
}

namespace {

// The library checked and then loaded from the same open file, so that the file checked is the
// file loaded: never through a link, and only when it passes the file-trust rule (a library that
// another user planted would run as this user). The open does not wait: a FIFO of that name is
// refused instead of hanging the start. nullptr when it cannot be loaded.
void* loadCheckedLibrary(const std::string& path)
{
    const int fd = OpenTrustedFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        return nullptr;
    }
    void* library = nullptr;
    if (LibraryFitsItsFile(fd)) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        library = dlopen(self.c_str(), RTLD_NOW | RTLD_LOCAL);
        // Without /proc the checked file is loaded by its name instead: it lies in a directory
        // that only the user or root may change.
        if (library == nullptr && access("/proc/self/fd", F_OK) != 0) {
            library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    close(fd);
    return library;
}

} // namespace

void AttachSkin(const std::string& programDirectory)
{
    // Never closed: unloading code that has run inside the application's style machinery is
    // not worth the risk, and the process releases it at its end.
    void* library = loadCheckedLibrary(programDirectory + SKIN_LIBRARY_FILE_NAME);
    void* entry = library != nullptr ? dlsym(library, SKIN_ENTRY_NAME) : nullptr;
    if (entry == nullptr) {
        RaiseFatalError(MissingSkinEntryMessage());
    }
    static_cast<void>(reinterpret_cast<SkinAttachFunction>(entry)());
}
