// The validity test and the record walk of a tuning binary, with the relocation trailer of every record.
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>
#include <vector>

namespace
{
ka_err Visit(void *context, const ka_ulob_record *record)
{
    const auto *binary = static_cast<const ka_binary_data *>(context);
    if (record->offset + static_cast<uint64_t>(record->size) > binary->size)
        __builtin_trap();
    ka_ulob_trailer trailer;
    if (ka_ulob_read_trailer(record, &trailer) == 0)
        for (uint32_t i = 0; i < trailer.pair_count; ++i)
            ka_ulob_trailer_pair(&trailer, i);
    return ka_err_none;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> binary(data, data + size);
    ka_binary_data view{binary.data(), static_cast<uint32_t>(binary.size())};
    ka_mkn_check_binary(&view, ka_ulob_magic);
    ka_mkn_check_binary(&view, 0);
    ka_ulob_walk(&view, Visit, &view);
    ka_ulob_record found;
    ka_ulob_find_record(&view, 722, &found);
    return 0;
}
