#include "psys/psys_process_group.h"

#include "psys/psys_bytes.h"
#include "psys/psys_manifest.h"
#include "psys/psys_resource_model.h"
#include "psys/psys_terminal.h"

#include <bit>

using namespace ka_qmz_bytes;

namespace
{

using G = ka_qmz_process_group;
using B = ka_qmz_program_group_param;
using P = ka_qmz_process;
using X = ka_qmz_process_extension;

// Records inside a group point back to it by a negative 16-bit offset.
constexpr uint32_t kMaxRecordOffset = 32768;
constexpr uint8_t kProcessBase = sizeof(P);
constexpr uint8_t kProcessBaseExt = sizeof(P) + sizeof(X);

uint32_t group_state(const G *g)
{
    return g == nullptr ? 8 : KA_QMZ_LOAD(uint32_t, g, G, state);
}

uint32_t group_size(const G *g)
{
    return KA_QMZ_LOAD(uint32_t, g, G, size);
}

// Entry index of the u16 offset table at table_field, bounded by the group's size; null when it leaves it.
template <typename R> R *table_entry(const G *g, size_t table_field, size_t count_field, uint32_t index, uint32_t min)
{
    if (g == nullptr || index >= load<uint8_t>(g, count_field))
        return nullptr;
    const uint32_t size = group_size(g);
    const uint32_t slot = load<uint16_t>(g, table_field) + 2u * index;
    if (slot < sizeof(G) || slot + 2 > size)
        return nullptr;
    const uint32_t offset = load<uint16_t>(g, slot);
    if (offset < sizeof(G) || offset + min > size)
        return nullptr;
    return reinterpret_cast<R *>(const_cast<uint8_t *>(bytes(g)) + offset);
}

bool manifest_and_block_agree(const ka_qmz_program_group_manifest *m, const B *b)
{
    if (m == nullptr || b == nullptr || !ka_qmz_manifest_is_valid(m))
        return false;
    const ka_qmz_kernel_bitmap e = ka_qmz_program_group_param_get_kernel_bitmap(b);
    return !ka_qmz_kernel_bitmap_is_empty(e) && ka_qmz_kernel_bitmap_contains(ka_qmz_manifest_get_kernel_bitmap(m), e);
}

ka_qmz_kernel_bitmap section_kernels(const ka_qmz_terminal_manifest *t, bool program)
{
    ka_qmz_kernel_bitmap kernels{};
    const uint32_t n = program ? ka_qmz_program_terminal_manifest_get_section_count(t)
                               : ka_qmz_param_terminal_manifest_get_section_count(t);
    for (uint32_t s = 0; s < n; ++s)
    {
        const ka_qmz_manifest_section *section = program ? ka_qmz_program_terminal_manifest_get_section(t, s)
                                                         : ka_qmz_param_terminal_manifest_get_section(t, s);
        if (section == nullptr)
            break;
        kernels = ka_qmz_kernel_bitmap_set(kernels, ka_qmz_manifest_section_get_kernel_id(section));
    }
    return kernels;
}

uint8_t process_state(const P *p)
{
    return p == nullptr ? 7 : KA_QMZ_LOAD(uint8_t, p, P, state);
}

bool process_state_is(const P *p, uint8_t a, uint8_t b)
{
    const uint8_t s = process_state(p);
    return s == a || s == b;
}

bool parent_state_in(const P *p, uint32_t low, uint32_t high)
{
    const uint32_t s = group_state(ka_qmz_process_get_parent(p));
    return s >= low && s <= high;
}

uint32_t extension_of(const P *p)
{
    return p == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, p, P, extension_offset);
}

void init_extension(P *p)
{
    const uint32_t ext = extension_of(p);
    if (ext == 0)
        return;
    X x{};
    for (uint16_t &slot : x.memory_slots)
        slot = 0xFFFF;
    for (uint16_t &port : x.port_words)
        port = 0xFFFF;
    for (uint8_t &type : x.memory_type_ids)
        type = KA_QMZ_MEMORY_TYPE_NONE;
    store<X>(p, ext, x);
}

// Frame state rule of the readiness (start = false) and start (start = true) checks.
bool terminal_ready(const ka_qmz_terminal *t, bool start)
{
    const uint32_t type = ka_qmz_terminal_get_type(t);
    if (type == KA_QMZ_TERMINAL_TYPE_DATA_IN || type == KA_QMZ_TERMINAL_TYPE_DATA_OUT)
    {
        const uint32_t state = ka_qmz_frame_get_state(ka_qmz_data_terminal_get_frame(const_cast<ka_qmz_terminal *>(t)));
        if (start)
            return state == (type == KA_QMZ_TERMINAL_TYPE_DATA_IN ? 4u : 2u);
        return state != 0 && state != 5;
    }
    return type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT ||
           type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT ||
           type == KA_QMZ_TERMINAL_TYPE_PROGRAM || type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
}

bool all_terminals(const G *g, bool start)
{
    for (uint32_t i = 0; i < ka_qmz_process_group_get_terminal_count(g); ++i)
    {
        const ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(g, i);
        if (t == nullptr || !terminal_ready(t, start))
            return false;
    }
    return true;
}

} // namespace

// ---- Parameter block ------------------------------------------------------------------------------------------

uint64_t ka_qmz_program_group_param_get_size(uint8_t program_count, uint8_t terminal_count, uint16_t fragment_count)
{
    if (program_count == 0 || terminal_count == 0 || fragment_count == 0)
        return 0;
    return sizeof(B) + 32ull * terminal_count + 24ull * program_count * fragment_count;
}

int32_t ka_qmz_program_group_param_init(ka_qmz_program_group_param *block, uint8_t program_count,
                                        uint8_t terminal_count, uint16_t fragment_count,
                                        const uint32_t *frame_format_types)
{
    if (block == nullptr || frame_format_types == nullptr)
        return -1;
    const uint32_t terminal_offset = sizeof(B) + 24u * program_count;
    B header{};
    header.size =
        static_cast<uint32_t>(ka_qmz_program_group_param_get_size(program_count, terminal_count, fragment_count));
    header.program_param_offset = sizeof(B);
    header.terminal_param_offset = terminal_offset;
    header.fragment_count = fragment_count;
    header.program_count = program_count;
    header.terminal_count = terminal_count;
    store<B>(block, 0, header);
    for (uint32_t i = 0; i < program_count; ++i)
    {
        ka_qmz_program_param p{};
        p.size = sizeof(p);
        p.parent_offset = -static_cast<int32_t>(sizeof(B) + 24u * i);
        store(block, sizeof(B) + 24u * i, p);
    }
    for (uint32_t i = 0; i < terminal_count; ++i)
    {
        ka_qmz_terminal_param t{};
        t.size = sizeof(t);
        t.frame_format_type = frame_format_types[i];
        t.parent_offset = -static_cast<int32_t>(terminal_offset + 32u * i);
        store(block, terminal_offset + 32u * i, t);
    }
    return 0;
}

int32_t ka_qmz_program_group_param_set_kernel_bitmap(ka_qmz_program_group_param *block, ka_qmz_kernel_bitmap bitmap)
{
    if (block == nullptr)
        return -1;
    KA_QMZ_STORE(ka_qmz_kernel_bitmap, block, B, kernel_bitmap, bitmap);
    return 0;
}

