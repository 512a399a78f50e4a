// Record 103 over any bytes, into the caller's sets and into the context's.
#include "ispctl_stats_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    stats_fuzz::WriteSeedsIfAsked(103, "generated_");
    return 0;
}

// Decodes the same input twice, first into two sets built in the arena and then through null set
// pointers, and requires the same result code both times.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *in, size_t size)
{
    using namespace stats_fuzz;
    Input input(in, size);
    ka_isp_vyr_context *context = ContextFor(input.options);
    Arena arena(16 * 1024);
    ka_isp_vyr_histogram_set *own[2];
    for (auto &set : own)
    {
        set = arena.Take<ka_isp_vyr_histogram_set>(1);
        for (uint32_t **t :
             {&set->bins_0, &set->bins_1, &set->bins_2, &set->bins_sum, &set->bins_sum_copy, &set->bins_3})
            *t = arena.Take<uint32_t>(ka_isp_vyr_histogram_bins);
    }
    // The snapshot comes after the bin pointers are stored: the sets lie in the arena too, so
    // storing them later would look like a write by the decoder.
    const std::vector<uint8_t> before = arena.bytes;
    ka_isp_vyr_histogram_set *sets[2] = {own[0], own[1]};
    const ka_err r = ka_isp_vyr_convert_histograms(context, &input.data, sets);
    Check(r == ka_err_none || r == ka_err_corrupted, "unexpected result");
    Check(r == ka_err_none || arena.bytes == before, "a failed decode wrote");
    // With total_0 at 100, the summed histogram must count 300.
    if (r == ka_err_none)
        Check(own[0]->total_sum == 3 * own[0]->total_0, "sum total");
    // Null entries ask for the context's sets, which may appear only on success.
    ka_isp_vyr_histogram_set *none[2] = {};
    const ka_err r2 = ka_isp_vyr_convert_histograms(context, &input.data, none);
    Check(r2 == r && (none[0] != nullptr) == (r == ka_err_none), "the default sets were handed out wrongly");
    return 0;
}
