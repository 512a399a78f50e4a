// The simulated PSYS device's answers under an armed fault: a removed device, and a frame command that completes
// with a device error word, late, or never.
#pragma once

#include <platform/fault_injection.h>

#include <cstdint>

struct SimPsysFault
{
    uint32_t errorWord = 0;
    uint32_t lateMs = 0;
    bool never = false;
};

// TRUE, with the answer in *hr, once the device is removed: every request fails from then on.
bool SimPsysRemoved(HRESULT *hr);
// The faults of the next frame command the device runs (commands that start or stop a group are not counted).
SimPsysFault SimPsysCommandFault(bool frameCommand);