int32_t ka_qmz_program_group_param_set_protocol_version(ka_qmz_program_group_param *block, uint8_t version)
{
    if (block == nullptr)
        return -1;
    KA_QMZ_STORE(uint8_t, block, B, protocol_version, version);
    return 0;
}

int32_t ka_qmz_program_group_param_set_program_count(ka_qmz_program_group_param *block, uint8_t count)
{
    if (block == nullptr)
        return -1;
    KA_QMZ_STORE(uint8_t, block, B, program_count, count);
    return 0;
}

ka_qmz_kernel_bitmap ka_qmz_program_group_param_get_kernel_bitmap(const ka_qmz_program_group_param *block)
{
    return block == nullptr ? ka_qmz_kernel_bitmap{} : KA_QMZ_LOAD(ka_qmz_kernel_bitmap, block, B, kernel_bitmap);
}

uint8_t ka_qmz_program_group_param_get_fragment_count(const ka_qmz_program_group_param *block)
{
    return block == nullptr ? 0 : static_cast<uint8_t>(KA_QMZ_LOAD(uint16_t, block, B, fragment_count));
}

uint8_t ka_qmz_program_group_param_get_protocol_version(const ka_qmz_program_group_param *block)
{
    return block == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, block, B, protocol_version);
}

uint8_t ka_qmz_program_group_param_get_program_count(const ka_qmz_program_group_param *block)
{
    return block == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, block, B, program_count);
}

uint8_t ka_qmz_program_group_param_get_terminal_count(const ka_qmz_program_group_param *block)
{
    return block == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, block, B, terminal_count);
}

uint32_t ka_qmz_program_group_param_get_block_size(const ka_qmz_program_group_param *block)
{
    return block == nullptr ? 0 : KA_QMZ_LOAD(uint32_t, block, B, size);
}

const ka_qmz_program_param *ka_qmz_program_group_param_get_program_param(const ka_qmz_program_group_param *block,
                                                                         uint32_t index)
{
    if (block == nullptr || index >= ka_qmz_program_group_param_get_program_count(block))
        return nullptr;
    return at<ka_qmz_program_param>(block, KA_QMZ_LOAD(uint32_t, block, B, program_param_offset) + 24u * index);
}

ka_qmz_program_param *ka_qmz_program_group_param_get_program_param(ka_qmz_program_group_param *block, uint32_t index)
{
    return const_cast<ka_qmz_program_param *>(
        ka_qmz_program_group_param_get_program_param(static_cast<const B *>(block), index));
}

const ka_qmz_terminal_param *ka_qmz_program_group_param_get_terminal_param(const ka_qmz_program_group_param *block,
                                                                           uint32_t index)
{
    if (block == nullptr || index >= ka_qmz_program_group_param_get_terminal_count(block))
        return nullptr;
    return at<ka_qmz_terminal_param>(block, KA_QMZ_LOAD(uint32_t, block, B, terminal_param_offset) + 32u * index);
}

ka_qmz_terminal_param *ka_qmz_program_group_param_get_terminal_param(ka_qmz_program_group_param *block, uint32_t index)
{
    return const_cast<ka_qmz_terminal_param *>(
        ka_qmz_program_group_param_get_terminal_param(static_cast<const B *>(block), index));
}

const ka_qmz_program_group_param *ka_qmz_terminal_param_get_parent(const ka_qmz_terminal_param *param)
{
    if (param == nullptr)
        return nullptr;
    const int32_t offset = KA_QMZ_LOAD(int32_t, param, ka_qmz_terminal_param, parent_offset);
    if (offset == 0)
        return nullptr;
    return reinterpret_cast<const B *>(bytes(param) + offset);
}

uint32_t ka_qmz_terminal_param_get_frame_format_type(const ka_qmz_terminal_param *param)
{
    return param == nullptr ? 0 : KA_QMZ_LOAD(uint32_t, param, ka_qmz_terminal_param, frame_format_type);
}

int32_t ka_qmz_terminal_param_set_frame_format_type(ka_qmz_terminal_param *param, uint32_t type)
{
    if (param == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, param, ka_qmz_terminal_param, frame_format_type, type);
    return 0;
}

int32_t ka_qmz_terminal_param_set_frame_size(ka_qmz_terminal_param *param, uint16_t width, uint16_t height)
{
    if (param == nullptr)
        return -1;
    KA_QMZ_STORE(uint16_t, param, ka_qmz_terminal_param, frame_width, width);
    KA_QMZ_STORE(uint16_t, param, ka_qmz_terminal_param, frame_height, height);
    return 0;
}

ka_qmz_kernel_bitmap ka_qmz_program_param_get_kernel_bitmap(const ka_qmz_program_param *param)
{
    if (param == nullptr || KA_QMZ_LOAD(int32_t, param, ka_qmz_program_param, parent_offset) == 0)
        return ka_qmz_kernel_bitmap{};
    return KA_QMZ_LOAD(ka_qmz_kernel_bitmap, param, ka_qmz_program_param, kernel_bitmap);
}

ka_qmz_kernel_bitmap ka_qmz_terminal_param_get_kernel_bitmap(const ka_qmz_terminal_param *param)
{
    return ka_qmz_program_group_param_get_kernel_bitmap(ka_qmz_terminal_param_get_parent(param));
}

// ---- Sizing and creation ----------------------------------------------------------------------------------------

bool ka_qmz_program_is_enabled(const ka_qmz_program_manifest *program, ka_qmz_kernel_bitmap enabled)
{
    const ka_qmz_kernel_bitmap k = ka_qmz_program_manifest_get_kernel_bitmap(program);
    if (program == nullptr || ka_qmz_kernel_bitmap_is_disjoint(k, enabled))
        return false;
    const uint8_t kind = ka_qmz_program_manifest_get_kind(program);
    if (kind == KA_QMZ_PROGRAM_KIND_SUPER_A || kind == KA_QMZ_PROGRAM_KIND_SUPER_C)
    {
        const ka_qmz_program_manifest *sub = ka_qmz_manifest_get_program_manifest(
            ka_qmz_program_manifest_get_parent(program), ka_qmz_program_manifest_get_program_dependency(program, 0));
        if (sub == nullptr || ka_qmz_program_manifest_get_kind(sub) != kind + 1)
            return false;
        return ka_qmz_kernel_bitmap_is_equal(
            ka_qmz_kernel_bitmap_intersection(enabled, ka_qmz_program_manifest_get_kernel_bitmap(sub)), k);
    }
    if (kind == KA_QMZ_PROGRAM_KIND_SUB_A)
        return ka_qmz_kernel_bitmap_contains(enabled, k);
    if (kind == KA_QMZ_PROGRAM_KIND_SUB_C)
        return false;
    return true;
}

bool ka_qmz_terminal_is_enabled(const ka_qmz_terminal_manifest *terminal, ka_qmz_kernel_bitmap enabled)
{
    if (terminal == nullptr)
        return false;
    switch (ka_qmz_terminal_manifest_get_type(terminal))
    {
    case KA_QMZ_TERMINAL_TYPE_DATA_IN:
    case KA_QMZ_TERMINAL_TYPE_DATA_OUT:
        return !ka_qmz_kernel_bitmap_is_disjoint(ka_qmz_data_terminal_manifest_get_kernel_bitmap(terminal), enabled);
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
        return ka_qmz_kernel_bitmap_is_set(enabled, ka_qmz_spatial_param_terminal_manifest_get_kernel_id(terminal));
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
    case KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT:
        return true;
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
        return !ka_qmz_kernel_bitmap_is_disjoint(section_kernels(terminal, false), enabled);
    case KA_QMZ_TERMINAL_TYPE_PROGRAM:
        return !ka_qmz_kernel_bitmap_is_disjoint(section_kernels(terminal, true), enabled);
    default:
        return false;
    }
}

