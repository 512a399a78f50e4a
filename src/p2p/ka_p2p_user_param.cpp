// Kernel bitmaps of a program group, the public fragment-descriptor entry and the per-fragment user parameters.
#include "p2p/ka_p2p.h"

#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_rules.h"
#include "p2p/kernels/ka_p2p_kernels.h"
#include "psys/psys_bytes.h"
#include "psys/psys_kernel_bitmap.h"

#include <cstring>

namespace
{

using ka_qmz_bytes::load;
using ka_qmz_bytes::store;

// A user-parameter block is this header, then one entry per kernel, then one entry per section.
// ka_p2p_user_param_header_size and ka_p2p_user_param_layout both build on these two sizes and
// have to agree on them.
constexpr uint32_t USER_PARAM_HEADER = sizeof(ka_p2p_user_param);
// Kernel entries and section entries share this one size, which the assertion below enforces. The
// offset arithmetic steps through both tables with it, so giving either struct another size would
// break the layout.
constexpr uint32_t USER_PARAM_ENTRY = sizeof(ka_p2p_user_param_kernel);
static_assert(sizeof(ka_p2p_user_param_section) == USER_PARAM_ENTRY);

// A uuid without a record gives false for whatever enable value is asked, so the caller cannot
// tell an absent record from one that holds another value.
bool record_has_enable(const ka_p2p_handle *h, uint32_t uuid, uint8_t enable)
{
    const ka_p2p_record_entry *r = ka_p2p_find_param_record(&h->records, uuid);
    return r && ka_p2p_record_enable(r) == enable;
}

// Turns the generic request (some dependency record has enable 2) into the final answer for one
// kernel. The listed ids replace or refine the request, the rest take it as it is. The id indexes
// h->kernels without a test here, so the caller must have checked its range.
bool ka_p2p_kernel_disabled_test(const ka_p2p_handle *h, ka_p2p_kernel_id id, bool request)
{
    const ka_p2p_kernel_desc &k = h->kernels[id];
    switch (id)
    {
    case 21:
        return record_has_enable(h, 7320, 2);
    case 177:
    case 178: {
        // These two kernels need every recorded dependency at 2, not just one. Dependencies
        // without a record are passed over: enables 2, none, 2 disable the kernel, while 2, 1
        // leave it on.
        bool all = true;
        for (uint32_t d = 0; d < k.dependency_count; ++d)
            if (const ka_p2p_record_entry *r = ka_p2p_find_param_record(&h->records, k.dependency_uuids[d]))
                all = all && ka_p2p_record_enable(r) == 2;
        return request && all;
    }
    case 187:
        // Parameters of kernel 172 outrank the records: when they are present, this kernel follows
        // 172's enable state and the request is ignored.
        if (ka_p2p_kernel_has_params(h, 172))
            return !ka_p2p_kernel_is_enabled(h, 172);
        return request;
    case 250:
        return record_has_enable(h, 11700, 2);
    case 251:
        return record_has_enable(h, 26932, 2);
    case 252:
        return record_has_enable(h, 18168, 2);
    case 265: {
        // Without a payload there are no words to judge, so this test has to come before the two
        // reads.
        if (!h->params.slots[171])
            return request;
        // Both words must be even and lie in 2 to 62, otherwise the kernel is disabled whatever
        // the records say. For example 62 and 30 pass and leave the decision to the request, while
        // 63 (odd) or 64 (too large) in either word disables it.
        const uint32_t a = ka_p2p_slot_u32(&h->params, 171, 0), b = ka_p2p_slot_u32(&h->params, 171, 4);
        auto bad = [](uint32_t v) { return v < 2 || v > 62 || (v & 1) != 0; };
        return bad(a) || bad(b) || request;
    }
    case 267:
        // The kernel's own parameters decide when they exist; the records count only in their
        // absence.
        if (ka_p2p_kernel_has_params(h, id))
            return !ka_p2p_kernel_is_enabled(h, id);
        return request;
    case 268:
        // Enable 0 disables this kernel as well as 2. The request is ignored, and an absent record
        // leaves the kernel on because both tests are then false.
        return record_has_enable(h, 46517, 0) || record_has_enable(h, 46517, 2);
    default:
        return request;
    }
}

// Rounds up to a multiple of 8, for example 13 + 7 = 20, which masks down to 16. A multiple of 8
// stays as it is.
uint32_t align8(uint64_t v)
{
    return static_cast<uint32_t>((v + 7) & ~uint64_t{7});
}

struct user_param_shape
{
    // Borrowed from the group's callback. It is not null whenever entries is above 0.
    const ka_p2p_user_param_entry *table;
    uint32_t entries;
    uint32_t sections;
    uint32_t stride; // rounded sum of the section sizes of one fragment
};

// Collects the group's table and the data stride of one fragment. A group without user parameters
// is no error: absent callbacks, a zero count or a null table all return ka_err_none with entries
// 0. On ka_err_data the stride is still 0.
ka_err shape_of(const ka_p2p_handle *h, uint32_t pg_id, user_param_shape *shape)
{
    *shape = {};
    if (!h->pg_ops.get_user_param_kernel_count || !h->pg_ops.get_user_param_table)
        return ka_err_none;
    shape->entries = h->pg_ops.get_user_param_kernel_count(pg_id);
    shape->table = h->pg_ops.get_user_param_table(pg_id);
    if (shape->entries == 0 || !shape->table)
    {
        // Clears a non-zero count that came with a null table, so that later loops over entries do
        // not read through it.
        shape->entries = 0;
        return ka_err_none;
    }
    uint64_t sum = 0;
    for (uint32_t e = 0; e < shape->entries; ++e)
    {
        shape->sections += shape->table[e].section_count;
        for (uint32_t s = 0; s < shape->table[e].section_count; ++s)
            sum += shape->table[e].section_sizes[s];
    }
    // The block keeps its offsets and the stride in u16 fields.
    if (align8(sum) > 0xFFFF || ka_p2p_user_param_header_size(shape->table, shape->entries) > 0xFFFF)
        return ka_err_data;
    // Rounding keeps each fragment's data 8-byte aligned relative to the first. Sections of 44, 12
    // and 4 bytes sum to 60 and give a stride of 64.
    shape->stride = align8(sum);
    return ka_err_none;
}

} // namespace

