#pragma once
// Standard input, output and error as the program may rely on them.

#include <string>
#include <string_view>

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program started with them
// closed would otherwise get its first files there: the result file as descriptor 2 would then
// receive every message written to stderr. Call it first in main(), before any file is opened.
// Cannot fail in any way that matters: a descriptor that stays closed stays as it was.
void OpenStandardDescriptors();

// True when OpenStandardDescriptors found `fd` (0, 1 or 2) closed and put /dev/null there: what
// is written to it then goes nowhere, which a program writing its results there must refuse.
[[nodiscard]] bool StandardDescriptorWasClosed(int fd);

// Writes `text` whole to standard output (an answer such as --help): 0, or the errno of the
// failure (ENOSPC at /dev/full). EBADF when standard output was closed when the program started:
// the /dev/null put there would take the text and show it to nobody.
[[nodiscard]] int WriteStandardOutput(std::string_view text);

// Why WriteStandardOutput failed, in English: "it was closed" for EBADF, else the system's words.
[[nodiscard]] std::string StandardOutputFailure(int error);