uint8_t ka_qmz_process_group_compute_process_count(const ka_qmz_program_group_manifest *manifest,
                                                   const ka_qmz_program_group_param *block)
{
    if (!manifest_and_block_agree(manifest, block))
        return 0;
    const ka_qmz_kernel_bitmap e = ka_qmz_program_group_param_get_kernel_bitmap(block);
    uint8_t count = 0;
    for (uint32_t i = 0; i < ka_qmz_manifest_get_program_count(manifest); ++i)
    {
        const ka_qmz_program_manifest *p = ka_qmz_manifest_get_program_manifest(manifest, i);
        const uint8_t kind = ka_qmz_program_manifest_get_kind(p);
        if (!ka_qmz_kernel_bitmap_is_disjoint(ka_qmz_program_manifest_get_kernel_bitmap(p), e) &&
            kind != KA_QMZ_PROGRAM_KIND_SUPER_A && kind != KA_QMZ_PROGRAM_KIND_SUPER_C)
            ++count;
    }
    return count;
}

uint8_t ka_qmz_process_group_compute_terminal_count(const ka_qmz_program_group_manifest *manifest,
                                                    const ka_qmz_program_group_param *block)
{
    if (!manifest_and_block_agree(manifest, block))
        return 0;
    const ka_qmz_kernel_bitmap e = ka_qmz_program_group_param_get_kernel_bitmap(block);
    uint8_t count = 0;
    for (uint32_t i = 0; i < ka_qmz_manifest_get_terminal_count(manifest); ++i)
        if (ka_qmz_terminal_is_enabled(ka_qmz_manifest_get_terminal_manifest(manifest, i), e))
            ++count;
    return count;
}

uint32_t ka_qmz_process_compute_size(const ka_qmz_program_manifest *program)
{
    if (program == nullptr)
        return 0;
    const uint32_t base = ka_qmz_program_manifest_has_resource_extension(program) ? kProcessBaseExt : kProcessBase;
    const uint32_t raw = base + ka_qmz_program_manifest_get_program_dependency_count(program) +
                         ka_qmz_program_manifest_get_terminal_dependency_count(program) + 3;
    // The size field is one byte.
    return raw > 255 ? 0 : (raw & ~3u);
}

uint32_t ka_qmz_process_group_compute_size(const ka_qmz_program_group_manifest *manifest,
                                           const ka_qmz_program_group_param *block)
{
    const uint32_t processes = ka_qmz_process_group_compute_process_count(manifest, block);
    const uint32_t terminals = ka_qmz_process_group_compute_terminal_count(manifest, block);
    if (processes == 0 || terminals == 0)
        return 0;
    const ka_qmz_kernel_bitmap e = ka_qmz_program_group_param_get_kernel_bitmap(block);
    uint32_t size = sizeof(G) + align8(2 * terminals) + align8(2 * processes);
    // Terminals are laid out first, then processes; each must start where its 16-bit back offset reaches.
    for (uint32_t i = 0; i < ka_qmz_manifest_get_terminal_count(manifest); ++i)
    {
        const ka_qmz_terminal_manifest *t = ka_qmz_manifest_get_terminal_manifest(manifest, i);
        if (!ka_qmz_terminal_is_enabled(t, e))
            continue;
        const uint32_t terminal_size = ka_qmz_terminal_compute_size(t, block);
        if (size > kMaxRecordOffset || terminal_size > 0xFFFF || terminal_size < sizeof(ka_qmz_terminal))
            return 0;
        size += terminal_size;
    }
    uint32_t enabled = 0;
    for (uint32_t j = 0; j < ka_qmz_manifest_get_program_count(manifest); ++j)
    {
        const ka_qmz_program_manifest *p = ka_qmz_manifest_get_program_manifest(manifest, j);
        if (!ka_qmz_program_is_enabled(p, e))
            continue;
        const uint32_t process_size = ka_qmz_process_compute_size(p);
        if (++enabled > processes || size > kMaxRecordOffset || process_size == 0)
            return 0;
        size += process_size;
    }
    return enabled < processes ? 0 : size;
}

ka_qmz_process_group *ka_qmz_process_group_create(void *memory, const ka_qmz_program_group_manifest *manifest,
                                                  ka_qmz_program_group_param *block)
{
    if (memory == nullptr || manifest == nullptr || block == nullptr || !ka_qmz_manifest_is_valid(manifest))
        return nullptr;
    const uint32_t size = ka_qmz_process_group_compute_size(manifest, block);
    if (size == 0)
        return nullptr;
    G *g = static_cast<G *>(memory);
    std::memset(memory, 0, size);
    const uint8_t processes = ka_qmz_process_group_compute_process_count(manifest, block);
    const uint8_t terminals = ka_qmz_process_group_compute_terminal_count(manifest, block);
    const uint16_t fragments = ka_qmz_program_group_param_get_fragment_count(block);
    const ka_qmz_kernel_bitmap e = ka_qmz_program_group_param_get_kernel_bitmap(block);
    const uint32_t process_table = sizeof(G);
    const uint32_t terminal_table = process_table + align8(2u * processes);
    KA_QMZ_STORE(uint32_t, g, G, state, 1);
    // The size is needed by the bounded table walks while the record is being filled.
    KA_QMZ_STORE(uint32_t, g, G, size, size);
    KA_QMZ_STORE(uint8_t, g, G, protocol_version, ka_qmz_program_group_param_get_protocol_version(block));
    KA_QMZ_STORE(uint16_t, g, G, fragment_count, fragments);
    KA_QMZ_STORE(uint8_t, g, G, process_count, processes);
    KA_QMZ_STORE(uint8_t, g, G, terminal_count, terminals);
    KA_QMZ_STORE(ka_qmz_kernel_bitmap, g, G, kernel_bitmap, e);
    KA_QMZ_STORE(uint16_t, g, G, process_table_offset, process_table);
    KA_QMZ_STORE(uint16_t, g, G, terminal_table_offset, terminal_table);
    uint32_t cursor = terminal_table + align8(2u * terminals);
    if (fragments > 0)
        KA_QMZ_STORE(uint16_t, g, G, fragment_limit, fragments);

    uint32_t created = 0;
    for (uint32_t i = 0; i < ka_qmz_manifest_get_terminal_count(manifest); ++i)
    {
        const ka_qmz_terminal_manifest *tm = ka_qmz_manifest_get_terminal_manifest(manifest, i);
        if (!ka_qmz_terminal_is_enabled(tm, e))
            continue;
        const ka_qmz_terminal_param *param = ka_qmz_program_group_param_get_terminal_param(block, i);
        if (param == nullptr || created >= terminals)
            return nullptr;
        store<uint16_t>(g, terminal_table + 2u * created, static_cast<uint16_t>(cursor));
        ka_qmz_terminal *t = ka_qmz_terminal_create(bytes(g) + cursor, tm, param, e);
        if (t == nullptr)
            return nullptr;
        ka_qmz_terminal_set_parent(t, g);
        ka_qmz_terminal_set_manifest_index(t, static_cast<uint16_t>(i));
        cursor += ka_qmz_terminal_get_size(t);
        ++created;
    }
    if (created != terminals)
        return nullptr;

    uint32_t made = 0;
    for (uint32_t j = 0; j < ka_qmz_manifest_get_program_count(manifest); ++j)
    {
        const ka_qmz_program_manifest *pm = ka_qmz_manifest_get_program_manifest(manifest, j);
        ka_qmz_program_param *param = ka_qmz_program_group_param_get_program_param(block, j);
        if (pm == nullptr || param == nullptr)
            return nullptr;
        if (!ka_qmz_program_is_enabled(pm, e))
            continue;
        if (made >= processes)
            return nullptr;
        store<uint16_t>(g, process_table + 2u * made, static_cast<uint16_t>(cursor));
        KA_QMZ_STORE(ka_qmz_kernel_bitmap, param, ka_qmz_program_param, kernel_bitmap,
                     ka_qmz_kernel_bitmap_intersection(ka_qmz_program_manifest_get_kernel_bitmap(pm), e));
        ka_qmz_process *p = ka_qmz_process_create(bytes(g) + cursor, pm, param, static_cast<uint8_t>(j));
        if (p == nullptr)
            return nullptr;
        ka_qmz_process_set_parent(p, g);
        ++made;
        if (ka_qmz_program_manifest_has_fixed_cell(pm))
            ka_qmz_process_set_cell(p, ka_qmz_program_manifest_get_cell(pm));
        cursor += ka_qmz_process_get_size(p);

        for (uint32_t d = 0; d < ka_qmz_process_get_program_dependency_count(p); ++d)
        {
            const ka_qmz_program_manifest *dep =
                ka_qmz_manifest_get_program_manifest(manifest, ka_qmz_program_manifest_get_program_dependency(pm, d));
            const uint8_t id = ka_qmz_program_manifest_get_id(dep);
            if (dep == nullptr || id == 0)
                return nullptr;
            for (uint32_t k = 0; k < made; ++k)
                if (ka_qmz_process_get_program_id(ka_qmz_process_group_get_process(g, k)) == id)
                {
                    ka_qmz_process_set_program_dependency(p, d, static_cast<uint8_t>(k));
                    break;
                }
        }
        for (uint32_t d = 0; d < ka_qmz_process_get_terminal_dependency_count(p); ++d)
        {
            const uint8_t index = ka_qmz_program_manifest_get_terminal_dependency(pm, d);
            if (index >= ka_qmz_manifest_get_terminal_count(manifest))
                return nullptr;
            for (uint32_t k = 0; k < terminals; ++k)
                if (ka_qmz_terminal_get_manifest_index(ka_qmz_process_group_get_terminal(g, k)) == index)
                {
                    ka_qmz_process_set_terminal_dependency(p, d, static_cast<uint8_t>(k));
                    break;
                }
        }
    }
    if (made != processes)
        return nullptr;
    const int32_t id = ka_qmz_manifest_get_id(manifest);
    if (id == 0)
        return nullptr;
    KA_QMZ_STORE(uint32_t, g, G, id, static_cast<uint32_t>(id));
    KA_QMZ_STORE(uint32_t, g, G, state, 2);
    return g;
}

