#include "app/program_directory.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

std::string withSeparator(std::string directory)
{
    if (directory.empty() || directory.back() != '/') {
        directory.push_back('/');
    }
    return directory;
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
    const std::filesystem::path programFile = std::filesystem::read_symlink("/proc/self/exe", error);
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
