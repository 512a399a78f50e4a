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
// The faults of the next frame command the device runs (commands that start or stop a group are not counted). The
// event's detail names the command's program group (`group`, 0 when unknown), "command of group 189", so that an
// arming can count one group's commands alone ("psys-error@5:group 189").
SimPsysFault SimPsysCommandFault(bool frameCommand, uint32_t group);
