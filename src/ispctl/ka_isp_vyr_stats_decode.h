// Decoders of the imaging unit's statistics records: a statistics buffer holds records {u32 id, u32 size} back to
// back, each decoder finds its kind by id, requires its exact size and converts it into the grid the 3A library
// or the stabilisation reads.
//
// Output references: each decoder takes the address of the caller's reference. A reference that holds a
// structure is filled in place (its arrays must hold the record's cells); a null reference is set to the
// context's default structure of that kind, only after the record was found with its exact size. A decoder that
// fails writes nothing.
#pragma once

#include "cipr/ka_binary_data.h"
#include "cipr/ka_err.h"
#include "ispctl/ka_isp_vyr_stats.h"
#include "ulo/core/ka_ulo_bytes.h"

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_context;

enum : uint32_t
{
    ka_isp_vyr_stats_filter_response = 101,
    ka_isp_vyr_stats_rgbs = 102,
    ka_isp_vyr_stats_histograms = 103,
    ka_isp_vyr_stats_motion_vectors = 104,
    ka_isp_vyr_stats_pdaf = 105,
    ka_isp_vyr_stats_hdr_first = 106,
    ka_isp_vyr_stats_hdr_last = 108,
};

// The header of a statistics record; the payload follows it. Records lie back to back in a buffer, each starting
// at the previous one's start plus its size raised to a multiple of 8, and need not be aligned.
struct ka_isp_vyr_stats_record
{
    uint32_t id;   // the record kind above
    uint32_t size; // bytes, header included
};
static_assert(sizeof(ka_isp_vyr_stats_record) == 8);
static_assert(offsetof(ka_isp_vyr_stats_record, size) == 4);

// Exact record sizes, header included.
enum : uint32_t
{
    ka_isp_vyr_stats_size_101 = 28688,
    ka_isp_vyr_stats_size_102 = 248848,
    ka_isp_vyr_stats_size_103 = 8200,
    ka_isp_vyr_stats_size_104 = 10088,
    ka_isp_vyr_stats_size_105 = 8456,
};

// Cells a record holds: 102 per plane and its saturation banks (four banks share the cells), 101 per plane.
inline constexpr uint32_t ka_isp_vyr_rgbs_record_cells = 6912;
inline constexpr uint32_t ka_isp_vyr_rgbs_bank_values = 1728;
inline constexpr uint32_t ka_isp_vyr_af_record_cells = 1024;
inline constexpr uint32_t ka_isp_vyr_motion_region_room[3] = {154, 120, 85};

// One flag per record kind, 1 when the buffer holds it.
struct ka_isp_vyr_stats_presence
{
    uint8_t rgbs;            // 102
    uint8_t filter_response; // 101
    uint8_t histograms;      // 103
    uint8_t motion_vectors;  // 104
    uint8_t hdr_106;
    uint8_t hdr_107;
    uint8_t hdr_108;
    uint8_t pdaf; // 105
};

// A plane of little-endian u32 values as it lies in a record; records need not be aligned.
struct ka_isp_vyr_stats_plane
{
    const uint8_t *bytes;
    uint32_t count;
    uint32_t operator[](uint32_t i) const
    {
        return ka_ulo_get_u32(bytes + 4 * static_cast<uint64_t>(i));
    }
};

// The caller's infrared coefficients for RGB-IR sensors, width x height per channel, in 1/256.
struct ka_isp_vyr_ir_coefficient_grid
{
    uint32_t width;
    uint32_t height;
    const uint16_t *red;
    const uint16_t *green;
    const uint16_t *blue;
};

// The first record of the kind, its size at least 8 and inside the buffer, or null. A record whose size is
// below 8 or reaches past the buffer ends the walk. No size rule.
const uint8_t *ka_isp_vyr_find_stats_record(const ka_binary_data *buffer, uint32_t id);

// What every decoder but the PDAF's checks first: a context with its work area, a buffer with data and a size,
// and the record found with its exact size. The record, or null (the decoder then answers 8).
const uint8_t *ka_isp_vyr_find_decoder_record(const ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                              uint32_t id, uint32_t exact_size);

// 0, or 32 for a missing context, buffer or flags. A buffer with a size but no data reports eight zeros.
ka_err ka_isp_vyr_query_stats(const ka_isp_vyr_context *context, const ka_binary_data *buffer,
                              ka_isp_vyr_stats_presence *presence);

// Record 101 into the filter-response grid.
ka_err ka_isp_vyr_convert_filter_response_grid(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                               ka_isp_vyr_af_grid **grid);

// Record 103 into one histogram set, or two with a 4 x 4 colour pattern.
ka_err ka_isp_vyr_convert_histograms(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                     ka_isp_vyr_histogram_set **sets);
// The eight 256-bin tables (set A channels 0 to 3, then set B) into the sets; 8 for a missing table or
// reference, 32 for a bin count other than 256.
ka_err ka_isp_vyr_histograms_from_tables(ka_isp_vyr_context *context, const ka_isp_vyr_stats_plane tables[8],
                                         uint32_t bin_count, ka_isp_vyr_histogram_set **sets);

