/*
 * Clamps the fields of an input structure into their ranges in place, driven by rows of field
 * descriptions rather than by code for each structure. Whichever way a caller comes in, the work
 * reaches ka_pal_validate_field, which finds a field by its byte offset and passes its elements to
 * the clamp of their type. The per-structure validators come from one macro and differ only in the
 * row they look up. No state is kept between calls.
 */
#include "pal/ka_pal_validators.h"

#include "pal/ka_pal_clamp.h"
#include "pal/ka_pal_context.h"

#include <cstring>
#include <vector>

namespace
{

// The clamp of the field's element type, on elements that are aligned for it.
bool clamp_elements(const ka_pal_field_info &field, void *elements)
{
    const auto count = static_cast<int32_t>(field.count);
    switch (field.type)
    {
    case ka_pal_field_uint32: {
        const auto hi = static_cast<uint32_t>(field.hi);
        const auto lo = static_cast<uint32_t>(field.lo);
        auto *p = static_cast<uint32_t *>(elements);
        return count == 1 ? ka_pal_clamp_uint32(hi, lo, p, field.name)
                          : ka_pal_clamp_uint32_array(count, hi, lo, p, field.name);
    }
    case ka_pal_field_float: {
        const auto hi = static_cast<float>(field.hi);
        const auto lo = static_cast<float>(field.lo);
        auto *p = static_cast<float *>(elements);
        return count == 1 ? ka_pal_clamp_float(hi, lo, p, field.name)
                          : ka_pal_clamp_float_array(count, hi, lo, p, field.name);
    }
    case ka_pal_field_int32:
    // A type without a case of its own is clamped as int32, so a new element type has to be added
    // above.
    default: {
        const auto hi = static_cast<int32_t>(field.hi);
        const auto lo = static_cast<int32_t>(field.lo);
        auto *p = static_cast<int32_t *>(elements);
        return count == 1 ? ka_pal_clamp_int32(hi, lo, p, field.name)
                          : ka_pal_clamp_int32_array(count, hi, lo, p, field.name);
    }
    }
}

bool validate_rows(uint32_t id, void *structure)
{
    uint32_t count = 0;
    const ka_pal_field_info *fields = ka_pal_get_input_fields(id, &count);
    bool in_range = true;
    for (uint32_t f = 0; f < count; ++f)
    {
        // The &= does not short-circuit: with && the fields after the first one out of range would
        // keep their values.
        in_range &= ka_pal_validate_field(fields[f], structure);
    }
    return in_range;
}

} // namespace

bool ka_pal_validate_field(const ka_pal_field_info &field, void *structure)
{
    uint8_t *at = static_cast<uint8_t *>(structure) + field.offset;
    // The three element types are all 4 bytes wide, so one alignment test serves them.
    if (reinterpret_cast<uintptr_t>(at) % alignof(uint32_t) == 0)
    {
        return clamp_elements(field, at);
    }
    // A payload inside a caller's blob may lie anywhere: its fields are copied out and back.
    std::vector<uint32_t> copy(field.count);
    // The size relies on 4-byte elements too: a field of 3 moves 12 bytes each way.
    std::memcpy(copy.data(), at, 4u * field.count);
    const bool in_range = clamp_elements(field, copy.data());
    std::memcpy(at, copy.data(), 4u * field.count);
    return in_range;
}

// The row is found through the stringised name, and the remaining parameters only match the
// arguments the name list passes.
#define KA_PAL_VALIDATOR(name, structure, validator, defaults, setter)                                                 \
    bool validator(structure *input)                                                                                   \
    {                                                                                                                  \
        return validate_rows(ka_pal_input_rows[ka_pal_input_of(#name)].id, input);                                     \
    }
KA_PAL_INPUT_NAMES(KA_PAL_VALIDATOR)
#undef KA_PAL_VALIDATOR

bool ka_pal_validate_input(uint32_t id, void *structure)
{
    return structure == nullptr || validate_rows(id, structure);
}

bool ka_pal_validate_all_inputs(ka_pal_context *context)
{
    if (context == nullptr)
    {
        return true;
    }
    for (const ka_pal_input_row &row : ka_pal_input_rows)
    {
        void *structure = context->input_ptr[row.slot];
        if (structure != nullptr && !validate_rows(row.id, structure))
        {
            return false;
        }
    }
    return true;
}
