/*
 * Reads, checks, edits and builds program-group manifests: one contiguous block with a header, a
 * list of program manifests, a list of terminal manifests and two fixed-size regions, tied
 * together by byte offsets. Readers find entries through list_entry_offset, and readers of
 * kind-specific terminal fields pass through tm_holds. For a manifest in a buffer,
 * ka_qmz_manifest_fits comes first, because the later bounds rest on the manifest's own size
 * field; ka_qmz_manifest_is_valid then checks structure, terminals and programs. Building starts
 * from a layout: ka_qmz_manifest_compute_size gives the byte count, and ka_qmz_manifest_init
 * writes the block from the same layout.
 */
#include "psys/psys_manifest.h"

#include "psys/psys_bytes.h"
#include "psys/psys_resource_model.h"

#include <bit>

using namespace ka_qmz_bytes;

namespace
{

using M = ka_qmz_program_group_manifest;
using PM = ka_qmz_program_manifest;
using TM = ka_qmz_terminal_manifest;
using PX = ka_qmz_program_manifest_extension;

// The manifest stores its total size in 16 bits, so 65535 is the largest size it can state.
constexpr uint32_t kMaxManifestSize = 0xFFFF;
// Program and terminal manifests point back to the manifest start by a negative 16-bit offset.
constexpr uint32_t kMaxBackOffset = 32768;

// Reads without a null check, so callers test the pointer first. The value is the manifest's own
// claim; ka_qmz_manifest_fits is what compares it with the real buffer.
uint16_t manifest_size(const M *m)
{
    return KA_QMZ_LOAD(uint16_t, m, M, size);
}

// Byte offset of entry index of the program (or terminal) list, or 0 when the entry is missing or leaves the
// manifest: every step of the walk is checked against the manifest's size before its size field is read.
uint32_t list_entry_offset(const M *m, bool programs, uint32_t index)
{
    if (m == nullptr)
        return 0;
    const uint32_t count =
        programs ? KA_QMZ_LOAD(uint8_t, m, M, program_count) : KA_QMZ_LOAD(uint8_t, m, M, terminal_count);
    if (index >= count)
        return 0;
    const uint32_t size = manifest_size(m);
    const uint32_t min = programs ? sizeof(PM) : sizeof(TM);
    uint32_t offset = programs ? KA_QMZ_LOAD(uint16_t, m, M, program_manifest_offset)
                               : KA_QMZ_LOAD(uint16_t, m, M, terminal_manifest_offset);
    // A list that starts inside the header is refused. This also keeps 0 free as the failure
    // value, since no accepted offset can be 0.
    if (offset < sizeof(M))
        return 0;
    // Entries have varying sizes, so entry n is found by stepping over the n entries before it.
    // The loop needs no end condition: each round returns or moves forward by at least min bytes,
    // and the manifest size stops it.
    for (uint32_t j = 0;; ++j)
    {
        // The fixed part must fit before the entry's size field may be read. The sums cannot
        // overflow, because offset, entry and size all come from fields of at most 16 bits.
        if (offset + min > size)
            return 0;
        // The size field is one byte wide in a program manifest and two bytes wide in a terminal
        // manifest, so the two lists need different loads.
        const uint32_t entry =
            programs ? load<uint8_t>(m, offset + offsetof(PM, size)) : load<uint16_t>(m, offset + offsetof(TM, size));
        // A size below the fixed part would make the next step land inside this entry, and a size
        // of 0 would not move at all.
        if (entry < min || offset + entry > size)
            return 0;
        if (j == index)
            return offset;
        offset += entry;
    }
}

// Null reads as KA_QMZ_N_TERMINAL_TYPES. The public predicates test the pointer as well and do not
// lean on that value.
uint32_t tm_type(const TM *t)
{
    return t == nullptr ? KA_QMZ_N_TERMINAL_TYPES : KA_QMZ_LOAD(uint32_t, t, TM, type);
}

uint16_t tm_size(const TM *t)
{
    return t == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, t, TM, size);
}

bool is_data_type(uint32_t type)
{
    return type == KA_QMZ_TERMINAL_TYPE_DATA_IN || type == KA_QMZ_TERMINAL_TYPE_DATA_OUT;
}

bool is_cached_type(uint32_t type)
{
    return type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT;
}

bool is_spatial_type(uint32_t type)
{
    return type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT;
}

bool is_sliced_type(uint32_t type)
{
    return type == KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT;
}

// The fixed part of a terminal manifest of this type.
uint32_t kind_header_size(uint32_t type)
{
    // Readers use this as the least size a terminal must have before a field of its kind is
    // touched. The answer depends on the type alone and does not include the lists that follow the
    // fixed part.
    if (is_data_type(type))
        return sizeof(ka_qmz_data_terminal_manifest);
    if (is_cached_type(type))
        return sizeof(ka_qmz_param_terminal_manifest);
    if (is_spatial_type(type))
        return sizeof(ka_qmz_spatial_param_terminal_manifest);
    if (is_sliced_type(type))
        return sizeof(ka_qmz_sliced_param_terminal_manifest);
    if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
        return sizeof(ka_qmz_program_terminal_manifest);
    if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
        return sizeof(ka_qmz_program_control_init_terminal_manifest);
    // Types without fields of their own fall back to the common header.
    return sizeof(TM);
}

// True when the terminal manifest is of the given kind and its fixed part lies within its size.
bool tm_holds(const TM *t, bool (*kind)(uint32_t))
{
    if (t == nullptr)
        return false;
    // This gate stands before the kind-specific loads. Checking the kind first matters because the
    // same bytes mean different fields in different kinds, and checking the size keeps a short
    // entry from being read past its end.
    const uint32_t type = tm_type(t);
    return kind(type) && tm_size(t) >= kind_header_size(type);
}

bool is_program_type(uint32_t type)
{
    return type == KA_QMZ_TERMINAL_TYPE_PROGRAM;
}

bool is_pci_type(uint32_t type)
{
    return type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
}

// Entry index of a list of fixed-width entries at the offset held in the u16 at offset_field, or null when it
// would leave the terminal manifest.
template <typename E> E *section_at(const TM *t, bool (*kind)(uint32_t), size_t offset_field, uint32_t index)
{
    if (!tm_holds(t, kind))
        return nullptr;
    // Computed in 64 bits, because index is an unchecked 32-bit argument and index * sizeof(E)
    // could wrap to a small offset in 32 bits.
    const uint64_t start = load<uint16_t>(t, offset_field);
    const uint64_t entry = start + static_cast<uint64_t>(index) * sizeof(E);
    // The lower bound is the common header and not the kind's own fixed part, since the sliced
    // initialiser starts its list at 24, inside a 40-byte fixed part. The upper bound is the
    // terminal's size; the stored section count is not consulted, so loops must take their limit
    // from the matching count getter.
    if (start < sizeof(TM) || entry + sizeof(E) > tm_size(t))
        return nullptr;
    // One body serves const and mutable callers. The const getters made by the macro below put
    // const back through their return type.
    return const_cast<E *>(at<E>(t, entry));
}

// Does a list of count entries of width bytes at the offset held in offset_field fit the terminal manifest?
bool list_fits(const TM *t, size_t offset_field, uint32_t count, uint32_t width)
{
    // An empty list passes the length test trivially, yet its offset must still lie between the
    // common header and the end of the terminal. The product is taken in 64 bits because a
    // control-init count is a full 32-bit field.
    const uint64_t start = load<uint16_t>(t, offset_field);
    return start >= sizeof(TM) && start + static_cast<uint64_t>(count) * width <= tm_size(t);
}

// Shared reader for one-byte program fields. The caller picks the null answer, so each getter can
// return a value that suits its field, such as 255 for an id or 0 for a count.
uint8_t pm_u8(const PM *p, size_t offset, uint8_t fallback)
{
    return p == nullptr ? fallback : load<uint8_t>(p, offset);
}

// Offset of the resource extension, 0 when there is none or it would leave the program manifest.
uint32_t extension_offset(const PM *p)
{
    if (p == nullptr)
        return 0;
    // Both the offset and the program's size are single bytes, so a program manifest ends within
    // 255 bytes of its start. A stored 0, meaning no extension, falls under the first comparison
    // and needs no case of its own.
    const uint32_t offset = KA_QMZ_LOAD(uint8_t, p, PM, extension_offset);
    if (offset < sizeof(PM) || offset + sizeof(PX) > KA_QMZ_LOAD(uint8_t, p, PM, size))
        return 0;
    return offset;
}

// field is the byte offset of an array inside the extension and bound its element count. A missing
// extension and an index out of range both give the fallback, so the caller cannot tell the two
// apart.
template <typename T> T ext_get(const PM *p, size_t field, uint32_t index, uint32_t bound, T fallback)
{
    const uint32_t ext = extension_offset(p);
    if (ext == 0 || index >= bound)
        return fallback;
    return load<T>(p, ext + field + index * sizeof(T));
}

// Stores into the extension; without one only the value a missing extension stands for is accepted.
template <typename T> int32_t ext_set(PM *p, size_t field, uint32_t index, uint32_t bound, T value, T missing)
{
    if (p == nullptr || index >= bound)
        return -1;
    const uint32_t ext = extension_offset(p);
    // Example: writing 0 to a channel word of a program without an extension succeeds and stores
    // nothing, while writing 5 returns -1 because there is no place to keep it.
    if (ext == 0)
        return value == missing ? 0 : -1;
    store<T>(p, ext + field + index * sizeof(T), value);
    return 0;
}

const M *parent_of(const void *entry, size_t field)
{
    if (entry == nullptr)
        return nullptr;
    // The offset is signed and counted from the entry itself: an entry 144 bytes into the manifest
    // stores -144. Zero means that no parent has been recorded. The value is used as found, so the
    // result can be relied on after points_back_to has accepted the entry or ka_qmz_manifest_init
    // has written it.
    const int16_t offset = load<int16_t>(entry, field);
    if (offset == 0)
        return nullptr;
    return reinterpret_cast<const M *>(bytes(entry) + offset);
}

// Packs four properties of a type into one word: bit 0 for data and spatial types, bit 1 for
// outputs, bits 2 and 3 for the class, bits 4 and 5 for the layout. A data output gives 1 + 2 + (2
// << 2) + 0 = 11, a spatial input 1 + (1 << 2) + (1 << 4) = 21, and a control-init terminal (2 <<
// 4) = 32.
uint16_t derive_flags(uint32_t type)
{
    uint16_t flags = 0;
    if (is_data_type(type) || is_spatial_type(type))
        flags |= 1u;
    if (type == KA_QMZ_TERMINAL_TYPE_DATA_OUT || type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT ||
        type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT || type == KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT ||
        type == KA_QMZ_TERMINAL_TYPE_STATE_OUT)
        flags |= 2u;
    const uint16_t class_field = is_data_type(type) ? 2 : (type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT ? 0 : 1);
    const uint16_t layout_field = is_data_type(type) ? 0 : (is_spatial_type(type) ? 1 : 2);
    flags |= static_cast<uint16_t>(class_field << 2);
    flags |= static_cast<uint16_t>(layout_field << 4);
    return flags;
}

