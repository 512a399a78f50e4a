// The pixel formatter (142 by kernel id, registered 247 to 249), the SPA precision adapters (136 to 141) and the
// padders that come with them (the Bayer padder V2, 273, and the vertical padder, 265).
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_fragments.h"
#include "p2p/kernels/ka_p2p_kernels.h"

inline constexpr uint32_t KA_P2P_PIXELFORMATTER_WINDOW_SIZE = 8; // u16 left, top, width, height

// The crop window fragment `fragment` keeps of a formatter record (`W` x `H` the record header's frame).
void ka_p2p_pixelformatter_calc_window(ka_p2p_record_view formatter, uint32_t W, uint32_t H,
                                       const ka_p2p_fragment_desc &fragment, uint16_t window[4]);

// The control word of 142 and 247 to 249 by kernel id: 16 unless section 0 of 4 bytes, 32 without the record.
ka_err ka_p2p_pixelformatter_kernel_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                    uint32_t section, void *destination, uint32_t size);
ka_err ka_p2p_pixelformatter_kernel_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                                    const void *source, uint32_t size);
bool ka_p2p_pixelformatter_kernel_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id);
// Kernel 142's window from its index entry: 0, writing nothing, without the entry; 16 unless section 0 of 8.
ka_err ka_p2p_pixel_formatter_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                             const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
ka_err ka_p2p_pixel_formatter_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                    const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                                    uint32_t fragment_count, void *destination, uint32_t size);
// 247 to 249: the record of the kernel's first uuid; 16 without it or unless section 0 of 8.
ka_err ka_p2p_pixelformatter_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                            const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                            uint32_t flag, void *work_area, uint32_t fragment_index,
                                            uint32_t fragment_count);
ka_err ka_p2p_pixelformatter_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                            ka_p2p_param_table *params);

// The three records are rows of the registered-kernel table; these write them.
void ka_p2p_pixelformatter_a_init_descriptor(ka_p2p_kernel_desc *record);
void ka_p2p_pixelformatter_b_init_descriptor(ka_p2p_kernel_desc *record);
void ka_p2p_pixelformatter_c_init_descriptor(ka_p2p_kernel_desc *record);
extern const ka_p2p_kernel_ops ka_p2p_pixelformatter_a_ops;
extern const ka_p2p_kernel_ops ka_p2p_pixelformatter_b_ops;
extern const ka_p2p_kernel_ops ka_p2p_pixelformatter_c_ops;

// SPA 136 to 141 (slots 87 to 92): one 4-byte word.
extern const ka_p2p_section_layout ka_p2p_spa_sections[1];
ka_err ka_p2p_spa_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                  void *destination, uint32_t size);

// Bayer padder V2 (273): the ISL padder's control word and window, and a second section of the fragment size.
extern const ka_p2p_section_layout ka_p2p_padder_bayer_a_v2_sections[3];
// Vertical padder (265): u8 top and u8 bottom rows of padding per fragment; 32 without the slot-171 record.
ka_err ka_p2p_vertical_padder_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                  uint32_t fragment_index, const ka_p2p_fragment_desc *fragment,
                                                  uint32_t size, void *entry, void *scratch);

// The A instance's param-in encoder, which its record takes.
ka_err ka_p2p_pixelformatter_a_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                               uint32_t size);
