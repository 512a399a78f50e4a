// Record 102 over any bytes, for every sensor kind, with and without IR coefficients and an IR-grid reference.
#include "ispctl_stats_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    stats_fuzz::WriteSeedsIfAsked(102, "generated_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *in, size_t size)
{
    using namespace stats_fuzz;
    Input input(in, size);
    ka_isp_vyr_context *context = ContextFor(input.options);
    // A 5 x 4 coefficient grid, values from the option byte.
    std::vector<uint16_t> coefficient(20, static_cast<uint16_t>(input.options) << 2);
    // The three planes share one array of 20 values, which must stay alive through the decode
    // because the grid only points to it. The largest option byte, 255, gives 1020.
    const ka_isp_vyr_ir_coefficient_grid coefficients{5, 4, coefficient.data(), coefficient.data(), coefficient.data()};
    const ka_isp_vyr_ir_coefficient_grid *given = (input.options & kCoefficients) != 0 ? &coefficients : nullptr;
    Arena arena(64 * 1024);
    ka_isp_vyr_rgbs_grid *own[2];
    for (auto &g : own)
    {
        g = arena.Take<ka_isp_vyr_rgbs_grid>(1);
        g->cells = arena.Take<ka_isp_vyr_rgbs_cell>(kGridW * kGridH);
    }
    ka_isp_vyr_ir_grid *own_ir = arena.Take<ka_isp_vyr_ir_grid>(1);
    own_ir->cells = arena.Take<uint16_t>(kGridW * kGridH);
    // Taken once the cell pointers are in place, since the grid structs are part of the compared
    // bytes.
    const std::vector<uint8_t> before = arena.bytes;
    ka_isp_vyr_rgbs_grid *grids[2] = {own[0], own[1]};
    ka_isp_vyr_ir_grid *ir = own_ir;
    const ka_err r = ka_isp_vyr_convert_rgbs_grid_ir(context, &input.data, given, nullptr, grids, &ir);
    Check(r == ka_err_none || r == ka_err_corrupted || r == ka_err_argument, "unexpected result");
    // Only a corrupted record is held to leaving the arena untouched; an argument error is
    // accepted without that check.
    Check(r != ka_err_corrupted || arena.bytes == before, "a failed decode wrote");
    ka_isp_vyr_rgbs_grid *none[2] = {};
    // This call takes no coefficients and no IR grid, so its result is not compared with the first
    // one. A corrupted record must leave both pointers null.
    const ka_err r2 = ka_isp_vyr_convert_rgbs_grid(context, &input.data, none);
    Check(r2 != ka_err_corrupted || (none[0] == nullptr && none[1] == nullptr), "a refused decode handed out");
    return 0;
}
