#include "ctrl3a/AdvCI3A.h"

void CAdvCI3A::SetPsysDumpControls(const UINT32 words[4])
{
    for (int i = 0; i < 4; ++i)
        m_dumpControls[i] = words[i];
    ++m_calls;
}
