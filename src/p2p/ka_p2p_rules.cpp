// Which kernels have their parameters and run, and how large each of their sections is.
#include "p2p/ka_p2p_rules.h"

#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/ka_p2p_tables.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <utility>

namespace
{

constexpr ka_p2p_kernel_id LAST_RULED_KERNEL = 280;

bool valid_id(ka_p2p_kernel_id id)
{
    return id >= 0 && id < static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS);
}

const uint32_t *slot_sizes()
{
    static const auto *const sizes = [] {
        static uint32_t table[KA_P2P_N_PARAM_SLOTS] = {};
        for (const ka_p2p_param_entry &e : ka_p2p_param_entries)
            table[e.slot] = e.payload_size;
        table[KA_P2P_STRM_CROP_PSA_SLOT] = table[KA_P2P_STRM_CROP_PSA_SLOT_V5];
        return table;
    }();
    return sizes;
}

struct rule_view
{
    const ka_p2p_param_table &p;
    bool has(uint32_t slot) const
    {
        return p.slots[slot] != nullptr;
    }
    uint32_t u32(uint32_t slot, uint32_t offset) const
    {
        return ka_p2p_slot_u32(&p, slot, offset);
    }
    bool any(std::initializer_list<uint32_t> slots) const
    {
        return std::any_of(slots.begin(), slots.end(), [this](uint32_t s) { return has(s); });
    }
};

bool default_has_params(const rule_view &v, ka_p2p_kernel_id id)
{
    switch (id)
    {
    case 0:
        return v.has(16);
    case 1:
        return v.has(2);
    case 2:
    case 3:
    case 4:
    case 268:
        return v.has(4);
    case 5:
        return v.has(5);
    case 6:
    case 7:
    case 8:
    case 113:
    case 114:
    case 115:
        return v.has(1);
    case 9:
    case 10:
        return v.has(39) && v.has(3) && v.has(40);
    case 11:
    case 12:
        return v.has(14) && v.has(19);
    case 13:
        return v.has(9);
    case 14:
        return v.has(7);
    case 15:
        return v.has(13);
    case 16:
        return v.has(10);
    case 17:
        return v.has(0);
    case 18:
        return v.has(15);
    case 19:
        return v.has(17);
    case 20:
        return v.has(6);
    case 22:
    case 23:
        return v.has(18);
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
        return v.has(33);
    case 34:
        return v.any({22, 23, 24});
    case 37:
        return v.any({22, 23, 24}) && v.any({25, 26});
    case 38:
    case 39:
        return v.has(30);
    case 40:
    case 41:
        return v.any({96, 31});
    case 42:
        return v.has(28);
    case 43:
        return v.has(29);
    case 44:
    case 45:
        return v.has(27);
    case 46:
    case 47:
        return v.has(21);
    case 48:
        return v.has(8);
    case 49:
        return v.has(12);
    case 52:
    case 53:
        return v.has(14);
    case 55:
        return v.has(34);
    case 56:
        return v.has(35);
    case 57:
        return v.has(36);
    case 58:
        return v.has(37);
    case 59:
    case 243:
        return v.has(44);
    case 60:
    case 61:
    case 62:
    case 63:
    case 239:
    case 240:
    case 241:
    case 242:
        return v.has(48);
    case 64:
    case 65:
        return v.has(38);
    case 66:
    case 67:
        return v.has(41) && v.has(19);
    case 68:
        return v.has(11);
    case 69:
        return v.has(42);
    case 70:
    case 97:
    case 271:
        return v.has(51) && v.has(3) && v.has(40);
    case 71:
        return v.has(51);
    case 72:
        return v.has(49) && v.has(50);
    case 74:
        return v.has(54);
    case 75:
    case 76:
    case 77:
    case 78:
    case 79:
    case 80:
    case 81:
    case 82:
    case 116:
    case 117:
    case 118:
        return v.has(55);
    case 85:
    case 112:
        return v.has(75);
    case 86:
        return v.has(59);
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
    case 92:
    case 93:
    case 94:
    case 95:
    case 96:
        return v.has(60);
    case 98:
    case 99:
        return v.has(41);
    case 100:
        return v.has(61);
    case 101:
        return v.has(62);
    case 102:
        return v.has(63);
    case 103:
        return v.has(73);
    case 104:
        return v.has(72);
    case 106:
        return v.has(65);
    case 107:
        return v.has(66);
    case 108:
        return v.has(67);
    case 109:
        return v.has(68);
    case 110:
        return v.has(69);
    case 111:
        return v.has(71);
    case 121:
        return v.has(74);
    case 122:
        return v.has(76) && v.has(50);
    case 125:
    case 161:
        return v.has(77);
    case 126:
        return v.has(78);
    case 136:
    case 137:
    case 138:
    case 139:
    case 140:
    case 141:
    case 142:
    case 143:
        return v.has(87 + static_cast<uint32_t>(id - 136));
    case 144:
    case 145:
        return v.has(32);
    case 146:
        return v.has(95);
    case 147:
        return v.has(96);
    case 151:
    case 273:
        return v.has(98);
    case 152:
        return v.has(99);
    case 153:
        return v.has(100);
    case 154:
        return v.has(101);
    case 155:
        return v.has(64);
    case 177:
        return v.any({57, 56, 58});
    case 178:
        return v.any({57, 56, 58}) && v.any({25, 26});
    case 191:
        return v.has(119);
    case 192:
        return v.has(120);
    case 244:
        return v.has(155);
    case 245:
        return v.has(156);
    case 269:
        return v.has(169);
    case 270:
        return v.has(70);
    case 272:
        return v.has(172);
    case 280:
        return v.has(173);
    default:
        return true;
    }
}