// Record 102 into one RGBS grid, or two with a 4 x 4 colour pattern.
ka_err ka_isp_vyr_convert_rgbs_grid(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                    ka_isp_vyr_rgbs_grid **grids);
// As above for RGB-IR sensors: the caller's coefficients (may be null), a reserved argument that must be null,
// and an IR-grid reference (may be null; when it points at a null reference it receives the work area's).
ka_err ka_isp_vyr_convert_rgbs_grid_ir(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                       const ka_isp_vyr_ir_coefficient_grid *coefficients, const void *reserved,
                                       ka_isp_vyr_rgbs_grid **grids, ka_isp_vyr_ir_grid **ir_grid);
ka_err ka_isp_vyr_rgbs_grid_from_record(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                        const ka_isp_vyr_ir_coefficient_grid *coefficients,
                                        ka_isp_vyr_rgbs_grid **grids, ka_isp_vyr_ir_grid **ir_grid);
// The conversion from the record's planes: 8 channel planes and 4 saturation banks.
ka_err ka_isp_vyr_rgbs_grid_from_planes(ka_isp_vyr_context *context, uint32_t width, uint32_t height,
                                        const ka_isp_vyr_stats_plane planes[8], const ka_isp_vyr_stats_plane banks[4],
                                        const ka_isp_vyr_ir_coefficient_grid *coefficients,
                                        ka_isp_vyr_rgbs_grid **grids, ka_isp_vyr_ir_grid **ir_grid);
int32_t ka_isp_vyr_scale_to_u8(float value, float lo, float hi);
// The conversions of plain colour patterns into n grids of w x h cells: the Bayer one (colour-order code `code`,
// the 4 x 4 pattern's two plane sets swapped into grids 0 and 1) and the 16-bit linear one (codes 128 to 131).
void ka_isp_vyr_rgbs_convert_bayer(const ka_isp_vyr_context &context, uint16_t code, uint32_t width, uint32_t height,
                                   const ka_isp_vyr_stats_plane planes[8], const ka_isp_vyr_stats_plane banks[4],
                                   ka_isp_vyr_rgbs_grid *const grids[2], uint32_t n);
void ka_isp_vyr_rgbs_convert_linear16(uint32_t width, uint32_t height, const ka_isp_vyr_stats_plane planes[8],
                                      const ka_isp_vyr_stats_plane banks[4], ka_isp_vyr_rgbs_grid *const grids[2],
                                      uint32_t n);

// RGB-IR conversions into grid 0 and the IR grid (32 for a missing plane, bank, grid or coefficient grid, or a
// coefficient grid that is empty).
ka_err ka_isp_vyr_rgbs_convert_rgbir_single_green(const ka_isp_vyr_context *context,
                                                  const ka_isp_vyr_stats_plane planes[4],
                                                  const ka_isp_vyr_stats_plane banks[4], uint32_t width,
                                                  uint32_t height, const ka_isp_vyr_ir_coefficient_grid *coefficients,
                                                  ka_isp_vyr_rgbs_grid *grid, ka_isp_vyr_ir_grid *ir_grid);
ka_err ka_isp_vyr_rgbs_convert_rgbir_two_green(const ka_isp_vyr_stats_plane planes[5],
                                               const ka_isp_vyr_stats_plane banks[4], uint32_t width, uint32_t height,
                                               const ka_isp_vyr_ir_coefficient_grid *coefficients,
                                               ka_isp_vyr_rgbs_grid *grid, ka_isp_vyr_ir_grid *ir_grid);

// The characterisation's statistics mask (its record 32): the mask's size and its runs, row by row.
struct ka_cmc_stats_mask
{
    uint16_t width;
    uint16_t height;
    uint32_t run_count;
    const uint8_t *runs; // run_count little-endian u32 run words
};
// The mask expanded onto a w x h grid, one byte per cell (255 masked, 0 not).
void ka_isp_vyr_decode_stats_mask(const ka_cmc_stats_mask &mask, uint32_t width, uint32_t height, uint8_t *out);

// Record 104 into the motion-vector list, for frames of W x H pixels.
ka_err ka_isp_vyr_convert_stats_104(ka_isp_vyr_context *context, const ka_binary_data *buffer, uint32_t frame_width,
                                    uint32_t frame_height, ka_isp_vyr_motion_vectors **list);
// 0, or 8 for a frame below 4 x 4, a missing list or regions larger than their room (the list is untouched).
ka_err ka_isp_vyr_motion_vectors_from_record(const uint8_t *record, ka_isp_vyr_motion_vectors *list,
                                             uint32_t frame_width, uint32_t frame_height);
