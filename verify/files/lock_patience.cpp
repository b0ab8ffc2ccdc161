#include "verify/files/lock_patience.h"

void LockPatience::allowOneWait()
{
    m_waitSpent.store(false);
    m_notice.store(NONE);
}

void LockPatience::endWaits()
{
    m_waitSpent.store(true);
}

void LockPatience::passedOver()
{
    int none = NONE;
    (void)m_notice.compare_exchange_strong(none, PENDING);
}

bool LockPatience::takeNotice()
{
    int pending = PENDING;
    return m_notice.compare_exchange_strong(pending, TOLD);
}
