#pragma once
// The skin's names, shared by the program, which writes the files and loads the library, and the
// library itself, which reads the skin file: both files lie in the program directory.

inline constexpr const char* SKIN_FILE_NAME = "skinh.she";
inline constexpr const char* SKIN_LIBRARY_FILE_NAME = "SkinH_EL.dll";
// The library's one entry, called with no arguments once the window's controls exist.
inline constexpr const char* SKIN_ENTRY_NAME = "SkinH_Attach";
