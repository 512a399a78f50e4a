// Layout of the statistics store shared by its creation, intake, derived values and shared operations.
#pragma once

#include "imath/ka_ulo_region.h"
#include "ulo/core/ka_ulo_zeroed_array.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <platform/sync.h>

#include <vector>

struct ka_ulo_ccm_tuning;
struct ka_cmc;

struct ka_ulo_stats_input_conversion
{
    uint8_t exposure_done;
    uint8_t grid_done;
    uint8_t faces_done;
    uint8_t unshaded_done;
    uint8_t unshaded_histogram_done;
    ka_ulo_stats_grid_conversion grid;
    ka_ulo_histogram plain;
    ka_ulo_histogram weighted;
    ka_ulo_histogram unshaded_histogram;
    uint32_t exposure_product;
    ka_ulo_stats_face_regions face_regions;
};

// Bins of the wide grid's histograms at most.
constexpr uint32_t ka_ulo_stats_wide_bins = 4096;

struct ka_ulo_stats_conversion
{
    HANDLE *mutexes;
    ka_ulo_stats_store *store;
    ka_ulo_stats_input_conversion *inputs;
    uint8_t brightness_done;
    uint8_t low_light_done;
    uint8_t wide_done;
    uint8_t focus_change_done;
    uint8_t frame_difference_done;
    uint8_t wide_faces_done;
    uint8_t wide_unshaded_done;
    uint8_t grid16_histogram_done;
    uint8_t scene_flag_done;
    uint8_t highlight_done;
    ka_ulo_stats_grid_conversion wide;
    ka_ulo_histogram wide_plain;
    ka_ulo_histogram wide_weighted;
    float scene_brightness;
    uint8_t low_light;
    uint8_t scene_flag; // kept when a new frame is taken
    uint8_t focus_change;
    uint8_t frame_difference;
    float change_ratio;
    float mean_luma;
    float highlight; // kept when a new frame is taken
    float flatness;
    ka_ulo_stats_face_regions wide_faces;
    ka_ulo_histogram grid16_histogram;
    uint32_t window_count;
    ka_ulo_stats_window_region windows[ka_ulo_stats_max_windows];
    ka_ulo_stats_landmark_list landmarks;
};

// The face the scene flag follows from frame to frame.
struct ka_ulo_stats_face_tracker
{
    int32_t rect[4];
    int32_t word4;
    int32_t word5;
    uint64_t changed_at;
    uint32_t counter;
    uint8_t mode;
    float reference_brightness;
    uint32_t reference_exposure;
    uint64_t reference_time;
    int32_t reference_rect[4];
};

// Buffers of one statistics input in a bank.
struct ka_ulo_stats_input_buffers
{
    ka_ulo_ae_exposure_params exposure;
    ka_ulo_ae_sensor_params sensor_exposure;
    ka_ulo_rgbs_grid grid;
    ka_ulo_rgbs_grid uncorrected;
    ka_ulo_af_grid af;
    ka_ulo_histogram histogram;
    ka_ulo_aux_grid aux;
    uint8_t aux_block[16];
    ka_ulo_zeroed_array<uint8_t> grid_cells, uncorrected_cells, aux_bytes, luma, mask;
    ka_ulo_zeroed_array<int32_t> af_planes[2];
    ka_ulo_zeroed_array<uint32_t> histogram_arrays, plain_arrays, weighted_arrays, unshaded_arrays, aux_values;
    ka_ulo_zeroed_array<float> hsv;
    ka_ulo_stats_face_region face_regions[ka_ulo_max_faces];
    ka_ulo_zeroed_array<uint32_t> face_arrays;
};

