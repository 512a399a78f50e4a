// The record of the Bayer non-local-means denoise kernels bnlm_3_0 to bnlm_3_2: 360 signed words, laid out alike
// for the three kernels.
#pragma once

#include <cstdint>

inline constexpr int ka_pal_bnlm_3_words = 360;

struct ka_pal_bnlm_3_params
{
    int32_t words[ka_pal_bnlm_3_words];
};
static_assert(sizeof(ka_pal_bnlm_3_params) == 1440);

using ka_pal_bnlm_3_0_params = ka_pal_bnlm_3_params;
using ka_pal_bnlm_3_1_params = ka_pal_bnlm_3_params;
using ka_pal_bnlm_3_2_params = ka_pal_bnlm_3_params;

// First words of the three transfer curves (positions[16], values[15], slopes[15] each).
inline constexpr int ka_pal_bnlm_3_transfer_curve_words[3] = {221, 267, 313};

extern const ka_pal_bnlm_3_params ka_pal_bnlm_3_1_default_record;
extern const ka_pal_bnlm_3_params ka_pal_bnlm_3_1_disabled_record;

// The fixed-output setters: the default payload, and the all-zero disabled one.
void ka_pal_set_output_defaults_bnlm_3_1(void *payload);
void ka_pal_set_output_disabled_bnlm_3_1(void *payload);