// Has no null check of its own; the callers test the terminal before they come here.
uint16_t tm_flags(const TM *t)
{
    return KA_QMZ_LOAD(uint16_t, t, TM, flags);
}

int32_t set_flag_bits(TM *t, uint32_t shift, uint32_t width, uint8_t value)
{
    if (t == nullptr)
        return -1;
    // The mask confines the write to one field. With shift 2 and width 2 it is 0xC, so a value of
    // 5 becomes 20 & 12 = 4 and the field ends up holding 1; surplus high bits are dropped without
    // an error.
    const uint16_t mask = static_cast<uint16_t>(((1u << width) - 1u) << shift);
    const uint16_t flags =
        static_cast<uint16_t>((tm_flags(t) & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask));
    KA_QMZ_STORE(uint16_t, t, TM, flags, flags);
    return 0;
}

// Entries reach their manifest through this back offset (sub programs, control-init programs); one that points
// anywhere but the manifest start would send those lookups outside it.
bool points_back_to(const void *entry, size_t field, uint32_t offset)
{
    // Compared as 32-bit values, so an offset of 32768 still matches a stored -32768.
    return static_cast<int32_t>(load<int16_t>(entry, field)) == -static_cast<int32_t>(offset);
}

// Checks offsets and sizes before meaning: every program and terminal must be reachable, hold its
// own lists and point back to the manifest start. The counts are passed in by the caller, which
// has already read them from the header.
bool structure_is_sound(const M *m, uint8_t program_count, uint8_t terminal_count)
{
    const uint32_t size = manifest_size(m);
    // The header must fit before the offsets stored in it can be used.
    if (size < sizeof(M))
        return false;
    for (uint32_t i = 0; i < program_count; ++i)
    {
        const uint32_t offset = list_entry_offset(m, true, i);
        if (offset == 0)
            return false;
        const PM *p = at<PM>(m, offset);
        const uint32_t psize = KA_QMZ_LOAD(uint8_t, p, PM, size);
        const uint32_t pd = KA_QMZ_LOAD(uint8_t, p, PM, program_dependency_count);
        const uint32_t td = KA_QMZ_LOAD(uint8_t, p, PM, terminal_dependency_count);
        const uint32_t pd_offset = KA_QMZ_LOAD(uint8_t, p, PM, program_dependency_offset);
        const uint32_t td_offset = KA_QMZ_LOAD(uint8_t, p, PM, terminal_dependency_offset);
        const uint32_t ext = KA_QMZ_LOAD(uint8_t, p, PM, extension_offset);
        // Dependency lists hold one byte per entry, so the count is also the length in bytes. The
        // offset of an empty list is not looked at, because nothing will be read through it.
        // Example: two dependencies at offset 28 need a program size of at least 30.
        if ((pd > 0 && (pd_offset < sizeof(PM) || pd_offset + pd > psize)) ||
            (td > 0 && (td_offset < sizeof(PM) || td_offset + td > psize)))
            return false;
        // A nonzero stored offset for which extension_offset still answers 0 is an extension that
        // leaves the program manifest. The getters would treat it as missing; here it makes the
        // manifest invalid.
        if (ext != 0 && extension_offset(p) == 0)
            return false;
        if (!points_back_to(p, offsetof(PM, parent_offset), offset))
            return false;
    }
    for (uint32_t i = 0; i < terminal_count; ++i)
    {
        const uint32_t offset = list_entry_offset(m, false, i);
        if (offset == 0)
            return false;
        const TM *t = at<TM>(m, offset);
        const uint32_t type = tm_type(t);
        // The size test has to come before the list checks below. The count getters return 0 for a
        // terminal too short for its kind, and an understated count would let a broken list
        // through.
        if (tm_size(t) < kind_header_size(type) || !points_back_to(t, offsetof(TM, parent_offset), offset))
            return false;
        // Types without a branch below keep this value, so for them the fixed part and the back
        // offset are what gets checked here.
        bool fits = true;
        if (is_cached_type(type))
            fits = list_fits(t, offsetof(ka_qmz_param_terminal_manifest, section_offset),
                             ka_qmz_param_terminal_manifest_get_section_count(t), sizeof(ka_qmz_manifest_section));
        else if (is_spatial_type(type))
            fits = list_fits(t, offsetof(ka_qmz_spatial_param_terminal_manifest, section_offset),
                             ka_qmz_spatial_param_terminal_manifest_get_section_count(t),
                             sizeof(ka_qmz_manifest_wide_section));
        else if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
            fits = list_fits(t, offsetof(ka_qmz_program_terminal_manifest, section_offset),
                             ka_qmz_program_terminal_manifest_get_section_count(t), sizeof(ka_qmz_manifest_section)) &&
                   list_fits(t, offsetof(ka_qmz_program_terminal_manifest, kernel_fragment_offset),
                             ka_qmz_program_terminal_manifest_get_kernel_fragment_count(t),
                             sizeof(ka_qmz_kernel_fragment_manifest_entry));
        else if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
        {
            // One entry belongs to each program, so more entries than programs is refused. This
            // count is a 32-bit field, which list_fits multiplies in 64 bits.
            const uint32_t p = ka_qmz_program_control_init_terminal_manifest_get_program_count(t);
            fits = p <= program_count &&
                   list_fits(t, offsetof(ka_qmz_program_control_init_terminal_manifest, entry_offset), p,
                             sizeof(ka_qmz_program_control_init_manifest_entry));
        }
        if (!fits)
            return false;
    }
    // Both regions have a fixed size and must end within the manifest. These are the same
    // conditions as in the region getters, so after this check the getters return non-null for the
    // same manifest.
    const uint32_t region_a = KA_QMZ_LOAD(uint16_t, m, M, region_a_offset);
    const uint32_t region_b = KA_QMZ_LOAD(uint16_t, m, M, region_b_offset);
    if (region_a < sizeof(M) || region_a + KA_QMZ_MANIFEST_REGION_A_SIZE > size || region_b < sizeof(M) ||
        region_b + KA_QMZ_MANIFEST_REGION_B_SIZE > size)
        return false;
    const ka_qmz_routing_table *routing = at<ka_qmz_routing_table>(m, region_b);
    // The counts are bounded by the capacity of the table's arrays, since later walks over the
    // entries and selections take their limits from these fields.
    return ka_qmz_routing_table_get_entry_count(routing) <= KA_QMZ_ROUTING_TABLE_MAX_ENTRIES &&
           ka_qmz_routing_table_get_selection_count(routing) <= KA_QMZ_ROUTING_TABLE_MAX_SELECTIONS;
}

bool is_super_kind(uint8_t kind)
{
    // Kinds come in pairs of a super and its sub: 1 with 2, 3 with 4 and 5 with 6. The rule kind +
    // 1 in programs_are_sound depends on this numbering.
    return kind == 1 || kind == 3 || kind == 5;
}

bool is_sub_kind(uint8_t kind)
{
    return kind == 2 || kind == 4 || kind == 6;
}

bool is_outer_super(uint8_t kind)
{
    // Kind 3 is a super as well but is left out here: it may be the target of a dependency and has
    // to be free of terminals, unlike kinds 1 and 5.
    return kind == 1 || kind == 5;
}

