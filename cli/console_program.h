#pragma once
// The console program: the verification engine behind a console window, for servers and scripts.

#include <string>
#include <vector>

inline constexpr int EXIT_RUN_COMPLETED = 0;
// Nothing was checked: an unreadable list, a list that holds no proxy, an output that cannot be
// opened, a thread count that the open-file limit cannot carry, or no worker thread could be
// started.
inline constexpr int EXIT_NOT_RUN = 1;
// The command line is wrong; the program says what and points to --help.
inline constexpr int EXIT_USAGE = 2;
// The run went on, but a result it found could not be written to its output.
inline constexpr int EXIT_NOT_ALL_SAVED = 1;
// The list could not be read to its end (a read error): the lines after it were not checked.
inline constexpr int EXIT_LIST_CUT_SHORT = 1;
// 128 + SIGINT, as a shell reports a program that Ctrl+C ended; also after SIGTERM and SIGHUP.
inline constexpr int EXIT_STOPPED = 130;
// 128 + SIGPIPE, as a shell reports a program that a closed pipe ended: whatever read standard
// output (`| head -1`) closed it, and the run stopped. A result lost to another output still
// ends with EXIT_NOT_ALL_SAVED.
inline constexpr int EXIT_OUTPUT_CLOSED = 141;

// Runs the program on its arguments (without the program's name) and returns its exit status.
// Call it on the main thread before any other thread is started: it blocks the stop signals
// for the whole process. A second stop signal ends the process at once, with EXIT_STOPPED.
[[nodiscard]] int RunConsoleProgram(const std::vector<std::string>& arguments);
