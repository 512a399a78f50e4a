// The phase-detection (PDAF) grid from record 105: each cell's cost profile over 11 trial shifts becomes a phase
// shift (the minimum found with a parabola, times the cell's gain from the characterisation) and a confidence
// (shape, contrast, symmetry and slope of the profile, 0 to 255).
#pragma once

#include "cipr/ka_binary_data.h"
#include "cipr/ka_err.h"
#include "ispctl/ka_isp_vyr_stats.h"

#include <cstdint>

struct ka_isp_vyr_context;

inline constexpr uint32_t ka_isp_vyr_pdaf_profile_length = 11;
inline constexpr uint32_t ka_isp_vyr_pdaf_record_cells = 192;

// Record 105 into the PDAF grid of w x h cells; a null reference receives the work area's grid. 32 for a missing
// context, work area, buffer, data or reference, a grid of no cells, of more than the record holds or than the
// work area's room; 8 for an empty buffer, a missing record or one of the wrong size.
ka_err ka_isp_vyr_convert_stats_105(ka_isp_vyr_context *context, const ka_binary_data *buffer, uint32_t w, uint32_t h,
                                    ka_isp_vyr_pdaf_grid **grid);
// 32 for a missing record, another id, a size below what w x h cells need, or a grid of no cells.
ka_err ka_isp_vyr_pdaf_from_record(ka_isp_vyr_pdaf_state *state, const uint8_t *record, uint32_t w, uint32_t h,
                                   ka_isp_vyr_pdaf_grid *grid);
// The profiles: w x h groups of `length` little-endian u32 costs.
ka_err ka_isp_vyr_pdaf_analyse(ka_isp_vyr_pdaf_state *state, const uint8_t *profiles, uint32_t w, uint32_t h,
                               ka_isp_vyr_pdaf_grid *grid, uint32_t length);
// The vertex and value of the parabola through three points; 8 when an x is 0.
ka_err ka_isp_vyr_parabola_vertex(uint32_t x0, uint32_t x1, uint32_t x2, int32_t y0, int32_t y1, int32_t y2,
                                  float *vertex, uint32_t *value);

// Confidence of a fitted cell, 0 to 1 (p: `length` costs, m the cost limit, x the fitted vertex).
float ka_isp_vyr_pdaf_confidence(ka_isp_vyr_pdaf_state *state, const uint32_t *p, uint32_t m, float x,
                                 uint32_t length);
float ka_isp_vyr_pdaf_shape_confidence(ka_isp_vyr_pdaf_state *state, const uint32_t *p, float x, uint32_t length);
float ka_isp_vyr_pdaf_contrast_confidence(ka_isp_vyr_pdaf_state *state, const uint32_t *p, uint32_t m, float x,
                                          float offset);
float ka_isp_vyr_pdaf_slope_confidence(const ka_isp_vyr_pdaf_state *state, uint32_t probe, float offset,
                                       uint32_t length);
float ka_isp_vyr_log_ratio_score(double a, double b, float offset);
