// Range clamps of input fields: the value is forced into [lower, upper] and the result says whether it was
// already there. Every form takes the upper bound before the lower one; the field name is kept for the callers'
// tables and nothing is logged. The upper bound is tested first, so with lower > upper every value ends at lower.
// Float forms compare ordered: a NaN is neither above nor below a bound, stays and counts as in range (the one
// place a NaN is mended is where a float becomes an integer, ka_pal_convert.h).
#pragma once

#include <cstdint>

bool ka_pal_clamp_int32(int32_t upper, int32_t lower, int32_t *field, const char *name);
bool ka_pal_clamp_uint32(uint32_t upper, uint32_t lower, uint32_t *field, const char *name);
bool ka_pal_clamp_int16(int16_t upper, int16_t lower, int16_t *field, const char *name);
bool ka_pal_clamp_uint16(uint16_t upper, uint16_t lower, uint16_t *field, const char *name);
bool ka_pal_clamp_float(float upper, float lower, float *field, const char *name);

// Every element is clamped, also after the first change, so that a false result never leaves an element out of
// range; true when none changed. A count below 1 touches (and reads) nothing and gives true.
bool ka_pal_clamp_int32_array(int32_t count, int32_t upper, int32_t lower, int32_t *elements, const char *name);
bool ka_pal_clamp_uint32_array(int32_t count, uint32_t upper, uint32_t lower, uint32_t *elements, const char *name);
bool ka_pal_clamp_int16_array(int32_t count, int16_t upper, int16_t lower, int16_t *elements, const char *name);
bool ka_pal_clamp_uint16_array(int32_t count, uint16_t upper, uint16_t lower, uint16_t *elements, const char *name);
bool ka_pal_clamp_float_array(int32_t count, float upper, float lower, float *elements, const char *name);