ka_qmz_process_group *ka_qmz_process_group_destroy(ka_qmz_process_group *)
{
    return nullptr;
}

bool ka_qmz_process_group_is_valid(const ka_qmz_process_group *group, const ka_qmz_program_group_manifest *manifest)
{
    if (group == nullptr || manifest == nullptr)
        return false;
    const uint8_t processes = ka_qmz_process_group_get_process_count(group);
    const uint8_t terminals = ka_qmz_process_group_get_terminal_count(group);
    if (processes > ka_qmz_manifest_get_program_count(manifest) ||
        terminals > ka_qmz_manifest_get_terminal_count(manifest))
        return false;
    const uint32_t size = group_size(group);
    if (size <= KA_QMZ_LOAD(uint16_t, group, G, process_table_offset) ||
        size <= KA_QMZ_LOAD(uint16_t, group, G, terminal_table_offset))
        return false;
    for (uint32_t i = 0; i < processes; ++i)
    {
        const ka_qmz_process *p = ka_qmz_process_group_get_process(group, i);
        const ka_qmz_program_manifest *pm =
            ka_qmz_manifest_get_program_manifest(manifest, static_cast<uint32_t>(ka_qmz_process_get_program_index(p)));
        if (p == nullptr || pm == nullptr)
            return false;
        const uint8_t psize = ka_qmz_process_get_size(p);
        // Device memory names the parent by a relative offset: it must lead back to this group, and the process
        // must end inside it, before anything is read through either.
        if (ka_qmz_process_get_parent(p) != group || static_cast<uint64_t>(bytes(p) - bytes(group)) + psize > size)
            return false;
        // So must its extension, which the resource accessors read without a bound of their own.
        const uint32_t extension = extension_of(p);
        if (extension != 0 && extension + sizeof(X) > psize)
            return false;
        // And its dependency lists, which the dependency accessors bound by their counts alone.
        if (KA_QMZ_LOAD(uint8_t, p, P, program_dependency_offset) +
                    uint32_t{ka_qmz_process_get_program_dependency_count(p)} >
                psize ||
            KA_QMZ_LOAD(uint8_t, p, P, terminal_dependency_offset) +
                    uint32_t{ka_qmz_process_get_terminal_dependency_count(p)} >
                psize)
            return false;
        const uint8_t pd = ka_qmz_program_manifest_get_program_dependency_count(pm);
        const uint8_t td = ka_qmz_program_manifest_get_terminal_dependency_count(pm);
        if (ka_qmz_process_get_program_id(p) != ka_qmz_program_manifest_get_id(pm) ||
            psize <= KA_QMZ_LOAD(uint8_t, p, P, program_dependency_offset) ||
            psize <= KA_QMZ_LOAD(uint8_t, p, P, terminal_dependency_offset))
            return false;
        if (ka_qmz_program_manifest_has_fixed_cell(pm) &&
            ka_qmz_process_get_cell(p) != ka_qmz_program_manifest_get_cell(pm))
            return false;
        if ((pd != 0 && ka_qmz_process_get_program_dependency_count(p) != pd) ||
            (td != 0 && ka_qmz_process_get_terminal_dependency_count(p) != td))
            return false;
    }
    for (uint32_t i = 0; i < terminals; ++i)
    {
        const ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(group, i);
        const ka_qmz_terminal_manifest *tm =
            ka_qmz_manifest_get_terminal_manifest(manifest, ka_qmz_terminal_get_manifest_index(t));
        if (t == nullptr || ka_qmz_terminal_get_parent(t) != group || !ka_qmz_terminal_matches_manifest(t, tm))
            return false;
    }
    return true;
}

int32_t ka_qmz_process_group_print(const ka_qmz_process_group *group, void *)
{
    if (group == nullptr)
        return -1;
    // A walk that prints nothing: it stops at the first entry the tables do not lead to and answers 0 either way.
    for (uint32_t i = 0; i < ka_qmz_process_group_get_process_count(group); ++i)
        if (ka_qmz_process_group_get_process(group, i) == nullptr)
            return 0;
    for (uint32_t i = 0; i < ka_qmz_process_group_get_terminal_count(group); ++i)
        if (ka_qmz_process_group_get_terminal(group, i) == nullptr)
            return 0;
    return 0;
}

// ---- Process group accessors ----------------------------------------------------------------------------------

