#include "app/skin_library.h"

#include "app/skin_files.h"
#include "web/fatal_error.h"

#include <cstdint>

#include <dlfcn.h>

namespace {

using SkinAttachFunction = int32_t (*)();

} // namespace

std::string MissingSkinEntryMessage()
{
    return std::string("无法找到指定DLL库文件“") + SKIN_LIBRARY_FILE_NAME + "”中的输出命令“" +
           SKIN_ENTRY_NAME + "”\n";
}

void AttachSkin(const std::string& programDirectory)
{
    const std::string path = programDirectory + SKIN_LIBRARY_FILE_NAME;
    // Never closed: unloading code that has run inside the application's style machinery is
    // not worth the risk, and the process releases it at its end.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = library != nullptr ? dlsym(library, SKIN_ENTRY_NAME) : nullptr;
    if (entry == nullptr) {
        RaiseFatalError(MissingSkinEntryMessage());
    }
    static_cast<void>(reinterpret_cast<SkinAttachFunction>(entry)());
}
