// Range validators of the 193 input structures, drawn from the field rows of ka_pal_input_fields.h: every
// described field is clamped into its range in layout order, also after an earlier field was out of range, and
// the result is true when nothing had to change. A structure without rows yet has nothing to clamp.
#pragma once

#include "pal/ka_pal_inputs.h"

#include <cstdint>

struct ka_pal_context;

#define KA_PAL_VALIDATOR(slot, id, name, required, size)                                                               \
    bool ka_pal_validate_input_##name(ka_pal_##name##_input *input);
KA_PAL_INPUT_TABLE(KA_PAL_VALIDATOR)
#undef KA_PAL_VALIDATOR

// The validator of an input id on the structure at the pointer (which need not be aligned for its fields); true
// for an id outside the catalogue, which has no structure to clamp.
bool ka_pal_validate_input(uint32_t id, void *structure);

// One described field of a structure clamped into its range; true when it was already there.
bool ka_pal_validate_field(const ka_pal_field_info &field, void *structure);

// Runs the validators over the structures the context's input-pointer table designates, in table order, and
// returns false at the first structure that needed correcting: that structure is clamped whole, the later ones
// are not visited and keep their values. A caller who wants every structure in range calls it until it returns
// true. A null entry has nothing to validate.
bool ka_pal_validate_all_inputs(ka_pal_context *context);
