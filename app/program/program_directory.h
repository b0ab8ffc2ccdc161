#pragma once
// Where the program file lies, and where its files ("可用代理.txt", the skin files) live: beside
// it when it may write there (a copy unpacked anywhere keeps its files with it), else in the
// user's data directory (an installed program, whose directory belongs to the system).
// No Qt; file names are UTF-8.

#include <string>

// The directory part of `programFile`, always ending in "/": "/opt/pv/proxyverify" gives
// "/opt/pv/", a bare name gives "./". Pure.
[[nodiscard]] std::string DirectoryOfFile(const std::string& programFile);

// The directory of this process's program file, ending in "/"; the current directory (also
// ending in "/") when the program file cannot be found.
[[nodiscard]] std::string ProgramFileDirectory();

// Makes `directory` the current directory; false when it cannot be entered.
bool MakeCurrentDirectory(const std::string& directory);

// The program's own folder in the user's data directory, ending in "/": `xdgDataHome` +
// "/proxyverify/" when `xdgDataHome` is an absolute path, else `home` +
// "/.local/share/proxyverify/". A null, empty or relative XDG_DATA_HOME counts as unset, as the XDG
// base directory rules say; empty when `home` is not an absolute path either. Pure.
[[nodiscard]] std::string UserDataDirectory(const char* xdgDataHome, const char* home);

// The same, from this process's XDG_DATA_HOME and HOME.
[[nodiscard]] std::string UserDataDirectory();

// True for a program directory under /usr or /opt: an installed program, whose directory belongs
// to the package system and is never written into, whoever runs it (root included). Pure.
[[nodiscard]] bool IsInstalledDirectory(const std::string& programDirectory);

// Where the program keeps its files, and why nowhere when no place may be used.
struct FilesPlace {
    std::string directory; // ending in "/"; empty when no place may be used
    int whyNot = 0;        // then the errno of the last place refused (EPERM: not trusted)
};

// Decides where the program keeps its files, once at start-up: `programDirectory` when it is no
// installed program's and this process may make files in it; otherwise `dataDirectory` (ending
// in "/"), made with its missing parents (mode 0700) first. A place is used only when it passes
// the file-trust rule (verify/file_trust) and so does each of the program's files already there:
// a skin library or result file that another user planted is never loaded or written, and a
// directory that others may change is no place for them. Never throws.
[[nodiscard]] FilesPlace ChooseFilesDirectory(const std::string& programDirectory,
                                              const std::string& dataDirectory);
