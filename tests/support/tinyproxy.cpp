/*
 * Writes a tinyproxy configuration into a scratch directory and runs the program on it as a child
 * server. The port is known only when `ChildServer` calls the lambda, so the file is written
 * there. The directory is declared before the server and therefore outlives it.
 */
#include "tests/support/tinyproxy.h"

#include <stdexcept>

namespace testbed {

std::string TinyProxy::executable()
{
    return FindExecutable({"/usr/sbin/tinyproxy", "/usr/bin/tinyproxy"});
}

TinyProxy::TinyProxy(const TinyProxyOptions& options)
{
    const std::string program = executable();
    if (program.empty())
        throw std::runtime_error("tinyproxy is not installed");
    std::string authentication;
    // An empty user leaves the line out, and the proxy then asks for no credentials.
    if (!options.basicAuthUser.empty())
        authentication =
            "BasicAuth " + options.basicAuthUser + " " + options.basicAuthPassword + "\n";
    const std::string directory = m_directory.path().string();
    m_server = std::make_unique<ChildServer>(program, "127.0.0.1", [=, this](uint16_t port) {
        const std::string config = m_directory.write(
            "tinyproxy.conf",
            "Port " + std::to_string(port) +
                "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 200\n"
                "LogLevel Critical\nLogFile \"" +
                directory + "/tinyproxy.log\"\nDisableViaHeader Yes\n" + authentication);
        // -d keeps tinyproxy in the foreground, so the started process remains the proxy itself.
        return std::vector<std::string>{"-d", "-c", config};
    });
}

} // namespace testbed
