// Record 104 over any bytes, for frame sizes from the option byte, into the caller's list and the context's.
#include "ispctl_stats_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    stats_fuzz::WriteSeedsIfAsked(104, "generated_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *in, size_t size)
{
    using namespace stats_fuzz;
    Input input(in, size);
    ka_isp_vyr_context *context = ContextFor(input.options);
    // The unused option bits choose odd frame sizes too.
    const uint32_t w = (input.options & 0x40) != 0 ? 3 : 320, h = (input.options & 0x80) != 0 ? 5 : 240;
    Arena arena(8 * 1024);
    ka_isp_vyr_motion_vectors *own = arena.Take<ka_isp_vyr_motion_vectors>(1);
    own->entries = arena.Take<ka_isp_vyr_motion_vector>(ka_isp_vyr_motion_vector_room);
    const std::vector<uint8_t> before = arena.bytes;
    ka_isp_vyr_motion_vectors *list = own;
    const ka_err r = ka_isp_vyr_convert_stats_104(context, &input.data, w, h, &list);
    Check(r == ka_err_none || r == ka_err_corrupted, "unexpected result");
    Check(r == ka_err_none || arena.bytes == before, "a failed decode wrote");
    if (r == ka_err_none)
        Check(own->count <= ka_isp_vyr_motion_vector_room, "list past its room");
    ka_isp_vyr_motion_vectors *none = nullptr;
    const ka_err r2 = ka_isp_vyr_convert_stats_104(context, &input.data, w, h, &none);
    Check(r2 == r && (none != nullptr) == (r == ka_err_none), "the default list was handed out wrongly");
    return 0;
}
