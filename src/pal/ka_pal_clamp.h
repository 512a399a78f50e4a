// Range clamps of single input fields: the value is forced into [lower, upper] and the result says whether it
// was already there. The field name is kept for the callers' tables; nothing is logged.
#pragma once

#include <cstdint>

bool ka_pal_clamp_int32(int32_t upper, int32_t lower, int32_t *field, const char *name);
bool ka_pal_clamp_uint32(uint32_t upper, uint32_t lower, uint32_t *field, const char *name);
// Every element is clamped, also after the first change; true when none changed (and for a count below 1).
bool ka_pal_clamp_int32_array(int32_t count, int32_t upper, int32_t lower, int32_t *elements, const char *name);