const ka_qmz_process *ka_qmz_process_group_get_process(const ka_qmz_process_group *group, uint32_t index)
{
    return table_entry<P>(group, offsetof(G, process_table_offset), offsetof(G, process_count), index, sizeof(P));
}

ka_qmz_process *ka_qmz_process_group_get_process(ka_qmz_process_group *group, uint32_t index)
{
    return table_entry<P>(group, offsetof(G, process_table_offset), offsetof(G, process_count), index, sizeof(P));
}

uint8_t ka_qmz_process_group_get_process_count(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, group, G, process_count);
}

const ka_qmz_terminal *ka_qmz_process_group_get_terminal(const ka_qmz_process_group *group, uint32_t index)
{
    const ka_qmz_terminal *t = table_entry<ka_qmz_terminal>(
        group, offsetof(G, terminal_table_offset), offsetof(G, terminal_count), index, sizeof(ka_qmz_terminal));
    if (t == nullptr)
        return nullptr;
    // A terminal must lie wholly within the group.
    const uint64_t end = static_cast<uint64_t>(bytes(t) - bytes(group)) + ka_qmz_terminal_get_size(t);
    return end <= group_size(group) ? t : nullptr;
}

ka_qmz_terminal *ka_qmz_process_group_get_terminal(ka_qmz_process_group *group, uint32_t index)
{
    return const_cast<ka_qmz_terminal *>(ka_qmz_process_group_get_terminal(static_cast<const G *>(group), index));
}

uint8_t ka_qmz_process_group_get_terminal_count(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, group, G, terminal_count);
}

ka_qmz_terminal *ka_qmz_process_group_find_terminal(ka_qmz_process_group *group, uint32_t type)
{
    for (uint32_t i = 0; i < ka_qmz_process_group_get_terminal_count(group); ++i)
    {
        ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(group, i);
        if (t != nullptr && ka_qmz_terminal_get_type(t) == type)
            return t;
    }
    return nullptr;
}

ka_qmz_terminal *ka_qmz_process_group_get_terminal_by_manifest_index(ka_qmz_process_group *group, uint32_t index)
{
    for (uint32_t i = 0; i < ka_qmz_process_group_get_terminal_count(group); ++i)
    {
        ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(group, i);
        if (t != nullptr && ka_qmz_terminal_get_manifest_index(t) == index)
            return t;
    }
    return nullptr;
}

uint32_t ka_qmz_process_group_get_id(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : KA_QMZ_LOAD(uint32_t, group, G, id);
}

uint32_t ka_qmz_process_group_get_state(const ka_qmz_process_group *group)
{
    return group_state(group);
}

uint32_t ka_qmz_process_group_get_size(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : group_size(group);
}

uint8_t ka_qmz_process_group_get_protocol_version(const ka_qmz_process_group *group)
{
    return group == nullptr ? 2 : KA_QMZ_LOAD(uint8_t, group, G, protocol_version);
}

uint16_t ka_qmz_process_group_get_fragment_count(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, group, G, fragment_count);
}

int32_t ka_qmz_process_group_get_fragment_start(const ka_qmz_process_group *group, uint16_t *start)
{
    if (group == nullptr || start == nullptr)
        return -1;
    *start = KA_QMZ_LOAD(uint16_t, group, G, fragment_start);
    return 0;
}

uint16_t ka_qmz_process_group_get_fragment_limit(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, group, G, fragment_limit);
}

ka_qmz_kernel_bitmap ka_qmz_process_group_get_kernel_bitmap(const ka_qmz_process_group *group)
{
    return group == nullptr ? ka_qmz_kernel_bitmap{} : KA_QMZ_LOAD(ka_qmz_kernel_bitmap, group, G, kernel_bitmap);
}

ka_qmz_routing_bitmap ka_qmz_process_group_get_routing_bitmap(const ka_qmz_process_group *group)
{
    return group == nullptr ? ka_qmz_routing_bitmap{} : KA_QMZ_LOAD(ka_qmz_routing_bitmap, group, G, routing_bitmap);
}

uint32_t ka_qmz_process_group_get_cell_bitmap(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : KA_QMZ_LOAD(uint32_t, group, G, cell_bitmap);
}

uint64_t ka_qmz_process_group_get_token(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : KA_QMZ_LOAD(uint64_t, group, G, token);
}

uint64_t ka_qmz_process_group_get_handle(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : KA_QMZ_LOAD(uint64_t, group, G, handle);
}

uint32_t ka_qmz_process_group_get_word(const ka_qmz_process_group *group, uint32_t offset)
{
    if (group == nullptr || offset < offsetof(G, word_56) || offset > offsetof(G, word_80) || offset % 4 != 0)
        return 0;
    return load<uint32_t>(group, offset);
}

int32_t ka_qmz_process_group_get_settable_word(const ka_qmz_process_group *group, uint32_t *value)
{
    if (group == nullptr || value == nullptr)
        return -1;
    *value = KA_QMZ_LOAD(uint32_t, group, G, word_92);
    return 0;
}

uint8_t ka_qmz_process_group_get_slot_span(const ka_qmz_process_group *group)
{
    return group == nullptr ? 32 : KA_QMZ_LOAD(uint8_t, group, G, slot_span);
}

uint8_t ka_qmz_process_group_get_slot_base(const ka_qmz_process_group *group)
{
    return group == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, group, G, slot_base);
}

uint8_t ka_qmz_process_group_get_flag(const ka_qmz_process_group *group)
{
    return group == nullptr ? 255 : KA_QMZ_LOAD(uint8_t, group, G, flag);
}

int32_t ka_qmz_process_group_set_fragment_start(ka_qmz_process_group *group, uint16_t start)
{
    if (group == nullptr || start > ka_qmz_process_group_get_fragment_count(group))
        return -1;
    KA_QMZ_STORE(uint16_t, group, G, fragment_start, start);
    return 0;
}

int32_t ka_qmz_process_group_set_fragment_limit(ka_qmz_process_group *group, uint16_t limit)
{
    if (group == nullptr)
        return -1;
    if (limit > KA_QMZ_LOAD(uint16_t, group, G, fragment_start) &&
        limit <= ka_qmz_process_group_get_fragment_count(group))
        KA_QMZ_STORE(uint16_t, group, G, fragment_limit, limit);
    return 0;
}

int32_t ka_qmz_process_group_set_token(ka_qmz_process_group *group, uint64_t token)
{
    if (group == nullptr || token == 0)
        return -1;
    KA_QMZ_STORE(uint64_t, group, G, token, token);
    return 0;
}

int32_t ka_qmz_process_group_set_handle(ka_qmz_process_group *group, uint64_t handle)
{
    if (group == nullptr || handle == 0)
        return -1;
    KA_QMZ_STORE(uint64_t, group, G, handle, handle);
    return 0;
}

int32_t ka_qmz_process_group_set_routing_bitmap(ka_qmz_process_group *group, ka_qmz_routing_bitmap bitmap)
{
    if (group == nullptr)
        return -1;
    KA_QMZ_STORE(ka_qmz_routing_bitmap, group, G, routing_bitmap, bitmap);
    return 0;
}

int32_t ka_qmz_process_group_set_slot_base(ka_qmz_process_group *group, uint8_t base)
{
    if (group == nullptr)
        return -1;
    KA_QMZ_STORE(uint8_t, group, G, slot_base, base);
    return 0;
}

