// The working state of auto white balance and the estimators' operations on it, shared by the files of this
// folder and the tests.
#pragma once

#include "imath/ka_ulo_geometry.h"
#include "imath/ka_ulo_polygon.h"
#include "ulo/awb/ka_ulo_awb.h"
#include "ulo/core/ka_ulo_zeroed_array.h"

#include <array>
#include <cstdint>
#include <vector>

struct ka_ulo_history;
struct ka_ulo_color_locus;
struct ka_ulo_locus_point_record;
struct ka_cmc;
struct ka_ulo_ccm_tuning;
struct ka_ulo_stats_face_region;

constexpr uint32_t ka_ulo_awb_max_cells = 10000;
constexpr uint32_t ka_ulo_awb_hull_work_bytes = 1120080;
constexpr uint32_t ka_ulo_awb_hull_result_bytes = 120012;
constexpr uint8_t ka_ulo_awb_no_input = 255;
constexpr uint32_t ka_ulo_awb_max_lights = 64;      // light-source regions taken from the characterisation
constexpr uint32_t ka_ulo_awb_max_skin_points = 64; // skin points taken from the tuning
constexpr uint32_t ka_ulo_awb_max_table = 64;       // light, preference and brightness-range entries

struct ka_ulo_awb_candidate
{
    ka_ulo_point point{1.0f, 1.0f, 0};
    float position = -1.0f;
    uint32_t key = 0;
    float distance = 0.0f;
    float confidence = 0.0f;
    float weight = 0.0f;      // of the lower of the two locus points around the projection
    ka_ulo_segment segment{}; // across the locus through the point (set by the projection)
};

// A locus position with its point and the line across the locus there.
struct ka_ulo_awb_bound
{
    bool set = false;
    float position = 0.0f;
    ka_ulo_point point{0, 0, 0};
    ka_ulo_segment segment{};
};

// The two locus point tables the scene brightness selects, with their weights.
struct ka_ulo_awb_table_selection
{
    uint32_t table[2] = {0, 0};
    float weight[2] = {1.0f, 0.0f};
};

struct ka_ulo_awb_flash_region
{
    float first[3];
    float second[2];
    std::vector<ka_ulo_point> outline;
};

struct ka_ulo_awb_flash_model
{
    std::vector<ka_ulo_point> polygon; // convex outline of the flash white points
    float white_point[2] = {1.0f, 1.0f};
    float third = 0.0f;
    std::vector<ka_ulo_awb_flash_region> regions;
};

struct ka_ulo_awb_light_source
{
    std::vector<ka_ulo_point> region; // ratio space
    uint32_t cct = 0;
    float x = 0, y = 0;
};

struct ka_ulo_awb_light_model
{
    std::vector<ka_ulo_awb_light_source> sources;
    std::vector<std::vector<ka_ulo_point>> segment_polygons; // one per locus point (convex union)
    std::vector<float> areas;
    std::vector<float> weights;
    float mean_area = 0.0f;
    uint8_t usable = 0;
};

struct ka_ulo_awb_state
{
    ka_ulo_awb_output result{};
    ka_ulo_awb_params params{};

    // Statistics gathering, sized for the most cells a grid may have; a frame writes only what its cells use.
    ka_ulo_zeroed_array<float> cell_points; // 3 floats per cell
    ka_ulo_zeroed_array<uint8_t> hull_work; // the hull routine's lists and its polygon
    ka_ulo_zeroed_array<uint8_t> hull_result;
    ka_ulo_zeroed_array<ka_ulo_point> hull_points; // the cells' ratio pairs
    ka_ulo_polygon *cell_hull = nullptr;
    float hull_area = 0.0f;
    std::vector<uint32_t> hist; // r, g, b one after the other
    uint32_t cell_count = 0;
    uint32_t sum_r = 0, sum_g = 0, sum_b = 0;
    float wsum_r = 0, wsum_g = 0, wsum_b = 0;
    int64_t psum_r = 0, psum_g = 0, psum_b = 0;
    uint32_t bright_r = 0, bright_g = 0, bright_b = 0;

