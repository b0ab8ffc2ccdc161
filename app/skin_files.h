#pragma once
// The skin's two files in the program directory, written from the copies the program carries.
// No Qt; main thread.

#include <span>
#include <string>

inline constexpr const char* SKIN_FILE_NAME = "skinh.she";
inline constexpr const char* SKIN_LIBRARY_FILE_NAME = "SkinH_EL.dll";

// Writes `bytes` as the file `path` unless the directory already holds an entry of that name,
// which is then used as it is, whatever it holds. True when the file was there or is now written
// whole. A write that fails removes what it wrote, so the next start tries again instead of
// finding a cut-off file.
bool WriteFileWhenMissing(const std::string& path, std::span<const unsigned char> bytes);

// The skin file and the skin library in `programDirectory` (ending in "/"), each written only
// when missing. Failures are not reported: the program works without a skin file, and a missing
// library shows up when the skin is attached.
void WriteSkinFilesWhenMissing(const std::string& programDirectory);
