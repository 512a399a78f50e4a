// The tuning object of the 3A library: the algorithm tuning records 257 to 273 of the tuning binary parsed
// into private copies with their defaults, the AF lens-position table and the colour locus, beside the
// characterisation the handle was created with.
#pragma once

#include "imath/ka_ulo_geometry.h"
#include "imath/ka_ulo_polygon.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/nvm/ka_nvm.h"
#include "ulo/tuning/ka_cmc.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// ---------------------------------------------------------------------------------------------------------------
// Record 261: auto exposure.

struct ka_ulo_ae_param_set
{
    uint32_t words[6]; // identifier, exposure-time knees (microseconds)
    float values[10];  // set values 6 to 15: gain limits and factors
    uint32_t reserved[4];
};
static_assert(sizeof(ka_ulo_ae_param_set) == 80);

struct ka_ulo_ae_mode_entry
{
    uint8_t frame_use;
    uint8_t mode_key;
    uint16_t set_index; // 1-based, 0 = none
};
static_assert(sizeof(ka_ulo_ae_mode_entry) == 4);

struct ka_ulo_ae_weight_table
{
    uint16_t index = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> weights; // width x height, empty for an unused index
};

struct ka_ulo_ae_flicker_entry
{
    uint32_t value;
    uint16_t value_2;
};

// The first 72 bytes mirror the record's own layout.
struct ka_ulo_ae_params
{
    ka_mkn_record_header header;
    uint32_t ae_present;
    uint32_t feature_flags;
    uint32_t limits[6]; // percentile_key and the highlight limit among them (1/65536)
    uint32_t mean_scale;
    uint16_t targets[5];
    uint16_t convergence_tolerance; // 1/1000 EV
    uint16_t params_a[4];
    uint16_t convergence_time; // 1/256 s
    uint16_t param_b;
    uint8_t still_counter_max;
    uint8_t pacing;
    uint8_t mode_count;       // N
    uint8_t mode_table_count; // M
    // Versioned fields.
    int32_t ev_bias;               // 101, 1/65536 EV
    uint16_t v102[2];              // 102
    uint16_t v103;                 // 103
    uint16_t v104[4];              // 104
    uint16_t v105;                 // 105
    uint32_t region_hold_time;     // 106, microseconds
    uint16_t v106;                 // 106
    uint16_t default_flicker_mode; // 107: 1 = 50 Hz, 2 = 60 Hz
    uint16_t converged_tolerances[2];
    uint16_t v108[2];
    uint16_t v109; // never below the fifth brightness target
    uint16_t v110[3];
    uint16_t v111[5];
    uint32_t v112[2];
    uint16_t v113[2];
    uint16_t v115[2];
};
static_assert(offsetof(ka_ulo_ae_params, mode_table_count) == 71);

struct ka_ulo_ae_exposure_program
{
    float head[6];
    uint32_t set_count;                    // S, sets per mode
    std::vector<ka_ulo_ae_param_set> sets; // N x S
};

struct ka_ulo_ae_alt_target
{
    uint16_t values_16[3];
    uint32_t values_32[3];
};

struct ka_ulo_ae_tuning
{
    ka_ulo_ae_params ae_params;
    std::vector<ka_ulo_ae_weight_table> weight_grids; // 114; indexed by metering mode
    ka_ulo_ae_exposure_program exposure_program;
    std::vector<std::array<uint32_t, 3>> mode_limits; // N triples
    std::vector<ka_ulo_ae_mode_entry> mode_table;     // M entries
    std::optional<std::vector<ka_ulo_ae_flicker_entry>> flicker_table;
    std::optional<std::array<uint16_t, 2>> target_clamp;
    std::optional<std::array<uint16_t, 2>> iris_speeds;
    std::optional<ka_ulo_ae_alt_target> alt_target;
    std::optional<std::array<uint8_t, 3>> dual_exposure;
};

// ---------------------------------------------------------------------------------------------------------------
// Record 260: auto white balance.

