#pragma once
// The two skin files that the program carries inside itself and writes beside itself when they
// are missing: the style sheet and the library that applies it. Both are filled in at build time.

#include <span>

// The bytes of "skinh.she", the default skin.
std::span<const unsigned char> SkinFileData();
// The bytes of "SkinH_EL.dll", the skin library built with the program.
std::span<const unsigned char> SkinLibraryData();