bool always_enabled(ka_p2p_kernel_id id)
{
    static const std::pair<int, int> ranges[] = {{15, 15},   {21, 21},   {26, 27},   {38, 43},   {51, 59},   {71, 76},
                                                 {86, 86},   {98, 99},   {107, 112}, {121, 122}, {136, 141}, {144, 145},
                                                 {147, 147}, {191, 192}, {243, 245}, {269, 270}, {272, 272}};
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [id](const std::pair<int, int> &r) { return id >= r.first && id <= r.second; });
}

bool default_is_enabled(const rule_view &v, ka_p2p_kernel_id id)
{
    switch (id)
    {
    case 0:
        return v.u32(16, 1036) == 0;
    case 1:
        return v.u32(2, 4) == 0;
    case 2:
    case 3:
    case 4:
        return v.u32(4, 262172) == 0 && v.u32(4, 0) == static_cast<uint32_t>(id - 2);
    case 5:
        return v.u32(5, 4164) == 0;
    case 6:
    case 113:
        return v.u32(1, 262176) == 0 && v.u32(1, 0) == 0;
    case 7:
    case 114:
        return v.u32(1, 262176) == 0 && v.u32(1, 0) == 1;
    case 8:
    case 115:
        return v.u32(1, 262176) == 0 && v.u32(1, 0) == 2;
    case 9:
    case 10:
    case 70:
    case 97:
    case 271:
        return v.u32(40, 0) == 1;
    case 11:
    case 12:
        return v.u32(14, 0) == 0;
    case 13:
        return v.u32(9, 20) == 1;
    case 14:
        return v.u32(7, 24) == 1;
    case 16:
        return v.u32(10, 3088) == 1;
    case 17:
        return v.u32(0, 0) == 0;
    case 18:
        return v.u32(15, 0) == 0;
    case 19:
        return v.u32(17, 84) == 0;
    case 20:
        return v.u32(6, 0) == 1;
    case 22:
    case 23:
        return v.u32(18, 0) == 0;
    case 28:
    case 31:
        return v.u32(33, 36) == 1;
    case 29:
    case 32:
        return v.u32(33, 72) == 1;
    case 30:
    case 33:
        return v.u32(33, 108) == 1;
    case 34:
    case 37:
        return v.any({22, 23, 24});
    case 35:
        return v.has(25) && v.u32(25, 0) == 0;
    case 36:
        return v.has(26) && v.u32(26, 0) == 0;
    case 44:
    case 45:
        return v.u32(27, 184) == 0;
    case 46:
    case 47:
        return v.u32(21, 0) == 0;
    case 48:
        return v.u32(8, 0) == 0;
    case 49:
        return v.u32(12, 0) == 0;
    case 60:
    case 239:
        return v.u32(48, 8) == 1 || v.u32(48, 4) == 1 || v.u32(48, 0) == 1;
    case 61:
    case 240:
        return v.u32(48, 4) == 1;
    case 62:
    case 241:
        return v.u32(48, 0) == 1;
    case 63:
    case 242:
        return v.u32(48, 8) == 1;
    case 64:
    case 65:
        return v.u32(38, 0) == 1;
    case 66:
    case 67:
        return v.u32(41, 0) == 0;
    case 68:
        return v.u32(11, 0) == 1;
    case 69:
        return v.u32(42, 0) == 0;
    case 77:
    case 80:
    case 116:
    case 262:
        return v.has(55) && v.u32(55, 36) == 1;
    case 78:
    case 81:
    case 117:
    case 263:
        return v.has(55) && v.u32(55, 72) == 1;
    case 79:
    case 82:
    case 118:
    case 264:
        return v.has(55) && v.u32(55, 108) == 1;
    case 85:
        return v.u32(75, 0) == 1;
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
    case 92:
    case 93:
    case 94:
    case 95:
    case 96:
        return v.u32(60, 8) == 0;
    case 100:
        return v.u32(61, 0) == 0;
    case 101:
        return v.u32(62, 0) == 1;
    case 102:
        return v.u32(63, 0) == 1;
    case 103:
        return v.u32(73, 0) == 1;
    case 104:
        return v.u32(72, 0) == 1;
    case 106:
        return v.u32(65, 0) == 0;
    case 125:
    case 161:
        return v.u32(77, 0) == 1;
    case 126:
        return v.u32(78, 0) == 1;
    case 142:
        return v.u32(93, 0) == 0;
    case 143:
        return v.u32(94, 0) == 1;
    case 146:
        return v.u32(95, 0) == 1;
    case 151:
    case 273:
        return v.u32(98, 0) == 1;
    case 152:
        return v.u32(99, 0) == 1;
    case 153:
        return v.u32(100, 0) == 1;
    case 154:
        return v.u32(101, 0) == 1;
    case 155:
        return v.u32(64, 0) == 1;
    case 177:
    case 178:
        return v.any({57, 56, 58});
    case 265:
        return v.u32(171, 0) != 0 || v.u32(171, 4) != 0;
    case 268:
        return v.u32(4, 262172) == 0;
    case 280:
        return v.u32(173, 0) == 0;
    default:
        return always_enabled(id);
    }
}

