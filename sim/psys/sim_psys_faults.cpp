// The simulated PSYS device's faults, counted in the platform's fault registry.
#include "sim/psys/sim_psys_faults.h"

bool SimPsysRemoved(HRESULT *hr)
{
    if (!OrvexFaultActive(ORVEX_FAULT_PSYS_REMOVED) && !OrvexFaultHit(ORVEX_FAULT_PSYS_REMOVED, "request"))
        return false;
    *hr = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
    return true;
}

SimPsysFault SimPsysCommandFault(bool frameCommand)
{
    SimPsysFault fault;
    if (!frameCommand)
        return fault;
    if (OrvexFaultHit(ORVEX_FAULT_PSYS_ERROR, "command"))
        fault.errorWord = ORVEX_FAULT_PSYS_ERROR_WORD;
    if (OrvexFaultHit(ORVEX_FAULT_PSYS_LATE, "command"))
        fault.lateMs = ORVEX_FAULT_LATE_MS;
    fault.never = OrvexFaultHit(ORVEX_FAULT_PSYS_NEVER, "command") != FALSE;
    return fault;
}
