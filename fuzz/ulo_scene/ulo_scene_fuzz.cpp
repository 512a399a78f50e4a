// Scene-change detection and scene detection over statistics whose grids, filter responses, colour correction,
// faces, focus distance and detector settings come from the input, frame after frame.
#include "fuzz_reader.h"
#include "fuzz_seeds.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/dsd/ka_ulo_dsd.h"
#include "ulo/scd/ka_ulo_scd.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using fuzz_reader::Reader;

// Header, then per frame: size, fill kind and level pair, then per-cell overrides.
std::vector<uint8_t> Seed(uint8_t w, uint8_t h, uint8_t kind, uint8_t frames)
{
    // These eleven bytes follow the order in which the target reads its header: two maximum sizes,
    // mode_b, two values, the slot value, three dropped bytes and the two-byte focus distance. A
    // change to the reads there needs the same change here.
    std::vector<uint8_t> s = {w, h, 0, 8, 6, 0, 0, 0, 0, 150, 0};
    for (uint8_t f = 0; f < frames; ++f)
    {
        // One frame record holds width, height, fill kind, low 15, high 120, one face, gain 0 and
        // skew 0. Kind 3 also takes its cell levels from the input, so there the records that
        // follow are consumed as levels.
        const uint8_t more[] = {w, h, kind, 15, 120, 1, 0, 0};
        s.insert(s.end(), std::begin(more), std::end(more));
    }
    return s;
}

// The initialiser runs during static initialisation, before the first input is handled; the
// returned 0 only gives the constant a value.
const int kSeeds = [] {
    fuzz_seeds::WriteSeedsIfAsked(
        {Seed(32, 24, 0, 9), Seed(32, 24, 1, 9), Seed(32, 24, 2, 9), Seed(24, 20, 3, 4), Seed(6, 5, 0, 3)},
        "generated_");
    return 0;
}();