    // Locus-derived tables.
    std::vector<float> locus_weights;
    uint32_t ratio_limits[4] = {2048, 2048, 102, 102};
    std::vector<float> band_width, band_width_inv;
    uint32_t reference_segment = 0;
    float d55_gains[3] = {-1.0f, -1.0f, -1.0f};
    float bright_slope = 0.0f, bright_offset = 0.0f;

    // Histories.
    ka_ulo_history *wp_history = nullptr;
    ka_ulo_history *wp_short = nullptr;
    ka_ulo_history *grey_history = nullptr;
    ka_ulo_history *grey_short = nullptr;
    ka_ulo_history *face_history = nullptr;
    ka_ulo_history *face_wp_history = nullptr;
    ka_ulo_history *chroma_sum_history = nullptr;

    std::vector<float> ring;
    uint32_t ring_size = 0, ring_index = 0, ring_count = 0;

    uint32_t run_count = 0;
    uint32_t last_status = 0; // of the last run that reached the status (record 92)
    uint32_t last_mode = 0xFFFFFFFF;
    uint32_t current_mode = 0xFFFFFFFF;
    uint64_t time_carry = 0;
    uint64_t last_estimate_time = 0;
    float last_convergence_time = 0.0f;
    uint8_t history_fresh = 0;

    ka_ulo_awb_candidate grey_world, hist_mean, brightest, weighted, power_mean, consensus;
    float spread_factor = 0.0f;
    float grey_average[2] = {0, 0}; // of the last estimation
    float quick_grey[2] = {0, 0};

    // Lock and scene bookkeeping.
    uint8_t lock_flag = 0;
    uint32_t hold_off = 0;
    uint8_t scene_change_seen = 0;
    uint8_t scene_flag = 0, scene_flag_consumed = 0, previous_scene_flag = 0;
    uint32_t change_counter = 0;
    uint8_t face_present = 0, recently_present = 0;
    int32_t face_count = 0;
    uint64_t face_time = 0;
    ka_ulo_awb_output previous_result{};
    float previous_raw[2] = {1.0f, 1.0f};
    float previous_score = 0.0f;
    uint32_t caller_range[2] = {0, 0};
    uint32_t caller_point[2] = {0, 0};

    // Second-generation pacing.
    uint8_t still_moving = 1, tracked_once = 0;
    uint32_t remembered_range[2] = {0, 0};
    float previous_grey[2] = {0, 0}; // grey-world average of the previous tracking or estimation

    // Face and preference data.
    ka_ulo_polygon *skin_polygon = nullptr;
    std::vector<float> mapped_skin;
    float last_face_wp[2] = {1.0f, 1.0f};
    float face_choice_point[2] = {1.0f, 1.0f};
    uint8_t face_decision = 0;
    int32_t kept_face_id = -1;
    uint8_t face_point_reset = 0;
    float non_skin[2] = {0, 0}; // the colour of a face's half that is not skin
    uint64_t non_skin_time = 0;
    uint8_t non_skin_recent = 0;
    // The last analysis' result (point, weight, face weight), handed out again while the same run asks on the
    // same frame, or every time while the done byte is set.
    float face_analysis_result[4] = {0, 0, 0, 0};
    uint8_t face_analysis_done = 0;
    uint8_t face_analysis_stored = 0;
    uint64_t face_analysis_frame = 0;
    float face_grey[2] = {0, 0}; // grey-world average at the last face analysis that chose a face
    float face_sum = 0.0f;
    uint8_t face_choice_taken = 0;

    // Tables taken at tuning time (not owned).
    const uint8_t *light_chromaticity = nullptr;
    uint32_t light_count = 0;
    const uint8_t *color_matrices = nullptr;
    const uint8_t *color_matrix_entries = nullptr;
    const ka_ulo_ccm_tuning *ccm = nullptr; // the colour-matrix tuning, when it keeps its entries

