#pragma once
// The window program's command line: --help and --version, answered before any window exists,
// so that they work without a display (a QApplication aborts without one), and the names of list
// files to import once the window is up (a file manager's "Open with" gives them). The program
// takes no other option.

#include <optional>
#include <string>
#include <vector>

// Exit status 2: the command line asked for something the program does not take.
inline constexpr int EXIT_COMMAND_LINE_REFUSED = 2;
// Exit status 1: the help or the version could not be written (standard output full or closed).
inline constexpr int EXIT_ANSWER_NOT_WRITTEN = 1;

struct WindowCommandLine {
    // Set when the program is to end at once: 0 after the help or the version has been printed
    // on standard output (EXIT_ANSWER_NOT_WRITTEN, said on standard error, when it could not
    // be), EXIT_COMMAND_LINE_REFUSED after what was wrong on standard error.
    std::optional<int> answered;
    // The list files named, in order, as absolute paths (UTF-8): the program's current directory
    // changes at start-up, so a relative name is taken from where the program was started.
    std::vector<std::string> listFiles;
};

// Reads the command line with an application object that needs no display. Call before the
// QApplication is made, while no other application object exists.
[[nodiscard]] WindowCommandLine ReadWindowCommandLine(int argc, char** argv);