// DVS levels: the statistics-parameter slot and the offset of the level's grid width (height follows it).
bool dvs_level(ka_p2p_kernel_id id, uint32_t *slot, uint32_t *width_offset)
{
    static const struct
    {
        ka_p2p_kernel_id ids[4];
        uint32_t slot;
        uint32_t offset;
    } levels[] = {{{28, 31, -1, -1}, 33, 12},   {{29, 32, -1, -1}, 33, 48},   {{30, 33, -1, -1}, 33, 84},
                  {{77, 80, 116, 262}, 55, 12}, {{78, 81, 117, 263}, 55, 48}, {{79, 82, 118, 264}, 55, 84}};
    for (const auto &l : levels)
        for (ka_p2p_kernel_id k : l.ids)
            if (k == id)
            {
                *slot = l.slot;
                *width_offset = l.offset;
                return true;
            }
    return false;
}

uint32_t default_grid(const ka_p2p_handle *h, ka_p2p_kernel_id id, bool height)
{
    if (id < 2 || id > 264 || !ka_p2p_kernel_is_enabled(h, id))
        return 0;
    const rule_view v{h->params};
    const uint32_t d = height ? 4 : 0;
    uint32_t slot = 0, offset = 0;
    if (dvs_level(id, &slot, &offset))
        return v.u32(slot, offset + d);
    switch (id)
    {
    case 2:
    case 3:
    case 4:
        return v.u32(4, 262164 + d);
    case 6:
    case 7:
    case 8:
    case 113:
    case 114:
    case 115:
        return v.u32(1, 262168 + d);
    case 13:
        return v.u32(9, d);
    case 14:
        return v.u32(7, d);
    case 39:
        return v.u32(30, 6160 + d);
    case 41:
        return v.u32(v.has(96) ? 96 : 31, 6160 + d);
    case 59:
    case 243:
        return v.u32(44, 1072808 + d);
    case 61:
    case 240:
        return v.u32(48, 48 + d);
    case 62:
    case 241:
        return v.u32(48, 40 + d);
    case 63:
    case 242:
        return v.u32(48, 56 + d);
    case 68:
    case 187:
        return height ? 12 : 16;
    case 85:
    case 112:
        return v.u32(75, height ? 56 : 60);
    case 145:
        return v.u32(32, 6232 + d);
    default:
        return 0;
    }
}

