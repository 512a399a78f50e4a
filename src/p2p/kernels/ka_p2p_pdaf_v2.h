// The phase-detection statistics kernels (172 configures the unit, 187 decodes its output) and the PDAF block of
// the decode cache that they and the older PAF statistics kernel fill.
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_fields.h"
#include "p2p/kernels/ka_p2p_kernels.h"

inline constexpr uint32_t KA_P2P_PDAF_V2_SLOT = 109;
inline constexpr uint32_t KA_P2P_PDAF_V2_UUID = 47216;
inline constexpr uint32_t KA_P2P_PDAF_V2_ENTRY_SIZE = 48; // twelve u32 per fragment

// The unit's grid and the PDAF block: u32 tag, u32 size, then eleven u32 per cell in row-major order.
inline constexpr uint32_t KA_P2P_PDAF_GRID_WIDTH = 16;
inline constexpr uint32_t KA_P2P_PDAF_GRID_HEIGHT = 12;
inline constexpr uint32_t KA_P2P_PDAF_CELLS = KA_P2P_PDAF_GRID_WIDTH * KA_P2P_PDAF_GRID_HEIGHT;
inline constexpr uint32_t KA_P2P_PDAF_VALUES = 11;
inline constexpr uint32_t KA_P2P_PDAF_CELLS_OFFSET = 8;
inline constexpr uint32_t KA_P2P_PDAF_BLOCK_SIZE =
    KA_P2P_PDAF_CELLS_OFFSET + KA_P2P_PDAF_CELLS * 4 * KA_P2P_PDAF_VALUES;
inline constexpr uint32_t KA_P2P_PDAF_CELL_BYTES = 24; // bytes per grid cell of the unit's output section

// Input modes 2, 3, 6 and 7 read two sensor lines as one.
bool ka_p2p_pdaf_v2_paired_line_mode(uint32_t input_mode);

bool ka_p2p_pdaf_v2_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id);
bool ka_p2p_pdaf_v2_is_enabled(const ka_p2p_param_table *params);

// Section 0 (28 bytes) from the pafstatistics record; 16 when the fields do not fit `size`.
ka_err ka_p2p_pdaf_v2_write_config_section(const uint8_t *record, void *destination, uint32_t size);
// Sections 0 to 2 of 28, 4 and 384 bytes; 16, writing nothing, for any other index or size.
ka_err ka_p2p_pdaf_v2_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size);
ka_err ka_p2p_pdaf_v2_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size);
// The fragment's 48-byte user-parameter entry; 32 without the record.
ka_err ka_p2p_pdaf_v2_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                          uint32_t fragment_index, const ka_p2p_fragment_desc *fragment, uint32_t size,
                                          void *entry, void *scratch);

ka_err ka_p2p_pdaf_stats_v2_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                       const ka_p2p_fragment_desc *fragments, uint32_t fragment_count,
                                       void *frame_grid);
// Whether a section of `size` bytes holds a grid of that shape: at most the block's cells, and every row (the
// last one's values included) inside the section.
bool ka_p2p_pdaf_stats_grid_decodable(uint32_t size, uint32_t row_stride, uint32_t grid_width, uint32_t grid_height);
// Adds the cells of one fragment's output section into a PDAF block; a grid the section or the block cannot
// hold adds nothing.
void ka_p2p_pdaf_stats_decode_cells(const uint8_t *source, uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                    uint32_t grid_height, uint8_t *block);
ka_err ka_p2p_pdaf_stats_v2_spatial_param_out_decode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                     uint32_t section, const void *source, uint32_t size,
                                                     uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                                     ka_p2p_decode_cache *cache, void *stats_context);

// Both kernels' records are rows of the registered-kernel table; these write them.
void ka_p2p_pdaf_v2_init_descriptor(ka_p2p_kernel_desc *record);
void ka_p2p_pdaf_stats_v2_init_descriptor(ka_p2p_kernel_desc *record);
extern const ka_p2p_kernel_ops ka_p2p_pdaf_v2_ops;
extern const ka_p2p_kernel_ops ka_p2p_pdaf_stats_v2_ops;

// The earlier unit (kernel 68, slot 11): sections 0 (24 bytes), 1 and 2 (one word each); nothing is written for
// another index or a section too small, and nothing is reported. Its grid and output are those of kernel 187.
ka_err ka_p2p_3a_stat_paf_wub_write_config_section(const uint8_t *record, void *destination, uint32_t size);
ka_err ka_p2p_3a_stat_paf_wub_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                              uint32_t size);
// The inverse, into the slot-11 record: section 0's fields (the counts one more than stored), section 2's bit as 4
// added to the input mode; section 1 restores nothing. 16 for another section or one smaller than the encoder
// writes, 32 without a source or a record.
ka_err ka_p2p_3a_stat_paf_wub_param_in_decode(uint32_t section, const void *source, uint32_t size,
                                              ka_p2p_param_table *params);
ka_err ka_p2p_3a_stat_paf_wub_module_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                     uint32_t section, void *destination, uint32_t size);
ka_err ka_p2p_3a_stat_paf_wub_module_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                                     const void *source, uint32_t size);

// VCA VCR2 (69, slot 42): param-in 0 of 16 bytes and program 0 of 4, both checked.
extern const ka_p2p_section_layout ka_p2p_vca_vcr2_sections[2];
