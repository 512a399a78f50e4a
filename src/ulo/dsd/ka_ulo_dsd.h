// Scene detection of the 3A library: the detectors run in a fixed order on the frame's statistics, faces, scene
// brightness and focus distance, the first that fires gives the frame's raw result, and a scene is reported once
// the same raw result has come out eight runs in a row. The backlight analysis grows a bright background region
// on a reduced grid; the document and barcode tests read the focus filter responses.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <cstdint>

struct ka_ulo_history;

// Scene codes, one bit each; 0 is none.
constexpr uint32_t ka_ulo_scene_close_up_portrait = 0x1;
constexpr uint32_t ka_ulo_scene_portrait = 0x2;
constexpr uint32_t ka_ulo_scene_lowlight_portrait = 0x4;
constexpr uint32_t ka_ulo_scene_low_light = 0x8;
constexpr uint32_t ka_ulo_scene_action = 0x10;
constexpr uint32_t ka_ulo_scene_backlight = 0x20;
constexpr uint32_t ka_ulo_scene_landscape = 0x40;
constexpr uint32_t ka_ulo_scene_document = 0x80;
constexpr uint32_t ka_ulo_scene_firework = 0x100;
constexpr uint32_t ka_ulo_scene_lowlight_action = 0x200;
constexpr uint32_t ka_ulo_scene_baby = 0x400;
constexpr uint32_t ka_ulo_scene_barcode = 0x800;

// "none detected" for 0, the scene's name for a single code, "error" for anything else.
const char *ka_ulo_dsd_scene_name(uint32_t code);

struct ka_ulo_dsd_input
{
    const ka_ulo_af_output *af_output; // may be missing
    uint32_t scene_mask;
};

constexpr uint32_t ka_ulo_dsd_agreement = 8;
constexpr uint32_t ka_ulo_dsd_firework_runs = 25;
constexpr uint32_t ka_ulo_dsd_reduced_width = 24;
constexpr uint32_t ka_ulo_dsd_reduced_height = 18;
constexpr uint32_t ka_ulo_dsd_grow_stack = 24;

struct ka_ulo_dsd_histogram_set
{
    uint32_t r[256];
    uint32_t g[256];
    uint32_t b[256];
    uint32_t total;
};

struct ka_ulo_dsd_backlight_result
{
    uint64_t frame_id;
    ka_ulo_dsd_histogram_set subject;
    uint8_t subject_pct;
    float subject_brightness;
    ka_ulo_dsd_histogram_set background;
    uint8_t background_pct;
    float background_brightness;
    float confidence;
};

// Labels of the reduced grid: 0 unvisited, 1 not background, 2 background.
struct ka_ulo_dsd_label_record
{
    uint32_t *labels;
    uint32_t rows;
    uint32_t columns;
    uint32_t count; // background cells
};

// The working memory of scene detection, laid out once at creation for the store's largest grid.
struct ka_ulo_dsd_work
{
    uint32_t grid_cells;    // w x h of the largest grid
    uint32_t reduced_cells; // capacity of the reduced grid
    uint8_t *edge_map;
    uint8_t *edge_mask;
    uint8_t *core_mask;
    uint8_t *grown_mask;
    uint8_t *label_map;
    uint32_t *wide_planes[2];
    ka_ulo_dsd_backlight_result result;
    uint8_t *brightness_plane;
    ka_ulo_rgbs_grid reduced_grid;
    uint16_t weight_width;
    uint16_t weight_height;
    uint8_t *weight_plane;
    uint32_t bank;
    uint32_t *edge_planes[2];
    ka_ulo_dsd_label_record label_planes[2];
    ka_ulo_history *backlight_history;
};

struct ka_ulo_dsd_state
{
    uint32_t call_count;
    uint32_t scene;
    uint32_t recent[ka_ulo_dsd_agreement];
    uint32_t recent_pos;
    uint8_t action_score;
    uint32_t firework_marks[ka_ulo_dsd_firework_runs];
    uint32_t firework_pos;
    ka_ulo_dsd_work *work;
};

