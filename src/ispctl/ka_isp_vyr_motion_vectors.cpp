/*
 * Turns a motion-vector statistics record into a list of normalised point pairs. The conversion
 * entry point finds the record and chooses the destination, and the decoder checks the frame size
 * and all three region counts before it writes an entry. Entries with too few matches are dropped
 * and the rest packed together across the regions.
 */
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "ulo/core/ka_ulo_bytes.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr uint32_t kEntryBytes = 28;
// Regions start at fixed places, 32, 4344 and 7704, however many entries each one holds.
constexpr uint32_t kRegionOffsets[3] = {32, 32 + 154 * kEntryBytes, 32 + (154 + 120) * kEntryBytes};
constexpr int32_t kMinimumMatches = 100;

int32_t GetI32(const uint8_t *p)
{
    return static_cast<int32_t>(ka_ulo_get_u32(p));
}
} // namespace

ka_err ka_isp_vyr_motion_vectors_from_record(const uint8_t *record, ka_isp_vyr_motion_vectors *list, uint32_t w,
                                             uint32_t h)
{
    if (record == nullptr || list == nullptr || list->entries == nullptr)
        return ka_err_corrupted;
    const uint32_t hw = w / 2, hh = h / 2;
    const int32_t cx = static_cast<int32_t>(hw / 2), cy = static_cast<int32_t>(hh / 2);
    const uint32_t squares = hw * hw + hh * hh;
    // Half the diagonal of the halved frame, so a frame corner lies about 1 from the centre. For
    // 1920 x 1080 the centre is (480, 270) and scale about 550.7; an x of 1920 becomes (960 - 480)
    // / 550.7, about 0.87.
    const float scale = 0.5f * std::sqrt(static_cast<float>(squares));
    // A width or height below 4 gives a centre of 0 and is refused.
    if (cx == 0 || cy == 0 || scale <= FLT_EPSILON)
        return ka_err_corrupted;
    uint64_t entries[3];
    for (uint32_t r = 0; r < 3; ++r)
    {
        entries[r] = static_cast<uint64_t>(ka_ulo_get_u32(record + 8 + 8 * r)) * ka_ulo_get_u32(record + 12 + 8 * r);
        // More entries than the region has room for would read into the next region and past the list.
        if (entries[r] > ka_isp_vyr_motion_region_room[r])
            return ka_err_corrupted;
    }
    auto normalise = [&](int32_t v, int32_t centre) { return static_cast<float>((v >> 1) - centre) / scale; };
    uint32_t k = 0;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t i = 0; i < entries[r]; ++i)
        {
            const uint8_t *e = record + kRegionOffsets[r] + i * kEntryBytes;
            // Exactly 100 matches is still too few; 101 is kept.
            if (GetI32(e + 16) <= kMinimumMatches)
                continue;
            ka_isp_vyr_motion_vector &v = list->entries[k++];
            v.first_x = normalise(GetI32(e), cx);
            v.first_y = normalise(GetI32(e + 4), cy);
            v.second_x = normalise(GetI32(e + 8), cx);
            v.second_y = normalise(GetI32(e + 12), cy);
            v.weight = 1.0f;
        }
    list->count = k;
    return ka_err_none;
}

ka_err ka_isp_vyr_convert_stats_104(ka_isp_vyr_context *context, const ka_binary_data *buffer, uint32_t w, uint32_t h,
                                    ka_isp_vyr_motion_vectors **list)
{
    const uint8_t *record =
        ka_isp_vyr_find_decoder_record(context, buffer, ka_isp_vyr_stats_motion_vectors, ka_isp_vyr_stats_size_104);
    if (record == nullptr || list == nullptr)
        return ka_err_corrupted;
    // A null *list selects the context's own list, which the caller is given only on success.
    ka_isp_vyr_motion_vectors *out = *list != nullptr ? *list : &context->stats_state->motion_vectors;
    const ka_err result = ka_isp_vyr_motion_vectors_from_record(record, out, w, h);
    if (result == ka_err_none)
        *list = out;
    return result;
}
