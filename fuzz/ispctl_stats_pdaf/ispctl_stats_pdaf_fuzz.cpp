// Record 105 over any bytes: the option byte picks the grid size and the gain-table layout of the simulated PDAF
// sensor's characterisation, and whether the caller's grid or the context's receives the result.
#include "fuzz_seeds.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_pdaf.h"
#include "sim/statsgen/sim_pdaf.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Indexed by the low three option bits. Zero, single-column and single-row sizes are among them,
// and 17 x 12 and 32 x 24 exceed the 16 and 12 the context is created with.
constexpr uint32_t kSizes[8][2] = {{16, 12}, {1, 12}, {16, 1}, {0, 12}, {17, 12}, {8, 6}, {1, 1}, {32, 24}};
constexpr uint16_t kLayouts[4][2] = {{1, 1}, {8, 1}, {1, 6}, {4, 3}};
constexpr uint32_t kGain = 400;

void Check(bool ok, const char *what)
{
    if (!ok)
    {
        std::fprintf(stderr, "pdaf decoder: %s\n", what);
        std::abort();
    }
}

// Keeps the sensor data beside the context created from it. record.grid points into pdaf.gains and
// the destructor destroys the context, so a Sensor must not be copied; the cache holds it by
// unique_ptr.
struct Sensor
{
    sim::PdafSensor pdaf{kGain};
    ka_isp_vyr_context *context = nullptr;
    explicit Sensor(uint32_t layout)
    {
        const uint16_t w = kLayouts[layout][0], h = kLayouts[layout][1];
        // The gains are sized before their address is taken, because a later assign could move
        // them. Their count must match the dimensions written at bytes 22 and 24 of the head:
        // layout 3 is 4 x 3, so 12 gains.
        pdaf.gains.assign(static_cast<size_t>(w) * h, kGain);
        pdaf.record.grid = pdaf.gains.data();
        std::memcpy(pdaf.record.head + 22, &w, 2);
        std::memcpy(pdaf.record.head + 24, &h, 2);
        context = ka_isp_vyr_create(nullptr, &pdaf.cmc, 16, 12, 1, 0);
    }
    ~Sensor()
    {
        ka_isp_vyr_destroy(context);
    }
};

// Builds a sensor on the first use of its layout and keeps it for later inputs, which then share
// its context. The layout must be 0 to 3.
ka_isp_vyr_context *ContextFor(uint32_t layout)
{
    static std::array<std::unique_ptr<Sensor>, 4> sensors;
    if (!sensors[layout])
        sensors[layout] = std::make_unique<Sensor>(layout);
    Check(sensors[layout]->context != nullptr, "no context");
    return sensors[layout]->context;
}

std::vector<std::vector<uint8_t>> Seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    uint8_t options = 0;
    for (double defocus : {-800.0, 0.0, 215.0})
    {
        std::vector<sim::PdafCell> cells(sim::kPdafCells);
        for (uint32_t k = 0; k < sim::kPdafCells; ++k)
            cells[k] = {defocus, k % 5 == 0 ? 0.0 : 1.0, k % 7 == 0};
        sim::PdafRecord r = sim::GeneratePdafRecord(cells, kGain, options);
        std::vector<uint8_t> seed{options};
        seed.insert(seed.end(), r.buffer.begin(), r.buffer.end());
        seeds.push_back(std::move(seed));
        // The step gives option bytes 0x00, 0x29 and 0x52, which select sizes 0, 1 and 2 and
        // layouts 0, 1 and 2; only 0x29 has the bit that asks for the context's grid.
        options = static_cast<uint8_t>(options + 0x29);
    }
    return seeds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (std::getenv("ORVEX_FUZZ_WRITE_SEEDS") != nullptr)
        fuzz_seeds::WriteSeedsIfAsked(Seeds(), "generated_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *in, size_t size)
{
    const uint8_t options = size > 0 ? in[0] : 0;
    std::vector<uint8_t> bytes(size > 0 ? in + 1 : in, in + size);
    const ka_binary_data data{bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_isp_vyr_context *context = ContextFor((options >> 3) & 3);
    const uint32_t w = kSizes[options & 7][0], h = kSizes[options & 7][1];
    // 16 x 12 is 192 cells, so element 192 lies just past them and must keep its fill pattern.
    std::vector<int32_t> shifts(193, 0x5a5a5a5a);
    std::vector<uint8_t> confidence(193, 0xa5);
    ka_isp_vyr_pdaf_grid own{0, nullptr, shifts.data(), confidence.data(), 0, 0};
    ka_isp_vyr_pdaf_grid *grid = (options & 0x20) != 0 ? nullptr : &own;
    const ka_err r = ka_isp_vyr_convert_stats_105(context, &data, w, h, &grid);
    Check(r == ka_err_none || r == ka_err_corrupted || r == ka_err_argument, "unexpected result");
    if (r != ka_err_none)
    {
        Check(shifts[0] == 0x5a5a5a5a && confidence[0] == 0xa5, "a failed decode wrote");
        return 0;
    }
    Check(grid != nullptr && grid->width == w && grid->height == h, "grid size not kept");
    Check(shifts[192] == 0x5a5a5a5a, "past the caller's grid");
    // The bound is 400 * 6 = 2400 in either direction. Widening before abs matters because the
    // smallest int32_t has no positive counterpart in 32 bits.
    for (uint32_t k = 0; k < w * h; ++k)
        Check(std::abs(static_cast<int64_t>(grid->shift[k])) <= int64_t{kGain} * 6, "shift beyond the profile");
    return 0;
}