uint64_t round_up(uint64_t v, uint64_t a)
{
    return a <= 1 ? v : (v + a - 1) / a * a;
}

uint32_t narrow(uint64_t v)
{
    // A size that does not fit its u32 field cannot be laid out.
    return v > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(v);
}

// Spatial grid layout of a section: cells per row, row alignment and rows, or a direct stride and size.
struct grid_layout
{
    uint64_t cells = 0;
    uint64_t alignment = 1;
    uint64_t rows = 0;
    bool direct = false;
    uint64_t stride = 0;
    uint64_t size = 0;
};

grid_layout spatial_in_layout(const ka_p2p_handle *h, ka_p2p_kernel_id id, uint64_t element)
{
    grid_layout g;
    if (id < 2 || id > 243)
        return g;
    const rule_view v{h->params};
    const uint64_t gw = ka_p2p_get_grid_width(h, id), gh = ka_p2p_get_grid_height(h, id);
    uint32_t slot = 0, offset = 0;
    switch (id)
    {
    case 2:
        g = {gw / 8, 1, gh};
        break;
    case 3:
        g = {gw / 2, 1, gh};
        break;
    case 4:
        g = {gw, 1, gh};
        break;
    case 6:
        g = {gw / 2, 1, gh};
        break;
    case 7:
    case 8:
        g = {gw, 1, gh};
        break;
    case 113:
        g = {gw / 2, 64, gh};
        break;
    case 114:
    case 115:
        g = {gw, 64, gh};
        break;
    case 28:
    case 29:
    case 30:
    case 77:
    case 78:
    case 79:
        if (dvs_level(id, &slot, &offset))
            g = {gw, 1, gh};
        break;
    case 59:
    case 243:
        g = {round_up(gw, 32), 64, gh};
        break;
    case 112:
        // A grid of more points than the record holds has no section: its rows would be read past the record.
        if (uint64_t{v.u32(75, 60)} * v.u32(75, 56) <= KA_P2P_GAMMASTAR_MAX_POINTS)
            g = {v.u32(75, 60), 64, v.u32(75, 56)};
        break;
    case 39:
        g.direct = true;
        g.stride = v.u32(30, 6160);
        g.size = element * v.u32(30, 6172) * v.u32(30, 6168) * 3;
        break;
    case 41: {
        const uint32_t s = v.has(96) ? 96 : 31;
        g.direct = true;
        g.stride = v.u32(s, 6160);
        g.size = element * v.u32(s, 6172) * v.u32(s, 6168) * 2;
        break;
    }
    case 145:
        g.direct = true;
        g.stride = v.u32(32, 6232);
        g.size = element * v.u32(32, 6236) * v.u32(32, 6232);
        break;
    default:
        break;
    }
    return g;
}

uint64_t divide_up(uint64_t v, uint64_t d)
{
    return (v + d - 1) / d;
}

grid_layout spatial_out_layout(const ka_p2p_handle *h, ka_p2p_kernel_id id, uint64_t element)
{
    grid_layout g;
    if (id < 13 || id > 264)
        return g;
    const rule_view v{h->params};
    const uint64_t gw = ka_p2p_get_grid_width(h, id), gh = ka_p2p_get_grid_height(h, id);
    switch (id)
    {
    case 13:
        g = {round_up(gw, 4), 64, gh};
        break;
    case 14:
        g = {gw, 64, gh};
        break;
    case 31:
    case 32:
    case 33:
        g = {gw, 1, gh};
        break;
    case 61:
    case 240:
        g = {(static_cast<uint64_t>(v.u32(48, 48)) + 7) / 8, 64, v.u32(48, 52)};
        break;
    case 62:
    case 241: {
        static const uint32_t divisors[] = {8, 4, 2, 1};
        const uint32_t selector = v.u32(48, 16);
        if (selector < 4)
            g = {divide_up(v.u32(48, 40), divisors[selector]), 64, v.u32(48, 44)};
        break;
    }
    case 63:
    case 242: {
        static const uint32_t divisors[] = {4, 8};
        const uint32_t selector = v.u32(48, 28);
        if (selector < 2)
            g = {divide_up(v.u32(48, 56), divisors[selector]), 64, v.u32(48, 60)};
        break;
    }
    case 68:
    case 187:
        g.cells = 16;
        g.alignment = id == 68 ? 1 : 64;
        g.direct = true;
        g.stride = round_up(element * 16, g.alignment);
        g.size = element * 192;
        break;
    case 80:
    case 116:
    case 262:
    case 81:
    case 117:
    case 263:
    case 82:
    case 118:
    case 264:
        g = {gw, 64, gh};
        break;
    default:
        break;
    }
    return g;
}