    std::vector<uint8_t> cell_map;
    ka_ulo_awb_flash_model *flash_model = nullptr;
    const ka_ulo_color_locus *locus = nullptr;
    ka_ulo_awb_light_model *light_model = nullptr;
    const ka_cmc *cmc = nullptr;

    // Owned tables the parameter block points into.
    std::vector<float> skin_table;
    std::vector<ka_ulo_awb_light_entry> light_entries, preference_entries;
    std::vector<uint32_t> range_brightness, range_low, range_high;

    ka_mkn *maker_note = nullptr;
    const char *record_key = nullptr;
};

// Tuning (state file).
void ka_ulo_awb_parse_params(ka_ulo_awb_state *state, const ka_ulo_tuning *tuning,
                             const ka_ulo_awb_params *params_override);
void ka_ulo_awb_gains_from_ratios(float r_per_g, float b_per_g, float gains[3]);
void ka_ulo_awb_add_record(ka_ulo_awb_state *state, uint32_t format, uint32_t id, const void *values, uint32_t n);

// Locus helpers.
uint32_t ka_ulo_awb_locus_count(const ka_ulo_awb_state *state);
const ka_ulo_locus_point *ka_ulo_awb_locus_points(const ka_ulo_awb_state *state);
const ka_ulo_locus_point_record *ka_ulo_awb_locus_records(const ka_ulo_awb_state *state, uint32_t table);
// The mean of the two locus points that bound the segment holding the temperature.
bool ka_ulo_awb_locus_white_at(const ka_ulo_awb_state *state, uint32_t cct, float out[2]);
// The locus point at the temperature, interpolated along its segment.
bool ka_ulo_awb_locus_point_at(const ka_ulo_awb_state *state, uint32_t cct, float out[2]);
void ka_ulo_awb_project(const ka_ulo_awb_state *state, ka_ulo_awb_candidate *c);
float ka_ulo_awb_position_of_cct(const ka_ulo_awb_state *state, uint32_t cct);

// Statistics gathering.
ka_err ka_ulo_awb_gather_stats(ka_ulo_statistics *statistics, ka_ulo_awb_state *state);
uint8_t ka_ulo_awb_cell_test(const ka_ulo_statistics *statistics, const ka_ulo_awb_state *state, uint32_t cell,
                             uint32_t floor, uint32_t ceiling);
// Adds one usable cell (its five bytes, its green level and the index of its point) to the weighted sums.
void ka_ulo_awb_cell_weight(ka_ulo_awb_state *state, const uint8_t *cell, uint32_t green, float spread_norm,
                            uint32_t point_index);
uint32_t ka_ulo_awb_green_floor(const ka_ulo_statistics *statistics, const ka_ulo_awb_state *state);
float ka_ulo_awb_spread_factor(const ka_ulo_awb_state *state);
ka_err ka_ulo_awb_grey_world(ka_ulo_statistics *statistics, ka_ulo_awb_state *state);

// Estimators.
// 1 between the two lines (on the side of each that holds `inside`); beyond one, falling to 0 over the width w
// by the distance from it.
float ka_ulo_awb_band_confidence(const ka_ulo_point &p, const ka_ulo_segment &l1, const ka_ulo_segment &l2,
                                 const ka_ulo_point &inside, float w);
ka_err ka_ulo_awb_grey_point(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, float grey[2]);
// The mean of the occupied levels of each channel as the histogram-mean candidate; 8 for a channel without occupied
// levels or a zero mean, 16 without histograms or a converted grid.
ka_err ka_ulo_awb_histogram_mean(ka_ulo_statistics *statistics, ka_ulo_awb_state *state);
// The span of the locus the confident candidates agree on (norm: the distance over which a candidate beyond it
// loses its trust).
void ka_ulo_awb_consensus_bounds(ka_ulo_awb_state *state, float norm, ka_ulo_awb_bound *lower, ka_ulo_awb_bound *upper);
void ka_ulo_awb_consensus_candidate(const ka_ulo_awb_state *state, float norm, const ka_ulo_awb_bound &lower,
                                    const ka_ulo_awb_bound &upper, ka_ulo_awb_candidate *consensus);