// ---- Kernel bitmaps ------------------------------------------------------------------------------------------

ka_qmz_kernel_bitmap ka_p2p_get_pg_kernel_bitmap(const ka_p2p_handle *handle, uint32_t pg_id)
{
    // Bit i stands for position i in the program group, not for a kernel id, and the other bitmaps
    // here use the same numbering. Positions with a negative id stay clear. A null handle or
    // absent callbacks give an empty bitmap.
    ka_qmz_kernel_bitmap bitmap = ka_qmz_kernel_bitmap_clear();
    if (!handle || !handle->pg_ops.get_kernel_count || !handle->pg_ops.get_kernel_id)
        return bitmap;
    const uint32_t count = handle->pg_ops.get_kernel_count(pg_id);
    for (uint32_t i = 0; i < count; ++i)
        if (handle->pg_ops.get_kernel_id(pg_id, i) >= 0)
            bitmap = ka_qmz_kernel_bitmap_set(bitmap, i);
    return bitmap;
}

// For each kernel of the group, first derives the request from its dependency records, then lets
// ka_p2p_kernel_disabled_test settle it, and finally merges the bits the group itself adds.
ka_qmz_kernel_bitmap ka_p2p_get_disabled_kernel_bitmap(const ka_p2p_handle *handle, uint32_t pg_id)
{
    ka_qmz_kernel_bitmap bitmap = ka_qmz_kernel_bitmap_clear();
    if (!handle)
        return bitmap;
    const ka_p2p_pg_ops &ops = handle->pg_ops;
    if (ops.get_kernel_count && ops.get_kernel_id)
    {
        const uint32_t count = ops.get_kernel_count(pg_id);
        for (uint32_t i = 0; i < count; ++i)
        {
            const ka_p2p_kernel_id id = ops.get_kernel_id(pg_id, i);
            // The id indexes handle->kernels next, so ids outside the table are skipped and their
            // bits stay clear unless the extra bitmap sets them.
            if (id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
                continue;
            const ka_p2p_kernel_desc &k = handle->kernels[id];
            // Stops before dependency_uuids is read with a count over the limit. The bits gathered
            // so far are returned, without the group's extra bitmap.
            if (k.dependency_count > KA_P2P_MAX_DEPENDENCIES)
                return bitmap;
            bool request = false;
            // One dependency record with enable 2 is enough, so the search ends at the first.
            for (uint32_t d = 0; d < k.dependency_count && !request; ++d)
                request = record_has_enable(handle, k.dependency_uuids[d], 2);
            if (ka_p2p_kernel_disabled_test(handle, id, request))
                bitmap = ka_qmz_kernel_bitmap_set(bitmap, i);
        }
    }
    // Kept outside the kernel walk, so a group without the two kernel callbacks can still report
    // bits here.
    if (ops.get_extra_kernel_bitmap)
        bitmap = ka_qmz_kernel_bitmap_union(bitmap, ops.get_extra_kernel_bitmap(pg_id, &handle->params));
    return bitmap;
}

// Asks ka_p2p_kernel_is_enabled about each position. It does not subtract the bits of
// ka_p2p_get_disabled_kernel_bitmap, so a caller that needs both conditions has to combine the two
// bitmaps.
ka_qmz_kernel_bitmap ka_p2p_get_active_kernel_bitmap(const ka_p2p_handle *handle, uint32_t pg_id)
{
    ka_qmz_kernel_bitmap bitmap = ka_qmz_kernel_bitmap_clear();
    if (!handle || !handle->pg_ops.get_kernel_count || !handle->pg_ops.get_kernel_id)
        return bitmap;
    const uint32_t count = handle->pg_ops.get_kernel_count(pg_id);
    for (uint32_t i = 0; i < count; ++i)
        if (ka_p2p_kernel_is_enabled(handle, handle->pg_ops.get_kernel_id(pg_id, i)))
            bitmap = ka_qmz_kernel_bitmap_set(bitmap, i);
    return bitmap;
}

bool ka_p2p_kernel_bitmap_is_empty(ka_qmz_kernel_bitmap bitmap)
{
    return ka_qmz_kernel_bitmap_is_empty(bitmap);
}

// ---- Fragment descriptors ------------------------------------------------------------------------------------

ka_err ka_p2p_get_fragment_descriptors(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                       const ka_qmz_routing_bitmap *routing_key, const void *extra,
                                       ka_p2p_fragment_desc_table *result)
{
    return ka_p2p_get_fragment_descriptors_kernel(handle, pg_id, fragment_count, routing_key, extra, result);
}

ka_err ka_p2p_get_fragment_descriptors_default(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                               ka_p2p_fragment_desc_table *result)
{
    return ka_p2p_get_fragment_descriptors_kernel(handle, pg_id, fragment_count, nullptr, nullptr, result);
}

ka_err ka_p2p_get_fragment_descriptors_ctx(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                           const void *routing_request, const void *extra,
                                           ka_p2p_fragment_desc_table *result)
{
    // Refused rather than dropped, so a caller never receives descriptors that were calculated
    // without the routing it asked for.
    if (routing_request)
        return ka_err_unsupported;
    return ka_p2p_get_fragment_descriptors_kernel(handle, pg_id, fragment_count, nullptr, extra, result);
}

// ---- User parameters -----------------------------------------------------------------------------------------

ka_err ka_p2p_user_param_sizes(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                               uint32_t *header_size, uint32_t *data_size)
{
    // The outputs are zeroed straight after this test, so every later return leaves either two
    // zeros or the complete pair.
    if (!handle || !header_size || !data_size)
        return ka_err_argument;
    *header_size = *data_size = 0;
    user_param_shape shape;
    if (const ka_err status = shape_of(handle, pg_id, &shape); status != ka_err_none)
        return status;
    if (shape.entries == 0)
        return ka_err_none;
    // Multiplied in 64 bits so that the limit test sees the true product. A stride of 64 and 3
    // fragments give 192 data bytes.
    const uint64_t data = static_cast<uint64_t>(shape.stride) * fragment_count;
    if (data > UINT32_MAX)
        return ka_err_argument;
    *header_size = ka_p2p_user_param_header_size(shape.table, shape.entries);
    *data_size = static_cast<uint32_t>(data);
    return ka_err_none;
}

// The sum describes one buffer with the data directly behind the header, which is how
// fill_user_param places them.
ka_err ka_p2p_get_user_param_size(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count, uint32_t *size)
{
    if (!handle || !size)
        return ka_err_argument;
    *size = 0;
    uint32_t header = 0, data = 0;
    if (const ka_err status = ka_p2p_user_param_sizes(handle, pg_id, fragment_count, &header, &data);
        status != ka_err_none)
        return status;
    if (static_cast<uint64_t>(header) + data > UINT32_MAX)
        return ka_err_argument;
    *size = header + data;
    return ka_err_none;
}

uint32_t ka_p2p_user_param_header_size(const ka_p2p_user_param_entry *table, uint32_t entries)
{
    uint64_t sections = 0;
    for (uint32_t e = 0; table && e < entries; ++e)
        sections += table[e].section_count;
    const uint64_t size = USER_PARAM_HEADER + USER_PARAM_ENTRY * (static_cast<uint64_t>(entries) + sections);
    // Saturates instead of wrapping, so a caller that compares the result with 0xFFFF still
    // rejects a huge table.
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

// Writes the header, the kernel entries and the section entries, but no section data. The block's
// size is not passed in: it must hold at least ka_p2p_user_param_header_size bytes for the same
// table.
ka_err ka_p2p_user_param_layout(void *block, const ka_p2p_user_param_entry *table, uint32_t entries,
                                uint32_t fragment_count)
{
    // Both counts are stored in u16 fields and would lose their upper bits beyond 0xFFFF.
    if (!block || (!table && entries != 0) || entries > 0xFFFF || fragment_count > 0xFFFF)
        return ka_err_argument;
    uint8_t *b = static_cast<uint8_t *>(block);
    uint32_t sections = 0;
    uint64_t sum = 0;
    for (uint32_t e = 0; e < entries; ++e)
    {
        sections += table[e].section_count;
        for (uint32_t s = 0; s < table[e].section_count; ++s)
            sum += table[e].section_sizes[s];
    }
    const uint64_t header = USER_PARAM_HEADER + USER_PARAM_ENTRY * (static_cast<uint64_t>(entries) + sections);
    if (align8(sum) > 0xFFFF || header > 0xFFFF)
        return ka_err_data;
    const uint32_t stride = align8(sum);
    // No data is attached yet. ka_p2p_user_param_section_data returns null until
    // ka_p2p_user_param_attach replaces this zero, so laying out a block again also detaches its
    // data.
    store<uint64_t>(b, offsetof(ka_p2p_user_param, data), 0);
    // Both factors are at most 0xFFFF, so the product fits in 32 bits.
    store<uint32_t>(b, offsetof(ka_p2p_user_param, data_size), stride * fragment_count);
    store<uint16_t>(b, offsetof(ka_p2p_user_param, kernel_table_offset), static_cast<uint16_t>(USER_PARAM_HEADER));
    store<uint16_t>(b, offsetof(ka_p2p_user_param, kernel_count), static_cast<uint16_t>(entries));
    store<uint16_t>(b, offsetof(ka_p2p_user_param, fragment_count), static_cast<uint16_t>(fragment_count));
    store<uint16_t>(b, offsetof(ka_p2p_user_param, stride), static_cast<uint16_t>(stride));
    store<uint32_t>(b, offsetof(ka_p2p_user_param, reserved), 0);
    // The section lists follow the last kernel entry, in kernel order. data_offset runs on across
    // kernels within one fragment: sections of 44, 12 and 4 bytes get the offsets 0, 44 and 56.
    uint32_t list = USER_PARAM_HEADER + USER_PARAM_ENTRY * entries, data_offset = 0;
    for (uint32_t e = 0; e < entries; ++e)
    {
        uint8_t *entry = b + USER_PARAM_HEADER + USER_PARAM_ENTRY * e;
        store<uint32_t>(entry, offsetof(ka_p2p_user_param_kernel, kernel_index), table[e].kernel_index);
        // Relative to this kernel entry and not to the block, because
        // ka_p2p_user_param_section_entry adds it to the entry's address. With two kernels of one
        // section each, both store the distance of two entries.
        store<uint16_t>(entry, offsetof(ka_p2p_user_param_kernel, section_list_offset),
                        static_cast<uint16_t>(list - (USER_PARAM_HEADER + USER_PARAM_ENTRY * e)));
        store<uint16_t>(entry, offsetof(ka_p2p_user_param_kernel, section_count), table[e].section_count);
        for (uint32_t s = 0; s < table[e].section_count; ++s, list += USER_PARAM_ENTRY)
        {
            store<uint32_t>(b, list + offsetof(ka_p2p_user_param_section, offset), data_offset);
            store<uint32_t>(b, list + offsetof(ka_p2p_user_param_section, size), table[e].section_sizes[s]);
            data_offset += table[e].section_sizes[s];
        }
    }
    return ka_err_none;
}

// Recomputed from the stride and the fragment count; the stored data_size field is not consulted.
uint32_t ka_p2p_user_param_data_size(const void *block)
{
    return block ? load<uint16_t>(block, offsetof(ka_p2p_user_param, stride)) *
                       static_cast<uint32_t>(load<uint16_t>(block, offsetof(ka_p2p_user_param, fragment_count)))
                 : 0;
}

// Records only the address. The block does not own the data, which must outlive its use through
// the block. Call it after ka_p2p_user_param_layout, which sets the stride and count tested here
// and clears the address.
ka_err ka_p2p_user_param_attach(void *block, void *data, uint32_t size)
{
    if (!block || !data)
        return ka_err_argument;
    if (size < ka_p2p_user_param_data_size(block))
        return ka_err_data;
    store<uint64_t>(block, offsetof(ka_p2p_user_param, data), reinterpret_cast<uintptr_t>(data));
    return ka_err_none;
}

uint8_t *ka_p2p_user_param_kernel_entry(void *block, uint32_t entry)
{
    if (!block || entry >= load<uint16_t>(block, offsetof(ka_p2p_user_param, kernel_count)))
        return nullptr;
    return static_cast<uint8_t *>(block) + load<uint16_t>(block, offsetof(ka_p2p_user_param, kernel_table_offset)) +
           USER_PARAM_ENTRY * entry;
}

uint8_t *ka_p2p_user_param_section_entry(uint8_t *kernel_entry, uint32_t section)
{
    if (!kernel_entry || section >= load<uint16_t>(kernel_entry, offsetof(ka_p2p_user_param_kernel, section_count)))
        return nullptr;
    return kernel_entry + load<uint16_t>(kernel_entry, offsetof(ka_p2p_user_param_kernel, section_list_offset)) +
           USER_PARAM_ENTRY * section;
}

// Finds the bytes of one section for one fragment. Returns null for a fragment, section or kernel
// index the block does not have, and while no data is attached.
uint8_t *ka_p2p_user_param_section_data(void *block, uint32_t kernel_index, uint32_t section, uint32_t fragment,
                                        uint32_t *size)
{
    if (!block || fragment >= load<uint16_t>(block, offsetof(ka_p2p_user_param, fragment_count)))
        return nullptr;
    const uint64_t data = load<uint64_t>(block, offsetof(ka_p2p_user_param, data));
    if (data == 0)
        return nullptr;
    const uint32_t kernels = load<uint16_t>(block, offsetof(ka_p2p_user_param, kernel_count));
    for (uint32_t e = 0; e < kernels; ++e)
    {
        uint8_t *kernel = ka_p2p_user_param_kernel_entry(block, e);
        // Entries are matched by the stored kernel_index, not by their position. The first match
        // decides, so a later entry with the same index is never reached.
        if (load<uint32_t>(kernel, offsetof(ka_p2p_user_param_kernel, kernel_index)) != kernel_index)
            continue;
        const uint8_t *entry = ka_p2p_user_param_section_entry(kernel, section);
        if (!entry)
            return nullptr;
        // Written only once the section is found; on a null return the caller's value is
        // unchanged.
        if (size)
            *size = load<uint32_t>(entry, offsetof(ka_p2p_user_param_section, size));
        const uint32_t stride = load<uint16_t>(block, offsetof(ka_p2p_user_param, stride));
        // Fragment start plus section offset: fragment 2 with stride 64 and offset 44 lies at byte
        // 172 of the data.
        return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(data)) + static_cast<uint64_t>(fragment) * stride +
               load<uint32_t>(entry, offsetof(ka_p2p_user_param_section, offset));
    }
    return nullptr;
}

ka_err ka_p2p_fill_kernel_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t fragment_index,
                                         const ka_p2p_fragment_desc *fragment, uint32_t size, void *destination,
                                         void *scratch)
{
    switch (id)
    {
    case 0:
    case 15:
    case 67:
    case 101:
    case 130:
    case 179: {
        if (!params || !fragment || !destination)
            return ka_err_argument;
        // Width, height and nine zero words; a smaller section takes what fits.
        uint8_t value[44] = {};
        store<uint32_t>(value, 0, fragment->width);
        store<uint32_t>(value, 4, fragment->height);
        // A size of 8 takes just width and height. A section above 44 bytes keeps its remaining
        // bytes as they were.
        std::memcpy(destination, value, size < sizeof value ? size : sizeof value);
        return ka_err_none;
    }
    default:
        // 2 for an id without the operation.
        return ka_p2p_module_fragment_param(params, id, fragment_index, fragment, size, destination, scratch);
    }
}

