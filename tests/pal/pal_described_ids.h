// The input ids that have field rows, in the order of their rows.
#pragma once

#include "pal/ka_pal_inputs.h"

#include <vector>

inline std::vector<uint32_t> DescribedIds()
{
    std::vector<uint32_t> ids;
#define KA_PAL_DESCRIBED_ID(id) ids.push_back(id);
    KA_PAL_DESCRIBED_INPUTS(KA_PAL_DESCRIBED_ID)
#undef KA_PAL_DESCRIBED_ID
    return ids;
}