ka_ulo_dsd_state *ka_ulo_dsd_init(ka_ulo_stats_store *store);
void ka_ulo_dsd_deinit(ka_ulo_dsd_state *state);
ka_err ka_ulo_dsd_set_tuning(ka_ulo_stats_store *store);
uint32_t ka_ulo_dsd_process(ka_ulo_dsd_state *state, ka_ulo_statistics *statistics, const ka_ulo_af_output *af,
                            uint32_t scene_mask);

// Detectors (0 or their scene code).
uint32_t ka_ulo_dsd_detect_faces(ka_ulo_dsd_state *state, ka_ulo_statistics *statistics, const ka_ulo_af_output *af,
                                 uint32_t scene_mask);
uint32_t ka_ulo_dsd_detect_baby(ka_ulo_statistics *statistics, const ka_ulo_af_output *af);
uint32_t ka_ulo_dsd_detect_firework(ka_ulo_dsd_state *state, ka_ulo_statistics *statistics, const ka_ulo_af_output *af);
uint32_t ka_ulo_dsd_detect_landscape(ka_ulo_statistics *statistics, const ka_ulo_af_output *af);
// The backlight rule on an analysis result.
bool ka_ulo_dsd_backlight_fires(const ka_ulo_dsd_backlight_result *result);
// The action score (focus-change level) and motion level of the statistics set, 0 to 100.
uint8_t ka_ulo_dsd_action_score(ka_ulo_statistics *statistics);
uint8_t ka_ulo_dsd_motion_level(ka_ulo_statistics *statistics);

// Backlight analysis.
const ka_ulo_dsd_backlight_result *ka_ulo_dsd_backlight_analyse(ka_ulo_statistics *statistics, ka_ulo_dsd_work *work);
void ka_ulo_dsd_backlight_grow(const uint8_t *brightness, const uint32_t *edges, const uint32_t *previous_edges,
                               ka_ulo_dsd_label_record *labels, const uint32_t *previous_labels, int32_t a0, int32_t b0,
                               int32_t c0, uint32_t bright_top);
uint32_t ka_ulo_dsd_backlight_join(uint32_t x, uint32_t y, const uint32_t *edges, const uint32_t *previous_edges,
                                   const ka_ulo_dsd_label_record *labels, const uint32_t *previous_labels, int64_t a,
                                   int64_t b);
void ka_ulo_dsd_backlight_histograms(const ka_ulo_rgbs_grid *reduced, const float gains[3], const float matrix[9],
                                     const uint8_t *weights, const ka_ulo_dsd_label_record *labels,
                                     ka_ulo_dsd_histogram_set *subject, ka_ulo_dsd_histogram_set *background);
// Confidence of a frame from its subject percentage.
float ka_ulo_dsd_backlight_confidence(uint32_t subject_pct);

// Document and barcode detection.
uint32_t ka_ulo_dsd_detect_text(ka_ulo_statistics *statistics, const ka_ulo_af_output *af, ka_ulo_dsd_state *state,
                                uint32_t scene_mask);
bool ka_ulo_dsd_threshold(const uint8_t *plane, uint32_t height, uint32_t width, float threshold, uint8_t *out);
bool ka_ulo_dsd_dilate(const uint8_t *in, uint32_t height, uint32_t width, const uint8_t *element, uint32_t rows,
                       uint32_t columns, uint8_t *out);
bool ka_ulo_dsd_label_components(uint8_t *mask, uint32_t height, uint32_t width, uint8_t *labels, uint8_t *count,
                                 uint32_t *areas);
bool ka_ulo_dsd_barcode_test(uint8_t *edge_mask, uint32_t height, uint32_t width, const ka_ulo_rgbs_grid *rgbs,
                             const float gains[3], const float matrix[9], ka_ulo_dsd_state *state);
bool ka_ulo_dsd_document_test(const uint8_t *edge_map, uint32_t height, uint32_t width, const ka_ulo_rgbs_grid *rgbs,
                              ka_ulo_dsd_state *state, const uint8_t *edge_mask);
// Normalises the inner first-filter values to 0..255 (the outermost rows and columns 0).
void ka_ulo_dsd_normalise_edges(const int32_t *values, uint32_t height, uint32_t width, uint8_t *edge_map);
