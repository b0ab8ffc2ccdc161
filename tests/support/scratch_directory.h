#pragma once
// A fresh directory under the system's temporary directory, removed with everything in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace testbed {

class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Writes `contents` to `name` inside the directory and gives the file's path.
    std::string write(std::string_view name, std::string_view contents) const;

  private:
    std::filesystem::path m_path;
};

} // namespace testbed
