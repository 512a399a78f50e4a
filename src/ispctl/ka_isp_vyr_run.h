// The ISP-control run: once per ISP update of a pipe it turns the frame's 3A results into parameter-layer input
// records, adds what the ISP tuning prescribes and the caller's own records, collects the direct inputs and runs
// the parameter layer over the program group's run-kernel list into the pipe's parameter buffer.
#pragma once

#include "cipr/ka_binary_data.h"
#include "cipr/ka_err.h"
#include "graph/gqmz_rundesc.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_tuning.h"
#include "ulo/ka_ulo_gbce.h"
#include "ulo/ka_ulo_results.h"

#include <cstddef>
#include <cstdint>

// The run-kernel list as the ISP-control layer reads it. Its first three fields are laid out as the graph's
// ka_isp_vyr_kernel_list, so the parameter layer takes it as one.
struct ka_isp_vyr_run_kernel_list
{
    uint32_t count;
    ka_isp_vyr_run_kernels *run_kernels;
    uint32_t tuning_bank;
    uint64_t *items; // count further 8-byte items, copied by the dump and read by nothing else
};
static_assert(sizeof(ka_isp_vyr_run_kernel_list) == 32);
static_assert(offsetof(ka_isp_vyr_run_kernel_list, tuning_bank) == offsetof(ka_isp_vyr_kernel_list, tuning_mode));

// The sensor frame record; the stream info reads its width and height.
struct ka_isp_vyr_sensor_frame
{
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint32_t reserved;
};
static_assert(sizeof(ka_isp_vyr_sensor_frame) == 12);

struct ka_isp_vyr_control_pair
{
    uint32_t level;   // 0 to 2
    int32_t strength; // -128 to 127, in the low byte
};

struct ka_isp_vyr_extra_conditions
{
    uint32_t count;
    const float *values;
};

struct ka_isp_vyr_custom_records
{
    const uint8_t *data; // ka_isp_vyr_input_record's back to back
    uint32_t size;
};

// Fixed sizes of the structures the kernels read in place (a dump copies these many bytes of each).
inline constexpr uint32_t ka_isp_vyr_ltm_results_size = 535344;
inline constexpr uint32_t ka_isp_vyr_sis_params_size = 22020;
inline constexpr uint32_t ka_isp_vyr_sis_gain_factor_offset = 22012;
inline constexpr uint32_t ka_isp_vyr_gdc_params_size = 648;
inline constexpr uint32_t ka_isp_vyr_gdc_changed_offset = 644;
inline constexpr uint32_t ka_isp_vyr_stream_crop_size = 104;
inline constexpr uint32_t ka_isp_vyr_exposure_extra_size = 140;
inline constexpr uint32_t ka_isp_vyr_gdc5_view_size = 224;
inline constexpr uint32_t ka_isp_vyr_morph_changed_offset = 48;

// Everything one ISP update hands to the run. Pointers may be null; what they point to belongs to the caller and
// stays valid for the run. Its byte image heads a parameter dump, so the layout is fixed.
struct ka_isp_vyr_input_params
{
    const ka_isp_vyr_sensor_frame *sensor_frame;
    const ka_ulo_awb_output *awb;
    const ka_ulo_gbce_output *gbce;
    const ka_ulo_ae_output *ae;
    const ka_ulo_pa_output *pa;
    const ka_ulo_sa_output *sa;
    const ka_ulo_ae_weight_grid *ae_weight_grid;
    ka_isp_vyr_run_kernel_list *run_kernels;
    uint32_t tuning_entry_id; // tuning record used without a run-kernel list
    ka_isp_vyr_control_pair noise_reduction;
    ka_isp_vyr_control_pair sharpening;
    int8_t manual_brightness;
    int8_t manual_contrast;
    int8_t manual_hue;
    int8_t manual_saturation;
    uint32_t effect;
    const uint8_t *dvs_morph; // byte 48: changed
    const ka_isp_vyr_extra_conditions *extra_conditions;
    const ka_isp_vyr_custom_records *custom_records;
    const uint8_t *sis_params; // f32 at 22,012: gain factor of the tuning conditions
    const uint8_t *ltm_results;
    float isp_digital_gain;
    uint32_t hdr_black_levels[4];
    uint64_t timestamp;         // microseconds
    const uint8_t *gdc_params;  // byte 644: changed
    const uint8_t *stream_crop; // 104 bytes
    uint32_t media_format;
    const uint8_t *exposure_extra;
    const uint8_t *gdc5_view;   // 224 bytes
    const int32_t *rgb_to_yuv;  // nine coefficients
    uint32_t call_rate_mode;    // 0 every call; 1 on change or after the interval; 2 on change only
    int32_t call_rate_interval; // microseconds
    const uint8_t *tnr_params;
};
static_assert(sizeof(ka_isp_vyr_input_params) == 232);
static_assert(offsetof(ka_isp_vyr_input_params, tuning_entry_id) == 64);
static_assert(offsetof(ka_isp_vyr_input_params, manual_brightness) == 84);
static_assert(offsetof(ka_isp_vyr_input_params, dvs_morph) == 96);
static_assert(offsetof(ka_isp_vyr_input_params, isp_digital_gain) == 136);
static_assert(offsetof(ka_isp_vyr_input_params, timestamp) == 160);
static_assert(offsetof(ka_isp_vyr_input_params, media_format) == 184);
static_assert(offsetof(ka_isp_vyr_input_params, call_rate_mode) == 216);
static_assert(offsetof(ka_isp_vyr_input_params, tnr_params) == 224);

