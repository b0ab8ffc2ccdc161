#include "verify/run/run_session.h"

#include <mutex>

#include "verify/run/check_task.h"
#include "verify/run/dispatcher.h"
#include "verify/run/run_control.h"

RunSession::RunSession() : m_live(InstallRunContext(&m_context)) {}

RunSession::RunSession(RunView& view) : RunSession()
{
    attachView(view);
}

RunSession::~RunSession()
{
    end();
}

void RunSession::end()
{
    if (m_ended || !m_live)
        return;
    m_ended = true;
    // The dispatcher is ended before the pool, and every task has run when StopRun returns; a
    // dispatcher still announcing the end of its run is the last thread that holds the context.
    StopRun(m_context);
    WaitForDispatchers(m_context.state);
    {
        std::lock_guard lock(m_context.state.documentLock);
        m_context.state.taskParameters.reset();
    }
    ReleaseRunContext(&m_context);
}
