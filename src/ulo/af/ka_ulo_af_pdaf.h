// Phase-detection focus: the PDAF window cut into overlapping regions with confidence-weighted shift statistics,
// and the step that turns them into one lens shift per frame, moving the lens by it (status 5), ending focused
// or handing the decision back to the contrast search.
#pragma once

#include "ulo/af/ka_ulo_af.h"

#include <cstdint>

// The tuned values of the phase detection.
struct ka_ulo_af_pdaf_tuning
{
    float idle_band = 1.0f;
    float focused_band = 1.0f;
    float min_confidence = 0.23f;
    uint8_t centre_first = 0;
    uint8_t with_faces = 1;
};

// The tuned values from the float part of the AF tuning.
ka_ulo_af_pdaf_tuning ka_ulo_af_pdaf_tuning_from(const ka_ulo_af_tuning_fields &fields);

// Regions filled from gather A (gather B is scratch); 0 without a PDAF window, a gather buffer or region entries.
uint16_t ka_ulo_af_pdaf_regions(const ka_ulo_af_roi *roi, ka_ulo_af_pdaf_cells *a, ka_ulo_af_pdaf_cells *b,
                                ka_ulo_af_pdaf_estimator *e);
void ka_ulo_af_pdaf_region_stats(const ka_ulo_af_pdaf_cells *a, const ka_ulo_af_pdaf_cells::Entry *pairs, uint16_t n,
                                 ka_ulo_af_pdaf_region *region);
int ka_ulo_af_compare_shift_desc(const void *a, const void *b);
int ka_ulo_af_compare_value_desc(const void *a, const void *b);

// -1 or +1 when a significant move is asked for (the contrast search's sign convention), else 0; with
// direction 0 it acts on the shift.
int32_t ka_ulo_af_pdaf_step(ka_ulo_af_state *state, int32_t position, int32_t direction);
uint32_t ka_ulo_af_pdaf_estimate(ka_ulo_af_state *state, int32_t position, uint32_t slot, int32_t moved,
                                 const ka_ulo_af_pdaf_tuning &tuning);
float ka_ulo_af_pdaf_pick_region(const ka_ulo_af_pdaf_estimator *e, uint32_t regions, uint32_t best,
                                 const ka_ulo_af_pdaf_tuning &tuning);
uint32_t ka_ulo_af_region_class(uint32_t r, uint32_t w, uint32_t h);
void ka_ulo_af_pdaf_finish(ka_ulo_af_state *state, int32_t position, int32_t shift);

