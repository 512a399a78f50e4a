// Scene-change detection of the 3A library: the brightness grid of each frame is compared with the frame before
// by four features (mean absolute difference, its block-weighted form, mean structural similarity and its
// block-weighted form), each turned into a membership by a tuned ramp; the weighted sum is the frame's score and
// a history of scores gives its smoothed form.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/ssim/ka_ulo_ssim.h"

#include <cstdint>

struct ka_ulo_tuning;
struct ka_ulo_history;
struct ka_ulo_statistics;

// The working arrays of the scoring hold this many blocks.
constexpr uint32_t ka_ulo_scd_max_blocks = 192;
constexpr uint32_t ka_ulo_scd_features = 4;
constexpr uint32_t ka_ulo_scd_history_depth = 16;

struct ka_ulo_scd_result
{
    float score;          // 0 to 1; -1.0 when there is none
    float filtered_score; // mean of the score history; -1.0 before the first score
    float similarity;     // of the last analysed frame; 1.0 after the first frame
    float difference;     // mean absolute difference of the last analysed frame, grid units
    uint64_t frame_id;
};

struct ka_ulo_scd_feature
{
    float value;
    float weight;
    float low;
    float high;
    float membership;
    uint8_t rising; // 1: the membership rises with the value
};

struct ka_ulo_scd_params
{
    int32_t skip;
    uint32_t blocks_x;
    uint32_t blocks_y;
    ka_ulo_scd_feature features[ka_ulo_scd_features];
    float centre_weight;
    uint32_t history_length;
};

struct ka_ulo_scd_state
{
    uint8_t enabled;
    ka_ulo_scd_result result;
    ka_ulo_scd_params params;
    ka_ulo_ssim_workspace *workspace;
    uint64_t run_count;
    ka_ulo_history *history;
    float last_similarity;
    float last_score;
    // The creation size bounds every grid; the previous frame's grid is kept here.
    uint32_t max_width;
    uint32_t max_height;
    uint8_t *previous_grid;
    float block_differences[ka_ulo_scd_max_blocks];
    float block_similarities[ka_ulo_scd_max_blocks];
    float block_weights[ka_ulo_scd_max_blocks];
    ka_ulo_ssim_workspace workspace_storage;
};

void ka_ulo_scd_default_params(ka_ulo_scd_params *params);
ka_ulo_scd_state *ka_ulo_scd_init(ka_ulo_tuning *tuning, uint32_t max_width, uint32_t max_height, ka_mkn *maker_note);
void ka_ulo_scd_deinit(ka_ulo_scd_state *state);
// 32 when the state or the tuning's scene-change block is missing, or when the tuned weights add up to 0 (the
// previous tuning then stays).
ka_err ka_ulo_scd_set_tuning(ka_ulo_scd_state *state, ka_ulo_tuning *tuning);
// 32 for a missing state or statistics, a disabled detector, missing grids, a grid larger than the creation size
// or more than ka_ulo_scd_max_blocks blocks (the score is then -1.0 and the history is not fed).
ka_err ka_ulo_scd_process(ka_ulo_statistics *statistics, ka_ulo_scd_state *state);

// The frame analysis and its pieces, on grids of width x height cells.
ka_err ka_ulo_scd_analyse(uint64_t frame_id, uint8_t *previous, const uint8_t *current, uint32_t width, uint32_t height,
                          ka_ulo_scd_state *state);
float ka_ulo_scd_mean_abs_diff(const uint8_t *x, const uint8_t *y, uint32_t width, uint32_t height, uint32_t blocks_x,
                               uint32_t blocks_y, bool per_block, float *block_output);
float ka_ulo_scd_score(const ka_ulo_scd_params *params, uint32_t width, uint32_t height, float difference,
                       float similarity, const float *block_differences, const float *block_similarities,
                       float *block_weights);
