// Black levels and white-balance gains of the raw, HDR and LDR front ends: caller floats turned into the fixed-point
// forms of the blocks. One routine set serves vyr_blc, hdr_blc_1, ldr_blc_1, hdr_wb_1, ldr_wb_1 and vyr_wb: a value
// scaled to an alignment and rounded half away from zero, a gain in a fixed-point unit, and a gain as mantissa and
// exponent. A NaN takes the field's lowest value, an infinity its bound.
#pragma once

#include <cstdint>

// round(level x scale) in single precision, clamped to lo..hi.
int32_t ka_pal_level_fixed(float level, float scale, int32_t lo, int32_t hi);
// The same rounding in double precision (the legacy block's levels).
int32_t ka_pal_level_fixed_exact(float level, double scale, int32_t lo, int32_t hi);
// round(gain x unit) in single precision, clamped to lo..hi.
uint32_t ka_pal_gain_fixed(float gain, float unit, uint32_t lo, uint32_t hi);
// 2^shift as a float for a shift the alignment may ask (0 .. 31), 1 for any other.
float ka_pal_alignment_scale(int32_t shift);
// A gain as a mantissa with 15 fraction bits (at most 32767) and an exponent: gain = mantissa x 2^(exponent - 15),
// the exponent the bit length of the gain's whole part. A gain that is not a number, or not positive, gives the
// mantissa and exponent 0.
void ka_pal_gain_mantissa_exponent(double gain, int32_t *mantissa, int32_t *exponent);
// A statistics-path gain in Q8: the low 16 bits of trunc(gain x 256), within 256 .. 1279.
uint32_t ka_pal_stats_gain_q8(float gain);
