// Fragment calculators: the per-kernel stripes of a frame cut into 1 to 10 vertical fragments, for the program
// groups whose fragmentation this library decides.
#pragma once

#include "p2p/ka_p2p.h"

// A parameter record's payload with its size, so that a rule never reads past a record found by uuid.
struct ka_p2p_record_view
{
    const uint8_t *data;
    uint32_t size;

    uint32_t u32(uint32_t offset) const;
    explicit operator bool() const
    {
        return data != nullptr;
    }
};

ka_p2p_record_view ka_p2p_record_view_of(const ka_p2p_record_entry *record);
ka_p2p_record_view ka_p2p_slot_view(const ka_p2p_handle *handle, uint32_t slot);
ka_p2p_record_view ka_p2p_uuid_view(const ka_p2p_handle *handle, uint32_t uuid);

// ---- Descriptor rules (W, H: the input size of the kernel the rule belongs to) -------------------------------

ka_p2p_fragment_desc ka_p2p_crop_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view crop, uint32_t alignment,
                                               uint32_t W, uint32_t H);
ka_p2p_fragment_desc ka_p2p_crop_fragment_desc_64(ka_p2p_fragment_desc in, ka_p2p_record_view crop, uint32_t W,
                                                  uint32_t H);
ka_p2p_fragment_desc ka_p2p_crop_fragment_desc_2(ka_p2p_fragment_desc in, ka_p2p_record_view crop, uint32_t W,
                                                 uint32_t H);
ka_p2p_fragment_desc ka_p2p_crop_fragment_desc_block(ka_p2p_fragment_desc in, const ka_p2p_fragment_desc *previous,
                                                     ka_p2p_record_view crop, uint32_t block, uint32_t W, uint32_t H);
ka_p2p_fragment_desc ka_p2p_pixelformatter_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view formatter,
                                                         uint32_t W, uint32_t H);
// The window a fragment keeps of the formatter's crop, in its own coordinates: {width, height, left, top}, the left
// and top only on the first column and row.
ka_p2p_fragment_desc ka_p2p_pixelformatter_window_desc(ka_p2p_fragment_desc in, ka_p2p_record_view formatter,
                                                       uint32_t W, uint32_t H);
ka_p2p_fragment_desc ka_p2p_pad_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view padder, uint32_t W);
ka_p2p_fragment_desc ka_p2p_isa_scale_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view scaler);
ka_p2p_fragment_desc ka_p2p_isa_scale_fragment_desc_v2(ka_p2p_fragment_desc in, ka_p2p_record_view scaler);
ka_err ka_p2p_downscale_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view scaler, uint32_t W,
                                      ka_p2p_fragment_desc *out);
ka_p2p_fragment_desc ka_p2p_align64_fragment_start(ka_p2p_fragment_desc previous, ka_p2p_fragment_desc current);
void ka_p2p_dma_cropper_fragment_adjust(ka_p2p_record_view cropper, ka_p2p_fragment_desc *desc);
ka_p2p_fragment_desc ka_p2p_quarter_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view record);
ka_p2p_fragment_desc ka_p2p_quarter_fragment_desc_cond(ka_p2p_fragment_desc in, ka_p2p_record_view record);
ka_p2p_fragment_desc ka_p2p_sis_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view sis);
ka_p2p_fragment_desc ka_p2p_vertical_pad_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view padder);

uint32_t ka_p2p_sis_scale(ka_p2p_record_view sis, uint32_t value);
uint32_t ka_p2p_scaler_ceil(ka_p2p_record_view scaler, uint32_t value);
uint32_t ka_p2p_stats_block_size(const ka_p2p_handle *handle);
uint32_t ka_p2p_isa_stats_block_size(const ka_p2p_handle *handle);

// ---- Splits: 32 when the stripes do not fit the frame (the last one would be empty or negative) -------------

// Base split: stride W / F up to a multiple of 64, every fragment but the last overlapping the next by o.
ka_err ka_p2p_split_fragments(uint32_t W, uint32_t H, uint32_t F, uint32_t i, uint32_t overlap,
                              ka_p2p_fragment_desc *out);
// Block split: stride up to a multiple of the block, fragments after the first starting o earlier.
ka_err ka_p2p_split_fragments_block(uint32_t W, uint32_t H, uint32_t F, uint32_t i, uint32_t block, uint32_t overlap,
                                    ka_p2p_fragment_desc *out);

// The rule a predecessor kernel applies to the fragment it hands on to a kernel.
ka_err ka_p2p_derive_kernel_fragment(const ka_p2p_handle *handle, ka_p2p_kernel_id predecessor, ka_p2p_kernel_id kernel,
                                     ka_p2p_fragment_desc in, const ka_p2p_fragment_desc *previous,
                                     ka_p2p_fragment_desc *out);

// ---- Calculators --------------------------------------------------------------------------------------------

ka_err ka_p2p_get_fragment_descriptors_kernel(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                              const ka_qmz_routing_bitmap *routing_key, const void *extra,
                                              ka_p2p_fragment_desc_table *result);

ka_err ka_p2p_calc_fragments_isl_v1(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
ka_err ka_p2p_calc_fragments_isl_v3(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
ka_err ka_p2p_calc_fragments_isl_v3_ds(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
// Program group 166 of platform 4: the pixel formatter's stripes on the scaler's and SIS unit's blocks, with the
// Bayer, YUV and SIS crops and the phase-detection window.
ka_err ka_p2p_calc_fragments_isa_v4(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
ka_err ka_p2p_calc_fragments_pg183_v5(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
ka_err ka_p2p_calc_fragments_pg185_v5(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
ka_err ka_p2p_calc_fragments_pg187_v5(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
ka_err ka_p2p_calc_fragments_pg198_v5(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
ka_err ka_p2p_calc_fragments_pg189_v5(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
ka_err ka_p2p_calc_fragments_pg196_v5(ka_p2p_handle *handle, uint32_t F, ka_p2p_fragment_desc_table *result);
// 16 when the key has no route or a route names an unknown kernel or lacks a record.
ka_err ka_p2p_calc_fragments_by_route(ka_p2p_handle *handle, uint32_t pg_id, uint32_t F,
                                      const ka_qmz_routing_bitmap *routing_key, ka_p2p_fragment_desc_table *result);
