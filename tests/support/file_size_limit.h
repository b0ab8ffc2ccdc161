#pragma once
// Makes every write past `bytes` into a regular file fail, as a full disk does, for as long as
// the guard lives: the file size limit cuts a write that crosses it short and fails the next one
// with EFBIG. SIGXFSZ, which would end the process, is ignored meanwhile. Process-wide: only
// files the test means to fill may be written while it is up.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace testbed {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    [[nodiscard]] bool active() const { return m_active; }

  private:
    rlimit m_saved{};
    struct sigaction m_savedAction {};
    bool m_active = false;
};

} // namespace testbed
