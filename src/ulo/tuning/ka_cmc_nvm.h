// Calibration of the characterisation with the module's own NVM data: the module's measured lens shading,
// smoothed and brought to the characterisation's grid, multiplies the module type's shading grids.
#pragma once

#include "ulo/nvm/ka_nvm.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstdint>

struct ka_cmc_nvm_shading
{
    uint32_t num_lights;
    uint16_t width;
    uint16_t height;
    float **lights; // per light four planes of width x height factors, in the NVM's channel order
};

// A grid the module measured for record 30: width x height values with frac_bits fraction bits.
struct ka_cmc_nvm_grid
{
    uint8_t width;
    uint8_t height;
    uint8_t frac_bits;
    const uint32_t *values;
};

// Fills out (width x height of the measured grid, in the requested orientation) with the measured grid's robust
// local means blended with the centre value c by a; 0, or 0xFFFFFFFF without a scale, an output or an interior.
uint32_t ka_cmc_derive_nvm_grid(uint32_t c, float a, const ka_cmc_nvm_grid *grid, uint32_t *out, uint16_t orientation);

// Record 30 parsed into its own allocations; with a measured grid in the NVM the grid is derived from it and the
// parsed width and height become the measured grid's. Null for a missing record or one shorter than 32 bytes.
ka_cmc_record_30 *ka_cmc_parse_record_30(const ka_cmc *cmc, const uint8_t *record, const ka_nvm *nvm);
void ka_cmc_free_record_30(ka_cmc_record_30 *record);

ka_cmc_nvm_shading *ka_cmc_build_nvm_shading(uint16_t width, uint16_t height, const ka_nvm *nvm, uint16_t orientation,
                                             uint8_t second_variant);
void ka_cmc_free_nvm_shading(ka_cmc_nvm_shading *shading);
// Assigns the four planes (NVM order) to the 4x4 pattern positions of the colour order, null where a position
// has none; for the 4x4 orders both green planes first become their mean over cells values.
ka_err ka_cmc_map_nvm_channels(float *const planes[4], uint32_t nvm_order, const float *out[16], uint32_t color_order,
                               uint32_t cells);
ka_err ka_cmc_merge_nvm_shading(ka_cmc_lens_shading *lens, const ka_cmc_shading_grids *grids,
                                const ka_cmc_nvm_shading *nvm, uint32_t color_order, uint32_t nvm_order);
