#pragma once
// Where the program file lies: its files ("可用代理.txt", the skin files) live beside it.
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
