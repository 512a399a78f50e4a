// The whole record of the legacy vyr_dpc kernel: four strength and detail curves scaled from the tuning, the fix
// curve from its two abscissae, the image size and the block's constant detection tables.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_vyr_dpc_input;

inline constexpr uint32_t ka_pal_dpc_legacy_payload_size = 11576;

// 0; -1 when the payload is missing (nothing written), when the input or resolution history is missing (default
// record written) or when the fix curve is invalid (its defaults written, everything else computed). The range
// flag 1 selects the maximum 2047 and strength factor 1.25, 0 selects 4095 and 2.5.
int32_t ka_pal_dpc_compute(uint8_t range_flag, const ka_isp_vyr_run_kernels *run_kernel,
                           const ka_pal_vyr_dpc_input *input, void *payload);
// One curve of seven values and slopes from every second of the 15 tuning points, scaled by level (0..100).
void ka_pal_dpc_scale_curve(uint8_t range_flag, int32_t level, const uint32_t knots[8], const int32_t curve[15],
                            uint32_t values[7], int32_t slopes[7]);
