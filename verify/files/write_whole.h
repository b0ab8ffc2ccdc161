#pragma once
// One write of bytes that must go in whole: a short write is continued and EINTR retried.

#include <cstddef>
#include <string_view>

// Writes every byte of `bytes` to `fd`. 0 when all are written, else the errno of the write that
// failed (EIO for a write that took nothing); bytes written before the failure stay written, and
// `written`, when given, says how many there are.
[[nodiscard]] int WriteWhole(int fd, std::string_view bytes, std::size_t* written = nullptr);
