// Layout of the statistics store shared by its creation, intake, derived values and shared operations.
#pragma once

#include "imath/ka_ulo_region.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <platform/sync.h>

#include <vector>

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

struct ka_ulo_stats_conversion
{
    HANDLE *mutexes;
    ka_ulo_stats_store *store;
    ka_ulo_stats_input_conversion *inputs;
    uint8_t brightness_done;
    uint8_t low_light_done;
    uint8_t frame_difference_done;
    uint8_t grid16_histogram_done;
    float scene_brightness;
    uint8_t low_light;
    uint8_t frame_difference;
    float change_ratio;
    float mean_luma;
    ka_ulo_histogram grid16_histogram;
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
    std::vector<uint8_t> grid_cells, uncorrected_cells, aux_bytes, luma, mask;
    std::vector<int32_t> af_planes[2];
    std::vector<uint32_t> histogram_arrays, plain_arrays, weighted_arrays, unshaded_arrays, aux_values;
    std::vector<float> hsv;
    ka_ulo_stats_face_region face_regions[ka_ulo_max_faces];
    std::vector<uint32_t> face_arrays;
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
    std::vector<uint32_t> hdr_cells, hdr_uncorrected_cells;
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
    std::vector<uint16_t> grid16_values;
    bool has_grid16 = false;
    std::vector<uint32_t> grid16_arrays;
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
    std::vector<uint8_t> last_weights;
    ka_ulo_ae_weight_grid weight_grid{};
    std::vector<uint8_t> weight_buffer;
    ka_ulo_history *focus_history = nullptr, *difference_history = nullptr, *brightness_history = nullptr,
                   *highlight_history = nullptr, *flatness_history = nullptr;
    ka_ulo_history *group_float[10]{};
    ka_ulo_history *group_int = nullptr;
    std::vector<int32_t> previous_blocks;
    std::vector<uint8_t> previous_plane;
    ka_mkn *maker_note = nullptr;
    const char *record_key = nullptr;
    bool has_shading = false;
    ka_ulo_stats_shading_tables shading{};
    std::vector<uint16_t> shading_planes; // P planes of the maximum grid, then the work plane
    uint16_t *shading_work = nullptr;
    ka_ulo_stats_event_ring rings[ka_ulo_stats_event_rings];
    std::vector<ka_ulo_fill_seed> fill_stack; // four seeds per cell of the largest grid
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