constexpr uint32_t ka_ulo_awb_item_words = 13; // colour temperature, then six (R/G, B/G) pairs in 1/1024
constexpr uint32_t ka_ulo_awb_max_groups = 10;
constexpr uint32_t ka_ulo_awb_point_count_offset = 42; // record offset of the locus point count M

struct ka_ulo_awb_brightness_entry
{
    uint32_t brightness;
    uint16_t low_cct;
    uint16_t high_cct;
};

struct ka_ulo_awb_light_group
{
    uint32_t key; // scene brightness of the group
    uint16_t item_count;
    std::vector<uint16_t> items;       // item_count x 13
    std::vector<uint16_t> corrections; // item_count pairs (R, B), 1.0 = 1024
};

struct ka_ulo_awb_extra_table
{
    uint16_t first_value;
    uint16_t count;
    std::vector<std::array<uint16_t, 9>> entries;
};

struct ka_ulo_awb_tuning
{
    uint8_t header[80]; // record bytes 0 to 79 as they stand
    bool has_tables = false;
    std::vector<ka_ulo_awb_brightness_entry> brightness_table;
    std::vector<ka_ulo_awb_light_group> light_groups;
    std::vector<std::array<uint16_t, 2>> light_points;
    std::vector<std::array<uint16_t, 9>> light_sources;
    std::optional<std::array<uint16_t, 23>> gamut_block;
    std::optional<uint16_t> estimation_rate;
    std::optional<uint16_t> extra_value;
    std::optional<ka_ulo_awb_extra_table> extra_table;
    std::optional<std::array<uint16_t, 2>> extra_pair_1;
    std::optional<std::array<uint16_t, 2>> extra_pair_2;
};

uint16_t ka_ulo_awb_version(const ka_ulo_awb_tuning &awb);
uint16_t ka_ulo_awb_header_u16(const ka_ulo_awb_tuning &awb, uint32_t record_offset);

// ---------------------------------------------------------------------------------------------------------------
// Colour records 262 to 267, 272, 273.

struct ka_ulo_brightness_curve
{
    uint8_t header[8]; // only the version byte is meaningful
    uint32_t enabled;
    uint32_t point_count;
    std::vector<std::array<float, 2>> points; // {brightness, factor}
};

struct ka_ulo_ccm_entry
{
    uint32_t header_offset; // into the kept record
    uint32_t matrix[9];     // the main matrix's 32-bit values, row by row
    uint32_t sectors_offset;
};

struct ka_ulo_ccm_tuning
{
    std::vector<uint8_t> ccm_record;
    uint32_t sector_count = 0;
    uint32_t ccm_sector_table = 16; // offset into the record
    std::vector<ka_ulo_ccm_entry> ccm_entries;
    uint32_t entry_header_size = 0; // 20 or 24
};

struct ka_ulo_light_param_entry
{
    uint8_t header[24];
    std::vector<uint8_t> items; // K x 12 bytes
};

struct ka_ulo_light_params
{
    uint8_t fixed[80];
    uint32_t fixed_length = 0; // L
    uint16_t entry_count = 0;
    uint16_t values_per_entry = 0;
    std::vector<ka_ulo_light_param_entry> entries;
};

// ---------------------------------------------------------------------------------------------------------------
// Focus, tone-curve and scene records 257 to 259, 268, 270.

struct ka_ulo_gbce_tuning
{
    uint16_t words[28];
    std::vector<std::vector<uint16_t>> gbce_curves; // C arrays of A values
    std::vector<uint16_t> gbce_gain_curve;          // B values
};

struct ka_ulo_af_block_d
{
    uint8_t a, b, c;
    uint16_t d;
    uint32_t e;
    uint8_t f, g, h;
    uint16_t i;
    uint32_t j;
};

struct ka_ulo_af_block_f
{
    uint32_t a, b, c;
    uint8_t d, e;
};

