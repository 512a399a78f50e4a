#include "pgc/program_control_init_channels.h"

#include "psys/psys_bytes.h"

#include <cstring>

using namespace ka_qmz_bytes;

namespace
{

// Ports per DMA kind; kinds past 2 keep small values no device relies on.
constexpr uint8_t kPortCounts[] = {9, 21, 16, 2, 2, 2};

struct dma_kind_address
{
    uint32_t base;
    uint32_t files[4][2]; // offset, stride
};
constexpr dma_kind_address kKindAddresses[KA_QMZ_PROGRAM_CONTROL_INIT_DMA_KINDS] = {
    {0x3350000, {{0, 16}, {0x400, 16}, {0x800, 32}, {0xc00, 32}}},
    {0x302c000, {{0, 16}, {0x400, 16}, {0x800, 32}, {0xc00, 32}}},
    {0x3213000, {{0, 16}, {0x400, 16}, {0x800, 32}, {0xc00, 32}}},
};

// Region bases; 0 both for regions whose offsets are device addresses already and for regions without a base,
// which map to 0 whatever the offset.
struct region
{
    bool mapped;
    uint32_t base;
};
constexpr uint32_t kRegionCount = 37;
constexpr region kRegions[kRegionCount] = {
    {true, 0x119000},  {true, 0x131000},  {false, 0},        {false, 0},        {false, 0},        {true, 0},
    {false, 0},        {false, 0},        {true, 0},         {true, 0},         {true, 0},         {true, 0x3024000},
    {true, 0x3218000}, {true, 0x3234000}, {true, 0x3043000}, {true, 0x3040000}, {true, 0x3034d00}, {true, 0x3048000},
    {false, 0},        {true, 0x300c000}, {true, 0x300cc00}, {true, 0x300c400}, {false, 0},        {false, 0},
    {true, 0x3211500}, {true, 0x300e000}, {true, 0x300e400}, {true, 0x2ac000},  {true, 0x2ac400},  {true, 0},
    {true, 0x3210000}, {true, 0},         {true, 0},         {true, 0},         {true, 0},         {true, 0},
    {true, 0x300e800},
};

bool in_range(int32_t id, int32_t low, int32_t high)
{
    return id >= low && id <= high;
}

} // namespace

uint8_t ka_qmz_program_control_init_get_device_port_count(uint32_t dma_kind)
{
    return dma_kind < sizeof(kPortCounts) ? kPortCounts[dma_kind] : 0;
}

uint8_t ka_qmz_program_control_init_channel_preamble_size(uint32_t dma_kind, uint32_t port)
{
    const uint32_t n = ka_qmz_program_control_init_get_device_port_count(dma_kind);
    if (port < (n < 32 ? n : 32))
        return 56;
    if (port >= 32 && port < 32 + n)
        return 48;
    return 0;
}

uint32_t ka_qmz_program_control_init_channel_descriptor_size()
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_CHANNEL_DESCRIPTOR_SIZE;
}

uint32_t ka_qmz_program_control_init_channel_header_size(uint32_t dma_kind, uint32_t port, int8_t flag)
{
    return flag != 0 && ka_qmz_program_control_init_channel_preamble_size(dma_kind, port) != 0 ? 28 : 12;
}

uint32_t ka_qmz_program_control_init_channel_base_offset(uint32_t)
{
    return 0;
}

uint16_t ka_qmz_program_control_init_channel_id(uint32_t dma_kind, uint32_t port)
{
    return static_cast<uint16_t>(((28u | dma_kind) << 6) | (port & 63));
}

uint32_t ka_qmz_program_control_init_port_register(uint32_t dma_kind, uint32_t port, uint32_t file)
{
    if (dma_kind >= KA_QMZ_PROGRAM_CONTROL_INIT_DMA_KINDS || file >= 4)
        return 0;
    const dma_kind_address &k = kKindAddresses[dma_kind];
    return k.base + k.files[file][0] + port * k.files[file][1];
}

uint32_t ka_qmz_program_control_init_map_region_address(uint32_t, ka_qmz_program_control_init_region_address address)
{
    if (address.region_id < 0 || static_cast<uint32_t>(address.region_id) >= kRegionCount ||
        !kRegions[address.region_id].mapped)
        return 0;
    return kRegions[address.region_id].base + address.offset;
}

uint32_t ka_qmz_program_control_init_region_class(int32_t id)
{
    if (id == 7)
        return 3;
    if (in_range(id, 8, 11))
        return 5;
    if (in_range(id, 12, 17))
        return 6;
    if (id == 29)
        return 2;
    if (id == 33)
        return 4;
    return 0;
}

uint32_t ka_qmz_program_control_init_address_kind(int32_t id)
{
    if (in_range(id, 25, 28) || id == 36)
        return 2;
    if (in_range(id, 12, 21) || id == 23 || id == 24 || id == 30)
        return 1;
    return 0;
}

