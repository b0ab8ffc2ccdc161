/*
 * Creates a uniquely named directory for a test, writes files into it and deletes the whole tree
 * on destruction.
 */
#include "tests/support/scratch_directory.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testbed {

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pv-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real path only after this call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch directory");
    m_path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    // The error_code overload reports failures without throwing a filesystem_error, which would
    // end the program if it left the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchDirectory::write(std::string_view name, std::string_view contents) const
{
    const std::filesystem::path file = m_path / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

} // namespace testbed