// Checks the relations between programs: each one alone, then against its dependencies, then
// against every other program. The result reports consistency, and used_terminals is written just
// before the final comparison, so it keeps its old value on an earlier refusal.
bool programs_are_sound(const M *m, uint8_t program_count, uint8_t terminal_count, uint32_t *used_terminals)
{
    const ka_qmz_kernel_bitmap all = ka_qmz_manifest_get_kernel_bitmap(m);
    ka_qmz_kernel_bitmap union_of_programs{};
    uint32_t used = 0;
    for (uint32_t i = 0; i < program_count; ++i)
    {
        const PM *p = ka_qmz_manifest_get_program_manifest(m, i);
        if (p == nullptr)
            return false;
        const ka_qmz_kernel_bitmap k = ka_qmz_program_manifest_get_kernel_bitmap(p);
        const uint8_t kind = ka_qmz_program_manifest_get_kind(p);
        const uint8_t pd = ka_qmz_program_manifest_get_program_dependency_count(p);
        const uint8_t td = ka_qmz_program_manifest_get_terminal_dependency_count(p);
        // Without a program dependency this is 255. Counts are single bytes, so 255 cannot be a
        // valid index and the lookups and range tests that follow refuse it.
        const uint8_t d0 = ka_qmz_program_manifest_get_program_dependency(p, 0);
        // A program needs at least one kernel, all of them from the group's set, a valid kind and
        // at least one dependency of either sort. The emptiness test is needed because an empty
        // set would pass the containment test.
        if (ka_qmz_kernel_bitmap_is_empty(k) || !ka_qmz_kernel_bitmap_contains(all, k) ||
            kind == KA_QMZ_PROGRAM_KIND_INVALID || pd + td == 0)
            return false;
        union_of_programs = ka_qmz_kernel_bitmap_union(union_of_programs, k);

        if (is_super_kind(kind))
        {
            // A super depends on exactly one program, its sub, which makes d0 the whole dependency
            // list.
            if (pd != 1)
                return false;
            const PM *sub = ka_qmz_manifest_get_program_manifest(m, d0);
            if (sub == nullptr)
                return false;
            // An outer super may not have more terminal dependencies than its sub: three against a
            // sub with two is refused, two against two is accepted.
            const uint8_t sub_td = ka_qmz_program_manifest_get_terminal_dependency_count(sub);
            if (is_outer_super(kind) && sub_td < td)
                return false;
            if (kind == 3 && td != 0)
                return false;
            if (ka_qmz_program_manifest_get_kind(sub) != kind + 1)
                return false;
            // The super's kernels must be a strict subset of its sub's. With a sub on {0,1,2}, a
            // super on {0,1} passes, one on {0,1,2} fails for being equal and one on {2,3} fails
            // because 3 is outside.
            const ka_qmz_kernel_bitmap ks = ka_qmz_program_manifest_get_kernel_bitmap(sub);
            if (ka_qmz_kernel_bitmap_is_equal(ks, k) || !ka_qmz_kernel_bitmap_contains(ks, k))
                return false;
        }
        else
        {
            // Programs that are not supers may have several dependencies or none. Each must name
            // an existing program, and that program may not be an outer super.
            for (uint32_t d = 0; d < pd; ++d)
            {
                const uint8_t dep = ka_qmz_program_manifest_get_program_dependency(p, d);
                if (dep >= program_count)
                    return false;
                const uint8_t dep_kind = ka_qmz_program_manifest_get_kind(ka_qmz_manifest_get_program_manifest(m, dep));
                if (is_outer_super(dep_kind))
                    return false;
            }
        }

        // Compares the program with each of the others. The outer loop visits both orders of a
        // pair, so a one-sided rule below is still applied to both partners.
        for (uint32_t j = 0; j < program_count; ++j)
        {
            if (j == i)
                continue;
            const PM *q = ka_qmz_manifest_get_program_manifest(m, j);
            if (q == nullptr)
                return false;
            const ka_qmz_kernel_bitmap kq = ka_qmz_program_manifest_get_kernel_bitmap(q);
            const uint8_t kq_kind = ka_qmz_program_manifest_get_kind(q);
            const uint8_t q_pd = ka_qmz_program_manifest_get_program_dependency_count(q);
            const uint8_t q0 = ka_qmz_program_manifest_get_program_dependency(q, 0);
            if (ka_qmz_kernel_bitmap_is_empty(kq))
                return false;
            const bool same = ka_qmz_kernel_bitmap_is_equal(k, kq);
            // Two supers of the same kind must each have a single dependency, and neither may
            // serve as the other's sub. The d0 == i test refuses a program that depends on itself.
            if (is_super_kind(kind) && kq_kind == kind)
            {
                if (q_pd != 1 || d0 == i || q0 == i)
                    return false;
                if (d0 == q0)
                {
                    if (kind == 5 && same)
                        return false;
                    // For two kind 1 programs on the same sub, one kernel set must lie inside the
                    // other. {0} and {0,1} pass, while {0} and {1} fail because neither contains
                    // the other.
                    if (kind == 1 || kind == 3)
                    {
                        if (!ka_qmz_kernel_bitmap_contains(k, kq) && !ka_qmz_kernel_bitmap_contains(kq, k))
                            return false;
                        if (kind == 1 && same)
                            return false;
                        if (kind == 3 && !same)
                            return false;
                    }
                    if (same)
                        return false;
                }
            }
            if (is_sub_kind(kind) && kq_kind == kind - 1)
            {
                // Applies to every super of the matching kind, including those that depend on some
                // other sub: none of them may cover all kernels of this sub.
                if (q_pd != 1 || ka_qmz_kernel_bitmap_contains(kq, k))
                    return false;
                // When q does name this program as its sub, this program must hold all of q's
                // kernels. It is the mirror of the subset test made from the super's side above.
                if (q0 == i && (d0 == i || !ka_qmz_kernel_bitmap_contains(k, kq)))
                    return false;
            }
            for (uint32_t d = 0; d < q_pd; ++d)
            {
                const uint8_t dep = ka_qmz_program_manifest_get_program_dependency(q, d);
                // No program may depend on an outer super. The range test covers q's list here as
                // well, because q may come later in the outer loop and not have been checked yet.
                if (dep >= program_count || (is_outer_super(kind) && dep == i))
                    return false;
            }
            // Holds across the pairs too: a kind 2 and a kind 6 program with equal kernel sets are
            // refused.
            if (is_sub_kind(kind) && is_sub_kind(kq_kind) && same)
                return false;
        }

        for (uint32_t t = 0; t < td; ++t)
        {
            const uint8_t dep = ka_qmz_program_manifest_get_terminal_dependency(p, t);
            if (dep >= terminal_count)
                return false;
            // An outer super's terminal numbers are range-checked and then left out of the mask,
            // so they do not count as uses of their own.
            if (is_outer_super(kind))
                continue;
            const uint32_t bit = ka_qmz_cell_bitmap_bit(dep);
            used = (used & bit) != 0 ? 0 : (used | bit);
        }
    }
    *used_terminals = used;
    // Each program was shown to stay inside the group's kernels, so this last test finds the
    // opposite error: a kernel of the group that no program runs on.
    return ka_qmz_kernel_bitmap_is_equal(union_of_programs, all);
}

} // namespace

// ---- Program-group manifest --------------------------------------------------------------------------------

bool ka_qmz_manifest_fits(const ka_qmz_program_group_manifest *manifest, size_t buffer_size)
{
    // The order of the tests matters: the buffer must hold a full header before the size field in
    // it is read. Functions that take just the manifest cannot see the buffer, so this has to
    // succeed before they are used on a received block. Bytes after the stated size are allowed.
    return manifest != nullptr && buffer_size >= sizeof(M) && manifest_size(manifest) >= sizeof(M) &&
           manifest_size(manifest) <= buffer_size;
}

bool ka_qmz_manifest_is_valid(const ka_qmz_program_group_manifest *manifest)
{
    if (manifest == nullptr)
        return false;
    // Both counts are read once and handed to the later stages, so all of them work with the same
    // numbers.
    const uint8_t program_count = ka_qmz_manifest_get_program_count(manifest);
    const uint8_t terminal_count = ka_qmz_manifest_get_terminal_count(manifest);
    const ka_qmz_kernel_bitmap all = ka_qmz_manifest_get_kernel_bitmap(manifest);
    // Cheap header tests come first. A fresh result of ka_qmz_manifest_init passes them once the
    // caller has supplied a nonzero attribute and a kernel bitmap, as the initialiser writes
    // neither.
    if (manifest_size(manifest) == 0 || ka_qmz_manifest_get_attribute(manifest) == 0 ||
        ka_qmz_manifest_get_id(manifest) == 0 || program_count == 0 || terminal_count == 0 ||
        ka_qmz_kernel_bitmap_is_empty(all))
        return false;
    // The host's per-terminal tables hold 32 entries; a larger manifest is refused rather than cut short.
    if (terminal_count > KA_QMZ_MAX_TERMINALS)
        return false;
    if (!structure_is_sound(manifest, program_count, terminal_count))
        return false;

    // Records which special terminal types are present, since they decide whether the use count at
    // the end applies. A type matching no branch below, sliced ones included, makes the manifest
    // invalid.
    bool has_cached_in = false, has_cached_out = false, has_program = false, has_control_init = false;
    for (uint32_t i = 0; i < terminal_count; ++i)
    {
        const TM *t = ka_qmz_manifest_get_terminal_manifest(manifest, i);
        const uint32_t type = tm_type(t);
        if (t == nullptr)
            return false;
        if (type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN)
            has_cached_in = true;
        else if (type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT)
            has_cached_out = true;
        else if (is_data_type(type))
        {
            // A data terminal belongs to exactly one kernel, and that kernel must be in the group.
            // For a group on {0,1}, a terminal on {1} passes, while {0,1} and {2} fail.
            const ka_qmz_kernel_bitmap k = ka_qmz_data_terminal_manifest_get_kernel_bitmap(t);
            if (ka_qmz_kernel_bitmap_is_empty(k) || !ka_qmz_kernel_bitmap_contains(all, k) ||
                !ka_qmz_kernel_bitmap_is_single(k))
                return false;
        }
        else if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
            has_program = true;
        else if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
            has_control_init = true;
        else if (is_spatial_type(type))
        {
            // The getter answers 255 for a terminal it cannot read, which the 128-bit range test
            // refuses along with other kernels out of range.
            const uint8_t kernel = ka_qmz_spatial_param_terminal_manifest_get_kernel_id(t);
            if (kernel >= KA_QMZ_KERNEL_BITMAP_BITS || !ka_qmz_kernel_bitmap_is_set(all, kernel))
                return false;
        }
        else
            return false;
    }

    uint32_t used = 0;
    if (!programs_are_sound(manifest, program_count, terminal_count, &used))
        return false;
    // With a cached, program or control-init terminal present, the mask of used terminals does not
    // have to match the terminal count.
    if (has_cached_in || has_cached_out || has_program || has_control_init)
        return true;
    // Otherwise the mask must end with as many bits as there are terminals, so a manifest of data
    // and spatial terminals that leaves one unreferenced is refused.
    return static_cast<uint32_t>(std::popcount(used)) == terminal_count;
}

int32_t ka_qmz_manifest_get_id(const ka_qmz_program_group_manifest *manifest)
{
    // Null gives -1, and so does a stored id of 0xFFFFFFFF, because the unsigned field is returned
    // as signed.
    return manifest == nullptr ? -1 : static_cast<int32_t>(KA_QMZ_LOAD(uint32_t, manifest, M, id));
}

uint16_t ka_qmz_manifest_get_size(const ka_qmz_program_group_manifest *manifest)
{
    return manifest == nullptr ? 0 : manifest_size(manifest);
}

uint8_t ka_qmz_manifest_get_program_count(const ka_qmz_program_group_manifest *manifest)
{
    return manifest == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, manifest, M, program_count);
}

uint8_t ka_qmz_manifest_get_terminal_count(const ka_qmz_program_group_manifest *manifest)
{
    return manifest == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, manifest, M, terminal_count);
}

ka_qmz_kernel_bitmap ka_qmz_manifest_get_kernel_bitmap(const ka_qmz_program_group_manifest *manifest)
{
    // Null gives the empty bitmap, which validation refuses, so a missing manifest and one without
    // kernels are handled alike.
    return manifest == nullptr ? ka_qmz_kernel_bitmap{} : KA_QMZ_LOAD(ka_qmz_kernel_bitmap, manifest, M, kernel_bitmap);
}

uint8_t ka_qmz_manifest_get_attribute(const ka_qmz_program_group_manifest *manifest)
{
    return manifest == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, manifest, M, attribute);
}

int32_t ka_qmz_manifest_set_attribute(ka_qmz_program_group_manifest *manifest, uint8_t value)
{
    if (manifest == nullptr)
        return -1;
    // Setters in this group change one header field and check nothing else, so a manifest that was
    // valid before needs a new validation after edits.
    KA_QMZ_STORE(uint8_t, manifest, M, attribute, value);
    return 0;
}

int32_t ka_qmz_manifest_set_id(ka_qmz_program_group_manifest *manifest, uint32_t id)
{
    if (manifest == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, manifest, M, id, id);
    return 0;
}

int32_t ka_qmz_manifest_set_kernel_bitmap(ka_qmz_program_group_manifest *manifest, ka_qmz_kernel_bitmap bitmap)
{
    if (manifest == nullptr)
        return -1;
    KA_QMZ_STORE(ka_qmz_kernel_bitmap, manifest, M, kernel_bitmap, bitmap);
    return 0;
}

const void *ka_qmz_manifest_get_region_a(const ka_qmz_program_group_manifest *manifest)
{
    if (manifest == nullptr)
        return nullptr;
    // Bounds are tested on every call and not taken over from an earlier validation, so an offset
    // outside the stated size gives null instead of a pointer past the end.
    const uint32_t offset = KA_QMZ_LOAD(uint16_t, manifest, M, region_a_offset);
    if (offset < sizeof(M) || offset + KA_QMZ_MANIFEST_REGION_A_SIZE > manifest_size(manifest))
        return nullptr;
    return bytes(manifest) + offset;
}

const ka_qmz_routing_table *ka_qmz_manifest_get_routing_table(const ka_qmz_program_group_manifest *manifest)
{
    if (manifest == nullptr)
        return nullptr;
    const uint32_t offset = KA_QMZ_LOAD(uint16_t, manifest, M, region_b_offset);
    if (offset < sizeof(M) || offset + KA_QMZ_MANIFEST_REGION_B_SIZE > manifest_size(manifest))
        return nullptr;
    return at<ka_qmz_routing_table>(manifest, offset);
}