// A parameter-layer input record as the run writes it: {u32 id; u32 size including this header; payload}.
struct ka_isp_vyr_input_record
{
    uint32_t id;
    uint32_t size;
};

inline constexpr uint32_t ka_isp_vyr_skip_list_max = 100;
inline constexpr uint32_t ka_isp_vyr_run_kernel_copy_max = 128;
inline constexpr uint32_t ka_isp_vyr_run_kernel_copy_limit = 126; // longer lists reach the parameter layer as given
inline constexpr uint32_t ka_isp_vyr_awb_stats_uuid = 33260;
inline constexpr uint32_t ka_isp_vyr_default_cct = 4500;

// Result of a run whose inputs did not change enough: the parameter buffer keeps its contents.
inline constexpr ka_err ka_isp_vyr_not_changed = static_cast<ka_err>(128);

struct ka_isp_vyr_skip_list
{
    uint32_t count;
    uint32_t ids[ka_isp_vyr_skip_list_max];
};

bool ka_isp_vyr_is_skipped(const ka_isp_vyr_skip_list &list, uint32_t id);

// 0 with the ids of the caller's records; 32 when a record is shorter than its header, runs past the blob or
// would be the 101st (the list then holds what was read).
ka_err ka_isp_vyr_read_skip_list(const ka_isp_vyr_custom_records *records, ka_isp_vyr_skip_list *list);

// True when the parameter buffer starts with the call_info record a run leaves (id 28030, 32 bytes), with the
// timestamp of the run that filled it.
bool ka_isp_vyr_read_call_timestamp(const ka_binary_data *buffer, uint64_t *timestamp);
// The change test of the call-rate check: true when any compared input differs from what the last successful run
// stored (or an argument is missing).
bool ka_isp_vyr_inputs_changed(const ka_isp_vyr_context *context, const ka_isp_vyr_input_params *params);
// The resolution-history record of the list's first AWB statistics kernel (uuid 33260); zeros when there is none
// or it has no record.
void ka_isp_vyr_copy_awb_stats_resolution(const ka_isp_vyr_run_kernel_list *list, uint8_t out[48]);

// True when the run computes; false when it answers 128. Compares with what the last successful run stored.
bool ka_isp_vyr_should_run(const ka_isp_vyr_context *context, const ka_isp_vyr_input_params *params,
                           const ka_binary_data *buffer);

// The conditions the tuning records are evaluated at: the white balance's colour temperature (4,500 K without
// one), exposure 0's gains (a kind-3 gain stage replaces the digital gain; 1.0 without exposure), the sis gain
// factor (1.0 without), the caller's extra conditions and the skip list.
ka_isp_vyr_tuning_conditions ka_isp_vyr_tuning_conditions_for(const ka_isp_vyr_input_params *params,
                                                              const ka_isp_vyr_skip_list *skip);

// One input record chosen by its id, built from the run's inputs exactly as the run builds it (the records of the
// colour, control, exposure, tone, format and geometry inputs): the bytes written, or 0 when the id is not one of
// them, its source is missing or the room is smaller than the record. The lens-shading table and its three radial
// models are not among them: the run builds them from one table.
uint32_t ka_isp_vyr_fill_input_by_uuid(const ka_isp_vyr_context *context, const ka_isp_vyr_input_params *params,
                                       uint32_t uuid, uint8_t *at, uint32_t capacity);

// One ISP update: 32 for a missing argument or caller's records that do not tile or do not fit the input buffer;
// 128 when nothing changed enough; otherwise what the parameter layer answers (0, 8 or 32).
ka_err ka_isp_vyr_run(ka_isp_vyr_context *context, const ka_isp_vyr_input_params *params, ka_binary_data *buffer);

// The payload and its size of the first record of the id in the context's input buffer: 0, or 32 with size 0.
ka_err ka_isp_vyr_find_input_record(const ka_isp_vyr_context *context, uint32_t id, const uint8_t **payload,
                                    uint32_t *payload_size);
