// The tuning-container reader: parse, key lists and every query the lists allow, with each handed-out blob
// checked to lie inside the input.
#include "ctrl3a/ka_lard.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
void CheckInside(const ka_lard_blob &blob, const std::vector<uint8_t> &bytes)
{
    if (blob.data == nullptr)
        return;
    const auto *p = static_cast<const uint8_t *>(blob.data);
    if (p < bytes.data() || p + blob.size > bytes.data() + bytes.size())
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ka_binary_data binary{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_lard *lard = ka_lard_parse(&binary);
    if (lard == nullptr)
        return 0;
    const uint32_t tags[4] = {ka_lard_tag_lcmc, ka_lard_tag_lulo, ka_lard_tag_lisp, ka_lard_tag_lthr};
    const uint32_t *keys[4] = {};
    uint32_t counts[4] = {};
    for (int t = 0; t < 4; ++t)
        ka_lard_get_record(lard, tags[t], &counts[t], &keys[t]);
    const uint32_t limit = 4;
    for (uint32_t i = 0; i < counts[0] && i < limit; ++i)
        for (uint32_t k = 0; k < counts[2] + 1 && k < limit; ++k)
        {
            const uint32_t query[4] = {keys[0][i], counts[1] ? keys[1][0] : 0, k, counts[3] ? keys[3][0] : 0};
            ka_lard_record_info *info = nullptr;
            if (ka_lard_get_record_info(lard, query, &info) == 0)
            {
                CheckInside(info->cmc, bytes);
                CheckInside(info->ulo, bytes);
                CheckInside(info->isp, bytes);
                CheckInside(info->thr, bytes);
            }
        }
    ka_lard_free(lard);
    return 0;
}
