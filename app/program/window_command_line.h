#pragma once
// The window program's command line: --help and --version, answered before any window exists,
// so that they work without a display (a QApplication aborts without one). The program takes no
// other option and no argument.

#include <optional>

// Exit status 2: the command line asked for something the program does not take.
inline constexpr int EXIT_COMMAND_LINE_REFUSED = 2;
// Exit status 1: the help or the version could not be written (standard output full or closed).
inline constexpr int EXIT_ANSWER_NOT_WRITTEN = 1;

// Reads the command line with an application object that needs no display. Nothing when the
// window is to run; otherwise the exit status, after the help or the version has been printed on
// standard output (0; EXIT_ANSWER_NOT_WRITTEN, said on standard error, when it could not be), or
// what was wrong on standard error (EXIT_COMMAND_LINE_REFUSED). Call
// before the QApplication is made, while no other application object exists.
[[nodiscard]] std::optional<int> AnswerCommandLine(int argc, char** argv);