int32_t ka_qmz_process_group_set_slot_span(ka_qmz_process_group *group, uint8_t span)
{
    if (group == nullptr || span < 2 || ka_qmz_process_group_get_slot_base(group) + span > 32)
        return -1;
    KA_QMZ_STORE(uint8_t, group, G, slot_span, span);
    return 0;
}

int32_t ka_qmz_process_group_set_flag(ka_qmz_process_group *group, uint8_t value)
{
    if (group == nullptr)
        return -1;
    KA_QMZ_STORE(uint8_t, group, G, flag, value == 1 ? 1 : 0);
    return 0;
}

int32_t ka_qmz_process_group_set_cell_bitmap(ka_qmz_process_group *group, uint32_t bitmap)
{
    if (group == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, group, G, cell_bitmap, bitmap);
    return 0;
}

int32_t ka_qmz_process_group_set_settable_word(ka_qmz_process_group *group, uint32_t value)
{
    if (group == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, group, G, word_92, value);
    return 0;
}

int32_t ka_qmz_process_group_apply_command(ka_qmz_process_group *group, uint32_t command)
{
    const uint32_t state = group_state(group);
    if (group == nullptr || state == 0 || state >= 8 || command > 11)
        return -1;
    uint32_t next = state;
    bool accepted = false;
    switch (command)
    {
    case 0:
    case 5:
        accepted = true;
        break;
    case 1:
        accepted = state == 2 && all_terminals(group, false);
        next = 3;
        break;
    case 2:
    case 3:
        accepted = state == 2;
        break;
    case 4:
        accepted = state == 3 && all_terminals(group, true);
        next = 4;
        break;
    case 6:
    case 9:
        accepted = state == 4;
        next = 5;
        break;
    case 7:
        accepted = state == 5;
        next = 7;
        break;
    case 8:
        accepted = state == 5;
        next = 4;
        break;
    case 10:
        accepted = state == 4 || state == 5;
        next = 7;
        break;
    case 11:
        accepted = state == 4 || state == 5 || state == 7;
        next = 3;
        break;
    }
    if (!accepted)
        return -1;
    KA_QMZ_STORE(uint32_t, group, G, state, next);
    return 0;
}

bool ka_qmz_process_group_terminals_ready(const ka_qmz_process_group *group, const ka_qmz_buffer_set *buffers)
{
    if (group == nullptr || !all_terminals(group, false))
        return false;
    if (buffers == nullptr)
        return true;
    for (uint32_t i = 0; i < ka_qmz_process_group_get_terminal_count(group); ++i)
    {
        uint32_t buffer = 0;
        const int32_t index = ka_qmz_terminal_get_buffer_index(ka_qmz_process_group_get_terminal(group, i));
        if (index < 0 || ka_qmz_buffer_set_get_buffer(buffers, static_cast<uint32_t>(index), &buffer) != 0)
            return false;
    }
    return true;
}

int32_t ka_qmz_process_group_attach_buffer(ka_qmz_process_group *group, uint32_t address, uint32_t frame_state,
                                           uint32_t terminal_index)
{
    if (group_state(group) != 2)
        return -1;
    ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(group, terminal_index);
    if (t == nullptr)
        return -1;
    const int32_t status = ka_qmz_process_group_get_protocol_version(group) == 0
                               ? ka_qmz_terminal_set_buffer(t, address)
                               : ka_qmz_terminal_set_buffer_index(t, terminal_index);
    if (status != 0)
        return status;
    if (ka_qmz_terminal_is_data(t))
        ka_qmz_frame_set_state(ka_qmz_data_terminal_get_frame(t), frame_state);
    return 0;
}

uint32_t ka_qmz_process_group_detach_buffer(ka_qmz_process_group *group, uint32_t terminal_index)
{
    if (group_state(group) != 2)
        return 0;
    ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(group, terminal_index);
    if (t == nullptr)
        return 0;
    const uint32_t address = ka_qmz_terminal_get_buffer(t);
    ka_qmz_terminal_set_buffer(t, 0);
    if (ka_qmz_terminal_is_data(t))
        ka_qmz_frame_set_state(ka_qmz_data_terminal_get_frame(t), 0);
    return address;
}

// ---- Buffer sets --------------------------------------------------------------------------------------------------

uint32_t ka_qmz_buffer_set_compute_size(uint16_t terminal_count)
{
    return sizeof(ka_qmz_buffer_set) + 4u * terminal_count;
}

int32_t ka_qmz_buffer_set_init(ka_qmz_buffer_set *set, const ka_qmz_process_group *group, uint8_t attribute)
{
    if (set == nullptr || group == nullptr)
        return -1;
    const uint16_t count = ka_qmz_process_group_get_terminal_count(group);
    std::memset(set, 0, ka_qmz_buffer_set_compute_size(count));
    uint32_t word = 0;
    ka_qmz_process_group_get_settable_word(group, &word);
    KA_QMZ_STORE(uint32_t, set, ka_qmz_buffer_set, word_80, word);
    KA_QMZ_STORE(uint8_t, set, ka_qmz_buffer_set, attribute, attribute);
    KA_QMZ_STORE(uint16_t, set, ka_qmz_buffer_set, terminal_count, count);
    return 0;
}

uint16_t ka_qmz_buffer_set_get_terminal_count(const ka_qmz_buffer_set *set)
{
    return set == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, set, ka_qmz_buffer_set, terminal_count);
}

int32_t ka_qmz_buffer_set_set_buffer(ka_qmz_buffer_set *set, uint32_t buffer_index, uint32_t buffer)
{
    if (set == nullptr || buffer_index >= ka_qmz_buffer_set_get_terminal_count(set))
        return -1;
    store<uint32_t>(set, sizeof(ka_qmz_buffer_set) + 4u * buffer_index, buffer);
    return 0;
}

int32_t ka_qmz_buffer_set_get_buffer(const ka_qmz_buffer_set *set, uint32_t buffer_index, uint32_t *buffer)
{
    if (set == nullptr || buffer == nullptr || buffer_index >= ka_qmz_buffer_set_get_terminal_count(set))
        return -1;
    *buffer = load<uint32_t>(set, sizeof(ka_qmz_buffer_set) + 4u * buffer_index);
    return 0;
}

int32_t ka_qmz_buffer_set_set_token(ka_qmz_buffer_set *set, uint64_t value)
{
    if (set == nullptr)
        return -1;
    KA_QMZ_STORE(uint64_t, set, ka_qmz_buffer_set, word_0, value);
    return 0;
}

uint64_t ka_qmz_buffer_set_get_token(const ka_qmz_buffer_set *set)
{
    return set == nullptr ? 0 : KA_QMZ_LOAD(uint64_t, set, ka_qmz_buffer_set, word_0);
}

int32_t ka_qmz_buffer_set_set_kernel_bitmap(ka_qmz_buffer_set *set, uint32_t which, ka_qmz_kernel_bitmap bitmap)
{
    if (set == nullptr || which >= 3)
        return -1;
    store(set, offsetof(ka_qmz_buffer_set, bitmaps) + 16u * which, bitmap);
    return 0;
}

ka_qmz_kernel_bitmap ka_qmz_buffer_set_get_kernel_bitmap(const ka_qmz_buffer_set *set, uint32_t which)
{
    if (set == nullptr || which >= 3)
        return ka_qmz_kernel_bitmap{};
    return load<ka_qmz_kernel_bitmap>(set, offsetof(ka_qmz_buffer_set, bitmaps) + 16u * which);
}

