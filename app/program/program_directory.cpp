#include "app/program/program_directory.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* DATA_FOLDER = "/proxyverify/";
constexpr const char* DEFAULT_DATA_HOME = "/.local/share";
// The XDG base directory rules ask for directories that only their user may enter.
constexpr mode_t DATA_DIRECTORY_MODE = 0700;

std::string withSeparator(std::string directory)
{
    if (directory.empty() || directory.back() != '/') {
        directory.push_back('/');
    }
    return directory;
}

bool isAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// "/home/u/" and "/home/u" both give "/home/u"; "/" gives "", to which a "/name" is added.
std::string withoutTrailingSeparators(std::string path)
{
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool mayMakeFilesIn(const std::string& directory)
{
    return access(directory.c_str(), W_OK | X_OK) == 0;
}

// mkdir -p: each missing component of `directory` (ending in "/") is made in turn.
bool makeDirectories(const std::string& directory)
{
    for (std::string::size_type slash = directory.find('/', 1); slash != std::string::npos;
         slash = directory.find('/', slash + 1)) {
        const std::string component = directory.substr(0, slash);
        if (mkdir(component.c_str(), DATA_DIRECTORY_MODE) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string DirectoryOfFile(const std::string& programFile)
{
    const std::string::size_type slash = programFile.rfind('/');
    if (slash == std::string::npos) {
        return "./";
    }
    return programFile.substr(0, slash + 1);
}

std::string ProgramFileDirectory()
{
    std::error_code error;
    const std::filesystem::path programFile =
        std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && programFile.is_absolute()) {
        return DirectoryOfFile(programFile.string());
    }
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string("./") : withSeparator(current.string());
}

bool MakeCurrentDirectory(const std::string& directory)
{
    return chdir(directory.c_str()) == 0;
}

std::string UserDataDirectory(const char* xdgDataHome, const char* home)
{
    if (isAbsolute(xdgDataHome)) {
        return withoutTrailingSeparators(xdgDataHome) + DATA_FOLDER;
    }
    if (isAbsolute(home)) {
        return withoutTrailingSeparators(home) + DEFAULT_DATA_HOME + DATA_FOLDER;
    }
    return {};
}

std::string UserDataDirectory()
{
    return UserDataDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string ChooseFilesDirectory(const std::string& programDirectory,
                                 const std::string& dataDirectory)
{
    if (mayMakeFilesIn(programDirectory) || dataDirectory.empty()) {
        return programDirectory;
    }
    if (makeDirectories(dataDirectory) && mayMakeFilesIn(dataDirectory)) {
        return dataDirectory;
    }
    return programDirectory;
}
