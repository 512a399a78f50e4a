// The statistics intake with caller-described sizes, counts, indices, faces and shading tables taken from the
// input, followed by every derived value.
#include "fuzz_reader.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using fuzz_reader::Reader;
} // namespace

// Each frame builds a full set of inputs on the stack, converts it and then asks for the derived
// values, whose results are mostly ignored. The order of the reads defines the input format, so
// moving one changes what existing inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{data, size};
    // Zero is a possible maximum for the width, the height and the input count, and the
    // initialiser may refuse it by returning null.
    const uint32_t max_w = r.Take<uint8_t>(), max_h = r.Take<uint8_t>(), max_in = r.Take<uint8_t>() % 8;
    ka_ulo_stats_store *store = ka_ulo_stats_store_init(nullptr, nullptr, max_w, max_h, max_in, nullptr, nullptr);
    if (store == nullptr)
        return 0;
    // The two keys, each with 0.5, go into the store's table before the first conversion.
    ka_ulo_tuning_row_insert_key(ka_ulo_stats_store_key_table(store), 0, 0.5f);
    ka_ulo_tuning_row_insert_key(ka_ulo_stats_store_key_table(store), 1, 0.5f);
    // The second frame goes through the same store, so its conversion meets whatever the first one
    // left there.
    for (int frame = 0; frame < 2; ++frame)
    {
        const uint16_t w = r.Take<uint8_t>(), h = r.Take<uint8_t>();
        std::vector<uint8_t> cells(static_cast<size_t>(w) * h * 5);
        for (auto &c : cells)
            c = r.Take<uint8_t>();
        ka_ulo_ae_exposure_params exposure{};
        exposure.exposure_time = r.Take<uint16_t>();
        // The stage count is 0 to 3, yet every stage gets a gain, between 0 and about 15.94.
        exposure.num_stages = r.Take<uint8_t>() % 4;
        for (auto &s : exposure.stages)
            s.gain = static_cast<float>(r.Take<uint8_t>()) / 16.0f;
        ka_ulo_ae_exposure_result results[8]{};
        for (auto &x : results)
        {
            // Indices may repeat or leave gaps, and all eight results share one exposure.
            x.exposure_index = r.Take<uint8_t>() % 8;
            x.exposure = &exposure;
        }
        ka_ulo_ae_flash flash{r.Take<uint8_t>() % 5u, 0};
        ka_ulo_ae_results ae{};
        ae.exposures = results;
        // At most 7 of the 8 results are announced, so the count never passes the end of the
        // array.
        ae.num_exposures = r.Take<uint8_t>() % 8;
        ae.flashes = &flash;
        ae.num_flashes = 1;
        const uint16_t ww = r.Take<uint8_t>() % 16, wh = r.Take<uint8_t>() % 16;
        // A single byte fills every weight. Either side may be 0, which leaves the vector empty.
        std::vector<uint8_t> weights(static_cast<size_t>(ww) * wh, r.Take<uint8_t>());
        ka_ulo_ae_weight_grid wg{ww, wh, weights.data()};
        ae.weight_grid = &wg;
        ka_ulo_rgbs_grid grid{cells.data(), w, h, static_cast<uint8_t>(r.Take<uint8_t>() & 1), 0};
        // All eight slots name the same grid, so any count up to 7 finds valid pointers without
        // separate buffers.
        ka_ulo_rgbs_grid *grids[8] = {&grid, &grid, &grid, &grid, &grid, &grid, &grid, &grid};
        const uint16_t aw = r.Take<uint8_t>(), ah = r.Take<uint8_t>();
        std::vector<int32_t> plane(static_cast<size_t>(aw) * ah, r.Take<int32_t>());
        // Braced initialisation evaluates from left to right, so the order in which these bytes
        // are consumed is fixed.
        ka_ulo_af_grid af{aw, ah, r.Take<uint8_t>(), r.Take<uint8_t>(), plane.data(), nullptr};
        ka_ulo_af_grid *afs[8] = {&af, &af, &af, &af, &af, &af, &af, &af};
        std::vector<uint32_t> bins(300, 1);
        ka_ulo_histogram hist{};
        // The count stays at 299 or below, within the 300 bins allocated. Entries 0 and 5 share
        // that buffer and the other arrays stay null.
        hist.num_bins = r.Take<uint16_t>() % 300;
        hist.arrays[0] = hist.arrays[5] = bins.data();
        ka_ulo_histogram *hists[8] = {&hist, &hist, &hist, &hist, &hist, &hist, &hist, &hist};
        std::vector<ka_ulo_face> faces(12);
        // The arithmetic is unsigned and wraps: an input of 1000 gives -1096 when read back as a
        // signed 32-bit value. Read that way, the words span -4096 to 192509.
        for (auto &f : faces)
            for (auto &word : f.words)
                word = r.Take<uint16_t>() * 3u - 4096u;
        // The remainder keeps the sign of the byte, so the count runs from -12 to 12. Negative
        // counts reach the intake, while positive ones never exceed the 12 faces allocated.
        ka_ulo_face_list list{static_cast<int32_t>(r.Take<int8_t>() % 13), faces.data(), 0, 0, r.Take<uint8_t>()};
        const uint16_t sw = r.Take<uint8_t>() % 40, sh = r.Take<uint8_t>() % 40;
        std::vector<uint16_t> table(static_cast<size_t>(sw) * sh, r.Take<uint16_t>());
        ka_ulo_sa_output sa{};
        // Every grid points at the one table, whose size must therefore match the width and height
        // set below.
        for (auto &g : sa.grids)
            g = table.data();
        sa.width = sw;
        sa.height = sh;
        sa.fraction_bits = r.Take<uint8_t>() % 16;
        sa.color_order = r.Take<uint16_t>() % 300;
        sa.updated = 1;
        const uint32_t hw = r.Take<uint8_t>(), hh = r.Take<uint8_t>();
        // Five 32-bit words per cell are allocated, all with the same value, so a large grid costs
        // only four input bytes.
        std::vector<uint32_t> wide(static_cast<size_t>(hw) * hh * 5, r.Take<uint32_t>());
        ka_ulo_hdr_rgbs_grid hdr{wide.data(), hw, hh, r.Take<uint8_t>(), static_cast<uint8_t>(r.Take<uint8_t>() & 1)};
        const uint32_t n = r.Take<uint8_t>() % 8;
        ka_ulo_statistics *set = ka_ulo_stats_convert(
            store, static_cast<uint64_t>(frame), 0, &ae, nullptr, grids, n, &hdr, afs, r.Take<uint8_t>() % 8, hists,
            r.Take<uint8_t>() % 8, nullptr, &list, r.Take<uint8_t>(), nullptr, &sa, nullptr, 0, nullptr, 0);
        // A refused conversion gives null; the store remains in use for the next frame.
        if (set == nullptr)
            continue;
        // The loop asks for indices 0 to 5 whatever counts were given, so the getters also meet
        // indices that have no input.
        for (uint32_t i = 0; i < 6; ++i)
        {
            ka_ulo_stats_get_rgbs_grid(set, i);
            ka_ulo_stats_get_exposure_product(set, i);
            ka_ulo_stats_get_face_regions(set, i);
            ka_ulo_stats_get_converted_sa(set, i);
            ka_ulo_stats_get_sa_histogram(set, i);
        }
        ka_ulo_stats_get_scene_brightness(set);
        ka_ulo_stats_get_frame_difference(set);
        ka_ulo_stats_get_flag_byte(set);
        ka_ulo_stats_luma_band_mean(set, 0, 255, 2);
        ka_ulo_stats_get_wide_grid(set);
        ka_ulo_stats_get_converted_sa_wide(set);
        ka_ulo_stats_get_face_regions_wide(set);
        ka_ulo_dsd_detect_10(set);
        ka_ulo_stats_get_scene_flag(set);
        ka_ulo_stats_get_highlight_level(set, ka_ulo_stats_get_rgbs_grid(set, 0),
                                         ka_ulo_stats_get_face_regions(set, 0));
        // The window comes from the first face even when the list count is zero or negative, so it
        // can have negative or very large coordinates.
        const ka_coord_rect window{static_cast<int32_t>(faces[0].words[0]), static_cast<int32_t>(faces[0].words[1]),
                                   static_cast<int32_t>(faces[0].words[2]), static_cast<int32_t>(faces[0].words[3])};
        ka_ulo_stats_get_window_region(set, &window);
        ka_ulo_stats_face_landmarks(set);
        float mix[2];
        ka_ulo_stats_get_histogram_midpoints(set, mix);
        // The regions may be null, and with a count of zero a null region is passed instead of the
        // address of an entry nobody filled.
        if (const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(set, 0))
            ka_ulo_stats_region_band_fraction(set, 10, 200, regions->count > 0 ? &regions->entries[0] : nullptr);
        ka_ulo_stats_face_centred_time(set, 1000);
    }
    // The store is released after both frames; the sets it returned are not released separately
    // here.
    ka_ulo_stats_store_deinit(store);
    return 0;
}