struct ka_ulo_stats_bank
{
    HANDLE mutexes[ka_ulo_stats_mutexes];
    ka_ulo_statistics set;
    ka_ulo_stats_conversion conversion;
    ka_ulo_stats_input_entry entries[ka_ulo_stats_max_inputs];
    ka_ulo_stats_input_conversion input_conversions[ka_ulo_stats_max_inputs];
    ka_ulo_stats_input_buffers inputs[ka_ulo_stats_max_inputs];
    ka_ulo_aux_grid *aux_list[ka_ulo_stats_max_inputs];
    ka_ulo_hdr_rgbs_grid hdr, hdr_uncorrected;
    ka_ulo_zeroed_array<uint32_t> hdr_cells, hdr_uncorrected_cells;
    // The wide grid's histograms, luminance plane and, for its face regions, its cells brought to 8 bits.
    ka_ulo_zeroed_array<uint32_t> wide_plain_arrays, wide_weighted_arrays;
    ka_ulo_zeroed_array<uint16_t> wide_luma;
    ka_ulo_rgbs_grid wide_as_8bit;
    ka_ulo_zeroed_array<uint8_t> wide_as_8bit_cells, wide_mask;
    ka_ulo_zeroed_array<float> wide_hsv;
    ka_ulo_stats_face_region wide_face_regions[ka_ulo_max_faces];
    ka_ulo_zeroed_array<uint32_t> wide_face_arrays;
    ka_ulo_zeroed_array<uint32_t> window_arrays;
    ka_ulo_face_list faces;
    ka_ulo_face face_entries[ka_ulo_max_faces];
    ka_ulo_ae_flash flashes[ka_ulo_ae_max_flashes];
    uint8_t af_record[24];
    uint8_t aux_record[24];
    ka_ulo_pa_output pa_output;
    ka_ulo_pa_sector_matrices sectors;
    std::vector<uint32_t> sector_keys;
    std::vector<float> sector_matrices; // 9 per sector
    ka_ulo_grid16 grid16;
    ka_ulo_zeroed_array<uint16_t> grid16_values;
    bool has_grid16 = false;
    ka_ulo_zeroed_array<uint32_t> grid16_arrays;
    const uint32_t *stats_sa = nullptr;
    ka_ulo_stats_exchange exchange; // used in bank 0
};

struct ka_ulo_stats_event_ring
{
    std::vector<uint8_t> entries;
    uint32_t entry_size;
    uint32_t last_count;
    uint32_t write_counter;
};

struct ka_ulo_stats_store
{
    ka_ulo_tuning *tuning = nullptr;
    ka_ulo_stats_bank banks[2];
    uint32_t current_bank = 0;
    uint32_t max_width = 0, max_height = 0, max_inputs = 0;
    ka_ulo_stats_key_table keys{};
    float light_table_a[ka_ulo_stats_max_lights][2]{};
    float light_table_b[ka_ulo_stats_max_lights][2]{};
    float light_temperatures[ka_ulo_stats_max_lights]{};
    bool has_temperatures = false;
    uint32_t light_count = 0;
    uint32_t table_mode = 0;
    float face_centring = 1.0f;
    uint16_t last_weights_width = 0, last_weights_height = 0;
    ka_ulo_zeroed_array<uint8_t> last_weights;
    ka_ulo_ae_weight_grid weight_grid{};
    ka_ulo_zeroed_array<uint8_t> weight_buffer;
    ka_ulo_history *focus_history = nullptr, *difference_history = nullptr, *brightness_history = nullptr,
                   *highlight_history = nullptr, *flatness_history = nullptr;
    ka_ulo_history *group_float[10]{};
    ka_ulo_history *group_int = nullptr;
    std::vector<int32_t> previous_blocks;
    ka_ulo_zeroed_array<uint8_t> previous_plane;
    ka_mkn *maker_note = nullptr;
    const char *record_key = nullptr;
    bool has_shading = false;
    ka_ulo_stats_shading_tables shading{};
    ka_ulo_zeroed_array<uint16_t> shading_planes; // P planes of the maximum grid, then the work plane
    uint16_t *shading_work = nullptr;
    ka_ulo_stats_event_ring rings[ka_ulo_stats_event_rings];
    ka_ulo_zeroed_array<ka_ulo_fill_seed> fill_stack; // four seeds per cell of the largest grid
    ka_ulo_stats_face_tracker tracker{};
    ka_ulo_sa_refinement *refinement = nullptr;
};

