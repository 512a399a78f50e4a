// Geometry and stream-format bodies shared by the scaling, cropping and formatter kernels: the output scaler's
// polyphase configuration, crops, DMA croppers, padders, the statistics-image scaler and the formatter and
// packer format words. A body serves every kernel row of its family; what differs per row (format code,
// plane selector) comes in through the run-kernel descriptor's metadata words.
//
// Payloads are u32 words counted from the end of the record header. Results: 0, -1 for a null payload.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_media_format_input;

inline constexpr uint32_t ka_pal_outputscaler_words = 226;
inline constexpr int32_t ka_pal_outputscaler_luma_entries = 128;  // 32 phases x 4 taps
inline constexpr int32_t ka_pal_outputscaler_chroma_entries = 64; // 32 phases x 2 taps

// The polyphase coefficient tables; a downscale luma table by filter type 0 ... 2.
const int32_t *ka_pal_outputscaler_upscale_luma();
const int32_t *ka_pal_outputscaler_upscale_chroma();
const int32_t *ka_pal_outputscaler_downscale_luma(int32_t type);
const int32_t *ka_pal_outputscaler_downscale_chroma();

// The tuning the four output-scaler inputs share; each kernel passes its own input's fields.
struct ka_pal_outputscaler_tuning
{
    int32_t bypass;
    int32_t luma_filter_type;
};

template <typename Input> ka_pal_outputscaler_tuning ka_pal_outputscaler_tuning_of(const Input &input)
{
    return {input.bypass, input.luma_filter_type};
}

// -1 without a payload; 32 with the pass-through defaults for missing or invalid inputs (no structure, run kernel
// or resolution, or a size of 0), and 32 for a scale out of range (everything still computed); else 0.
int32_t ka_pal_compute_sc_outputscaler(const ka_isp_vyr_run_kernels *run_kernel,
                                       const ka_pal_outputscaler_tuning *input, void *payload);
// The pass-through configuration except words 0, 5, 15, 214 and 218.
void ka_pal_outputscaler_set_defaults(void *payload);
// For 0.5 < f < 1.5 every entry becomes clamp(rnd(c f), -127, 127); otherwise the table stays.
void ka_pal_outputscaler_scale_coeffs(float factor, int32_t count, int32_t *table);

// Words 0 enable, 1 and 2 crop left and top, 3 last column, 4 last row; all 0 without geometry.
int32_t ka_pal_compute_crop(const ka_isp_vyr_run_kernels *run_kernel, void *payload);
// Words 0 bypass, 1 and 2 offsets, 3 ... 6 input and output sizes; offsets on the format's grain, mirrored by
// the flipping bits (the cropper input's `flipping`, 0 without one). Pass-through without geometry or enable.
int32_t ka_pal_compute_dma_cropper(const ka_isp_vyr_run_kernels *run_kernel, const int32_t *flipping, void *payload);
// Byte 0 enable, words 1 and 2 left and right padding (the negative crops, halved), word 3 half the output width.
int32_t ka_pal_compute_padder(const ka_isp_vyr_run_kernels *run_kernel, void *payload);
// Words 0 enable and 1 the downscale step; -1 also without a run kernel. The statistics structure's word 5500
// chooses the step from the history when the descriptor has no resolution.
int32_t ka_pal_compute_sis_1_intern(const ka_isp_vyr_run_kernels *run_kernel, const void *statistics, void *payload);
int32_t ka_pal_ofa_1_setup_format(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *media,
                                  void *payload);
// Without resolution information, or for a format code outside the table, the words keep their defaults.
int32_t ka_pal_ofa_2_setup_format(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *media,
                                  void *payload);
// Metadata word 0 of 0 ... 4 picks the packer format; any other value keeps the default (logged once).
int32_t ka_pal_packer_setup_format(const ka_isp_vyr_run_kernels *run_kernel, void *payload);