ka_qmz_routing_table *ka_qmz_manifest_get_routing_table(ka_qmz_program_group_manifest *manifest)
{
    // Reuses the const overload so that the bounds test exists once. Casting const away is fine
    // here because the caller passed a mutable manifest.
    return const_cast<ka_qmz_routing_table *>(
        ka_qmz_manifest_get_routing_table(static_cast<const ka_qmz_program_group_manifest *>(manifest)));
}

uint16_t ka_qmz_routing_table_get_value(const ka_qmz_routing_table *table)
{
    return table == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, table, ka_qmz_routing_table, value);
}

uint16_t ka_qmz_routing_table_get_entry_count(const ka_qmz_routing_table *table)
{
    return table == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, table, ka_qmz_routing_table, entry_count);
}

uint16_t ka_qmz_routing_table_get_selection_count(const ka_qmz_routing_table *table)
{
    return table == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, table, ka_qmz_routing_table, selection_count);
}

const ka_qmz_routing_selection *ka_qmz_routing_table_get_selections(const ka_qmz_routing_table *table)
{
    // Points into the manifest itself, so it lives as long as that memory and may be unaligned.
    // Its companions are the selection count for the limit and ka_qmz_routing_bitmap_select, which
    // copies each entry out before use.
    return table == nullptr ? nullptr : at<ka_qmz_routing_selection>(table, offsetof(ka_qmz_routing_table, selections));
}

const uint8_t *ka_qmz_routing_table_get_trailer(const ka_qmz_routing_table *table)
{
    return table == nullptr ? nullptr : bytes(table) + offsetof(ka_qmz_routing_table, trailer);
}

uint32_t ka_qmz_routing_table_get_size()
{
    return KA_QMZ_MANIFEST_REGION_B_SIZE;
}

const ka_qmz_program_manifest *ka_qmz_manifest_get_program_manifest(const ka_qmz_program_group_manifest *manifest,
                                                                    uint32_t index)
{
    // Each lookup walks the list from its start, so the cost grows with the index. Null comes back
    // for a missing manifest, an index past the count or an entry that leaves the manifest.
    const uint32_t offset = list_entry_offset(manifest, true, index);
    return offset == 0 ? nullptr : at<PM>(manifest, offset);
}

ka_qmz_program_manifest *ka_qmz_manifest_get_program_manifest(ka_qmz_program_group_manifest *manifest, uint32_t index)
{
    const uint32_t offset = list_entry_offset(manifest, true, index);
    return offset == 0 ? nullptr : at<PM>(manifest, offset);
}

const ka_qmz_terminal_manifest *ka_qmz_manifest_get_terminal_manifest(const ka_qmz_program_group_manifest *manifest,
                                                                      uint32_t index)
{
    const uint32_t offset = list_entry_offset(manifest, false, index);
    return offset == 0 ? nullptr : at<TM>(manifest, offset);
}

ka_qmz_terminal_manifest *ka_qmz_manifest_get_terminal_manifest(ka_qmz_program_group_manifest *manifest, uint32_t index)
{
    const uint32_t offset = list_entry_offset(manifest, false, index);
    return offset == 0 ? nullptr : at<TM>(manifest, offset);
}

namespace
{
const TM *terminal_of_kind(const M *m, uint32_t index, bool (*kind)(uint32_t))
{
    // Returns null both when the entry is missing and when it has another kind. The kind is judged
    // by type alone; whether the fixed part fits is left to tm_holds in the field readers.
    const TM *t = ka_qmz_manifest_get_terminal_manifest(m, index);
    return t != nullptr && kind(tm_type(t)) ? t : nullptr;
}
} // namespace

const ka_qmz_terminal_manifest *ka_qmz_manifest_get_data_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index)
{
    return terminal_of_kind(manifest, index, is_data_type);
}

const ka_qmz_terminal_manifest *ka_qmz_manifest_get_param_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index)
{
    return terminal_of_kind(manifest, index, is_cached_type);
}

const ka_qmz_terminal_manifest *ka_qmz_manifest_get_spatial_param_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index)
{
    return terminal_of_kind(manifest, index, is_spatial_type);
}

const ka_qmz_terminal_manifest *ka_qmz_manifest_get_sliced_param_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index)
{
    return terminal_of_kind(manifest, index, is_sliced_type);
}

const ka_qmz_terminal_manifest *ka_qmz_manifest_get_program_terminal_manifest(
    const ka_qmz_program_group_manifest *manifest, uint32_t index)
{
    return terminal_of_kind(manifest, index, is_program_type);
}

int32_t ka_qmz_manifest_print(const ka_qmz_program_group_manifest *manifest, void *context)
{
    if (manifest == nullptr)
        return -1;
    // Visits each program and terminal through the checked getters and returns -1 at the first one
    // that cannot be reached, so 0 means that both lists can be walked to their ends.
    for (uint32_t i = 0; i < ka_qmz_manifest_get_program_count(manifest); ++i)
    {
        const PM *p = ka_qmz_manifest_get_program_manifest(manifest, i);
        if (p == nullptr)
            return -1;
        ka_qmz_kernel_bitmap_print(ka_qmz_program_manifest_get_kernel_bitmap(p), context);
    }
    for (uint32_t i = 0; i < ka_qmz_manifest_get_terminal_count(manifest); ++i)
    {
        if (ka_qmz_manifest_get_terminal_manifest(manifest, i) == nullptr)
            return -1;
    }
    return 0;
}

// ---- Program manifests ---------------------------------------------------------------------------------------

ka_qmz_kernel_bitmap ka_qmz_program_manifest_get_kernel_bitmap(const ka_qmz_program_manifest *program)
{
    return program == nullptr ? ka_qmz_kernel_bitmap{} : KA_QMZ_LOAD(ka_qmz_kernel_bitmap, program, PM, kernel_bitmap);
}

uint8_t ka_qmz_program_manifest_get_kind(const ka_qmz_program_manifest *program)
{
    return pm_u8(program, offsetof(PM, kind), KA_QMZ_PROGRAM_KIND_INVALID);
}

uint8_t ka_qmz_program_manifest_get_id(const ka_qmz_program_manifest *program)
{
    return pm_u8(program, offsetof(PM, id), 255);
}

uint8_t ka_qmz_program_manifest_get_size(const ka_qmz_program_manifest *program)
{
    return pm_u8(program, offsetof(PM, size), 0);
}

uint8_t ka_qmz_program_manifest_get_program_dependency_count(const ka_qmz_program_manifest *program)
{
    return pm_u8(program, offsetof(PM, program_dependency_count), 0);
}

uint8_t ka_qmz_program_manifest_get_terminal_dependency_count(const ka_qmz_program_manifest *program)
{
    return pm_u8(program, offsetof(PM, terminal_dependency_count), 0);
}

namespace
{
uint8_t dependency(const PM *p, size_t offset_field, size_t count_field, uint32_t index)
{
    // The index is tested against the count, and the resulting byte position against the program's
    // size below, because a stored count may be larger than the list that fits. 255 is the answer
    // for no dependency.
    if (p == nullptr || index >= load<uint8_t>(p, count_field))
        return 255;
    const uint32_t offset = load<uint8_t>(p, offset_field) + index;
    if (offset < sizeof(PM) || offset >= KA_QMZ_LOAD(uint8_t, p, PM, size))
        return 255;
    return load<uint8_t>(p, offset);
}

int32_t set_dependency(PM *p, size_t offset_field, size_t count_field, uint32_t index, uint8_t value, bool programs)
{
    if (p == nullptr || index >= load<uint8_t>(p, count_field))
        return -1;
    // The allowed range comes from the parent's header, so the back offset must be in place before
    // dependencies are set. With no parent recorded both counts read as 0 and every value is
    // refused.
    const M *parent = ka_qmz_program_manifest_get_parent(p);
    const uint8_t bound =
        programs ? ka_qmz_manifest_get_program_count(parent) : ka_qmz_manifest_get_terminal_count(parent);
    const uint32_t offset = load<uint8_t>(p, offset_field) + index;
    // Besides the range of the value, the position must lie after the fixed part and inside the
    // program manifest, so a write cannot reach the header fields or the next entry.
    if (value >= bound || offset < sizeof(PM) || offset >= KA_QMZ_LOAD(uint8_t, p, PM, size))
        return -1;
    store<uint8_t>(p, offset, value);
    return 0;
}
} // namespace

uint8_t ka_qmz_program_manifest_get_program_dependency(const ka_qmz_program_manifest *program, uint32_t index)
{
    return dependency(program, offsetof(PM, program_dependency_offset), offsetof(PM, program_dependency_count), index);
}

uint8_t ka_qmz_program_manifest_get_terminal_dependency(const ka_qmz_program_manifest *program, uint32_t index)
{
    return dependency(program, offsetof(PM, terminal_dependency_offset), offsetof(PM, terminal_dependency_count),
                      index);
}

bool ka_qmz_program_manifest_is_super(const ka_qmz_program_manifest *program)
{
    return is_super_kind(ka_qmz_program_manifest_get_kind(program));
}

bool ka_qmz_program_manifest_is_sub(const ka_qmz_program_manifest *program)
{
    return is_sub_kind(ka_qmz_program_manifest_get_kind(program));
}

bool ka_qmz_program_manifest_is_ordinary(const ka_qmz_program_manifest *program)
{
    return ka_qmz_program_manifest_get_kind(program) == KA_QMZ_PROGRAM_KIND_ORDINARY;
}

uint8_t ka_qmz_program_manifest_get_cell(const ka_qmz_program_manifest *program)
{
    return pm_u8(program, offsetof(PM, cell), KA_QMZ_CELL_NONE);
}

uint8_t ka_qmz_program_manifest_get_cell_type(const ka_qmz_program_manifest *program)
{
    return pm_u8(program, offsetof(PM, cell_type), KA_QMZ_CELL_TYPE_NONE);
}

uint32_t ka_qmz_program_manifest_get_cell_bit(const ka_qmz_program_manifest *program)
{
    return ka_qmz_cell_bit(ka_qmz_program_manifest_get_cell(program));
}

bool ka_qmz_program_manifest_has_fixed_cell(const ka_qmz_program_manifest *program)
{
    // A cell counts as fixed when one is named and no cell type is given. With a cell type present
    // the answer is false even if a cell is named.
    return ka_qmz_program_manifest_get_cell(program) != KA_QMZ_CELL_NONE &&
           ka_qmz_program_manifest_get_cell_type(program) == KA_QMZ_CELL_TYPE_NONE;
}

const ka_qmz_program_group_manifest *ka_qmz_program_manifest_get_parent(const ka_qmz_program_manifest *program)
{
    return parent_of(program, offsetof(PM, parent_offset));
}

