// The GDC block's 256-phase interpolation filter: tables built from the filter configuration, the cache of the
// last generated table (so that a table is regenerated only when its configuration changes), and the built-in
// default table.
#pragma once

#include <cstdint>

struct ka_pal_gdc_lut_input;
struct ka_pal_gdc3_input;
struct ka_pal_gdc4_2_input;
struct ka_pal_gdc5_filter_input;

inline constexpr uint32_t gdc_filter_phases = 256;
inline constexpr uint32_t gdc_filter_entries = 1536; // 256 phases x 6 taps at most
// Bit 28 of the interpolation type marks the built-in table.
inline constexpr int32_t gdc_builtin_filter_flag = 0x10000000;

// Where a configuration lands in a kernel's payload.
struct gdc_filter_output
{
    int32_t *filter_size;
    int32_t *partitions;
    int32_t *selector;
    int32_t *interpolation_type;
    int32_t *table; // gdc_filter_entries words
};

// The built-in table (every phase all on the last of six taps), type 0x10000002. The cache keeps the flagged type,
// so the next real configuration regenerates its own table.
void gdc_set_default_filter(ka_pal_gdc_lut_input *cache, const gdc_filter_output &out);
// The gdc3 family's filter (or the defaults without an input); Lanczos tables with their negative lobes clamped.
void gdc_get_filter_config(const ka_pal_gdc3_input *input, ka_pal_gdc_lut_input *cache, const gdc_filter_output &out);
// gdc4_2's filter: defaults without an input or for a type-2 size outside 4..6; type 1 takes size 2.
void gdc4_get_filter_config(const ka_pal_gdc4_2_input *input, ka_pal_gdc_lut_input *cache,
                            const gdc_filter_output &out);
// The wide-field path's filter: a type with bit 1 set gives a Lanczos table, else bit 0 a ramp.
void gdc5_get_filter_config(const ka_pal_gdc5_filter_input *input, ka_pal_gdc_lut_input *cache,
                            const gdc_filter_output &out);

// The GDC5 mesh path's filter: the gdc3 family's rules on the GDC5 filter input.
void gdc5_get_mesh_filter_config(const ka_pal_gdc5_filter_input *input, ka_pal_gdc_lut_input *cache,
                                 const gdc_filter_output &out);

// Rows 0 .. 256 / partitions - 1 from every partitions-th phase, then every row of the table made to sum to 1024.
// Nothing for a filter size outside 2..6 or partitions outside 1..256.
void gdc_generate_lanczos_table(int32_t *table, int32_t filter_size, int32_t partitions, bool clamp_negative);
void gdc_fill_ramp_table(int32_t *table, int32_t partitions);
float gdc_cubic_bspline_weight(float distance, float width);