// Holds one mutex of a bank for a scope.
class ka_ulo_stats_lock
{
  public:
    explicit ka_ulo_stats_lock(HANDLE mutex) : mutex_(mutex)
    {
        if (mutex_ != nullptr)
            WaitForSingleObject(mutex_, INFINITE);
    }
    ~ka_ulo_stats_lock()
    {
        if (mutex_ != nullptr)
            ReleaseMutex(mutex_);
    }
    ka_ulo_stats_lock(const ka_ulo_stats_lock &) = delete;
    ka_ulo_stats_lock &operator=(const ka_ulo_stats_lock &) = delete;

  private:
    HANDLE mutex_;
};

// Clears a bank's derived values (a new frame was taken).
void ka_ulo_stats_clear_derived(ka_ulo_stats_bank *bank, uint32_t max_inputs);
void ka_ulo_stats_histogram_clear(ka_ulo_histogram *h);
// The table planes of Gr, R, B and Gb for the table set's colour order: 0, the colour-order error, or 8 when a
// channel has no plane.
ka_err ka_ulo_stats_shading_channel_planes(const ka_ulo_stats_shading_tables *t, const uint16_t *planes[4]);

ka_ulo_stats_bank *ka_ulo_stats_bank_of(const ka_ulo_statistics *set);
// Colour correction of a cell's red, green and blue with the set's gains and matrix: each gained channel limited
// to limit, each corrected channel rounded and limited to 0..limit into c; raw receives the unlimited products.
void ka_ulo_stats_correct_cell(const ka_ulo_pa_output *pa, uint32_t r, uint32_t g, uint32_t b, int32_t limit,
                               int32_t c[3], float raw[3]);
// Adds a corrected cell with weight w to a region histogram (its fourth, fifth and sixth arrays).
void ka_ulo_stats_region_add(ka_ulo_histogram *h, const int32_t c[3], uint32_t w);
// Exposure time times the gains of the exposure's stages (0 without an exposure).
uint32_t ka_ulo_stats_total_exposure(const ka_ulo_ae_exposure_params *e);
// Face regions of one grid into out, using the given HSV and mask planes of the grid's size; the uneven-lighting
// test reads the middle grid and its second mean.
void ka_ulo_stats_compute_face_regions(ka_ulo_statistics *set, const ka_ulo_rgbs_grid *grid, float *hsv, uint8_t *mask,
                                       ka_ulo_stats_face_regions *out, const ka_ulo_rgbs_grid *middle,
                                       float middle_mean);
// Colour-corrected histogram of the cells of rectangle r of grid g (those with a mask value other than 0 when a
// mask is given), each cell counted with its weight (1 without weights), and its percentiles at the keys of the
// row; returns the sum of the weights.
uint32_t ka_ulo_stats_region_histogram(const ka_ulo_statistics *set, const ka_ulo_rgbs_grid *g, const ka_ulo_rect &r,
                                       const uint8_t *mask, const uint8_t *weights, uint32_t row,
                                       ka_ulo_histogram *hist, float *p4, float *p5, float *p6, float *mean6);
// The characterisation's colour-matrix lights (its light count, at most what the record holds) and light k's
// first (which 0) or second (which 1) matrix in Q16 as floats.
uint32_t ka_ulo_stats_cmc_matrix_count(const ka_cmc *cmc);
void ka_ulo_stats_cmc_matrix(const ka_cmc *cmc, uint32_t light, uint32_t which, float out[9]);
// Record 264's entry e: its main matrix and n sector matrices; its colour temperature (0 when its header has none).
void ka_ulo_stats_ccm_entry_matrices(const ka_ulo_ccm_tuning &ccm, uint32_t e, float main[9], float (*sectors)[9],
                                     uint32_t n);
uint32_t ka_ulo_stats_ccm_entry_temperature(const ka_ulo_ccm_tuning &ccm, uint32_t e);
