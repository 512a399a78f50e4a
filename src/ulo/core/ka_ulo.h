// The public handle of the 3A library: created from the tuning binary, NVM data, persistent data,
// characterisation and maker note; fed each frame's statistics; its algorithms run through their public run
// functions; destroyed in one call. Components not created answer their runs with their absent status.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/ka_ulo_results.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <cstdint>
#include <vector>

struct ka_cmc;
struct ka_nvm;
struct ka_ulo_tuning;
struct ka_ulo_af_state;
struct ka_ulo_dsd_state;
struct ka_ulo_scd_state;
struct ka_ulo_gbce_v1_state;
struct ka_ulo_gbce_v2_state;
// The exposure and colour algorithms' states and inputs, declared where those algorithms live.
struct ka_ulo_ae_state;
struct ka_ulo_awb_state;
struct ka_ulo_pa_state;
struct ka_ulo_sa_state;
struct ka_ulo_ae_input;
struct ka_ulo_ae_input_v1;
struct ka_ulo_awb_input;
struct ka_ulo_awb_input_v1;
struct ka_ulo_pa_input;
struct ka_ulo_sa_input;
struct ka_ulo_sa_input_v0;
struct ka_ulo_af_input;
struct ka_ulo_af_result;
struct ka_ulo_af_bracket_input;
struct ka_ulo_af_bracket_result;
struct ka_ulo_gbce_input;
struct ka_ulo_gbce_output;
struct ka_ulo_dsd_input;
struct ka_ulo_scd_result;

struct ka_ulo_handle
{
    ka_arena *arena;
    ka_ulo_statistics *statistics;
    ka_ulo_stats_store *stats_store;
    ka_ulo_awb_state *awb;
    ka_ulo_ae_state *ae;
    ka_ulo_af_state *af;
    ka_ulo_gbce_v2_state *gbce_v2;
    ka_ulo_gbce_v1_state *gbce;
    ka_ulo_tuning *tuning;
    ka_ulo_dsd_state *dsd;
    ka_ulo_pa_state *pa;
    ka_mkn *maker_note;
    const char *record_key;
    ka_nvm *nvm;
    ka_mkn *ulod;
    ka_ulo_sa_state *sa;
    ka_ulo_scd_state *scd;
};

constexpr uint32_t ka_ulo_ulod_capacity = 524288;

// Maker-note records of the handle.
enum : uint32_t
{
    ka_ulo_mkn_nvm = 10,
    ka_ulo_mkn_cmc_general = 50,
    ka_ulo_mkn_version = 118,
    ka_ulo_mkn_grid_size = 129,
    ka_ulo_mkn_exposure = 130,
    ka_ulo_mkn_histogram = 131,
    ka_ulo_mkn_histogram_first = 132,
    ka_ulo_mkn_weights = 136,
    ka_ulo_mkn_weights_size = 137,
    ka_ulo_mkn_grid = 146,
    ka_ulo_mkn_cmc_name = 152,
    ka_ulo_mkn_focus_response_1 = 161,
    ka_ulo_mkn_focus_response_2 = 162,
    ka_ulo_mkn_focus_size = 163,
};

ka_ulo_handle *ka_ulo_init(const ka_binary_data *tuning_binary, const ka_binary_data *nvm_data,
                           const ka_binary_data *persistent_data, uint32_t max_width, uint32_t max_height,
                           uint32_t max_inputs, ka_cmc *cmc, ka_mkn *maker_note);
void ka_ulo_deinit(ka_ulo_handle *handle);
ka_err ka_ulo_set_tuning(ka_ulo_handle *handle, const ka_binary_data *tuning_binary);
ka_err ka_ulo_statistics_set(ka_ulo_handle *handle, const ka_ulo_statistics_input *input);
ka_err ka_ulo_sensor_events_set(ka_ulo_handle *handle, const ka_ulo_stats_sensor_events *events);
ka_err ka_ulo_sensor_events_set_v1(ka_ulo_handle *handle, const ka_ulo_stats_sensor_events_v1 *events);

ka_err ka_ulo_ae_run(ka_ulo_handle *handle, const ka_ulo_ae_input *input, ka_ulo_ae_results **out);
ka_err ka_ulo_ae_run_v1(ka_ulo_handle *handle, const ka_ulo_ae_input_v1 *input, ka_ulo_ae_results **out);
ka_err ka_ulo_awb_run(ka_ulo_handle *handle, const ka_ulo_awb_input *input, ka_ulo_awb_output **out);
ka_err ka_ulo_awb_run_v1(ka_ulo_handle *handle, const ka_ulo_awb_input_v1 *input, ka_ulo_awb_output **out);
ka_err ka_ulo_af_run(ka_ulo_handle *handle, const ka_ulo_af_input *input, ka_ulo_af_result **out);
ka_err ka_ulo_af_bracket(ka_ulo_handle *handle, const ka_ulo_af_bracket_input *input, ka_ulo_af_bracket_result **out);
ka_err ka_ulo_calculate_focus_distance(ka_ulo_handle *handle, uint32_t lens_position, uint32_t *distance);
ka_err ka_ulo_gbce_run(ka_ulo_handle *handle, const ka_ulo_gbce_input *input, ka_ulo_gbce_output **out);
ka_err ka_ulo_dsd_run(ka_ulo_handle *handle, const ka_ulo_dsd_input *input, uint32_t *scene);
ka_err ka_ulo_scd_run(ka_ulo_handle *handle, ka_ulo_scd_result **out);
ka_err ka_ulo_pa_run_v1(ka_ulo_handle *handle, const ka_ulo_pa_input *input, ka_ulo_pa_output **out);
ka_err ka_ulo_pa_run(ka_ulo_handle *handle, const ka_ulo_pa_input *input, ka_ulo_pa_compact_output **out);
ka_err ka_ulo_sa_run_v2(ka_ulo_handle *handle, const ka_ulo_sa_input *input, ka_ulo_sa_output **out);
ka_err ka_ulo_sa_run_v1(ka_ulo_handle *handle, const ka_ulo_sa_input *input, ka_ulo_sa_output **out);
// The shading tables of the last run's weights over another frame of the array (a second road reading another crop),
// the adaptor's state untouched: `out` takes the result, its grids in `storage`, sized to them. ka_err_not_ready
// before the first tables.
ka_err ka_ulo_sa_frame_tables(ka_ulo_handle *handle, const void *frame_params, ka_ulo_sa_output *out,
                              std::vector<uint16_t> *storage);
ka_err ka_ulo_sa_run(ka_ulo_handle *handle, const ka_ulo_sa_input_v0 *input, ka_ulo_sa_output **out);

ka_err ka_ulo_get_ulod_data(ka_ulo_handle *handle, ka_binary_data *out);
const ka_ulo_histogram *ka_ulo_get_histogram(ka_ulo_handle *handle);
const ka_ulo_histogram *ka_ulo_get_histogram_of_input(ka_ulo_handle *handle, uint32_t input);
const char *ka_ulo_get_version();
void ka_ulo_mkn_add_cmc_string(ka_mkn *maker_note, const ka_ulo_handle *handle, const char *key, const char *value,
                               uint32_t record_id, const char *expected_key);
