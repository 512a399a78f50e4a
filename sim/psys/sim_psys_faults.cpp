// The simulated PSYS device's faults, counted in the platform's fault registry.
#include "sim/psys/sim_psys_faults.h"

#include <cstdio>

bool SimPsysRemoved(HRESULT *hr)
{
    // Requests are counted only until the removal takes hold: once the fault is active, the short
    // circuit skips the hit.
    if (!OrvexFaultActive(ORVEX_FAULT_PSYS_REMOVED) && !OrvexFaultHit(ORVEX_FAULT_PSYS_REMOVED, "request"))
        return false;
    *hr = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
    return true;
}

SimPsysFault SimPsysCommandFault(bool frameCommand, uint32_t group)
{
    SimPsysFault fault;
    if (!frameCommand)
        return fault;
    char detail[40] = "command";
    if (group != 0)
        snprintf(detail, sizeof(detail), "command of group %u", static_cast<unsigned>(group));
    // The three faults are asked about independently, with no else between them, so each counter
    // sees every frame command and one command can carry several faults at once.
    if (OrvexFaultHit(ORVEX_FAULT_PSYS_ERROR, detail))
        fault.errorWord = ORVEX_FAULT_PSYS_ERROR_WORD;
    if (OrvexFaultHit(ORVEX_FAULT_PSYS_LATE, detail))
        fault.lateMs = ORVEX_FAULT_LATE_MS;
    fault.never = OrvexFaultHit(ORVEX_FAULT_PSYS_NEVER, detail) != FALSE;
    return fault;
}
