// Window-slot learning: per statistics layout, two 40-bin histograms (the cells' filter ratio fv1 / fv2 and their
// fv1 in units of the slot's eighth of a step unit) kept with the learned data, from which the slot's filter ratio
// and step unit move a little towards the histograms' low quantiles each frame.
#pragma once

#include "ulo/af/ka_ulo_af.h"

#include <cstdint>

constexpr uint32_t ka_ulo_af_slot_bins = 40;

// The slot histograms inside the learned data.
struct ka_ulo_af_slot_histograms
{
    uint32_t *ratio;  // 16 x 40
    uint32_t *ratio_counts;
    uint16_t *ratio_min_bins;
    uint32_t *unit;   // 16 x 40
    uint32_t *unit_counts;
    uint16_t *unit_min_bins;
};
ka_ulo_af_slot_histograms ka_ulo_af_slot_histograms_of(const ka_ulo_af_learned_data &learned);

void ka_ulo_af_learn_slot_histograms(const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int16_t slot);
void ka_ulo_af_update_slot(ka_ulo_af_state *state, int16_t slot);
uint16_t ka_ulo_af_histogram_quantile(const uint32_t *histogram, uint32_t count, uint16_t lowest, float fraction);
// The driver's part: both, for the window slot of the frame, while the scene holds still.
void ka_ulo_af_learn_window_slot(const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state);