// Cell levels by fill kind: 0 a bright top band over a dark subject, 1 bright stripes, 2 bars, 3 from the input.
uint8_t Level(uint8_t kind, uint32_t x, uint32_t y, uint32_t h, uint8_t low, uint8_t high, Reader &r)
{
    switch (kind % 4)
    {
    // Integer division sets the band: a height of 24 gives 6 bright rows, a height below 4 gives
    // none.
    case 0:
        return y < h / 4 ? high : low;
    case 1:
        return y % 4 == 1 ? low : high;
    // The bars are three cells wide: x = 0, 1, 2 give 0, 2, 4 (low), and x = 3, 4, 5 give 7, 9, 11
    // (high).
    case 2:
        return (x * 7 / 3) % 2 == 0 ? low : high;
    // Each call takes a fresh input byte, so the number of calls decides where the next frame
    // record starts.
    default:
        return r.Take<uint8_t>();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{data, size};
    // The maxima lie in 1 to 120, never zero, while a frame's own grid can be 0 to 255 cells each
    // way and so exceed them.
    const uint32_t max_w = r.Take<uint8_t>() % 120 + 1, max_h = r.Take<uint8_t>() % 120 + 1;
    ka_ulo_handle *h = ka_ulo_init(nullptr, nullptr, nullptr, max_w, max_h, 1, nullptr, nullptr);
    if (h == nullptr)
        return 0;
    // The reference edits the handle's own tuning record, so all its fields are written before
    // ka_ulo_scd_set_tuning hands the tuning to the detector.
    ka_ulo_scd_tuning &t = h->tuning->records->scd;
    t.mode_a = 1;
    t.mode_b = r.Take<uint8_t>();
    t.values[0] = r.Take<uint8_t>();
    t.values[1] = r.Take<uint8_t>();
    // The slot is a 32-bit word that carries the bits of a float: an input byte of 24 becomes 1.5
    // and is stored as 0x3FC00000. The range is -8 to 7.9375.
    t.slot_values[0] = std::bit_cast<uint32_t>(static_cast<float>(r.Take<int8_t>()) / 16.0f);
    // Three bytes are read and dropped; they keep the distance and the frame records at the
    // offsets that Seed writes.
    r.Take<uint8_t>();
    r.Take<uint8_t>();
    r.Take<uint8_t>();
    ka_ulo_scd_set_tuning(h->scd, h->tuning);
    ka_ulo_af_output af{};
    af.distance = r.Take<uint16_t>();
    // The end of input is tested only between frames.
    for (uint64_t frame = 0; frame < 12 && r.at < r.size; ++frame)
    {
        const uint16_t w = r.Take<uint8_t>(), gh = r.Take<uint8_t>();
        const uint8_t kind = r.Take<uint8_t>(), low = r.Take<uint8_t>(), high = r.Take<uint8_t>();
        const uint8_t faces = r.Take<uint8_t>() % 3, gain = r.Take<uint8_t>(), skew = r.Take<uint8_t>();
        std::vector<uint8_t> cells(static_cast<size_t>(w) * gh * 5);
        std::vector<int32_t> focus(static_cast<size_t>(w) * gh);
        for (uint32_t y = 0; y < gh; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                // Kind 3 takes one byte for a cell in the first column and two for every other
                // cell, because the edge test calls Level again.
                const uint8_t v = Level(kind, x, y, gh, low, high, r);
                uint8_t *c = cells.data() + 5 * (y * w + x);
                c[0] = c[3] = v;
                // The skew wraps modulo 256: level 120 with skew 200 gives 64 here and 176 in the
                // next byte. The fifth byte of the cell stays zero.
                c[1] = static_cast<uint8_t>(v + skew);
                c[2] = static_cast<uint8_t>(v - skew);
                const bool edge = x > 0 && Level(kind, x - 1, y, gh, low, high, r) != v;
                // An edge gives 9000 to 2304000, a flat cell -100 to 155, so negative responses
                // occur too.
                focus[y * w + x] = edge ? 9000 * (gain + 1) : static_cast<int32_t>(gain) - 100;
            }
        // The grids and results below point into storage of this iteration, which stays alive
        // until both detectors have run.
        ka_ulo_rgbs_grid grid{cells.data(), w, gh, 0, 0};
        ka_ulo_rgbs_grid *grids[1] = {&grid};
        ka_ulo_af_grid fg{w, gh, 4, 4, focus.data(), nullptr};
        ka_ulo_af_grid *fgs[1] = {&fg};
        ka_ulo_ae_exposure_params exposure{};
        exposure.exposure_time = 10000;
        exposure.analog_gain = exposure.digital_gain = 1.0f;
        ka_ulo_ae_exposure_result result{};
        result.exposure = &exposure;
        ka_ulo_ae_results ae{};
        ae.exposures = &result;
        ae.num_exposures = 1;
        ka_ulo_pa_output pa{};
        pa.channel_gains[0] = pa.channel_gains[3] = 1.0f;
        pa.channel_gains[1] = gain / 64.0f;
        pa.channel_gains[2] = 1.0f;
        // The matrix starts as the identity, then one off-diagonal term between -4 and about 3.97
        // is added.
        pa.color_matrix[0] = pa.color_matrix[4] = pa.color_matrix[8] = 1.0f;
        pa.color_matrix[1] = static_cast<float>(static_cast<int8_t>(skew)) / 32.0f;
        ka_ulo_face face[2]{};
        for (ka_ulo_face &f : face)
        {
            f.words[2] = 4000;
            f.words[3] = 4000;
            f.words[22] = skew;
        }
        ka_ulo_face_list list{faces, face, 0, 0, 0};
        ka_ulo_statistics_input in{};
        in.frame_id = frame;
        in.frame_ae_results = &ae;
        in.rgbs_grids = grids;
        in.num_rgbs_grids = 1;
        in.af_grids = fgs;
        in.num_af_grids = 1;
        in.frame_pa_output = &pa;
        // With no faces the list pointer itself is null, so an empty list is never passed.
        in.faces = faces != 0 ? &list : nullptr;
        // Both detectors are skipped when the statistics are refused, but the frame number still
        // advances.
        if (ka_ulo_statistics_set(h, &in) != ka_err_none)
            continue;
        ka_ulo_scd_result *scd = nullptr;
        ka_ulo_scd_run(h, &scd);
        // Frames 4 and 9 run without a focus output, which exercises its absence between frames
        // that have one.
        const ka_ulo_dsd_input dsd{frame % 5 == 4 ? nullptr : &af, 0xFFF};
        uint32_t scene = 0;
        ka_ulo_dsd_run(h, &dsd, &scene);
    }
    ka_ulo_deinit(h);
    return 0;
}
