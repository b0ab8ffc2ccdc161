#include "app/program/program_directory.h"

#include "skin/skin_names.h"
#include "verify/files/file_trust.h"
#include "verify/text/system_texts.h"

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
// Where packages put programs; the package system owns what lies there.
constexpr const char* INSTALLED_PLACES[] = {"/usr/", "/opt/"};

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

// 0 when the program may keep its files in `directory`, else why not (an errno).
int refusalOf(const std::string& directory)
{
    if (access(directory.c_str(), W_OK | X_OK) != 0)
        return errno;
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0)
        return errno;
    if (JudgeDirectory(status, geteuid()) != FileTrust::Trusted)
        return EPERM;
    for (const char* name : {SKIN_LIBRARY_FILE_NAME, SKIN_FILE_NAME, RESULT_FILE_NAME}) {
        const EntryJudgement entry = JudgeEntry(directory + name);
        if (entry.exists && entry.trust != FileTrust::Trusted)
            return EPERM;
    }
    return 0;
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

bool IsInstalledDirectory(const std::string& programDirectory)
{
    for (const char* place : INSTALLED_PLACES) {
        if (programDirectory.rfind(place, 0) == 0)
            return true;
    }
    return false;
}

FilesPlace ChooseFilesDirectory(const std::string& programDirectory,
                                const std::string& dataDirectory)
{
    int whyNot = EROFS;
    if (!IsInstalledDirectory(programDirectory)) {
        whyNot = refusalOf(programDirectory);
        if (whyNot == 0)
            return {programDirectory, 0};
    }
    if (dataDirectory.empty())
        return {{}, whyNot};
    whyNot = makeDirectories(dataDirectory) ? refusalOf(dataDirectory) : errno;
    if (whyNot == 0)
        return {dataDirectory, 0};
    return {{}, whyNot};
}
