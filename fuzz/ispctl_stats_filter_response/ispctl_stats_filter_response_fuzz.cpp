// Record 101 over any bytes, into the caller's grid and into the context's.
#include "ispctl_stats_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // With the seed variable set, this ends the process before any input runs; the seeds carry
    // record 101 alone.
    stats_fuzz::WriteSeedsIfAsked(101, "generated_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *in, size_t size)
{
    using namespace stats_fuzz;
    Input input(in, size);
    ka_isp_vyr_context *context = ContextFor(input.options);
    // Each plane takes 64 * 48 * 4 = 12288 bytes, so both and the grid header fit in 65536.
    Arena arena(64 * 1024);
    ka_isp_vyr_af_grid *own = arena.Take<ka_isp_vyr_af_grid>(1);
    own->filter_1 = arena.Take<uint32_t>(kGridW * kGridH);
    own->filter_2 = arena.Take<uint32_t>(kGridW * kGridH);
    // Copied only after the plane pointers are set, so the comparison covers them as well as the
    // 0xA5 fill.
    const std::vector<uint8_t> before = arena.bytes;
    ka_isp_vyr_af_grid *grid = own;
    const ka_err r = ka_isp_vyr_convert_filter_response_grid(context, &input.data, &grid);
    Check(r == ka_err_none || r == ka_err_corrupted, "unexpected result");
    Check(r == ka_err_none || arena.bytes == before, "a failed decode wrote");
    Check(grid == own, "the caller's grid was replaced");
    if (r == ka_err_none)
        Check(static_cast<uint32_t>(own->width) * own->height <= ka_isp_vyr_af_record_cells, "grid too large");
    // A null grid selects the context's own; the same input must give the same result, and the
    // pointer stays null on failure.
    ka_isp_vyr_af_grid *none = nullptr;
    const ka_err r2 = ka_isp_vyr_convert_filter_response_grid(context, &input.data, &none);
    Check(r2 == r && (none != nullptr) == (r == ka_err_none), "the default grid was handed out wrongly");
    return 0;
}