struct ka_ulo_af_tuning
{
    std::vector<uint8_t> record; // kept whole
    uint16_t flags = 0;
    // Offsets into the record of the blocks read in place; 0 when absent.
    uint32_t af_block_a = 0, af_block_b = 0, af_block_c = 0;
    std::optional<ka_ulo_af_block_d> af_block_d;
    std::optional<uint8_t> af_block_e;
    std::optional<ka_ulo_af_block_f> af_block_f;
};

constexpr uint16_t ka_ulo_gbce_v2_flag = 0x40;

struct ka_ulo_gbce_v2_tuning
{
    uint16_t flags;
    uint32_t params_a[21];
    uint16_t curve_length;
    uint16_t table_length;
    uint32_t params_b[9];
    uint16_t params_c[4];
    uint32_t params_d[9];
    uint8_t enable_e;
    float params_e[11];
    uint8_t enable_f;
    float params_f[5];
    uint8_t enable_g;
    float params_g[7];
    std::vector<float> curve_1, curve_2, curve_3, table_4;
};

constexpr uint32_t ka_ulo_scd_slots = 10;

struct ka_ulo_scd_triple
{
    float weight;
    float value_1;
    float value_2;
};

struct ka_ulo_scd_tuning
{
    uint8_t mode_a;
    uint8_t mode_b;
    uint32_t values[2];
    uint8_t slot_flags[ka_ulo_scd_slots];
    uint32_t slot_values[ka_ulo_scd_slots];
    ka_ulo_scd_triple regions[4][ka_ulo_scd_slots];
};

// ---------------------------------------------------------------------------------------------------------------
// The record set.

struct ka_ulo_tuning_records
{
    std::vector<uint8_t> record_257; // empty when absent; the payload starts at offset 8
    ka_ulo_gbce_tuning gbce;
    std::optional<ka_ulo_af_tuning> af;
    ka_ulo_awb_tuning awb;
    ka_ulo_ae_tuning ae;
    uint8_t sa_header[16];
    uint16_t sa_mode;
    std::vector<std::array<uint16_t, 2>> sa_table;
    std::optional<ka_ulo_brightness_curve> brightness_curve;
    std::optional<ka_ulo_ccm_tuning> ccm;
    std::optional<ka_ulo_light_params> light_params;
    ka_ulo_gbce_v2_tuning gbce_v2;
    ka_ulo_scd_tuning scd;
    bool has_stats_sa_block = true;
    uint32_t stats_sa[6];
    uint16_t cmc_override;
};

// Null when an allocation fails.
ka_ulo_tuning_records *ka_ulo_tuning_records_create();
// 32 for a null set; 8 for an invalid binary or a failed copy (records handled before stay parsed); else 0.
ka_err ka_ulo_tuning_records_parse(const ka_binary_data *tuning_binary, ka_ulo_tuning_records *records);
// Takes one record copy (header first, its size in the header): 0 consumed, -1 an id not taken, 8 a record 262
// too short for its version, 32 for 272 without its block. The copy always stays the caller's.
ka_err ka_ulo_tuning_record_parse(const uint8_t *record_copy, ka_ulo_tuning_records *records);
void ka_ulo_tuning_records_free(ka_ulo_tuning_records *records);

// Record parsers of the set, one per record id (the record's size from its header, already checked >= 8).
void ka_ulo_tuning_parse_ae(const uint8_t *r, uint32_t size, ka_ulo_ae_tuning *ae);
void ka_ulo_tuning_parse_awb(const uint8_t *r, uint32_t size, ka_ulo_awb_tuning *awb);
ka_err ka_ulo_tuning_parse_colour(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *records);
ka_err ka_ulo_tuning_parse_focus(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *records);
void ka_ulo_tuning_defaults_ae(ka_ulo_ae_tuning *ae);
void ka_ulo_tuning_defaults_focus(ka_ulo_tuning_records *records);
// The built-in tone curves (1024 values from 0 to 255) and the second generation's 512-value table.
const uint16_t *ka_ulo_gbce_builtin_curve();
const uint16_t *ka_ulo_gbce_builtin_gain_curve();
const float *ka_ulo_gbce_v2_builtin_table();