const ka_p2p_kernel_desc *record_of(const ka_p2p_handle *h, ka_p2p_kernel_id id)
{
    return h && valid_id(id) ? &h->kernels[id] : nullptr;
}

uint32_t clamp_count(uint32_t count)
{
    return std::min(count, KA_P2P_MAX_SECTIONS);
}

} // namespace

uint32_t ka_p2p_slot_size(uint32_t slot)
{
    return slot < KA_P2P_N_PARAM_SLOTS ? slot_sizes()[slot] : 0;
}

uint32_t ka_p2p_slot_u32(const ka_p2p_param_table *params, uint32_t slot, uint32_t offset)
{
    if (!params || slot >= KA_P2P_N_PARAM_SLOTS || !params->slots[slot])
        return 0;
    if (static_cast<uint64_t>(offset) + 4 > slot_sizes()[slot])
        return 0;
    uint32_t value;
    std::memcpy(&value, params->slots[slot] + offset, sizeof value);
    return value;
}

bool ka_p2p_kernel_has_params(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    if (!handle || id < 0)
        return false;
    if (const ka_p2p_kernel_desc *k = record_of(handle, id); k && k->ops.has_params)
        return k->ops.has_params(&handle->params, id);
    if (id > LAST_RULED_KERNEL)
        return true;
    return default_has_params(rule_view{handle->params}, id);
}

bool ka_p2p_kernel_is_enabled(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    if (!ka_p2p_kernel_has_params(handle, id))
        return false;
    if (const ka_p2p_kernel_desc *k = record_of(handle, id); k && k->ops.is_enabled)
        return k->ops.is_enabled(&handle->params);
    if (id < 0 || id > LAST_RULED_KERNEL)
        return false;
    return default_is_enabled(rule_view{handle->params}, id);
}

bool ka_p2p_param_in_always(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    if (!k || section >= KA_P2P_MAX_SECTIONS)
        return false;
    const rule_view v{handle->params};
    if (section == 0 && id == KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL && v.has(2) && v.has(4) && v.u32(2, 4) == 1 &&
        v.u32(4, 262172) == 1)
        return true;
    if (section == 0 &&
        (id == KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_0 || id == KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_0) &&
        v.has(1) && v.u32(1, 262176) == 1)
        return true;
    return k->param_in_always[section] != 0;
}

bool ka_p2p_program_always(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    return k && section < KA_P2P_MAX_SECTIONS && k->program_always[section] != 0;
}

uint32_t ka_p2p_get_param_in_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    return k ? k->param_in_count : 0;
}

uint32_t ka_p2p_get_param_out_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    return k ? k->param_out_count : 0;
}

uint32_t ka_p2p_get_program_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    return k ? k->program_count : 0;
}

uint32_t ka_p2p_get_spatial_in_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    return k ? k->spatial_in_count : 0;
}

uint32_t ka_p2p_get_spatial_out_section_count(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    return k ? k->spatial_out_count : 0;
}

uint32_t ka_p2p_get_param_in_section_size(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    if (!k || section >= KA_P2P_MAX_SECTIONS)
        return 0;
    if (k->ops.param_in_section_size)
        return k->ops.param_in_section_size(&handle->params, section, id);
    if (const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id); m && m->param_in_section_size)
        return m->param_in_section_size(&handle->params, id, section);
    return k->param_in_sizes[section];
}

uint32_t ka_p2p_get_param_out_section_size(const ka_p2p_handle *handle, const ka_p2p_fragment_desc *fragments,
                                           ka_p2p_kernel_id id, uint32_t section, void *scratch,
                                           uint32_t fragment_index)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    if (!k || section != 0)
        return 0;
    if (const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id); m && m->param_out_section_size)
        return m->param_out_section_size(&handle->params, fragments, id, section, scratch, fragment_index);
    return k->param_out_count ? k->param_out_size : 0;
}

