// A program group of the simulated PSYS device for one frame split into column fragments, built from the group's
// program-control description where the device serves another shape (or else the device's own), with the
// user-parameter records the group's devices read. Shared by the `pgc` command and the program-control benchmark.
#pragma once

#include "psys/psys_process_group.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PgcGroup
{
    uint32_t id = 0;
    uint16_t fragments = 0;
    std::vector<uint8_t> manifest, param, memory, userParams, userData;
    ka_qmz_process_group *group = nullptr;
    ka_qmz_terminal *controlTerminal = nullptr;
};

// Null with a reason when the device does not describe the group or the group cannot be made.
std::unique_ptr<PgcGroup> BuildPgcGroup(uint32_t id, uint16_t width, uint16_t height, uint16_t fragments,
                                        std::string *error);