int32_t ka_qmz_buffer_set_set_routing_bitmap(ka_qmz_buffer_set *set, ka_qmz_routing_bitmap bitmap)
{
    if (set == nullptr)
        return -1;
    KA_QMZ_STORE(ka_qmz_routing_bitmap, set, ka_qmz_buffer_set, routing_bitmap, bitmap);
    return 0;
}

ka_qmz_routing_bitmap ka_qmz_buffer_set_get_routing_bitmap(const ka_qmz_buffer_set *set)
{
    return set == nullptr ? ka_qmz_routing_bitmap{}
                          : KA_QMZ_LOAD(ka_qmz_routing_bitmap, set, ka_qmz_buffer_set, routing_bitmap);
}

int32_t ka_qmz_buffer_set_set_word(ka_qmz_buffer_set *set, uint32_t which, uint32_t value)
{
    if (set == nullptr || which >= 2)
        return -1;
    store<uint32_t>(set, offsetof(ka_qmz_buffer_set, word_76) + 4u * which, value);
    return 0;
}

uint32_t ka_qmz_buffer_set_get_word(const ka_qmz_buffer_set *set, uint32_t which)
{
    if (set == nullptr || which >= 2)
        return 0;
    return load<uint32_t>(set, offsetof(ka_qmz_buffer_set, word_76) + 4u * which);
}

uint8_t ka_qmz_buffer_set_get_attribute(const ka_qmz_buffer_set *set)
{
    return set == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, set, ka_qmz_buffer_set, attribute);
}

// ---- Processes -------------------------------------------------------------------------------------------------

ka_qmz_process *ka_qmz_process_create(void *memory, const ka_qmz_program_manifest *program,
                                      const ka_qmz_program_param *, uint8_t program_index)
{
    if (memory == nullptr || program == nullptr)
        return nullptr;
    P *p = static_cast<P *>(memory);
    KA_QMZ_STORE(uint8_t, p, P, state, 1);
    const uint8_t pd = ka_qmz_program_manifest_get_program_dependency_count(program);
    const uint8_t td = ka_qmz_program_manifest_get_terminal_dependency_count(program);
    if (pd + td == 0)
        return p;
    const bool extension = ka_qmz_program_manifest_has_resource_extension(program);
    const uint32_t base = extension ? kProcessBaseExt : kProcessBase;
    KA_QMZ_STORE(uint8_t, p, P, extension_offset, extension ? sizeof(P) : 0);
    KA_QMZ_STORE(uint8_t, p, P, program_dependency_offset, pd > 0 ? base : 0);
    KA_QMZ_STORE(uint8_t, p, P, terminal_dependency_offset, td > 0 ? base + pd : 0);
    KA_QMZ_STORE(uint8_t, p, P, size, ka_qmz_process_compute_size(program));
    const uint8_t id = ka_qmz_program_manifest_get_id(program);
    KA_QMZ_STORE(uint8_t, p, P, program_id, id);
    if (id == 0)
        return p;
    KA_QMZ_STORE(uint8_t, p, P, program_index, program_index);
    KA_QMZ_STORE(uint8_t, p, P, program_dependency_count, pd);
    KA_QMZ_STORE(uint8_t, p, P, terminal_dependency_count, td);
    KA_QMZ_STORE(int16_t, p, P, parent_offset, 0);
    init_extension(p);
    KA_QMZ_STORE(uint8_t, p, P, state, 2);
    KA_QMZ_STORE(uint8_t, p, P, cell, KA_QMZ_CELL_NONE);
    return p;
}

int32_t ka_qmz_process_get_program_index(const ka_qmz_process *process)
{
    return process == nullptr ? -1 : KA_QMZ_LOAD(uint8_t, process, P, program_index);
}

uint8_t ka_qmz_process_get_program_id(const ka_qmz_process *process)
{
    return process == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, process, P, program_id);
}

uint8_t ka_qmz_process_get_size(const ka_qmz_process *process)
{
    return process == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, process, P, size);
}

uint8_t ka_qmz_process_get_state(const ka_qmz_process *process)
{
    return process_state(process);
}

int32_t ka_qmz_process_set_state(ka_qmz_process *process, uint8_t state)
{
    if (process == nullptr)
        return -1;
    KA_QMZ_STORE(uint8_t, process, P, state, state);
    return 0;
}

uint8_t ka_qmz_process_get_cell(const ka_qmz_process *process)
{
    return process == nullptr ? KA_QMZ_CELL_NONE : KA_QMZ_LOAD(uint8_t, process, P, cell);
}

uint32_t ka_qmz_process_get_cell_bit(const ka_qmz_process *process)
{
    return ka_qmz_cell_bit(ka_qmz_process_get_cell(process));
}

uint8_t ka_qmz_process_get_program_dependency_count(const ka_qmz_process *process)
{
    return process == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, process, P, program_dependency_count);
}

uint8_t ka_qmz_process_get_terminal_dependency_count(const ka_qmz_process *process)
{
    return process == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, process, P, terminal_dependency_count);
}

uint8_t ka_qmz_process_get_program_dependency(const ka_qmz_process *process, uint32_t index)
{
    if (index >= ka_qmz_process_get_program_dependency_count(process))
        return 255;
    return load<uint8_t>(process, KA_QMZ_LOAD(uint8_t, process, P, program_dependency_offset) + index);
}

uint8_t ka_qmz_process_get_terminal_dependency(const ka_qmz_process *process, uint32_t index)
{
    if (index >= ka_qmz_process_get_terminal_dependency_count(process))
        return 255;
    return load<uint8_t>(process, KA_QMZ_LOAD(uint8_t, process, P, terminal_dependency_offset) + index);
}

int32_t ka_qmz_process_set_program_dependency(ka_qmz_process *process, uint32_t index, uint8_t value)
{
    // Bounded by the count as well, so the entry never lands outside the process.
    if (index >= ka_qmz_process_get_program_dependency_count(process))
        return -1;
    store<uint8_t>(process, KA_QMZ_LOAD(uint8_t, process, P, program_dependency_offset) + index, value);
    return 0;
}

int32_t ka_qmz_process_set_terminal_dependency(ka_qmz_process *process, uint32_t index, uint8_t value)
{
    if (index >= ka_qmz_process_get_terminal_dependency_count(process))
        return -1;
    store<uint8_t>(process, KA_QMZ_LOAD(uint8_t, process, P, terminal_dependency_offset) + index, value);
    return 0;
}

int32_t ka_qmz_process_set_parent(ka_qmz_process *process, const ka_qmz_process_group *group)
{
    if (process == nullptr || group == nullptr)
        return -1;
    const ptrdiff_t offset = bytes(group) - bytes(process);
    if (offset < -static_cast<ptrdiff_t>(kMaxRecordOffset) || offset > 0)
        return -1;
    KA_QMZ_STORE(int16_t, process, P, parent_offset, offset);
    return 0;
}

ka_qmz_process_group *ka_qmz_process_get_parent(const ka_qmz_process *process)
{
    if (process == nullptr)
        return nullptr;
    const int16_t offset = KA_QMZ_LOAD(int16_t, process, P, parent_offset);
    if (offset == 0)
        return nullptr;
    return reinterpret_cast<G *>(const_cast<uint8_t *>(bytes(process)) + offset);
}