// Multiplies the 3n locus weights by the bump of the candidate's locus position, weighed by its confidence.
void ka_ulo_awb_update_locus_weights(uint32_t n, const ka_ulo_awb_candidate &candidate, float *weights);
float ka_ulo_awb_light_likelihood(const ka_ulo_awb_state *state, const ka_ulo_awb_candidate &reference, float t,
                                  const ka_ulo_awb_candidate &candidate);
ka_err ka_ulo_awb_locus_zone_estimate(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, const uint32_t range[2],
                                      const float grey[2], float estimate[2], float *score);
void ka_ulo_awb_clamp_window(float *lower, float *upper, float a, float b, float c, float d, float m, float big_m,
                             float r);
void ka_ulo_awb_brightness_window(ka_ulo_statistics *statistics, const ka_ulo_awb_state *state, float *lower,
                                  float *upper);
// The window around the peak of the count locus weights (entry j stands for position j - n), its ends refined by
// the means of the edge entries beyond them.
void ka_ulo_awb_peak_window(uint32_t edge, const float *weights, float factor, uint32_t count, uint32_t n,
                            float max_width, float *lower, float *upper);
// The inner (0), middle (1) or outer (2) zone polygon over the window [lower, upper], blended over the tables.
std::vector<ka_ulo_point> ka_ulo_awb_zone_polygon(const ka_ulo_awb_state *state, uint32_t zone,
                                                  const ka_ulo_awb_table_selection &tables, float lower, float upper);
void ka_ulo_awb_classify_cells(const ka_ulo_awb_state *state, const std::vector<ka_ulo_point> zones[3],
                               bool full_weight, float sum[2], float *weight, uint32_t counts[3]);

// Faces and preference.
bool ka_ulo_awb_color_model(const ka_ulo_awb_state *state, const ka_ulo_statistics *statistics, const float wp[2],
                            float matrix[9]);
void ka_ulo_awb_map_skin(ka_ulo_awb_state *state, const float wp[2], const float inverse[9]);
// One pass over a face's two halves: per half the channel sums weighed by skin likeness (and lightened by the
// metering weights), the likeness sum, the count of skin-like cells and, in the second pass, the sums of what is
// not skin.
struct ka_ulo_awb_face_sums
{
    double channels[2][3] = {};
    double likeness[2] = {};
    double other[2][3] = {};
    uint32_t cells[2] = {};
};
// False (sums zero) without the middle input's grid or cells of the face in it.
bool ka_ulo_awb_face_region(ka_ulo_statistics *statistics, const ka_ulo_stats_face_region &entry,
                            const ka_ulo_point &skin, const ka_ulo_awb_state *state, float radius2, uint32_t face_index,
                            bool second, ka_ulo_awb_face_sums *out);
void ka_ulo_awb_face_analysis(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, float point[2], float *weight,
                              float *face_weight);
// -1 without skin colours or for a non-positive face point; 0 inside the skin colours; else the distance.
float ka_ulo_awb_skin_distance(const ka_ulo_awb_state *state, const float face[2]);
// True when the faces chose among the grey-point candidates; the candidate is then the chosen point.
bool ka_ulo_awb_face_choice(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, ka_ulo_awb_candidate *candidate);
void ka_ulo_awb_face_correct(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, const uint32_t range[2],
                             float wp[2]);
// The white point moved by the face point towards the skin colours (face weight: the face analysis' weight), through
// the face white-point history.
void ka_ulo_awb_face_blend(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, const float face[2],
                           const float wp[2], float weight, float out[2]);
void ka_ulo_awb_clamp_to_range(const ka_ulo_awb_state *state, const uint32_t range[2], float wp[2]);
ka_err ka_ulo_awb_preference_correct(ka_ulo_awb_state *state, ka_ulo_statistics *statistics, const float wp[2],
                                     const float inverse[9], float out[2]);