bool ka_qmz_program_manifest_has_extension(const ka_qmz_program_manifest *program)
{
    return extension_offset(program) != 0;
}

bool ka_qmz_program_manifest_has_resource_extension(const ka_qmz_program_manifest *program)
{
    // Looks for a nonzero resource word and not just for an extension: a program whose extension
    // holds zeros in all these arrays answers false. Without an extension the getters return 0,
    // which leads to the same answer.
    for (uint32_t i = 0; i < 6; ++i)
        if (ka_qmz_program_manifest_get_channel_word_a(program, i) != 0 ||
            ka_qmz_program_manifest_get_channel_word_b(program, i) != 0 ||
            ka_qmz_program_manifest_get_memory_word_a(program, i) != 0)
            return true;
    for (uint32_t i = 0; i < 5; ++i)
        if (ka_qmz_program_manifest_get_port_word_a(program, i) != 0)
            return true;
    return false;
}

int32_t ka_qmz_program_manifest_set_kernel_bitmap(ka_qmz_program_manifest *program, ka_qmz_kernel_bitmap bitmap)
{
    if (program == nullptr)
        return -1;
    KA_QMZ_STORE(ka_qmz_kernel_bitmap, program, PM, kernel_bitmap, bitmap);
    return 0;
}

// Generates setters that differ just in the field written. Values are stored unchecked, and the
// programs' kind rules are enforced later by ka_qmz_manifest_is_valid.
#define KA_QMZ_PM_SETTER(name, field)                                                                                  \
    int32_t name(ka_qmz_program_manifest *program, uint8_t value)                                                      \
    {                                                                                                                  \
        if (program == nullptr)                                                                                        \
            return -1;                                                                                                 \
        KA_QMZ_STORE(uint8_t, program, PM, field, value);                                                              \
        return 0;                                                                                                      \
    }
KA_QMZ_PM_SETTER(ka_qmz_program_manifest_set_kind, kind)
KA_QMZ_PM_SETTER(ka_qmz_program_manifest_set_id, id)
KA_QMZ_PM_SETTER(ka_qmz_program_manifest_set_cell, cell)
KA_QMZ_PM_SETTER(ka_qmz_program_manifest_set_cell_type, cell_type)
#undef KA_QMZ_PM_SETTER

int32_t ka_qmz_program_manifest_set_program_dependency(ka_qmz_program_manifest *program, uint32_t index, uint8_t value)
{
    return set_dependency(program, offsetof(PM, program_dependency_offset), offsetof(PM, program_dependency_count),
                          index, value, true);
}

int32_t ka_qmz_program_manifest_set_terminal_dependency(ka_qmz_program_manifest *program, uint32_t index, uint8_t value)
{
    return set_dependency(program, offsetof(PM, terminal_dependency_offset), offsetof(PM, terminal_dependency_count),
                          index, value, false);
}

uint32_t ka_qmz_program_manifest_get_channel_word_a(const ka_qmz_program_manifest *program, uint32_t index)
{
    // The literal 6 is the array's element count and must agree with the setter and with the loop
    // in ka_qmz_program_manifest_has_resource_extension.
    return ext_get<uint32_t>(program, offsetof(PX, channel_words_a), index, 6, 0);
}

uint32_t ka_qmz_program_manifest_get_channel_word_b(const ka_qmz_program_manifest *program, uint32_t index)
{
    return ext_get<uint32_t>(program, offsetof(PX, channel_words_b), index, 6, 0);
}

uint16_t ka_qmz_program_manifest_get_memory_word_a(const ka_qmz_program_manifest *program, uint32_t index)
{
    return ext_get<uint16_t>(program, offsetof(PX, memory_words_a), index, 6, 0);
}

uint16_t ka_qmz_program_manifest_get_memory_word_b(const ka_qmz_program_manifest *program, uint32_t index)
{
    return ext_get<uint16_t>(program, offsetof(PX, memory_words_b), index, 6, 0);
}

// Port arrays have five elements where the channel and memory arrays have six, so index 5 is
// already out of range here.
uint16_t ka_qmz_program_manifest_get_port_word_a(const ka_qmz_program_manifest *program, uint32_t index)
{
    return ext_get<uint16_t>(program, offsetof(PX, port_words_a), index, 5, 0);
}

uint16_t ka_qmz_program_manifest_get_port_word_b(const ka_qmz_program_manifest *program, uint32_t index)
{
    return ext_get<uint16_t>(program, offsetof(PX, port_words_b), index, 5, 0);
}

uint8_t ka_qmz_program_manifest_get_memory_type_id(const ka_qmz_program_manifest *program, uint32_t index)
{
    return ext_get<uint8_t>(program, offsetof(PX, memory_type_ids), index, 6, 0);
}

uint8_t ka_qmz_program_manifest_get_attribute(const ka_qmz_program_manifest *program, uint32_t array, uint32_t index)
{
    // The extension keeps four arrays of four bytes back to back, so array 2, index 3 is byte 4 *
    // 2 + 3 = 11 of the block. The array number needs its own test, since ext_get bounds the index
    // alone.
    if (array >= 4)
        return 255;
    return ext_get<uint8_t>(program, offsetof(PX, attributes) + 4 * array, index, 4, 255);
}

int32_t ka_qmz_program_manifest_set_channel_word_a(ka_qmz_program_manifest *program, uint32_t index, uint32_t value)
{
    return ext_set<uint32_t>(program, offsetof(PX, channel_words_a), index, 6, value, 0);
}

int32_t ka_qmz_program_manifest_set_channel_word_b(ka_qmz_program_manifest *program, uint32_t index, uint32_t value)
{
    return ext_set<uint32_t>(program, offsetof(PX, channel_words_b), index, 6, value, 0);
}

int32_t ka_qmz_program_manifest_set_memory_word_a(ka_qmz_program_manifest *program, uint32_t index, uint16_t value)
{
    return ext_set<uint16_t>(program, offsetof(PX, memory_words_a), index, 6, value, 0);
}

int32_t ka_qmz_program_manifest_set_memory_word_b(ka_qmz_program_manifest *program, uint32_t index, uint16_t value)
{
    return ext_set<uint16_t>(program, offsetof(PX, memory_words_b), index, 6, value, 0xFFFF);
}

int32_t ka_qmz_program_manifest_set_port_word_a(ka_qmz_program_manifest *program, uint32_t index, uint16_t value)
{
    return ext_set<uint16_t>(program, offsetof(PX, port_words_a), index, 5, value, 0);
}

int32_t ka_qmz_program_manifest_set_port_word_b(ka_qmz_program_manifest *program, uint32_t index, uint16_t value)
{
    return ext_set<uint16_t>(program, offsetof(PX, port_words_b), index, 5, value, 0xFFFF);
}

int32_t ka_qmz_program_manifest_set_memory_type_id(ka_qmz_program_manifest *program, uint32_t index, uint8_t value)
{
    // Null and range are tested here first, because the next step reports success without calling
    // ext_set.
    if (program == nullptr || index >= 6)
        return -1;
    // A program without an extension accepts every type id and stores nothing, which differs from
    // the other extension setters: they refuse a value that would be lost.
    if (extension_offset(program) == 0)
        return 0;
    return ext_set<uint8_t>(program, offsetof(PX, memory_type_ids), index, 6, value, value);
}

int32_t ka_qmz_program_manifest_set_attribute(ka_qmz_program_manifest *program, uint32_t array, uint32_t index,
                                              uint8_t value)
{
    if (array >= 4)
        return -1;
    return ext_set<uint8_t>(program, offsetof(PX, attributes) + 4 * array, index, 4, value, 255);
}

uint8_t ka_qmz_program_manifest_compute_size(bool extension, uint8_t program_dependency_count,
                                             uint8_t terminal_dependency_count)
{
    // The bases are 28 and 144 with 3 added, so that the mask rounds up to a multiple of 4. Three
    // program and two terminal dependencies give 36 & ~3 = 36 without an extension, for 33 bytes
    // needed, and 152 with one.
    const uint32_t base = extension ? 147 : 31;
    const uint32_t size = (program_dependency_count + terminal_dependency_count + base) & ~3u;
    // The size field is one byte, so 0 reports a program that cannot be represented. With an
    // extension, 108 dependencies still fit, as 255 & ~3 = 252, and 109 do not.
    return size > 255 ? 0 : static_cast<uint8_t>(size);
}

int32_t ka_qmz_program_manifest_init(ka_qmz_program_manifest *program, bool extension, uint8_t program_dependency_count,
                                     uint8_t terminal_dependency_count)
{
    const uint8_t size =
        ka_qmz_program_manifest_compute_size(extension, program_dependency_count, terminal_dependency_count);
    // A size of 0 stops the call before anything is written, so a failed call leaves the memory
    // untouched.
    if (program == nullptr || size == 0)
        return -1;
    const uint8_t lists = extension ? KA_QMZ_PROGRAM_MANIFEST_LISTS_OFFSET_EXT : KA_QMZ_PROGRAM_MANIFEST_LISTS_OFFSET;
    // Writes the id, the counts, the offsets and the size. Kernel bitmap, kind, cell and the
    // dependency values keep whatever the memory held and are the caller's to set; the back offset
    // comes from ka_qmz_manifest_init.
    KA_QMZ_STORE(uint8_t, program, PM, id, 1);
    KA_QMZ_STORE(uint8_t, program, PM, program_dependency_count, program_dependency_count);
    KA_QMZ_STORE(uint8_t, program, PM, terminal_dependency_count, terminal_dependency_count);
    KA_QMZ_STORE(uint8_t, program, PM, program_dependency_offset, lists);
    // The terminal list starts right after the program list: with lists at 28 and three program
    // dependencies it begins at 31. Entries are single bytes, so no padding is needed between the
    // two.
    KA_QMZ_STORE(uint8_t, program, PM, terminal_dependency_offset, lists + program_dependency_count);
    KA_QMZ_STORE(uint8_t, program, PM, extension_offset, extension ? sizeof(PM) : 0);
    KA_QMZ_STORE(uint8_t, program, PM, size, size);
    return 0;
}

// ---- Terminal manifests ----------------------------------------------------------------------------------------

uint32_t ka_qmz_terminal_manifest_get_type(const ka_qmz_terminal_manifest *terminal)
{
    return tm_type(terminal);
}

uint16_t ka_qmz_terminal_manifest_get_size(const ka_qmz_terminal_manifest *terminal)
{
    return tm_size(terminal);
}

int32_t ka_qmz_terminal_manifest_set_type(ka_qmz_terminal_manifest *terminal, uint32_t type)
{
    if (terminal == nullptr)
        return -1;
    KA_QMZ_STORE(uint32_t, terminal, TM, type, type);
    // Rewrites the whole flag word from the type. Individual flags therefore have to be set after
    // the type, or this store discards them.
    KA_QMZ_STORE(uint16_t, terminal, TM, flags, derive_flags(type));
    return 0;
}

