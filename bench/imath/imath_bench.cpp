// Hot paths of the imaging math at the sizes the 3A library uses: per-frame history filtering and the
// resampling of statistics and shading grids (statistics grids reach 150 x 150).
#include "bench/bench_report.h"
#include "imath/ka_ulo_grid.h"
#include "imath/ka_ulo_history.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

// Synthetic input of fixed patterns is fed to the history filters and grid resizers, with buffers
// allocated before each loop so that only filling, filtering or resampling is timed. The history
// benchmarks push one frame and read the filtered result back in each iteration, so state builds
// up in the history from frame to frame. The grid benchmarks repeat one call on unchanged input.
// Results go through DoNotOptimize so that the compiler must treat them as used.
void BM_HistoryPushGet(benchmark::State &state)
{
    const int32_t mode = static_cast<int32_t>(state.range(0));
    const uint32_t width = static_cast<uint32_t>(state.range(1));
    const uint32_t depth = 8;
    ka_ulo_history *h = ka_ulo_history_create_float(mode, depth, nullptr, width);
    std::vector<float> v(width), out(width);
    uint64_t ts = 0;
    uint32_t frame = 0;
    for (auto _ : state)
    {
        // The fill is part of the timed loop. Values stay within 0 to 100 and shift with the frame
        // number, so successive pushes differ.
        for (uint32_t e = 0; e < width; ++e)
            v[e] = static_cast<float>((frame * 7 + e * 13) % 101);
        ts += 33333;
        // Mode 4 takes the push that carries a weight, which cycles through 1, 2 and 3 with the
        // frame number.
        if (mode == 4)
            ka_ulo_history_push_weighted_float(h, v.data(), 1.0f + (frame % 3), ts, 1000000, 4);
        else
            ka_ulo_history_push_float(h, v.data(), ts, 1000000, 4);
        ka_ulo_history_get_float(h, out.data());
        benchmark::DoNotOptimize(out.data());
        ++frame;
    }
    ka_ulo_history_destroy(h);
    // An item is one element, not one frame, so rates for widths 1, 64 and 1024 can be compared.
    state.SetItemsProcessed(state.iterations() * width);
}
// The product of six modes and three widths gives 18 runs.
BENCHMARK(BM_HistoryPushGet)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 64, 1024}});

// The integer counterpart keeps the width at 64 and pushes without a weight in each mode, 4
// included.
void BM_HistoryPushGetInt(benchmark::State &state)
{
    const int32_t mode = static_cast<int32_t>(state.range(0));
    const uint32_t width = 64;
    ka_ulo_history *h = ka_ulo_history_create_int(mode, 8, nullptr, width);
    std::vector<int32_t> v(width), out(width);
    uint64_t ts = 0;
    int32_t frame = 0;
    for (auto _ : state)
    {
        for (uint32_t e = 0; e < width; ++e)
            v[e] = (frame * 7 + static_cast<int32_t>(e) * 13) % 1001;
        ts += 33333;
        ka_ulo_history_push_int(h, v.data(), ts, 1000000, 4);
        ka_ulo_history_get_int(h, out.data());
        benchmark::DoNotOptimize(out.data());
        ++frame;
    }
    ka_ulo_history_destroy(h);
}
BENCHMARK(BM_HistoryPushGetInt)->DenseRange(0, 5);

