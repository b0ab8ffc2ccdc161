/*
 * Swaps in the signal action first and the limit second, so no write can raise a deadly SIGXFSZ
 * between the two.
 */
#include "tests/support/file_size_limit.h"

namespace testbed {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGXFSZ, &ignore, &m_savedAction) != 0)
        return;
    if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0) {
        (void)::sigaction(SIGXFSZ, &m_savedAction, nullptr);
        return;
    }
    rlimit limit = m_saved;
    // Only the soft limit changes; an unprivileged process could not raise a lowered hard limit
    // again.
    limit.rlim_cur = bytes;
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!m_active)
        (void)::sigaction(SIGXFSZ, &m_savedAction, nullptr);
}

FileSizeLimit::~FileSizeLimit()
{
    if (!m_active)
        return;
    (void)::setrlimit(RLIMIT_FSIZE, &m_saved);
    (void)::sigaction(SIGXFSZ, &m_savedAction, nullptr);
}

} // namespace testbed