uint32_t ka_p2p_get_program_section_size(const ka_p2p_handle *handle, const ka_p2p_fragment_desc *fragments,
                                         ka_p2p_kernel_id id, uint32_t section, void *scratch, uint32_t fragment_index)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    if (!k || section >= KA_P2P_MAX_SECTIONS)
        return 0;
    if (k->ops.program_section_size)
        return k->ops.program_section_size(&handle->params, section);
    if (const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id); m && m->program_section_size)
        return m->program_section_size(&handle->params, fragments, id, section, scratch, fragment_index);
    return k->program_sizes[section];
}

namespace
{

uint32_t grid(const ka_p2p_handle *handle, ka_p2p_kernel_id id, bool height)
{
    const ka_p2p_kernel_desc *k = record_of(handle, id);
    if (!k)
        return 0;
    // A kernel's own grid operation answers whether or not the kernel runs; the fixed rules give 0 for one
    // that does not.
    if (const auto op = height ? k->ops.grid_height : k->ops.grid_width)
        return op(&handle->params);
    return default_grid(handle, id, height);
}

} // namespace

uint32_t ka_p2p_get_grid_width(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    return grid(handle, id, false);
}

uint32_t ka_p2p_get_grid_height(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    return grid(handle, id, true);
}

namespace
{

// Stride or size of spatial section `section`, input or output: the record's operation, else the layout rules.
uint64_t spatial_value(const ka_p2p_handle *h, ka_p2p_kernel_id id, uint32_t section, bool out, bool size)
{
    const ka_p2p_kernel_desc *k = record_of(h, id);
    if (!k || section >= KA_P2P_MAX_SECTIONS)
        return 0;
    const uint32_t element = out ? k->spatial_out_element_sizes[section] : k->spatial_in_element_sizes[section];
    if (size)
    {
        if (const auto op = out ? k->ops.spatial_out_size : k->ops.spatial_in_size)
            return op(&h->params, element);
    }
    else if (const auto op = out ? k->ops.spatial_out_stride : k->ops.spatial_in_stride)
        return op(&h->params, element, id);
    const grid_layout g = out ? spatial_out_layout(h, id, element) : spatial_in_layout(h, id, element);
    const uint64_t stride = g.direct ? g.stride : round_up(element * g.cells, g.alignment);
    if (!size)
        return stride;
    return g.direct ? g.size : g.rows * stride;
}

} // namespace

uint32_t ka_p2p_get_spatial_in_stride(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section)
{
    return narrow(spatial_value(handle, id, section, false, false));
}

uint64_t ka_p2p_spatial_in_section_size64(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section)
{
    return spatial_value(handle, id, section, false, true);
}

uint32_t ka_p2p_get_spatial_in_section_size(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section)
{
    return narrow(ka_p2p_spatial_in_section_size64(handle, id, section));
}

uint32_t ka_p2p_get_spatial_out_stride(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section)
{
    return narrow(spatial_value(handle, id, section, true, false));
}

uint64_t ka_p2p_spatial_out_section_size64(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section)
{
    return spatial_value(handle, id, section, true, true);
}

uint32_t ka_p2p_get_spatial_out_section_size(const ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section)
{
    return narrow(ka_p2p_spatial_out_section_size64(handle, id, section));
}

uint32_t ka_p2p_spatial_out_cells_per_row(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    if (!record_of(handle, id))
        return 0;
    return narrow(spatial_out_layout(handle, id, 0).cells);
}