// ---------------------------------------------------------------------------------------------------------------
// AF lens-position table.

constexpr uint32_t ka_ulo_af_positions_count = 10;

struct ka_ulo_af_lens_positions
{
    int32_t positions[ka_ulo_af_positions_count];
    uint8_t mirrored;
    uint8_t from_nvm;
};

// What the builders read of the characterisation's optomechanics record 13.
struct ka_ulo_af_optomechanics
{
    uint16_t far_code;  // Df
    int16_t far_pos;    // Pf
    uint16_t near_code; // Dn
    int16_t near_pos;   // Pn
    uint16_t marks[8];  // distance marks of landmarks 2 to 9
    uint8_t mode;       // 0, 2 or other
    uint16_t mode2_offset;
    uint16_t mode0_offset; // also the minimum margin
    int32_t range_end;     // R
    int32_t range_limit;   // L
};

// Record offsets of those fields (the record's bytes 8 to 63, in front of its position table). The record is
// shared with the lens, exposure and depth readers: byte 9 holds the calibration orientation, 10 to 27 the lens
// values, the focal length, the pixel geometry and the orientation offsets, so the focus builders keep clear of
// them. The reference pairs are the module's two focus calibration points: lens displacements (um) at 42 and 44
// and the actuator codes measured at them at 52 and 54; the first seven distance marks are the reference
// displacements at 28 to 40, the eighth the further displacement at 46.
enum : uint32_t
{
    ka_ulo_om_mode = 8,
    ka_ulo_om_marks = 28,     // seven u16
    ka_ulo_om_far_code = 42,  // p0
    ka_ulo_om_near_code = 44, // p1
    ka_ulo_om_last_mark = 46,
    ka_ulo_om_mode2_offset = 48,
    ka_ulo_om_mode0_offset = 50,
    ka_ulo_om_far_pos = 52,  // q0
    ka_ulo_om_near_pos = 54, // q1
    ka_ulo_om_range_end = 56,
    ka_ulo_om_range_limit = 60,
};

extern const int32_t ka_ulo_af_builtin_positions[ka_ulo_af_positions_count];

bool ka_ulo_af_read_optomechanics(const ka_cmc *cmc, ka_ulo_af_optomechanics *out);
void ka_ulo_af_positions_map(const ka_ulo_af_optomechanics *om, int16_t pf, int16_t pn, int32_t landmarks[10]);
ka_err ka_ulo_af_positions_from_cmc(const ka_ulo_af_optomechanics *om, ka_ulo_af_lens_positions *out);
ka_err ka_ulo_af_positions_from_nvm(const ka_nvm *nvm, ka_ulo_af_lens_positions *out);
ka_err ka_ulo_af_positions_from_cmc_nvm(const ka_ulo_af_optomechanics *om, const ka_nvm *nvm,
                                        ka_ulo_af_lens_positions *out);
ka_ulo_af_lens_positions *ka_ulo_af_lens_positions_create(const ka_nvm *nvm, const ka_cmc *cmc,
                                                          const ka_ulo_tuning_records *records);

// ---------------------------------------------------------------------------------------------------------------
// Colour locus.

constexpr uint32_t ka_ulo_locus_extension_count = 7;

// Per point of a brightness group (117 floats).
struct ka_ulo_locus_point_record
{
    float white[2];        // midpoint of the middle-zone edges
    float middle_edges[4]; // pairs 2 and 1
    float inner_mid[2];    // the locus point
    float inner_edges[4];  // pairs 6 and 5
    float outer_mid[2];
    float outer_edges[4];            // pairs 4 and 3
    ka_ulo_segment edge_segments[6]; // middle 2, 1; inner 6, 5; outer 4, 3: from this point to the next
    float correction[2];             // interpolated NVM factors (1.0 = unchanged)
    float reserved;
};
static_assert(sizeof(ka_ulo_locus_point_record) == 117 * 4);
static_assert(sizeof(ka_ulo_locus_point) == 36 * 4);