bool ka_qmz_terminal_manifest_is_data(const ka_qmz_terminal_manifest *terminal)
{
    return terminal != nullptr && is_data_type(tm_type(terminal));
}

bool ka_qmz_terminal_manifest_is_cached_param(const ka_qmz_terminal_manifest *terminal)
{
    return terminal != nullptr && is_cached_type(tm_type(terminal));
}

bool ka_qmz_terminal_manifest_is_spatial_param(const ka_qmz_terminal_manifest *terminal)
{
    return terminal != nullptr && is_spatial_type(tm_type(terminal));
}

bool ka_qmz_terminal_manifest_is_sliced_param(const ka_qmz_terminal_manifest *terminal)
{
    return terminal != nullptr && is_sliced_type(tm_type(terminal));
}

bool ka_qmz_terminal_manifest_is_program(const ka_qmz_terminal_manifest *terminal)
{
    return terminal != nullptr && tm_type(terminal) == KA_QMZ_TERMINAL_TYPE_PROGRAM;
}

bool ka_qmz_terminal_manifest_is_program_control_init(const ka_qmz_terminal_manifest *terminal)
{
    return terminal != nullptr && tm_type(terminal) == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
}

uint8_t ka_qmz_terminal_manifest_get_id(const ka_qmz_terminal_manifest *terminal)
{
    return terminal == nullptr ? 255 : KA_QMZ_LOAD(uint8_t, terminal, TM, id);
}

int32_t ka_qmz_terminal_manifest_set_id(ka_qmz_terminal_manifest *terminal, uint8_t id)
{
    if (terminal == nullptr)
        return -1;
    KA_QMZ_STORE(uint8_t, terminal, TM, id, id);
    return 0;
}

uint8_t ka_qmz_terminal_manifest_get_linked_id(const ka_qmz_terminal_manifest *terminal)
{
    return terminal == nullptr ? 255 : KA_QMZ_LOAD(uint8_t, terminal, TM, linked_id);
}

int32_t ka_qmz_terminal_manifest_set_linked_id(ka_qmz_terminal_manifest *terminal, uint8_t id)
{
    // With the frame flag set, which derive_flags does for data and spatial types, a terminal
    // accepts no link but 255, the value the getter also gives for null.
    if (terminal == nullptr || ((tm_flags(terminal) & 1u) != 0 && id != 255))
        return -1;
    KA_QMZ_STORE(uint8_t, terminal, TM, linked_id, id);
    return 0;
}

uint8_t ka_qmz_terminal_manifest_get_attribute(const ka_qmz_terminal_manifest *terminal)
{
    return terminal == nullptr ? 255 : KA_QMZ_LOAD(uint8_t, terminal, TM, attribute);
}

int32_t ka_qmz_terminal_manifest_set_attribute(ka_qmz_terminal_manifest *terminal, uint8_t value)
{
    if (terminal == nullptr)
        return -1;
    KA_QMZ_STORE(uint8_t, terminal, TM, attribute, value);
    return 0;
}

uint8_t ka_qmz_terminal_manifest_get_frame_flag(const ka_qmz_terminal_manifest *terminal)
{
    // Null gives 2, which a one-bit field cannot hold, so the caller can tell it from both real
    // answers.
    return terminal == nullptr ? 2 : (tm_flags(terminal) & 1u);
}

uint8_t ka_qmz_terminal_manifest_get_output_flag(const ka_qmz_terminal_manifest *terminal)
{
    return terminal == nullptr ? 2 : ((tm_flags(terminal) >> 1) & 1u);
}

uint8_t ka_qmz_terminal_manifest_get_class_field(const ka_qmz_terminal_manifest *terminal)
{
    // Null gives 3. A two-bit field could hold that, but derive_flags produces values from 0 to 2
    // for the class and the layout.
    return terminal == nullptr ? 3 : ((tm_flags(terminal) >> 2) & 3u);
}

uint8_t ka_qmz_terminal_manifest_get_layout_field(const ka_qmz_terminal_manifest *terminal)
{
    return terminal == nullptr ? 3 : ((tm_flags(terminal) >> 4) & 3u);
}

int32_t ka_qmz_terminal_manifest_set_frame_flag(ka_qmz_terminal_manifest *terminal, uint8_t value)
{
    // The four flag setters pass a position and width that must match the shifts in the getters
    // above and in derive_flags: bit 0, bit 1, bits 2 and 3, bits 4 and 5.
    return set_flag_bits(terminal, 0, 1, value);
}

int32_t ka_qmz_terminal_manifest_set_output_flag(ka_qmz_terminal_manifest *terminal, uint8_t value)
{
    return set_flag_bits(terminal, 1, 1, value);
}

int32_t ka_qmz_terminal_manifest_set_class_field(ka_qmz_terminal_manifest *terminal, uint8_t value)
{
    return set_flag_bits(terminal, 2, 2, value);
}

int32_t ka_qmz_terminal_manifest_set_layout_field(ka_qmz_terminal_manifest *terminal, uint8_t value)
{
    return set_flag_bits(terminal, 4, 2, value);
}

const ka_qmz_program_group_manifest *ka_qmz_terminal_manifest_get_parent(const ka_qmz_terminal_manifest *terminal)
{
    return parent_of(terminal, offsetof(TM, parent_offset));
}

using DTM = ka_qmz_data_terminal_manifest;

ka_qmz_kernel_bitmap ka_qmz_data_terminal_manifest_get_kernel_bitmap(const ka_qmz_terminal_manifest *terminal)
{
    // Data-specific readers and setters refuse terminals of another type and ones too short for
    // the data fields. For a terminal under construction this means that its type and size must be
    // written first.
    if (!tm_holds(terminal, is_data_type))
        return ka_qmz_kernel_bitmap{};
    return KA_QMZ_LOAD(ka_qmz_kernel_bitmap, terminal, DTM, kernel_bitmap);
}

int32_t ka_qmz_data_terminal_manifest_set_kernel_bitmap(ka_qmz_terminal_manifest *terminal, ka_qmz_kernel_bitmap bitmap)
{
    if (!tm_holds(terminal, is_data_type))
        return -1;
    KA_QMZ_STORE(ka_qmz_kernel_bitmap, terminal, DTM, kernel_bitmap, bitmap);
    return 0;
}

int32_t ka_qmz_data_terminal_manifest_set_kernel(ka_qmz_terminal_manifest *terminal, uint32_t kernel)
{
    // Checked here because creating a single-kernel bitmap from an index out of range gives an
    // empty one without an error, and that would be stored as a terminal with no kernel.
    if (kernel >= KA_QMZ_KERNEL_BITMAP_BITS)
        return -1;
    return ka_qmz_data_terminal_manifest_set_kernel_bitmap(terminal, ka_qmz_kernel_bitmap_create_single(kernel));
}

uint64_t ka_qmz_data_terminal_manifest_get_format_bitmap(const ka_qmz_terminal_manifest *terminal)
{
    return tm_holds(terminal, is_data_type) ? load<uint64_t>(terminal, offsetof(DTM, format_bitmap)) : 0;
}

int32_t ka_qmz_data_terminal_manifest_set_format_bitmap(ka_qmz_terminal_manifest *terminal, uint64_t bitmap)
{
    if (!tm_holds(terminal, is_data_type))
        return -1;
    store<uint64_t>(terminal, offsetof(DTM, format_bitmap), bitmap);
    return 0;
}

namespace
{
// Common body of the size getters: field chooses which pair of the data terminal is read. On
// failure the output is left unwritten, so callers have to look at the return value.
int32_t get_size_at(const TM *t, size_t field, ka_qmz_frame_size *size)
{
    if (!tm_holds(t, is_data_type) || size == nullptr)
        return -1;
    *size = load<ka_qmz_frame_size>(t, field);
    return 0;
}

int32_t set_size_at(TM *t, size_t field, ka_qmz_frame_size size)
{
    if (!tm_holds(t, is_data_type))
        return -1;
    store<ka_qmz_frame_size>(t, field, size);
    return 0;
}
} // namespace

int32_t ka_qmz_data_terminal_manifest_get_min_fragment_size(const ka_qmz_terminal_manifest *terminal,
                                                            ka_qmz_frame_size *size)
{
    return get_size_at(terminal, offsetof(DTM, min_fragment_size), size);
}

int32_t ka_qmz_data_terminal_manifest_get_max_fragment_size(const ka_qmz_terminal_manifest *terminal,
                                                            ka_qmz_frame_size *size)
{
    return get_size_at(terminal, offsetof(DTM, max_fragment_size), size);
}

int32_t ka_qmz_data_terminal_manifest_set_min_fragment_size(ka_qmz_terminal_manifest *terminal, ka_qmz_frame_size size)
{
    return set_size_at(terminal, offsetof(DTM, min_fragment_size), size);
}

int32_t ka_qmz_data_terminal_manifest_set_max_fragment_size(ka_qmz_terminal_manifest *terminal, ka_qmz_frame_size size)
{
    return set_size_at(terminal, offsetof(DTM, max_fragment_size), size);
}

int32_t ka_qmz_data_terminal_manifest_get_size_pair(const ka_qmz_terminal_manifest *terminal, uint32_t pair,
                                                    ka_qmz_frame_size *size)
{
    if (pair >= 2)
        return -1;
    // Pair 1 is reached by stepping 4 bytes past size_pair_a, so the two pairs must stay adjacent
    // in the record.
    return get_size_at(terminal, offsetof(DTM, size_pair_a) + 4 * pair, size);
}

int32_t ka_qmz_data_terminal_manifest_set_size_pair(ka_qmz_terminal_manifest *terminal, uint32_t pair,
                                                    ka_qmz_frame_size size)
{
    if (pair >= 2)
        return -1;
    return set_size_at(terminal, offsetof(DTM, size_pair_a) + 4 * pair, size);
}

uint8_t ka_qmz_data_terminal_manifest_get_frame_attribute(const ka_qmz_terminal_manifest *terminal)
{
    return tm_holds(terminal, is_data_type) ? KA_QMZ_LOAD(uint8_t, terminal, DTM, attribute) : 0;
}

int32_t ka_qmz_data_terminal_manifest_set_frame_attribute(ka_qmz_terminal_manifest *terminal, uint8_t value)
{
    if (!tm_holds(terminal, is_data_type))
        return -1;
    KA_QMZ_STORE(uint8_t, terminal, DTM, attribute, value);
    return 0;
}

bool ka_qmz_data_terminal_manifest_get_flag(const ka_qmz_terminal_manifest *terminal)
{
    return tm_holds(terminal, is_data_type) && KA_QMZ_LOAD(uint8_t, terminal, DTM, flag) != 0;
}

int32_t ka_qmz_data_terminal_manifest_set_flag(ka_qmz_terminal_manifest *terminal, uint8_t value)
{
    if (!tm_holds(terminal, is_data_type))
        return -1;
    // Just the value 1 sets the flag; 2 or 255 is stored as 0, although the getter treats every
    // nonzero byte as true.
    KA_QMZ_STORE(uint8_t, terminal, DTM, flag, value == 1 ? 1 : 0);
    return 0;
}

