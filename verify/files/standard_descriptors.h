#pragma once
// Standard input, output and error as the program may rely on them.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program started with them
// closed would otherwise get its first files there: the result file as descriptor 2 would then
// receive every message written to stderr. Call it first in main(), before any file is opened.
// Cannot fail in any way that matters: a descriptor that stays closed stays as it was.
void OpenStandardDescriptors();

// True when OpenStandardDescriptors found `fd` (0, 1 or 2) closed and put /dev/null there: what
// is written to it then goes nowhere, which a program writing its results there must refuse.
[[nodiscard]] bool StandardDescriptorWasClosed(int fd);
