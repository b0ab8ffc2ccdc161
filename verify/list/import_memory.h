#pragma once
// Whether the memory can hold a list that the window is about to import: the import reads the
// whole file, converts it to code page 936 beside it, and keeps a row per line. A list it cannot
// hold is refused before any of it is read, so the import never stops half-way with part of a
// list in the window.

#include <cstdint>

// What one row costs the window at the most for a short line: the row's record and its two texts
// in the store, its place in the view's model, and the allocator's share of each.
inline constexpr int64_t IMPORT_BYTES_PER_ROW = 160;

// What an import of `listBytes` bytes in `lines` lines needs. Pure.
[[nodiscard]] int64_t ImportBytesNeeded(int64_t listBytes, int64_t lines);

// The lines of a list of `listBytes` bytes, judged from `sampleLines` line ends found in its
// first `sampleBytes` bytes (a whole list when the two sizes are the same). Pure.
[[nodiscard]] int64_t EstimatedLines(int64_t listBytes, int64_t sampleBytes, int64_t sampleLines);

// The bytes this process can still have: the system's available memory, within the process's
// own limits (address space, data) and its control group's. Reads /proc and /sys.
[[nodiscard]] int64_t MemoryAvailableToProcess();
