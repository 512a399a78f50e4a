// White balance over an AWB tuning record whose fixed parameters, tables and versioned blocks come from the input
// (its light group stays well formed, so a colour locus is built), then runs in the modes, ranges, image points,
// faces and statistics grids the input describes.
#include "fuzz_reader.h"
#include "fuzz_seeds.h"
#include "ulo/awb/ka_ulo_awb_state.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using fuzz_reader::Reader;

// Builds a record byte by byte, low byte first whatever the host's byte order: U32(0x12345678)
// appends 78 56 34 12.
struct Bytes
{
    std::vector<uint8_t> b;
    void U16(uint16_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
};

// Fixed point with 1024 as one, rounded to nearest: 0.656 becomes 671.744 and is stored as 672.
uint16_t Q10(double v)
{
    return static_cast<uint16_t>(std::lround(v * 1024));
}

// Writes the record in order while drawing its free values from the reader, so the order of the
// Take calls defines the input layout. Seeds() follows that layout; a Take added or moved here
// shifts the meaning of each later seed byte.
std::vector<uint8_t> AwbRecord(Reader &r)
{
    Bytes w;
    // Holds the place of the record size, which is known only once everything is appended.
    w.U32(0);
    w.b.push_back(106);
    w.b.push_back(0);
    w.U16(260);
    w.U16(static_cast<uint16_t>(r.Take<uint8_t>() % 6)); // 0 refuses the state, 1 keeps the defaults
    const uint16_t points = static_cast<uint16_t>(2 + r.Take<uint8_t>() % 40);
    // Ten bytes are written by now, so at is also the offset of the word being appended. Offset 42
    // gets the bounded point count, 2..41, instead of a free word.
    for (uint32_t at = 10; at < 70; at += 2)
        w.U16(at == 42 ? points : r.Take<uint16_t>());
    // These counts are written first and then drive the loops below, so the announced and the
    // actual number of entries agree.
    const uint16_t a = r.Take<uint8_t>() % 4, c = r.Take<uint8_t>() % 8, d = r.Take<uint8_t>() % 4;
    w.U16(a);
    w.U16(1);
    w.U16(c);
    w.U16(d);
    for (uint16_t i = 0; i < a; ++i)
    {
        w.U32(r.Take<uint16_t>());
        w.U16(r.Take<uint16_t>());
        w.U16(r.Take<uint16_t>());
    }
    // One light group through three white points, with edges across the curve.
    const double white[3][2] = {{0.656, 0.737}, {0.847, 0.506}, {1.094, 0.319}};
    const uint16_t kelvin[3] = {6500, 4000, 2800};
    w.U32(0);
    w.U16(3);
    for (int i = 0; i < 3; ++i)
    {
        w.U16(kelvin[i]);
        // The offsets (0.6, 0.8) form a unit vector, so half is the true distance from the white
        // point. For the first point and 0.04 the pair is (0.680, 0.769) and (0.632, 0.705),
        // stored as 696, 787 and 647, 722.
        const double widths[3] = {0.04, 0.08, 0.02};
        for (double half : widths)
            for (double sign : {1.0, -1.0})
            {
                w.U16(Q10(white[i][0] + sign * half * 0.6));
                w.U16(Q10(white[i][1] + sign * half * 0.8));
            }
    }
    for (uint16_t i = 0; i < 2 * c + 9 * d; ++i)
        w.U16(r.Take<uint16_t>());
    for (int i = 0; i < 23 + 2; ++i) // version 101 block, 102 and 103
        w.U16(r.Take<uint16_t>());
    // m is drawn before the word that precedes it in the record, so input order and record order
    // differ here.
    const uint16_t m = r.Take<uint8_t>() % 3;
    w.U16(r.Take<uint16_t>());
    w.U16(m);
    for (int i = 0; i < 9 * m + 4; ++i)
        w.U16(r.Take<uint16_t>());
    // Padding comes before the size is stored, so the size counts it. With a, c, d and m all 0 the
    // record is 224 bytes and needs none; with c at 1 it is 228 and grows to 232.
    while (w.b.size() % 8 != 0)
        w.b.push_back(0);
    ka_ulo_put_u32(w.b.data(), static_cast<uint32_t>(w.b.size()));
    return w.b;
}
// Seeds: the simulated module's fixed parameters (two), then two with random ones but a usable brightness ramp,
// the last of the second generation; statistics and run arguments from a fixed pseudo-random sequence.
std::vector<std::vector<uint8_t>> Seeds()
{
    // Pairs of record offset and value; an offset that is not listed becomes 0 in the first two
    // seeds.
    const std::pair<uint32_t, uint16_t> module[] = {
        {18, 256}, {20, 5000},  {22, 3},    {24, 2},     {26, 13},  {28, 77},  {30, 77},  {32, 77},
        {34, 4},   {38, 384},   {40, 5},    {44, 307},   {46, 410}, {50, 333}, {54, 102}, {56, 5},
        {58, 3},   {60, 13107}, {62, 5898}, {64, 25610}, {66, 26},  {68, 128}};
    uint32_t state = 41;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 0; i < 4; ++i)
    {
        // The two bytes AwbRecord takes first. 3 and 4 pass its remainder by 6 unchanged, and 18,
        // 23, 28, 33 give 20, 25, 30 and 35 points.
        std::vector<uint8_t> b{static_cast<uint8_t>(i == 3 ? 4 : 3), static_cast<uint8_t>(18 + i * 5)};
        for (uint32_t at = 10; at < 70; at += 2)
        {
            // AwbRecord takes no word for offset 42; one written here would shift all the
            // following values by two bytes.
            if (at == 42)
                continue;
            uint16_t v = static_cast<uint16_t>(next() | (next() << 8));
            if (i < 2)
            {
                v = 0;
                for (const auto &[offset, value] : module)
                    if (offset == at)
                        v = value;
            }
            else if (at == 64)
                v = 10 | (200 << 8);
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
        for (int k = 0; k < 700 + 300 * i; ++k)
            b.push_back(next());
        seeds.push_back(std::move(b));
    }
    return seeds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked(Seeds(), "generated_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{data, size};
    ka_ulo_tuning_records *records = ka_ulo_tuning_records_create();
    if (records == nullptr)
        return 0;
    const std::vector<uint8_t> record = AwbRecord(r);
    ka_ulo_tuning_record_parse(record.data(), records);
    ka_ulo_tuning tuning;
    tuning.records = records;
    tuning.color_locus = ka_ulo_color_locus_build(nullptr, records, nullptr, nullptr);
    ka_ulo_awb_state *awb = ka_ulo_awb_init(&tuning, nullptr, nullptr, nullptr, nullptr, nullptr);
    ka_ulo_stats_store *store = ka_ulo_stats_store_init(nullptr, nullptr, 64, 64, 2, nullptr, nullptr);
    // If either creation failed, the frames are skipped but control still reaches the release
    // calls below.
    if (awb != nullptr && store != nullptr)
    {
        for (int frame = 0; frame < 3; ++frame)
        {
            const uint16_t w = 1 + r.Take<uint8_t>() % 64, h = 1 + r.Take<uint8_t>() % 64;
            std::vector<uint8_t> cells(static_cast<size_t>(w) * h * 5);
            const uint8_t base = r.Take<uint8_t>();
            // Here every byte of a cell costs an input byte. The sum wraps at 256: base 250, a
            // draw of 10 and the fifth byte's 28 make 288, stored as 32.
            for (size_t i = 0; i < cells.size(); ++i)
                cells[i] = static_cast<uint8_t>(base + r.Take<uint8_t>() % 32 + (i % 5) * 7);
            ka_ulo_rgbs_grid grid{cells.data(), w, h, 1, 0};
            ka_ulo_rgbs_grid *grids[1] = {&grid};
            ka_ulo_ae_exposure_params exposure{};
            exposure.num_stages = 1;
            exposure.stages[0].gain = static_cast<float>(r.Take<uint8_t>()) / 16.0f;
            ka_ulo_ae_exposure_result result{};
            result.exposure = &exposure;
            ka_ulo_ae_flash flash{r.Take<uint8_t>() % 5u, 0};
            ka_ulo_ae_results ae{};
            ae.exposures = &result;
            ae.num_exposures = 1;
            ae.flashes = &flash;
            ae.num_flashes = 1;
            std::vector<ka_ulo_face> faces(ka_ulo_max_faces);
            for (auto &f : faces)
                for (int k = 0; k < 5; ++k)
                    f.words[k] = r.Take<uint16_t>() % 9000u;
            // The remainder keeps its sign, so count is -10..10. The converter gets the list only
            // when the count is positive.
            ka_ulo_face_list list{static_cast<int32_t>(r.Take<int8_t>() % 11), faces.data(), r.Take<uint8_t>(),
                                  r.Take<uint8_t>(), 0};
            ka_ulo_statistics *set = ka_ulo_stats_convert(
                store, frame, 33333ull * frame, &ae, nullptr, grids, 1, nullptr, nullptr, 0, nullptr, 0, nullptr,
                list.count > 0 ? &list : nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, flash.status == 3);
            if (set != nullptr && set->faces != nullptr)
                set->faces->count = list.count; // the caller's count, unchecked
            const uint32_t range[2] = {r.Take<uint16_t>(), r.Take<uint16_t>()};
            const uint32_t point[2] = {r.Take<uint16_t>() % 9000u, r.Take<uint16_t>() % 9000u};
            const uint32_t mode = r.Take<uint8_t>() % 16;
            const float time = static_cast<float>(r.Take<int8_t>()) / 32.0f;
            // An odd byte switches the shared state to version 4, and nothing here switches it
            // back for later frames.
            if (r.Take<uint8_t>() & 1)
                awb->params.version = 4;
            ka_ulo_awb_run_core(set, awb, mode, range, point, time);
        }
    }
    // The state goes before the colour locus and the records it was created from.
    ka_ulo_stats_store_deinit(store);
    ka_ulo_awb_deinit(awb);
    ka_ulo_color_locus_free(tuning.color_locus);
    ka_ulo_tuning_records_free(records);
    return 0;
}