uint16_t ka_qmz_param_terminal_manifest_get_section_count(const ka_qmz_terminal_manifest *terminal)
{
    // A wrong kind or a truncated terminal reads as zero sections, so a loop bounded by this count
    // does nothing for it.
    return tm_holds(terminal, is_cached_type)
               ? KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_param_terminal_manifest, section_count)
               : 0;
}

uint16_t ka_qmz_spatial_param_terminal_manifest_get_section_count(const ka_qmz_terminal_manifest *terminal)
{
    return tm_holds(terminal, is_spatial_type)
               ? KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_spatial_param_terminal_manifest, section_count)
               : 0;
}

uint8_t ka_qmz_spatial_param_terminal_manifest_get_kernel_id(const ka_qmz_terminal_manifest *terminal)
{
    // 255 lies beyond the 128 kernels of the bitmap, so it cannot be mistaken for a real kernel
    // id.
    return tm_holds(terminal, is_spatial_type)
               ? KA_QMZ_LOAD(uint8_t, terminal, ka_qmz_spatial_param_terminal_manifest, kernel_id)
               : 255;
}

int32_t ka_qmz_spatial_param_terminal_manifest_set_kernel_id(ka_qmz_terminal_manifest *terminal, uint8_t kernel)
{
    // Checks the terminal and not the kernel: a kernel outside the group is stored here and
    // refused later by ka_qmz_manifest_is_valid.
    if (!tm_holds(terminal, is_spatial_type))
        return -1;
    KA_QMZ_STORE(uint8_t, terminal, ka_qmz_spatial_param_terminal_manifest, kernel_id, kernel);
    return 0;
}

uint16_t ka_qmz_sliced_param_terminal_manifest_get_section_count(const ka_qmz_terminal_manifest *terminal)
{
    return tm_holds(terminal, is_sliced_type)
               ? KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_sliced_param_terminal_manifest, section_count)
               : 0;
}

uint8_t ka_qmz_sliced_param_terminal_manifest_get_attribute(const ka_qmz_terminal_manifest *terminal)
{
    return tm_holds(terminal, is_sliced_type)
               ? KA_QMZ_LOAD(uint8_t, terminal, ka_qmz_sliced_param_terminal_manifest, attribute)
               : 0;
}

int32_t ka_qmz_sliced_param_terminal_manifest_set_attribute(ka_qmz_terminal_manifest *terminal, uint8_t value)
{
    if (!tm_holds(terminal, is_sliced_type))
        return -1;
    KA_QMZ_STORE(uint8_t, terminal, ka_qmz_sliced_param_terminal_manifest, attribute, value);
    return 0;
}

uint16_t ka_qmz_program_terminal_manifest_get_section_count(const ka_qmz_terminal_manifest *terminal)
{
    return tm_holds(terminal, is_program_type)
               ? KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_program_terminal_manifest, section_count)
               : 0;
}

uint16_t ka_qmz_program_terminal_manifest_get_kernel_fragment_count(const ka_qmz_terminal_manifest *terminal)
{
    return tm_holds(terminal, is_program_type)
               ? KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_program_terminal_manifest, kernel_fragment_count)
               : 0;
}

uint16_t ka_qmz_program_terminal_manifest_get_extra_count(const ka_qmz_terminal_manifest *terminal)
{
    return tm_holds(terminal, is_program_type)
               ? KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_program_terminal_manifest, extra_count)
               : 0;
}

uint32_t ka_qmz_program_control_init_terminal_manifest_get_program_count(const ka_qmz_terminal_manifest *terminal)
{
    // This count is 32 bits wide, unlike the 16-bit section counts. structure_is_sound limits it
    // to the number of programs.
    return tm_holds(terminal, is_pci_type)
               ? KA_QMZ_LOAD(uint32_t, terminal, ka_qmz_program_control_init_terminal_manifest, program_count)
               : 0;
}

// Produces a const and a mutable getter for each list. kind guards the terminal type, S and field
// name where the list offset is stored, and ret fixes the entry width used for the bounds, so the
// three must describe the same list.
#define KA_QMZ_SECTION_GETTER(ret, name, kind, S, field)                                                               \
    const ret *name(const ka_qmz_terminal_manifest *terminal, uint32_t index)                                          \
    {                                                                                                                  \
        return section_at<ret>(terminal, kind, offsetof(S, field), index);                                             \
    }                                                                                                                  \
    ret *name(ka_qmz_terminal_manifest *terminal, uint32_t index)                                                      \
    {                                                                                                                  \
        return section_at<ret>(terminal, kind, offsetof(S, field), index);                                             \
    }
KA_QMZ_SECTION_GETTER(ka_qmz_manifest_section, ka_qmz_param_terminal_manifest_get_section, is_cached_type,
                      ka_qmz_param_terminal_manifest, section_offset)
KA_QMZ_SECTION_GETTER(ka_qmz_manifest_wide_section, ka_qmz_spatial_param_terminal_manifest_get_section, is_spatial_type,
                      ka_qmz_spatial_param_terminal_manifest, section_offset)
KA_QMZ_SECTION_GETTER(ka_qmz_manifest_wide_section, ka_qmz_sliced_param_terminal_manifest_get_section, is_sliced_type,
                      ka_qmz_sliced_param_terminal_manifest, section_offset)
KA_QMZ_SECTION_GETTER(ka_qmz_manifest_section, ka_qmz_program_terminal_manifest_get_section, is_program_type,
                      ka_qmz_program_terminal_manifest, section_offset)
KA_QMZ_SECTION_GETTER(ka_qmz_kernel_fragment_manifest_entry, ka_qmz_program_terminal_manifest_get_kernel_fragment,
                      is_program_type, ka_qmz_program_terminal_manifest, kernel_fragment_offset)
KA_QMZ_SECTION_GETTER(ka_qmz_program_control_init_manifest_entry,
                      ka_qmz_program_control_init_terminal_manifest_get_entry, is_pci_type,
                      ka_qmz_program_control_init_terminal_manifest, entry_offset)
#undef KA_QMZ_SECTION_GETTER

uint16_t ka_qmz_manifest_section_get_memory_size(const ka_qmz_manifest_section *section)
{
    return section == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, section, ka_qmz_manifest_section, memory_size);
}

uint8_t ka_qmz_manifest_section_get_kernel_id(const ka_qmz_manifest_section *section)
{
    return section == nullptr ? 255 : KA_QMZ_LOAD(uint8_t, section, ka_qmz_manifest_section, kernel_id);
}

uint8_t ka_qmz_manifest_section_get_attribute_high(const ka_qmz_manifest_section *section)
{
    // One byte carries two 4-bit attributes. This getter takes the upper half, and the next one
    // masks out the lower.
    return section == nullptr ? 0 : (KA_QMZ_LOAD(uint8_t, section, ka_qmz_manifest_section, attributes) >> 4);
}

uint8_t ka_qmz_manifest_section_get_attribute_low(const ka_qmz_manifest_section *section)
{
    return section == nullptr ? 0 : (KA_QMZ_LOAD(uint8_t, section, ka_qmz_manifest_section, attributes) & 0xFu);
}

int32_t ka_qmz_manifest_section_set(ka_qmz_manifest_section *section, uint16_t memory_size, uint8_t kernel_id,
                                    uint8_t attribute_low, uint8_t attribute_high)
{
    if (section == nullptr)
        return -1;
    KA_QMZ_STORE(uint16_t, section, ka_qmz_manifest_section, memory_size, memory_size);
    KA_QMZ_STORE(uint8_t, section, ka_qmz_manifest_section, kernel_id, kernel_id);
    // Low 3 and high 2 give 0x23. Both values are cut to four bits, the low one by its mask and
    // the high one by the cast to a byte.
    KA_QMZ_STORE(uint8_t, section, ka_qmz_manifest_section, attributes, (attribute_low & 0xF) | (attribute_high << 4));
    return 0;
}

// ---- Kind initialisers -----------------------------------------------------------------------------------------

int32_t ka_qmz_param_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint16_t section_count)
{
    // The kind initialisers answer null with -14, while the setters use -1, so callers should test
    // for a nonzero result and not for one value.
    if (terminal == nullptr)
        return -14;
    // The initialiser writes count and list offset directly and cannot use the checked accessors:
    // ka_qmz_manifest_init calls it before type and size are stored. The sections themselves are
    // left for the caller to fill.
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_param_terminal_manifest, section_count, section_count);
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_param_terminal_manifest, section_offset,
                 sizeof(ka_qmz_param_terminal_manifest));
    return 0;
}

int32_t ka_qmz_spatial_param_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint16_t section_count)
{
    if (terminal == nullptr)
        return -14;
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_spatial_param_terminal_manifest, section_count, section_count);
    // The list follows the fixed part at once, which matches the 40 + 8 * n bytes that
    // next_terminal_size reserves for this kind.
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_spatial_param_terminal_manifest, section_offset,
                 sizeof(ka_qmz_spatial_param_terminal_manifest));
    return 0;
}

int32_t ka_qmz_sliced_param_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint16_t section_count)
{
    if (terminal == nullptr)
        return -14;
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_sliced_param_terminal_manifest, section_count, section_count);
    // The sliced sections start right after the 24 bytes of count and offset, inside the 40-byte fixed part.
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_sliced_param_terminal_manifest, section_offset, 24);
    return 0;
}

int32_t ka_qmz_program_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint16_t section_count,
                                              uint16_t kernel_fragment_count)
{
    if (terminal == nullptr)
        return -14;
    using PTM = ka_qmz_program_terminal_manifest;
    KA_QMZ_STORE(uint16_t, terminal, PTM, section_count, section_count);
    KA_QMZ_STORE(uint16_t, terminal, PTM, section_offset, sizeof(PTM));
    // Fragments follow the sections: 32 bytes of fixed part plus 4 per section. Three sections
    // give (3 + 8) * 4 = 44, in step with the size formula in next_terminal_size, and the two must
    // be changed together.
    KA_QMZ_STORE(uint16_t, terminal, PTM, kernel_fragment_offset, (section_count + 8u) * 4u);
    KA_QMZ_STORE(uint16_t, terminal, PTM, kernel_fragment_count, kernel_fragment_count);
    return 0;
}

int32_t ka_qmz_program_control_init_terminal_manifest_init(ka_qmz_terminal_manifest *terminal, uint32_t program_count,
                                                           const uint16_t *entry_counts, const uint16_t *section_counts)
{
    if (terminal == nullptr)
        return -14;
    using PTM = ka_qmz_program_control_init_terminal_manifest;
    using E = ka_qmz_program_control_init_manifest_entry;
    // The caller must have reserved 8 bytes per program behind the fixed part, as no size is
    // available here to check against.
    KA_QMZ_STORE(uint32_t, terminal, PTM, program_count, program_count);
    KA_QMZ_STORE(uint16_t, terminal, PTM, entry_offset, sizeof(PTM));
    for (uint32_t i = 0; i < program_count; ++i)
    {
        E entry{};
        // Either array may be null, and its counts are then 0. A non-null array must hold
        // program_count values. The remaining fields of the entry are zero from the initialiser
        // above.
        entry.entry_count = entry_counts == nullptr ? 0 : entry_counts[i];
        entry.section_count = section_counts == nullptr ? 0 : section_counts[i];
        // Written by position, because the checked getter would refuse a terminal whose type and
        // size are not set yet.
        store<E>(terminal, sizeof(PTM) + i * sizeof(E), entry);
    }
    return 0;
}

