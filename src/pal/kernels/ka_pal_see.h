// The record of the edge-enhancement block: a 64-entry gain curve over the normalised edge strength (Q13) and
// the two edge limits.
#pragma once

#include <cstdint>

struct ka_pal_see_params
{
    int32_t alpha_curve[64];
    int32_t edge_max;
    int32_t edge_thres;
};
static_assert(sizeof(ka_pal_see_params) == 264);