float ka_ulo_awb_lerp_clamped(float x, float x0, float y0, float x1, float y1);

// Flash.
ka_err ka_ulo_awb_build_flash_model(const ka_ulo_tuning *tuning, ka_ulo_awb_state *state);
// With flash regions: the model polygon and white point between two regions, placed by the histograms.
void ka_ulo_awb_refresh_flash_model(ka_ulo_awb_flash_model *model, const ka_ulo_statistics *statistics);
// Which of the pair (i, i + 1) places the model (1 or 2), and the model placed between each pair by that member's
// histogram midpoint (percent).
uint32_t ka_ulo_awb_flash_selector(const ka_ulo_awb_flash_model *model, size_t i);
void ka_ulo_awb_place_flash_model(ka_ulo_awb_flash_model *model, const float midpoints[2]);
float ka_ulo_awb_flash_factor(ka_ulo_statistics *statistics, ka_ulo_awb_state *state);
void ka_ulo_awb_flash_blend(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, const uint32_t range[2],
                            float wp[2]);

// Light-source model.
ka_err ka_ulo_awb_build_light_model(const ka_ulo_tuning *tuning, ka_ulo_awb_state *state);
uint8_t ka_ulo_awb_build_light_segments(const ka_ulo_awb_state *state, ka_ulo_awb_light_model *model, uint32_t count);
void ka_ulo_awb_free_light_model(ka_ulo_awb_light_model *model);
// Relates the cell hull to each segment's lights; the factor it maps them to is 1, so the 3n weights keep their
// values. 8 without a valid hull, a locus or a usable light model.
ka_err ka_ulo_awb_hull_locus_weights(const ka_ulo_awb_state *state, float *weights);

// Pacing, smoothing and lock.
bool ka_ulo_awb_pacing(const ka_ulo_statistics *statistics, ka_ulo_awb_state *state, float convergence_time,
                       uint32_t mode);
// Second generation: 2 estimate, 1 track.
uint32_t ka_ulo_awb_pacing_v1(const ka_ulo_statistics *statistics, ka_ulo_awb_state *state, uint32_t mode,
                              const uint32_t range[2]);
uint8_t ka_ulo_awb_history_test(const ka_ulo_statistics *statistics, ka_ulo_awb_state *state, const float grey[2]);
void ka_ulo_awb_set_convergence_time(ka_ulo_awb_state *state, float time);
uint32_t ka_ulo_awb_smooth(const ka_ulo_statistics *statistics, ka_ulo_awb_state *state, uint32_t mode, float wp[2],
                           float *score);
void ka_ulo_awb_converge(ka_ulo_awb_state *state, float convergence_time, uint32_t status, float wp[2]);
ka_err ka_ulo_awb_scene_change(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, bool *stable);
ka_err ka_ulo_awb_lock(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, uint32_t mode, const uint32_t *range,
                       const uint32_t *image_point, float convergence_time, bool stable);
void ka_ulo_awb_lock_update(ka_ulo_awb_state *state, uint32_t mode, const float raw[2], float score);

// Convex-polygon helpers over plain point lists (clockwise or not).
float ka_ulo_awb_area(const std::vector<ka_ulo_point> &poly);
// The part of a convex polygon on the left of the directed line through p with direction (dx, dy), and the area
// two convex polygons share.
std::vector<ka_ulo_point> ka_ulo_awb_clip_left(const std::vector<ka_ulo_point> &poly, const ka_ulo_point &p, float dx,
                                               float dy);
float ka_ulo_awb_overlap_area(const std::vector<ka_ulo_point> &a, const std::vector<ka_ulo_point> &b);
bool ka_ulo_awb_contains(const std::vector<ka_ulo_point> &poly, const ka_ulo_point &p);
ka_ulo_point ka_ulo_awb_closest(const std::vector<ka_ulo_point> &poly, const ka_ulo_point &p, float *distance);
std::vector<ka_ulo_point> ka_ulo_awb_hull(std::vector<ka_ulo_point> points);
