// The mesh-based GDC kernels (gdc3, gdc3_1, gdc3_1_1, gdc4_2 and gdc5's mesh mode) as one engine over a row per
// member: where the member keeps its filter words, grid sizes and block powers, which morph grids it accepts, how
// its record stores the tetragons, and the few rules in which the members differ.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_gdc_lut_input;
struct ka_pal_gdc3_input;
struct ka_pal_gdc4_2_input;
struct ka_pal_gdc5_filter_input;
struct ka_pal_gdc_bpp_input;
struct ka_pal_gdc5_bpp_input;
struct ka_pal_gdc5_mode_input;

// The morph table the stabilisation hands over (run-time data word 3): the tetragon grid and the morph grid in
// points, then the morph grid's coordinates in half-resolution input pixels, one per point, row by row.
struct gdc_morph_table
{
    uint32_t tetragon_width;
    uint32_t tetragon_height;
    uint32_t morph_width;
    uint32_t morph_height;
    uint8_t producer[40]; // the producer's own fixed-point grids; not read here
    const float *x;
    const float *y;
    uint8_t identity; // non-zero: no warp, the default filter and morph
};
static_assert(offsetof(gdc_morph_table, x) == 56);
static_assert(offsetof(gdc_morph_table, y) == 64);
static_assert(offsetof(gdc_morph_table, identity) == 72);

enum class gdc_filter_form
{
    gdc3,      // 3512 input, non-negative Lanczos
    gdc4_2,    // 40507 input, negative lobes kept, size fixes
    gdc5_mesh, // 40386 input read in gdc4_2's order, gdc3's table rules
};

enum class gdc_depth_form
{
    none,
    gdc4_2, // words 0 and 4; equal depths of 8 or 10 write an output depth of 0
    gdc5,   // the two words behind the lists
};

struct gdc_mesh_variant
{
    uint32_t uuid;
    uint32_t morph_capacity; // points of the default morph
    // Accepted morph tables, in points: tetragon grid up to max_tetragon_w x (max_tetragon_h - extra line); 0 takes
    // the morph grid as the tetragon grid. Morph grid up to max_morph_w x max_morph_h; 0 bounds it by the
    // tetragon grid.
    uint32_t max_tetragon_w, max_tetragon_h;
    uint32_t max_morph_w, max_morph_h;
    uint32_t luma_width_power, luma_height_power; // gdc5 takes its own from the configuration
    uint32_t processing_mode;
    gdc_filter_form filter;
    gdc_depth_form depths;
    uint32_t filter_size_at, partitions_at, selector_at, type_at, table_at;
    uint32_t counts_at, powers_at;
    bool extra_line;          // metadata[1] adds a row above the grid
    bool identity_flag;       // the morph table's identity flag selects the default filter
    bool strict;              // metadata[0] bit 0 reports a morph table that was not used (-2)
    bool grid_message;        // "Grid validation failed" for a refused morph table
    bool support_offset;      // type-2 tables are centred by the filter support
    bool configurable_blocks; // block powers from the gdc5 configuration
};

const gdc_mesh_variant &gdc_mesh_variant_of(uint32_t uuid);

struct gdc_mesh_inputs
{
    const void *filter; // the member's filter configuration; null takes the defaults
    ka_pal_gdc_lut_input *cache;
    const gdc_morph_table *morph;
    const ka_pal_gdc_bpp_input *bpp;
    const ka_pal_gdc5_bpp_input *bpp5;
    const ka_pal_gdc5_mode_input *mode;
};

// A depth from the descriptor's bit-depth info (1 or more) or else its metadata[2] bytes (8..12) overrides the one
// given.
void gdc_bit_depths_from_descriptor(const ka_isp_vyr_run_kernels *run_kernel, int32_t *in, int32_t *out);

// 0; -1 without payload, descriptor, resolution info or filter table, or when the default morph does not fit;
// -2 when the strict flag asks to report that no morph table was used.
int32_t gdc_compute_mesh_kernel(const gdc_mesh_variant &variant, const ka_isp_vyr_run_kernels *run_kernel,
                                const gdc_mesh_inputs &inputs, void *payload);

// The entry of a member taking the gdc3 family's arguments (filter configuration, filter table, morph table).
#define KA_PAL_GDC_MESH_ENTRY(name, uuid)                                                                              \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc3_input *filter,           \
                                  const ka_pal_gdc_lut_input *cache, void *morph, void *output)                        \
    {                                                                                                                  \
        /* The filter-table input is the cache of the generated table: the kernel writes it back. */                   \
        const gdc_mesh_inputs inputs = {filter,                                                                        \
                                        const_cast<ka_pal_gdc_lut_input *>(cache),                                     \
                                        static_cast<const gdc_morph_table *>(morph),                                   \
                                        nullptr,                                                                       \
                                        nullptr,                                                                       \
                                        nullptr};                                                                      \
        return gdc_compute_mesh_kernel(gdc_mesh_variant_of(uuid), run_kernel, inputs, output);                         \
    }
