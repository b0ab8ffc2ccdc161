#pragma once
// The skin's two files in the program directory, written from the copies the program carries.
// No Qt; main thread.

#include <span>
#include <string>

#include "skin/skin_names.h"

// Writes `bytes` as the file `path` unless the directory already holds an entry of that name,
// which is then used as it is, whatever it holds (a FIFO or a directory of that name is never
// replaced). True when the file was there or is now written whole. The bytes are written to a
// file without a name first and given the name only once they are all there, so a start killed
// meanwhile never leaves a cut-off file: the next start finds nothing and writes it again.
bool WriteFileWhenMissing(const std::string& path, std::span<const unsigned char> bytes);

// The skin file and the skin library in `programDirectory` (ending in "/"), each written only
// when missing. Failures are not reported: the program works without a skin file, and a missing
// library shows up when the skin is attached.
void WriteSkinFilesWhenMissing(const std::string& programDirectory);