struct ka_ulo_color_locus
{
    int32_t point_count = 0; // M
    uint32_t extension_count = ka_ulo_locus_extension_count;
    std::vector<uint32_t> item_temperatures; // first group's items, in reverse item order
    uint32_t group_count = 0;
    uint32_t group_keys[ka_ulo_awb_max_groups] = {};
    std::vector<std::vector<ka_ulo_locus_point_record>> point_tables; // per group, M
    // Per group, M: the locus point, its tangent (`along`) and the line across the locus through it, oriented
    // so that the lower-temperature side lies to its right (`across`), and the temperature (`key`).
    std::vector<std::vector<ka_ulo_locus_point>> segment_tables;
    // The first group's locus continued past its ends along the characterisation's locus curve: seven records
    // each, from the end point outwards, every `across` with the end's side on its right; empty without a curve.
    std::vector<ka_ulo_locus_point> low_extension;  // beyond the highest temperature (smallest R/G)
    std::vector<ka_ulo_locus_point> high_extension; // beyond the lowest temperature
    ka_ulo_polygon *outer_polygon = nullptr;
    ka_ulo_polygon *middle_polygon = nullptr;
    ka_ulo_polygon *inner_polygon = nullptr;
    float spacing = 0;
    std::vector<float> point_arrays[3];
    std::vector<uint8_t> work_buffers[3];
    ka_ulo_segment reference{};
    float reference_inverse_length = 1.0f;
    float scale = 1.0f;
    uint32_t lowest_cmc_cct = 25000;
};

ka_ulo_color_locus *ka_ulo_color_locus_build(const ka_cmc *cmc, const ka_ulo_tuning_records *records,
                                             ka_ulo_color_locus *current, ka_mkn *maker_note);
void ka_ulo_color_locus_free(ka_ulo_color_locus *locus);
// The imaging math's view of one group's locus points.
ka_ulo_locus ka_ulo_color_locus_view(const ka_ulo_color_locus *locus, uint32_t group);

// ---------------------------------------------------------------------------------------------------------------
// Tuning object.

struct ka_ulo_tuning
{
    ka_cmc *cmc = nullptr; // not owned
    ka_ulo_tuning_records *records = nullptr;
    ka_ulo_af_lens_positions *af_lens_positions = nullptr;
    ka_ulo_color_locus *color_locus = nullptr;
    // Record 16 of the characterisation with its white point and outline corrected once by the NVM; the
    // caller's characterisation is never written, so handles sharing it each correct their own copy.
    std::vector<uint8_t> flash;
    bool flash_corrected = false;
};

// status (optional) receives the first update's status.
ka_ulo_tuning *ka_ulo_tuning_init(const ka_binary_data *tuning_binary, const ka_nvm *nvm, ka_cmc *cmc,
                                  ka_mkn *maker_note, ka_err *status = nullptr);
// 0, also for a binary that fails its check (the defaults serve); 32 for a null object or a zero
// characterisation light ratio (the object then keeps its previous records, table and locus, which the
// algorithms still point into).
ka_err ka_ulo_tuning_update(ka_ulo_tuning *tuning, const ka_binary_data *tuning_binary, const ka_nvm *nvm,
                            ka_mkn *maker_note, uint8_t first_time);
void ka_ulo_tuning_deinit(ka_ulo_tuning *tuning);
// The flash white-point record as the algorithms use it: the corrected copy, else the characterisation's own.
const uint8_t *ka_ulo_tuning_flash_record(const ka_ulo_tuning *tuning);

// Maker-note records of the tuning object.
enum : uint32_t
{
    ka_ulo_mkn_awb_items_calibrated = 123,
    ka_ulo_mkn_awb_items = 124,
    ka_ulo_mkn_flash_ratios = 125,
    ka_ulo_mkn_shading_grids = 144,
};