namespace
{

// Lays out the block, attaches the area behind its header and fills section 0 of each kernel for
// each fragment. fragment_of maps a kernel index and a fragment to the descriptor to use, which is
// all the two public callers differ in.
template <typename FragmentOf>
ka_err fill_user_param(ka_p2p_handle *h, uint32_t pg_id, uint32_t fragment_count, void *block, FragmentOf fragment_of)
{
    user_param_shape shape;
    if (const ka_err status = shape_of(h, pg_id, &shape); status != ka_err_none)
        return status;
    if (const ka_err status = ka_p2p_user_param_layout(block, shape.table, shape.entries, fragment_count);
        status != ka_err_none)
        return status;
    uint8_t *b = static_cast<uint8_t *>(block);
    uint8_t *data = b + ka_p2p_user_param_header_size(shape.table, shape.entries);
    if (ka_p2p_user_param_data_size(b) != shape.stride * fragment_count)
        return ka_err_data;
    // Must follow the layout, which zeroes the address, and precede the loop, whose destinations
    // are derived from it.
    if (const ka_err status = ka_p2p_user_param_attach(b, data, shape.stride * fragment_count); status != ka_err_none)
        return status;
    ka_err status = ka_err_none;
    for (uint32_t e = 0; e < shape.entries; ++e)
    {
        const ka_p2p_user_param_entry &entry = shape.table[e];
        if (entry.section_count == 0)
            continue;
        const ka_p2p_kernel_id id = h->pg_ops.get_kernel_id ? h->pg_ops.get_kernel_id(pg_id, entry.kernel_index) : -1;
        // Entries without a known kernel are skipped, and their data bytes stay as the caller
        // supplied them.
        if (id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
            continue;
        // Zeroed once per kernel and handed to all its fragments in rising order, so a fill
        // operation can carry state from one fragment to the next.
        uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
        for (uint32_t f = 0; f < fragment_count; ++f)
        {
            uint32_t size = 0;
            uint8_t *destination = ka_p2p_user_param_section_data(b, entry.kernel_index, 0, f, &size);
            if (!destination)
                break;
            const ka_p2p_fragment_desc *fragment = fragment_of(entry.kernel_index, f);
            // The kernel's own operation takes precedence. Only the fallback receives the scratch
            // area.
            if (const auto op = h->kernels[id].ops.fragment_param)
                status = op(h, id, fragment_count, f, fragment, size, destination);
            else
                status = ka_p2p_fill_kernel_fragment_param(&h->params, id, f, fragment, size, destination, scratch);
            // The first failure ends the fill; entries written before it remain in the block.
            if (status != ka_err_none)
                return status;
        }
    }
    return status;
}

} // namespace

// Every kernel sees the same descriptor for a given fragment. The array must hold fragment_count
// elements.
ka_err ka_p2p_fill_user_param(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                              const ka_p2p_fragment_desc *fragments, void *block)
{
    if (!handle || !fragments || !block || fragment_count < 1 || fragment_count > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    return fill_user_param(handle, pg_id, fragment_count, block,
                           [fragments](uint32_t, uint32_t f) { return &fragments[f]; });
}

// Here each kernel has its own row of descriptors, selected by its index in the group.
ka_err ka_p2p_fill_user_param_ex(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                 const ka_p2p_fragment_desc_table *table, void *block)
{
    if (!handle || !table || !block || fragment_count < 1 || fragment_count > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    // Static because the lambda returns its address. Kernel indices past the table's rows get this
    // all-zero descriptor.
    static const ka_p2p_fragment_desc none = {};
    return fill_user_param(handle, pg_id, fragment_count, block, [table](uint32_t row, uint32_t f) {
        return row < KA_P2P_MAX_KERNEL_ROWS ? &table->rows[row][f] : &none;
    });
}

// Walks the kernel entries and the data side by side, checking each kernel that has a section 0.
// It stops at the first failure.
ka_err ka_p2p_check_user_param(const ka_p2p_handle *handle, uint32_t pg_id, const void *block, const void *data)
{
    if (!handle || !block)
        return ka_err_argument;
    // The cast only satisfies the accessor's signature; the block is not written.
    void *b = const_cast<void *>(block);
    const uint8_t *at = static_cast<const uint8_t *>(data);
    const uint32_t kernels = load<uint16_t>(block, offsetof(ka_p2p_user_param, kernel_count));
    bool any = false;
    for (uint32_t e = 0; e < kernels; ++e)
    {
        uint8_t *kernel = ka_p2p_user_param_kernel_entry(b, e);
        const uint8_t *first = ka_p2p_user_param_section_entry(kernel, 0);
        if (!first)
            continue;
        any = true;
        const uint32_t index = load<uint32_t>(kernel, offsetof(ka_p2p_user_param_kernel, kernel_index));
        const ka_p2p_kernel_id id = handle->pg_ops.get_kernel_id ? handle->pg_ops.get_kernel_id(pg_id, index) : -1;
        if (id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
            return ka_err_data;
        // Stays in force for an id that has neither an operation nor a case below, so unknown
        // kernels fail.
        ka_err status = ka_err_data;
        if (const auto op = handle->kernels[id].ops.check_fragment_param)
            status = op(at);
        else
            switch (id)
            {
            case 0:
            case 13:
            case 14:
            case 15:
            case 18:
            case 67:
            case 77:
            case 78:
            case 79:
            case 85:
            case 101:
            case 114:
            case 130:
            case 157:
            case 172:
            case 173:
            case 175:
            case 179:
            case 190:
            case 197:
            case 199:
            case 200:
            case 236:
            case 262:
            case 263:
            case 264:
            case 266:
            case 268:
            case 283:
            case 285:
                // For these kernels the check is only that data was given.
                status = at ? ka_err_none : ka_err_argument;
                break;
            case 76:
            case 265:
                // Without a module, or without its check, the status remains ka_err_data.
                if (const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id); m && m->check_fragment_param)
                    status = m->check_fragment_param(id, at);
                break;
            default:
                break;
            }
        if (status != ka_err_none)
            return status;
        // Null data must stay null: advancing it would make the next kernel's presence test pass.
        if (at)
            at += load<uint32_t>(first, offsetof(ka_p2p_user_param_section, size));
    }
    // A block in which no kernel has a section counts as corrupted, not as trivially valid.
    return any ? ka_err_none : ka_err_corrupted;
}