// The remainder term keeps the ramp from being a flat plane. The largest grid used here, 150 x
// 150, peaks at 1000 + 5513 + 7897 + 16 = 14,426 in its last cell, well inside 16 bits; a much
// larger grid would wrap in the cast.
std::vector<uint16_t> Ramp16(int w, int h)
{
    std::vector<uint16_t> g(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g[y * w + x] = static_cast<uint16_t>(1000 + 37 * x + 53 * y + (x * y) % 17);
    return g;
}

void BM_ResizeGridU16(benchmark::State &state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int ow = static_cast<int>(state.range(2)), oh = static_cast<int>(state.range(3));
    const std::vector<uint16_t> in = Ramp16(w, h);
    std::vector<uint16_t> out(static_cast<size_t>(ow) * oh);
    for (auto _ : state)
    {
        ka_ulo_resize_grid_u16_plain(in.data(), w, h, out.data(), ow, oh);
        benchmark::DoNotOptimize(out.data());
    }
    // Output cells are counted, so enlarging to 150 x 150 is 22,500 items per call whatever the
    // input size.
    state.SetItemsProcessed(state.iterations() * ow * oh);
}
// The sizes cover a moderate enlargement, a reduction and a steep enlargement from a small grid.
BENCHMARK(BM_ResizeGridU16)->Args({80, 60, 150, 150})->Args({150, 150, 32, 24})->Args({17, 13, 150, 150});

void BM_ResizeGridQ12(benchmark::State &state)
{
    const int w = 150, h = 150, ow = 80, oh = 60;
    // The input covers both signs: it runs from -2,000,000 up to 976 * 4096 - 2,000,000 =
    // 1,997,696, then starts again.
    std::vector<int32_t> in(w * h), out(ow * oh);
    for (int i = 0; i < w * h; ++i)
        in[i] = (i % 977) * 4096 - 2000000;
    for (auto _ : state)
    {
        ka_ulo_resize_grid_q12(in.data(), w, h, out.data(), ow, oh);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * ow * oh);
}
BENCHMARK(BM_ResizeGridQ12);

// Four shading channels upsampled from a calibration grid to a statistics grid.
void BM_UpsampleGridsBicubic(benchmark::State &state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int ow = static_cast<int>(state.range(2)), oh = static_cast<int>(state.range(3));
    std::vector<std::vector<uint16_t>> in(4, Ramp16(w, h));
    std::vector<std::vector<float>> out(4, std::vector<float>(static_cast<size_t>(ow) * oh));
    // The call takes one pointer per channel, and these point into the vectors above, which must
    // not be resized while the loop runs.
    const uint16_t *ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float *outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    for (auto _ : state)
    {
        ka_ulo_upsample_grids_u16(ins, outs, w, h, ow, oh, 4);
        benchmark::DoNotOptimize(outs[3]);
    }
    // All four channels count, so a 150 x 150 output is 90,000 items per call.
    state.SetItemsProcessed(state.iterations() * 4 * ow * oh);
}
BENCHMARK(BM_UpsampleGridsBicubic)->Args({17, 13, 150, 150})->Args({33, 25, 150, 150})->Args({17, 13, 64, 48});

void BM_UpsampleBicubicU16(benchmark::State &state)
{
    const int w = 17, h = 13, ow = 150, oh = 150;
    const std::vector<uint16_t> in = Ramp16(w, h);
    std::vector<uint16_t> out(ow * oh);
    for (auto _ : state)
    {
        // This call takes height before width for both grids, the reverse of the resize calls
        // above. The compiler would not notice a swap of 13 and 17, as both are plain ints.
        ka_ulo_upsample_bicubic_u16(in.data(), h, w, 4, out.data(), oh, ow);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * ow * oh);
}
BENCHMARK(BM_UpsampleBicubicU16);

void BM_DownscaleArea(benchmark::State &state)
{
    const int w = 150, h = 150, ow = static_cast<int>(state.range(0)), oh = static_cast<int>(state.range(1));
    std::vector<float> in(w * h);
    // Values run from 0 to 250/251, just below 1.
    for (int i = 0; i < w * h; ++i)
        in[i] = static_cast<float>(i % 251) / 251.0f;
    std::vector<uint16_t> out(ow * oh);
    const float *ins[1] = {in.data()};
    uint16_t *outs[1] = {out.data()};
    for (auto _ : state)
    {
        ka_ulo_downscale_area_float(ins, outs, w, h, ow, oh, 1, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    // Input cells are counted here, unlike in the other grid benchmarks, so both output sizes
    // report 22,500 items per call.
    state.SetItemsProcessed(state.iterations() * w * h);
}
// Neither size divides 150 evenly on both axes: 32 x 24 gives steps of 4.6875 and 6.25, and 100 x
// 75 gives 1.5 and 2.
BENCHMARK(BM_DownscaleArea)->Args({32, 24})->Args({100, 75});

void BM_ResizeNearest(benchmark::State &state)
{
    const int w = 150, h = 150, ow = 64, oh = 48;
    std::vector<uint32_t> in(w * h), out(ow * oh);
    // Each cell holds its own index, so no two source cells are alike.
    for (int i = 0; i < w * h; ++i)
        in[i] = static_cast<uint32_t>(i);
    for (auto _ : state)
    {
        ka_ulo_resize_nearest_u32(in.data(), w, h, out.data(), ow, oh);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * ow * oh);
}
BENCHMARK(BM_ResizeNearest);

} // namespace

ORVEX_BENCH_MAIN()