int32_t ka_qmz_program_control_init_pack_channel(uint32_t dma_kind, uint32_t port,
                                                 const ka_qmz_program_control_init_channel_fields &f,
                                                 const ka_qmz_program_control_init_preamble_group groups[3],
                                                 const uint32_t tail[2], uint8_t *output)
{
    if (output == nullptr || groups == nullptr || tail == nullptr)
        return -1;
    for (uint32_t g = 0; g < 3; ++g)
        if (groups[g].present && groups[g].word_count > KA_QMZ_PROGRAM_CONTROL_INIT_GROUP_MAX_WORDS)
            return -1;
    const uint32_t preamble = ka_qmz_program_control_init_channel_preamble_size(dma_kind, port);
    if (preamble != 0)
    {
        for (uint32_t g = 0; g < 3; ++g)
        {
            const ka_qmz_program_control_init_preamble_group &group = groups[g];
            if (!group.present || group.word_count == 0)
                continue;
            uint8_t *slot = output + g * KA_QMZ_PROGRAM_CONTROL_INIT_GROUP_SLOT_SIZE;
            store<uint32_t>(slot, 0, group.address);
            for (uint32_t w = 0; w < group.word_count; ++w)
                store<uint32_t>(slot, 4 + 4 * w, group.words[w]);
        }
        if (preamble > 3 * KA_QMZ_PROGRAM_CONTROL_INIT_GROUP_SLOT_SIZE)
        {
            store<uint32_t>(output, 3 * KA_QMZ_PROGRAM_CONTROL_INIT_GROUP_SLOT_SIZE, tail[0]);
            store<uint32_t>(output, 3 * KA_QMZ_PROGRAM_CONTROL_INIT_GROUP_SLOT_SIZE + 4, tail[1]);
        }
    }
    uint32_t words[8] = {};
    words[0] = f.selector0 | uint32_t{f.selector1} << 8 | uint32_t{f.flag & 1u} << 16;
    words[1] = f.value_word | uint32_t{f.value_byte} << 24;
    words[2] = (f.access_bits & 3u) | uint32_t{f.word2_byte1} << 8 | uint32_t{f.word2_nibble & 15u} << 16 |
               uint32_t{f.word2_byte3} << 24;
    words[3] = f.word3;
    words[4] = f.word4_bytes[0] | uint32_t{f.word4_bytes[1]} << 8 | uint32_t{f.word4_bytes[2]} << 16;
    words[5] = f.group_a_length | uint32_t{f.group_a_class & 7u} << 16 | uint32_t{f.address_kind & 3u} << 24;
    words[6] = f.group_b_length | uint32_t{f.group_b_class & 7u} << 16;
    words[7] = f.group_c_length | uint32_t{f.group_c_class & 7u} << 16;
    std::memcpy(output + preamble, words, sizeof(words));
    return static_cast<int32_t>(preamble + KA_QMZ_PROGRAM_CONTROL_INIT_CHANNEL_DESCRIPTOR_SIZE);
}

int32_t ka_qmz_program_control_init_encode_channel(const ka_qmz_program_control_init_channel_context &context,
                                                   ka_qmz_program_control_init_channel &channel)
{
    ka_qmz_program_control_init_channel_fields &f = channel.fields;
    f.value_byte = 0;
    f.value_word = 0;
    if (channel.port < 32 && channel.port_mode == 1)
    {
        f.value_word = context.value_word;
        f.value_byte = channel.value_byte;
    }
    const bool present[3] = {true, f.group_b_length != 0, f.group_c_length != 0};
    f.address_kind = static_cast<uint8_t>(ka_qmz_program_control_init_address_kind(channel.groups[0].region_id));
    f.group_a_class = static_cast<uint8_t>(ka_qmz_program_control_init_region_class(channel.groups[0].region_id));
    f.group_b_class =
        present[1] ? static_cast<uint8_t>(ka_qmz_program_control_init_region_class(channel.groups[1].region_id)) : 0;
    f.group_c_class =
        present[2] ? static_cast<uint8_t>(ka_qmz_program_control_init_region_class(channel.groups[2].region_id)) : 0;

    ka_qmz_program_control_init_preamble_group groups[3] = {};
    for (uint32_t g = 0; g < 3; ++g)
    {
        const ka_qmz_program_control_init_register_group &from = channel.groups[g];
        groups[g].present = present[g];
        if (!present[g])
            continue;
        groups[g].address =
            ka_qmz_program_control_init_map_region_address(context.dma_kind, {from.region_id, from.offset});
        groups[g].word_count = from.word_count;
        for (uint32_t w = 0; w < KA_QMZ_PROGRAM_CONTROL_INIT_GROUP_MAX_WORDS; ++w)
            groups[g].words[w] = from.words[w];
    }
    return ka_qmz_program_control_init_pack_channel(context.dma_kind, channel.port, f, groups, context.tail,
                                                    channel.output);
}

int32_t ka_qmz_program_control_init_encode_channels(const ka_qmz_program_control_init_channel_context &context,
                                                    ka_qmz_program_control_init_channel *channels)
{
    const uint32_t count = context.count1 + context.count2;
    if (count != 0 && channels == nullptr)
        return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (ka_qmz_program_control_init_encode_channel(context, channels[i]) < 0)
            return -1;
    return static_cast<int32_t>(count);
}