// ---- Layout --------------------------------------------------------------------------------------------------

namespace
{

// Despite its name this holds positions: how many values have been consumed from each list of the
// layout. All start at 0, so two walks over the same terminal types read the same values.
struct terminal_sizes
{
    uint32_t cached_in = 0, cached_out = 0, spatial = 0, sliced_in = 0, sliced_out = 0, program = 0;
};

const uint16_t *list_for(const ka_qmz_manifest_layout *l, uint32_t type, bool fragments)
{
    switch (type)
    {
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
        return l->cached_in_section_counts;
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
        return l->cached_out_section_counts;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
    // Spatial inputs and outputs draw from one shared list, in the order the terminals appear,
    // while the cached and sliced types have one list per direction. cursor_for must group the
    // types in the same way.
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
        return l->spatial_section_counts;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN:
        return l->sliced_in_section_counts;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT:
        return l->sliced_out_section_counts;
    case KA_QMZ_TERMINAL_TYPE_PROGRAM:
        // A program terminal has two lists. Both are indexed by the same cursor, so value i in
        // each belongs to the i-th program terminal.
        return fragments ? l->program_kernel_fragment_counts : l->program_section_counts;
    default:
        return nullptr;
    }
}

uint32_t *cursor_for(terminal_sizes &c, uint32_t type)
{
    switch (type)
    {
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
        return &c.cached_in;
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
        return &c.cached_out;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
        return &c.spatial;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN:
        return &c.sliced_in;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT:
        return &c.sliced_out;
    case KA_QMZ_TERMINAL_TYPE_PROGRAM:
        return &c.program;
    default:
        return nullptr;
    }
}

// Size of the next terminal manifest of this type, consuming its list values; UINT32_MAX when a list is missing.
uint32_t next_terminal_size(const ka_qmz_manifest_layout *l, uint32_t type, uint32_t control_init_programs,
                            terminal_sizes &cursors, uint16_t *n, uint16_t *k)
{
    *n = 0;
    *k = 0;
    // Data and control-init terminals take nothing from the lists, so they return before a cursor
    // is moved.
    if (is_data_type(type))
        return sizeof(ka_qmz_data_terminal_manifest);
    // Each program adds an 8-byte entry. The count is a parameter because sizing uses the layout's
    // control-init count and initialising uses the program count.
    if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
        return sizeof(ka_qmz_program_control_init_terminal_manifest) + 8u * control_init_programs;
    uint32_t *cursor = cursor_for(cursors, type);
    if (cursor == nullptr)
        return 0;
    const uint16_t *list = list_for(l, type, false);
    if (list == nullptr)
        return UINT32_MAX;
    *n = list[*cursor];
    if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
    {
        const uint16_t *fragments = list_for(l, type, true);
        if (fragments == nullptr)
            return UINT32_MAX;
        *k = fragments[*cursor];
    }
    // Advances once per terminal, after both lists have been read. Sizing and initialising call
    // this function in the same order, which keeps their sizes equal.
    ++*cursor;
    // With n = 3 a cached terminal takes 24 + 12 = 36 bytes and a spatial or sliced one 40 + 24 =
    // 64. A program terminal with n = 3 and k = 2 takes 32 + 12 + 80 = 124.
    if (is_cached_type(type))
        return 24u + 4u * *n;
    if (is_spatial_type(type) || is_sliced_type(type))
        return 40u + 8u * *n;
    return 32u + 4u * *n + 40u * *k;
}

// Total size, or 0 when the layout cannot be represented.
uint32_t layout_size(const ka_qmz_manifest_layout *l, uint32_t control_init_programs)
{
    // Programs are required here but terminals are not, so a layout without terminals gets a size
    // although ka_qmz_manifest_is_valid would refuse the result. The lists named here must hold
    // one value per program or terminal.
    if (l == nullptr || l->program_count == 0 || l->program_dependency_counts == nullptr ||
        l->terminal_dependency_counts == nullptr || l->terminal_count > KA_QMZ_MAX_TERMINALS ||
        (l->terminal_count > 0 && l->terminal_types == nullptr))
        return 0;
    uint32_t offset = sizeof(M);
    for (uint32_t i = 0; i < l->program_count; ++i)
    {
        const bool extension = l->extension_flags != nullptr && l->extension_flags[i] != 0;
        const uint8_t size = ka_qmz_program_manifest_compute_size(extension, l->program_dependency_counts[i],
                                                                  l->terminal_dependency_counts[i]);
        // The test is made on the entry's start, before its size is added: a start of 32768 can
        // still be stored as a negative 16-bit back offset, a later one cannot.
        if (size == 0 || offset > kMaxBackOffset)
            return 0;
        offset += size;
    }
    terminal_sizes cursors;
    for (uint32_t j = 0; j < l->terminal_count; ++j)
    {
        uint16_t n = 0, k = 0;
        const uint32_t size = next_terminal_size(l, l->terminal_types[j], control_init_programs, cursors, &n, &k);
        // UINT32_MAX marks a missing list and has to be caught before the sum, where it would
        // wrap. A single terminal is also limited by its own 16-bit size field.
        if (size == UINT32_MAX || size > 0xFFFF || offset > kMaxBackOffset)
            return 0;
        offset += size;
    }
    const uint32_t total = offset + KA_QMZ_MANIFEST_REGION_A_SIZE + KA_QMZ_MANIFEST_REGION_B_SIZE;
    return total > kMaxManifestSize ? 0 : total;
}

} // namespace

uint32_t ka_qmz_manifest_compute_size(const ka_qmz_manifest_layout *layout)
{
    // Sizes control-init terminals with the layout's own count for them, which
    // ka_qmz_manifest_init later requires to equal the program count when such a terminal exists.
    return layout == nullptr ? 0 : layout_size(layout, layout->control_init_program_count);
}

int32_t ka_qmz_manifest_init(ka_qmz_program_group_manifest *manifest, const ka_qmz_manifest_layout *layout)
{
    // Runs the full size calculation again before the first write, so a layout that cannot be
    // represented leaves the memory untouched. The caller provides a block of at least
    // ka_qmz_manifest_compute_size bytes; its length is not passed in.
    if (manifest == nullptr || layout == nullptr || layout_size(layout, layout->program_count) == 0)
        return -1;
    const ka_qmz_manifest_layout &l = *layout;
    // The memory was sized with the control-init program count; a different count would write past it.
    for (uint32_t j = 0; j < l.terminal_count; ++j)
        if (l.terminal_types[j] == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT &&
            l.control_init_program_count != l.program_count)
            return -1;
    uint32_t offset = sizeof(M);
    // The id starts at 1 because validation refuses 0; ka_qmz_manifest_set_id replaces it. Kernel
    // bitmap and attribute are not written here and still have to be set.
    KA_QMZ_STORE(uint32_t, manifest, M, id, 1);
    KA_QMZ_STORE(uint8_t, manifest, M, program_count, l.program_count);
    KA_QMZ_STORE(uint8_t, manifest, M, terminal_count, l.terminal_count);
    KA_QMZ_STORE(uint16_t, manifest, M, program_manifest_offset, offset);
    for (uint32_t i = 0; i < l.program_count; ++i)
    {
        // offset is the running end of what has been laid out. Each entry is placed there, and its
        // own size then moves the end forward, so the lists have no gaps and list_entry_offset can
        // step through them.
        PM *p = at<PM>(manifest, offset);
        const bool extension = l.extension_flags != nullptr && l.extension_flags[i] != 0;
        // Has to run before the size is read back below, since it is what stores it. Its result
        // needs no test: layout_size has already accepted the same counts for every program.
        ka_qmz_program_manifest_init(p, extension, l.program_dependency_counts[i], l.terminal_dependency_counts[i]);
        KA_QMZ_STORE(int16_t, p, PM, parent_offset, -static_cast<int32_t>(offset));
        offset += KA_QMZ_LOAD(uint8_t, p, PM, size);
    }
    KA_QMZ_STORE(uint16_t, manifest, M, terminal_manifest_offset, offset);
    // Fresh cursors, so the lists are consumed from their beginning again, just as in layout_size.
    terminal_sizes cursors;
    for (uint32_t j = 0; j < l.terminal_count; ++j)
    {
        TM *t = at<TM>(manifest, offset);
        const uint32_t type = l.terminal_types[j];
        uint16_t n = 0, k = 0;
        const uint32_t size = next_terminal_size(layout, type, l.program_count, cursors, &n, &k);
        // Lets a lookup go from the terminal back to the manifest start; structure_is_sound
        // demands exactly this value.
        KA_QMZ_STORE(int16_t, t, TM, parent_offset, -static_cast<int32_t>(offset));
        if (is_cached_type(type))
            ka_qmz_param_terminal_manifest_init(t, n);
        else if (is_spatial_type(type))
            ka_qmz_spatial_param_terminal_manifest_init(t, n);
        else if (is_sliced_type(type))
            ka_qmz_sliced_param_terminal_manifest_init(t, n);
        else if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
            ka_qmz_program_terminal_manifest_init(t, n, k);
        else if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
            ka_qmz_program_control_init_terminal_manifest_init(t, l.program_count, l.control_init_entry_counts,
                                                               l.control_init_section_counts);
        // The id is the terminal's position in the list. Linked id and attribute are not
        // initialised here.
        KA_QMZ_STORE(uint8_t, t, TM, id, j);
        KA_QMZ_STORE(uint16_t, t, TM, size, size);
        // Stores type and flags together. Once this and the size are in place, the kind-specific
        // accessors accept the terminal.
        ka_qmz_terminal_manifest_set_type(t, type);
        offset += size;
    }
    // Region A follows the last terminal and region B follows A, which ends the manifest. Their
    // contents are left to the caller, including the routing counts that validation reads.
    KA_QMZ_STORE(uint16_t, manifest, M, region_a_offset, offset);
    KA_QMZ_STORE(uint16_t, manifest, M, region_b_offset, offset + KA_QMZ_MANIFEST_REGION_A_SIZE);
    KA_QMZ_STORE(uint16_t, manifest, M, size, offset + KA_QMZ_MANIFEST_REGION_A_SIZE + KA_QMZ_MANIFEST_REGION_B_SIZE);
    // Success is the positive size of region B and not 0, so callers should test for a negative
    // result.
    return KA_QMZ_MANIFEST_REGION_B_SIZE;
}
