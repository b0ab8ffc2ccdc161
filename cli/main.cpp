#include <string>
#include <vector>

#include "cli/console_program.h"
#include "verify/files/standard_descriptors.h"

int main(int argc, char** argv)
{
    OpenStandardDescriptors();
    // With argc 0 there is no name to skip and the range stays empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunConsoleProgram(arguments);
}
