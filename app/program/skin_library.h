#pragma once
// Attaching the skin: the skin library is loaded from the program directory and its entry called.
// Window thread only, after the window's controls exist and before the window is shown.

#include <string>

#include "skin/skin_names.h"

// The fatal error's message for a skin library that cannot be loaded or lacks its entry.
[[nodiscard]] std::string MissingSkinEntryMessage();

// Loads "SkinH_EL.dll" from `programDirectory` (ending in "/") and calls SkinH_Attach once; its
// result is not used. The library stays loaded until the process ends. When it cannot be loaded
// or has no such entry, this is the fatal error: it does not return and the process ends with
// exit status 255. A library that is no regular file, a link, one that fails the file-trust rule
// (verify/file_trust), or one whose ELF headers reach past its end (a cut-off copy, which would
// crash the loader with SIGBUS), is not loaded: the same fatal error.
void AttachSkin(const std::string& programDirectory);
