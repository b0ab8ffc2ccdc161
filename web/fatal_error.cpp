#include "web/fatal_error.h"

#include <unistd.h>

#include <atomic>

namespace {

void writeToStandardError(const std::string& message)
{
    // write(2) directly: the process ends without flushing stdio, and this works from any thread.
    const std::string line = message + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t result = write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (result <= 0)
            return;
        written += static_cast<std::size_t>(result);
    }
}

std::atomic<FatalErrorHook> currentHook{writeToStandardError};

} // namespace

void SetFatalErrorHook(FatalErrorHook hook)
{
    currentHook.store(hook ? hook : writeToStandardError);
}

void RaiseFatalError(const std::string& message)
{
    currentHook.load()(message);
    _exit(255);
}