int32_t ka_qmz_process_set_cell(ka_qmz_process *process, uint8_t cell)
{
    G *g = ka_qmz_process_get_parent(process);
    if (g == nullptr || !parent_state_in(process, 1, 4) || !process_state_is(process, 2, 5) ||
        ka_qmz_process_get_cell(process) != KA_QMZ_CELL_NONE)
        return -1;
    const uint32_t bit = ka_qmz_cell_bit(cell);
    const uint32_t cells = ka_qmz_process_group_get_cell_bitmap(g);
    if (bit == 0 || (cells & bit) != 0)
        return -1;
    KA_QMZ_STORE(uint8_t, process, P, cell, cell);
    ka_qmz_process_group_set_cell_bitmap(g, cells | bit);
    return 0;
}

int32_t ka_qmz_process_clear_cell(ka_qmz_process *process)
{
    G *g = ka_qmz_process_get_parent(process);
    const uint32_t bit = ka_qmz_process_get_cell_bit(process);
    const uint32_t cells = ka_qmz_process_group_get_cell_bitmap(g);
    if (g == nullptr || !parent_state_in(process, 3, 4) || !process_state_is(process, 2, 5) || bit == 0 ||
        (cells & bit) == 0)
        return -1;
    KA_QMZ_STORE(uint8_t, process, P, cell, KA_QMZ_CELL_NONE);
    ka_qmz_process_group_set_cell_bitmap(g, cells & ~bit);
    return 0;
}

int32_t ka_qmz_process_set_cell_from_bitmap(ka_qmz_process *process, uint32_t cells)
{
    if (process == nullptr || !parent_state_in(process, 1, 4) || !process_state_is(process, 2, 5))
        return -1;
    const uint32_t usable = cells & (ka_qmz_cell_bit(KA_QMZ_N_CELLS - 1) * 2 - 1);
    if (usable == 0)
        return 0;
    if ((usable & (usable - 1)) != 0)
        return -1;
    return ka_qmz_process_set_cell(process, static_cast<uint8_t>(std::countr_zero(usable)));
}

int32_t ka_qmz_process_reset(ka_qmz_process *process)
{
    const uint8_t state = process_state(process);
    if (process == nullptr || group_state(ka_qmz_process_get_parent(process)) == 5 || state == 0 || state > 2)
        return -1;
    init_extension(process);
    KA_QMZ_STORE(uint8_t, process, P, cell, KA_QMZ_CELL_NONE);
    return 0;
}

bool ka_qmz_process_has_extension(const ka_qmz_process *process)
{
    return extension_of(process) != 0;
}

ka_qmz_process_extension *ka_qmz_process_get_extension(ka_qmz_process *process)
{
    const uint32_t ext = extension_of(process);
    return ext == 0 ? nullptr : at<X>(process, ext);
}

uint32_t *ka_qmz_process_get_channel_words_b(ka_qmz_process *process)
{
    const uint32_t ext = extension_of(process);
    return ext == 0 ? nullptr : at<uint32_t>(process, ext + offsetof(X, channel_words_b));
}

namespace
{
template <typename V> V ext_value(const P *p, size_t field, uint32_t index, uint32_t bound, V fallback)
{
    const uint32_t ext = extension_of(p);
    if (ext == 0 || index >= bound)
        return fallback;
    return load<V>(p, ext + field + index * sizeof(V));
}

bool may_change_resources(const P *p)
{
    return parent_state_in(p, 3, 5) && process_state_is(p, 2, 5);
}

int32_t set_channel_word(P *p, size_t field, uint32_t index, uint32_t value)
{
    if (p == nullptr || index >= 6 || !may_change_resources(p))
        return -1;
    const uint32_t ext = extension_of(p);
    if (ext == 0)
        return value == 0 ? 0 : -1;
    store<uint32_t>(p, ext + field + index * 4u, value);
    return 0;
}
} // namespace

uint32_t ka_qmz_process_get_channel_word_a(const ka_qmz_process *process, uint32_t index)
{
    return ext_value<uint32_t>(process, offsetof(X, channel_words_a), index, 6, 0);
}

uint32_t ka_qmz_process_get_channel_word_b(const ka_qmz_process *process, uint32_t index)
{
    return ext_value<uint32_t>(process, offsetof(X, channel_words_b), index, 6, 0);
}

uint16_t ka_qmz_process_get_memory_slot(const ka_qmz_process *process, uint32_t slot)
{
    return ext_value<uint16_t>(process, offsetof(X, memory_slots), slot, 6, 0xFFFF);
}

uint16_t ka_qmz_process_get_port_word(const ka_qmz_process *process, uint32_t index)
{
    return ext_value<uint16_t>(process, offsetof(X, port_words), index, 5, 0xFFFF);
}

uint16_t ka_qmz_process_get_memory_type_id(const ka_qmz_process *process, uint32_t slot)
{
    if (extension_of(process) == 0 || slot >= 6)
        return 0xFFFF;
    return ext_value<uint8_t>(process, offsetof(X, memory_type_ids), slot, 6, 0);
}

int32_t ka_qmz_process_set_channel_word_a(ka_qmz_process *process, uint32_t index, uint32_t value)
{
    return set_channel_word(process, offsetof(X, channel_words_a), index, value);
}

int32_t ka_qmz_process_set_channel_word_b(ka_qmz_process *process, uint32_t index, uint32_t value)
{
    return set_channel_word(process, offsetof(X, channel_words_b), index, value);
}

int32_t ka_qmz_process_set_port_word(ka_qmz_process *process, uint32_t index, uint16_t value)
{
    const uint32_t ext = extension_of(process);
    if (ext == 0 || index >= 5 || !may_change_resources(process))
        return -1;
    store<uint16_t>(process, ext + offsetof(X, port_words) + 2u * index, value);
    return 0;
}

int32_t ka_qmz_process_clear_port_word(ka_qmz_process *process, uint32_t index)
{
    if (process == nullptr || index >= 5)
        return -1;
    const uint32_t ext = extension_of(process);
    if (ext == 0)
        return 0;
    if (!parent_state_in(process, 3, 4))
        return -1;
    store<uint16_t>(process, ext + offsetof(X, port_words) + 2u * index, 0xFFFF);
    return 0;
}

int32_t ka_qmz_process_set_memory(ka_qmz_process *process, uint32_t memory_type, uint16_t value)
{
    const uint32_t ext = extension_of(process);
    if (ext == 0 || memory_type >= KA_QMZ_N_MEMORY_TYPES || !may_change_resources(process))
        return -1;
    const uint8_t slot = ka_qmz_memory_type_get_kind(memory_type);
    const bool accepted =
        slot <= 2 || (slot <= 5 && !ka_qmz_cell_has_memory_type(ka_qmz_process_get_cell(process), memory_type));
    if (!accepted)
        return -1;
    store<uint8_t>(process, ext + offsetof(X, memory_type_ids) + slot, static_cast<uint8_t>(memory_type));
    store<uint16_t>(process, ext + offsetof(X, memory_slots) + 2u * slot, value);
    return 0;
}

int32_t ka_qmz_process_clear_memory(ka_qmz_process *process, uint32_t slot)
{
    const uint32_t ext = extension_of(process);
    if (ext == 0 || slot >= 6 || !parent_state_in(process, 3, 4))
        return -1;
    store<uint8_t>(process, ext + offsetof(X, memory_type_ids) + slot, KA_QMZ_MEMORY_TYPE_NONE);
    store<uint16_t>(process, ext + offsetof(X, memory_slots) + 2u * slot, 0xFFFF);
    return 0;
}
