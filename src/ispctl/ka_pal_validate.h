// Range checks of the inputs whose out-of-range values would make their kernels index or size past their
// tables: each field is forced into its range before a run computes anything.
#pragma once

#include "pal/ka_pal_inputs.h"

#include <cstdint>

// Clamps the listed fields of every input the context currently points at (the caller's payload where this
// run's blob carried the id, else the built-in structure); true when nothing had to change.
bool ka_pal_validate_run_inputs(ka_pal_context *context);

// The same checks one structure at a time.
#define KA_PAL_VALIDATED_INPUTS(X)                                                                                     \
    X(40283, vyr_bnlm)                                                                                                 \
    X(56116, vyr_disparity)                                                                                            \
    X(32569, gamma_tone_map)                                                                                           \
    X(3512, gdc3)                                                                                                      \
    X(60400, gdc_lut)                                                                                                  \
    X(40507, gdc4_2)                                                                                                   \
    X(40386, gdc5_filter)                                                                                              \
    X(10368, dpc_2_0)                                                                                                  \
    X(37707, dpc_1_3)                                                                                                  \
    X(53326, dpc_1_1)                                                                                                  \
    X(12936, shading_table)                                                                                            \
    X(34685, xnr_5_1)                                                                                                  \
    X(49371, xnr_5_2)                                                                                                  \
    X(45817, rgb_ir_2_0)                                                                                               \
    X(8841, rgb_ir_2_1)                                                                                                \
    X(14759, sc_outputscaler_dp)                                                                                       \
    X(21930, sc_outputscaler_ppp)                                                                                      \
    X(30056, sc_outputscaler_dp_1_1)                                                                                   \
    X(38421, sc_outputscaler_ppp_1_1)                                                                                  \
    X(41102, pme_1_0)

#define KA_PAL_VALIDATOR(id, name) bool ka_pal_validate_input_##name(ka_pal_##name##_input *input);
KA_PAL_VALIDATED_INPUTS(KA_PAL_VALIDATOR)
#undef KA_PAL_VALIDATOR
