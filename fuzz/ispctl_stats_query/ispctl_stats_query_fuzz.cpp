// The record search and the query over any bytes: every record found lies inside the buffer with its size.
#include "ispctl_stats_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    stats_fuzz::WriteSeedsIfAsked(0, "generated_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *in, size_t size)
{
    stats_fuzz::Input input(in, size);
    ka_isp_vyr_context *context = stats_fuzz::ContextFor(input.options);
    ka_isp_vyr_stats_presence presence{};
    stats_fuzz::Check(ka_isp_vyr_query_stats(context, &input.data, &presence) == ka_err_none, "query failed");
    // The order must follow the presence flags as they lie in memory from rgbs on, since flags[i]
    // is compared with the search for kIds[i].
    static constexpr uint32_t kIds[8] = {102, 101, 103, 104, 106, 107, 108, 105};
    const uint8_t *flags = &presence.rgbs;
    for (uint32_t i = 0; i < 8; ++i)
    {
        const uint8_t *record = ka_isp_vyr_find_stats_record(&input.data, kIds[i]);
        stats_fuzz::Check((record != nullptr) == (flags[i] == 1), "query and search disagree");
        if (record == nullptr)
            continue;
        const size_t offset = static_cast<size_t>(record - input.bytes.data());
        const uint32_t record_size = ka_ulo_get_u32(record + 4);
        // The size word sits at bytes 4 to 7 of the record, so a size below 8 could not even cover
        // it. A record at offset 16 with size 24 needs a buffer of at least 40 bytes.
        stats_fuzz::Check(offset % 8 == 0 && record_size >= 8 && offset + record_size <= input.bytes.size(),
                          "record outside the buffer");
    }
    return 0;
}
