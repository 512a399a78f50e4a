// White-balance tuning record 260: the fixed block, the brightness table, the light groups with their
// colour-temperature items, light points, light sources and the versioned blocks, all copied out.
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <cstring>

namespace
{
uint64_t Align8(uint64_t n)
{
    return (n + 7) & ~uint64_t{7};
}

template <size_t N> std::array<uint16_t, N> ReadU16s(const uint8_t *p)
{
    std::array<uint16_t, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = ka_ulo_get_u16(p + 2 * i);
    return out;
}

void ClearTables(ka_ulo_awb_tuning *awb)
{
    awb->has_tables = false;
    awb->brightness_table.clear();
    awb->light_groups.clear();
    awb->light_points.clear();
    awb->light_sources.clear();
    awb->gamut_block.reset();
    awb->estimation_rate.reset();
    awb->extra_value.reset();
    awb->extra_table.reset();
    awb->extra_pair_1.reset();
    awb->extra_pair_2.reset();
}
} // namespace

uint16_t ka_ulo_awb_version(const ka_ulo_awb_tuning &awb)
{
    return ka_ulo_get_u16(awb.header + 8);
}

uint16_t ka_ulo_awb_header_u16(const ka_ulo_awb_tuning &awb, uint32_t record_offset)
{
    return record_offset + 2 <= sizeof(awb.header) ? ka_ulo_get_u16(awb.header + record_offset) : 0;
}

void ka_ulo_tuning_parse_awb(const uint8_t *r, uint32_t size, ka_ulo_awb_tuning *awb)
{
    std::memset(awb->header, 0, sizeof(awb->header));
    std::memcpy(awb->header, r, std::min<uint32_t>(size, sizeof(awb->header)));
    ClearTables(awb);
    if (size < 80)
        return;
    const uint8_t version = r[4];
    const uint64_t a = ka_ulo_get_u16(r + 70), b = ka_ulo_get_u16(r + 72), c = ka_ulo_get_u16(r + 74),
                   d = ka_ulo_get_u16(r + 76);
    uint64_t s = 78 + 8 * a + 6 * b + 4 * c + 18 * d;
    if (!(s < size) || b > ka_ulo_awb_max_groups)
        return;
    uint64_t at = 78;
    for (uint64_t i = 0; i < a; ++i, at += 8)
        awb->brightness_table.push_back(
            {ka_ulo_get_u32(r + at), ka_ulo_get_u16(r + at + 4), ka_ulo_get_u16(r + at + 6)});
    for (uint64_t g = 0; g < b; ++g)
    {
        // s already counts every group head, so this one lies inside the record.
        const uint16_t n = ka_ulo_get_u16(r + at + 4);
        s += 26ull * n;
        if (s > size)
            break;
        ka_ulo_awb_light_group group{ka_ulo_get_u32(r + at), n, {}, {}};
        group.items.resize(static_cast<size_t>(n) * ka_ulo_awb_item_words);
        for (size_t i = 0; i < group.items.size(); ++i)
            group.items[i] = ka_ulo_get_u16(r + at + 6 + 2 * i);
        group.corrections.assign(2ull * n, 1024);
        awb->light_groups.push_back(std::move(group));
        at += 6 + 26ull * n;
    }
    if (Align8(s) > size)
    {
        ClearTables(awb);
        return;
    }
    awb->has_tables = true;
    for (uint64_t i = 0; i < c; ++i, at += 4)
        awb->light_points.push_back(ReadU16s<2>(r + at));
    for (uint64_t i = 0; i < d; ++i, at += 18)
        awb->light_sources.push_back(ReadU16s<9>(r + at));
    // Each block is tested against the size every earlier block would take, and read where the last one read
    // ended.
    uint64_t m = 0;
    if (version >= 101 && Align8(s + 46) <= size)
    {
        awb->gamut_block = ReadU16s<23>(r + at);
        at += 46;
    }
    if (version >= 102 && Align8(s + 48) <= size)
    {
        awb->estimation_rate = ka_ulo_get_u16(r + at);
        at += 2;
    }
    if (version >= 103 && Align8(s + 50) <= size)
    {
        awb->extra_value = ka_ulo_get_u16(r + at);
        at += 2;
    }
    if (version >= 104 && Align8(s + 54) <= size && at + 4 <= size)
    {
        ka_ulo_awb_extra_table t{ka_ulo_get_u16(r + at), ka_ulo_get_u16(r + at + 2), {}};
        at += 4;
        if (Align8(s + 54 + 18ull * t.count) <= size && at + 18ull * t.count <= size)
        {
            m = t.count;
            for (uint64_t i = 0; i < m; ++i, at += 18)
                t.entries.push_back(ReadU16s<9>(r + at));
        }
        awb->extra_table = std::move(t);
    }
    const uint64_t e = s + 54 + 18 * m;
    if (version >= 105 && Align8(e + 4) <= size && at + 4 <= size)
    {
        awb->extra_pair_1 = ReadU16s<2>(r + at);
        at += 4;
    }
    if (version >= 106 && Align8(e + 8) <= size && at + 4 <= size)
        awb->extra_pair_2 = ReadU16s<2>(r + at);
}