ka_err ka_p2p_get_kernel_section_counts(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                        uint32_t counts[KA_P2P_N_SECTION_KINDS])
{
    if (!handle || !counts || !handle->pg_ops.get_kernel_id)
        return ka_err_argument;
    const ka_p2p_kernel_id id = handle->pg_ops.get_kernel_id(pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    const bool enabled = ka_p2p_kernel_is_enabled(handle, id);
    counts[0] = ka_p2p_get_param_in_section_count(handle, id);
    counts[1] = ka_p2p_get_param_out_section_count(handle, id);
    counts[2] = ka_p2p_get_program_section_count(handle, id);
    counts[3] = enabled ? ka_p2p_get_spatial_in_section_count(handle, id) : 0;
    counts[4] = enabled ? ka_p2p_get_spatial_out_section_count(handle, id) : 0;
    return ka_err_none;
}

ka_err ka_p2p_get_kernel_payload_desc(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                      uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                      uint32_t sizes[KA_P2P_N_SECTION_KINDS], ka_p2p_kernel_payload_detail *detail)
{
    if (!handle || !sizes || fragment_count < 1 || fragment_count > KA_P2P_MAX_FRAGMENTS || !fragments ||
        !handle->pg_ops.get_kernel_id)
        return ka_err_argument;
    const ka_p2p_kernel_id id = handle->pg_ops.get_kernel_id(pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    if (!ka_p2p_kernel_has_params(handle, id))
        return ka_err_corrupted;
    // Ids past the table have no record: no sections of any kind.
    static const ka_p2p_kernel_desc no_record = {};
    const ka_p2p_kernel_desc &k = valid_id(id) ? handle->kernels[id] : no_record;
    for (uint32_t i = 0; i < KA_P2P_N_SECTION_KINDS; ++i)
        sizes[i] = 0;
    if (detail)
    {
        std::memset(detail, 0, sizeof *detail);
        detail->param_in_count = k.param_in_count;
        detail->program_count = k.program_count;
        detail->spatial_in_count = k.spatial_in_count;
        detail->dependency_count = std::min<uint32_t>(k.dependency_count, KA_P2P_MAX_DEPENDENCIES);
        for (uint32_t i = 0; i < detail->dependency_count; ++i)
            detail->dependency_uuids[i] = k.dependency_uuids[i];
        detail->kernel_index = kernel_index;
        detail->kernel_id = static_cast<uint32_t>(id);
        std::memcpy(detail->fragments, fragments, fragment_count * sizeof *fragments);
    }

    const bool enabled = ka_p2p_kernel_is_enabled(handle, id);
    uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
    uint64_t total[KA_P2P_N_SECTION_KINDS] = {};
    for (uint32_t s = 0; s < clamp_count(k.param_in_count); ++s)
    {
        const uint32_t size =
            enabled || ka_p2p_param_in_always(handle, id, s) ? ka_p2p_get_param_in_section_size(handle, id, s) : 0;
        total[0] += size;
        if (detail)
            detail->param_in_sizes[s] = size;
    }
    for (uint32_t f = 0; f < fragment_count; ++f)
        for (uint32_t s = 0; s < clamp_count(k.program_count); ++s)
        {
            const uint32_t size = enabled || ka_p2p_program_always(handle, id, s)
                                      ? ka_p2p_get_program_section_size(handle, fragments, id, s, scratch, f)
                                      : 0;
            total[2] += size;
            if (detail && f == 0)
                detail->program_sizes[s] = size;
        }
    if (enabled)
    {
        for (uint32_t f = 0; f < fragment_count; ++f)
            for (uint32_t s = 0; s < clamp_count(k.param_out_count); ++s)
                total[1] += ka_p2p_get_param_out_section_size(handle, fragments, id, s, scratch, f);
        for (uint32_t s = 0; s < clamp_count(k.spatial_in_count); ++s)
        {
            const uint64_t size = ka_p2p_spatial_in_section_size64(handle, id, s);
            total[3] += size;
            if (detail)
                detail->spatial_in_sizes[s] = narrow(size);
        }
        for (uint32_t s = 0; s < clamp_count(k.spatial_out_count); ++s)
            total[4] += ka_p2p_spatial_out_section_size64(handle, id, s);
    }
    for (uint32_t i = 0; i < KA_P2P_N_SECTION_KINDS; ++i)
    {
        // Grid dimensions come from the parameter records: a size past its field is refused, never wrapped.
        if (total[i] > std::numeric_limits<uint32_t>::max())
            return ka_err_data;
        sizes[i] = static_cast<uint32_t>(total[i]);
    }
    // The detail record lists 20 sections of a kind: a kernel with more keeps its sizes but not its list.
    if (detail && (k.param_in_count > KA_P2P_MAX_SECTIONS || k.program_count > KA_P2P_MAX_SECTIONS ||
                   k.spatial_in_count > KA_P2P_MAX_SECTIONS))
        return ka_err_data;
    return ka_err_none;
}
