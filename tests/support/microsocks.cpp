/*
 * Runs microsocks as a child server: the constructor looks up the program and hands ChildServer a
 * function that builds the command line for a given port.
 */
#include "tests/support/microsocks.h"

#include <stdexcept>

namespace testbed {
namespace {

std::string requireProgram()
{
    std::string program = MicroSocks::executable();
    // Thrown while m_server's arguments are evaluated, so no child is started.
    if (program.empty())
        throw std::runtime_error("microsocks is not installed");
    return program;
}

} // namespace

std::string MicroSocks::executable()
{
    return FindExecutable({"/usr/bin/microsocks", "/usr/sbin/microsocks"});
}

MicroSocks::MicroSocks(const MicroSocksOptions& options)
    : m_host(options.host), m_server(requireProgram(), options.host, [options](uint16_t port) {
          std::vector<std::string> arguments{"-i", options.host, "-p", std::to_string(port)};
          if (!options.user.empty())
              arguments.insert(arguments.end(), {"-u", options.user, "-P", options.password});
          return arguments;
      })
{
}

std::string MicroSocks::authority() const
{
    const bool ipv6 = m_host.find(':') != std::string::npos;
    return (ipv6 ? "[" + m_host + "]" : m_host) + ":" + std::to_string(port());
}

} // namespace testbed
