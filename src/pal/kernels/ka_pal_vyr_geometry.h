// The legacy input-system format and geometry kernels: a few words each from the run kernel's resolution_info
// (crop origin, parity and the cropped size), a fixed record, the run kernel's enable and a one-word tuning
// switch. One row per kernel says which of these it writes; one body serves every row.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;

enum class ka_pal_vyr_geometry_kernel : uint8_t
{
    isl_inputcrop,
    paddingsupport,
    pixelformatter,
    pixprecadapter,
    pixprecadapter_postvcr,
    pixprecadapter_precropstills,
    pixprecadapter_precropvideo,
    pixprecadapter_precsc2,
    pixprecadapter_pregdc,
    pixprecadapter_prevcud,
    pixprecadapter_prewb,
    shift14to16bit,
    vcr,
    vcr2,
};

// The kernel's tuning as its words (bypass, padval or enable, mode), count 0 without the input. -1 for a null
// payload, else 0.
int32_t ka_pal_vyr_geometry_compute(ka_pal_vyr_geometry_kernel kernel, const ka_isp_vyr_run_kernels *run_kernel,
                                    const int32_t *tuning, uint32_t tuning_words, void *payload);
