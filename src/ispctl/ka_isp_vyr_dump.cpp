/*
 * One template walk visits the parameter tree in a fixed order, and its policy decides what a
 * visit does: Writer copies the live child behind the previous block, while Linker claims the next
 * block of a finished dump and can point the parent at it. The dump stores no block offsets, so
 * the visiting order and the sizes worked out from the counts are the layout, and both policies
 * must agree on them. A copied pointer keeps its live address until relinking and until then
 * serves only as a presence flag. Relinking walks twice, first to measure and then to rewrite.
 */
#include "ispctl/ka_isp_vyr_dump.h"

#include <cstring>
#include <type_traits>

namespace
{

// Rounds up to a multiple of 8, so that the block after an odd-sized array starts aligned: 12
// gives 19 / 8 * 8 = 16, while 16 and 0 stay as they are.
uint64_t Round8(uint64_t n)
{
    return (n + 7) / 8 * 8;
}

uint64_t ReadPointer(const uint8_t *node, uint32_t offset)
{
    uint64_t v;
    std::memcpy(&v, node + offset, 8);
    return v;
}

uint32_t ReadU32(const uint8_t *node, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, node + offset, 4);
    return v;
}

uint16_t ReadU16(const uint8_t *node, uint32_t offset)
{
    uint16_t v;
    std::memcpy(&v, node + offset, 2);
    return v;
}

// Writing: the nodes are the caller's live structures; each child present is copied when it fits.
struct Writer
{
    uint8_t *out;
    uint32_t capacity;
    uint64_t used = 0;
    bool incomplete = false;
    uint8_t *last_block = nullptr; // where the last child went in the dump, null when it was left out
    // Kept in the writer because Walk reads the map after Map returns, even when its block did not
    // fit.
    int8_t map[16] = {};

    // Copies length bytes of source as a block advancing by advance; false when it did not fit.
    bool Copy(const void *source, uint64_t length, uint64_t advance)
    {
        // The test is >=, so at least one byte of the buffer stays free: straight after the
        // 232-byte header, a 16-byte block needs a capacity of 249. A refused block leaves used
        // alone, so a smaller one may still go in.
        if (used + advance >= capacity)
        {
            last_block = nullptr;
            incomplete = true;
            return false;
        }
        std::memcpy(out + used, source, length);
        last_block = out + used;
        used += advance;
        return true;
    }

    // The child at the pointer field of a node: its live address, or null when absent.
    const uint8_t *Child(const uint8_t *node, uint32_t offset, uint64_t length, uint64_t advance, bool present = true)
    {
        if (node == nullptr || !present)
            return nullptr;
        const auto *child = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(ReadPointer(node, offset)));
        if (child == nullptr)
            return nullptr;
        Copy(child, length, advance);
        // The live child is returned even when its copy was refused, so the walk still reaches its
        // descendants and reads their counts from live memory.
        return child;
    }

    // Stores 1 for a table that is present and -1 for an absent one, as a 16-byte block ahead of
    // the tables themselves.
    const uint8_t *Map(const uint8_t *sa)
    {
        for (uint32_t i = 0; i < 16; ++i)
            map[i] = ReadPointer(sa, 8 * i) != 0 ? 1 : -1;
        Copy(map, 16, 16);
        return reinterpret_cast<const uint8_t *>(map);
    }

    // A block left out does not stop the writer's walk; it is reported through incomplete instead.
    bool failed() const
    {
        return false;
    }
};

// Relinking: the nodes are blocks inside the dump; each child present is the next block.
struct Linker
{
    uint8_t *start;
    uint64_t size;
    bool rewrite;
    // Stays between the header size and size: the caller checks the header first and Take checks
    // each advance, so size - position cannot wrap.
    uint64_t position = ka_isp_vyr_dump_header_size;
    bool bad = false;

    // Claims the next advance bytes. One refusal sets bad for good, so later calls return null and
    // no block is taken out of step. A block ending exactly at size is accepted.
    uint8_t *Take(uint64_t advance)
    {
        if (bad || advance > size - position)
        {
            bad = true;
            return nullptr;
        }
        uint8_t *block = start + position;
        position += advance;
        return block;
    }

    const uint8_t *Child(const uint8_t *node, uint32_t offset, uint64_t, uint64_t advance, bool present = true)
    {
        // The pointer's old value is only compared with null, never followed, since it is an
        // address from the process that wrote the dump.
        if (node == nullptr || !present || bad || ReadPointer(node, offset) == 0)
            return nullptr;
        uint8_t *block = Take(advance);
        // Without rewrite the block is still returned, so the measuring walk reads nested counts
        // from the same places as the rewriting one.
        if (block != nullptr && rewrite)
        {
            const uint64_t address = reinterpret_cast<uintptr_t>(block);
            std::memcpy(const_cast<uint8_t *>(node) + offset, &address, 8);
        }
        return block;
    }

    const uint8_t *Map(const uint8_t *)
    {
        return Take(16);
    }

    bool failed() const
    {
        return bad;
    }
};

// Shared by both policies, with h the live parameters for Writer and the dump itself for Linker.
// Each Child call gives the pointer's offset in its parent, the bytes to copy and the bytes the
// block occupies. Reordering calls or changing a size changes the dump format, and dumps written
// before would relink wrongly. Parents come before their children, because the counts that size
// the children are read from the parent.
template <typename Policy> void Walk(Policy &w, const uint8_t *h)
{
    w.Child(h, 0, 12, 16); // sensor frame
    w.Child(h, 8, 24, 24); // white balance
    if (const uint8_t *gbce = w.Child(h, 16, 112, 112))
    {
        // The ull factor makes the product 64-bit, so a large 32-bit count does not wrap to a
        // small size.
        const uint64_t curve = 4ull * ReadU32(gbce, 24);
        for (uint32_t offset : {0u, 8u, 16u})
            w.Child(gbce, offset, curve, Round8(curve), curve != 0);
        const uint64_t tone = 4ull * ReadU32(gbce, 40);
        w.Child(gbce, 32, tone, Round8(tone), tone != 0);
    }
    if (const uint8_t *ae = w.Child(h, 24, 64, 64))
    {
        const uint32_t n = ReadU32(ae, 8);
        // The 48-byte entries form one block, followed by the arrays of entry 0, then those of
        // entry 1 and so on. The three arrays of an entry share the count at its offset 32; the
        // loop ends early once the linker has run out of dump.
        if (const uint8_t *exposures = w.Child(ae, 0, 48ull * n, 48ull * n, n != 0))
            for (uint32_t i = 0; i < n && !w.failed(); ++i)
            {
                const uint8_t *e = exposures + 48ull * i;
                const uint32_t count = ReadU32(e, 32);
                w.Child(e, 8, 72ull * count, 72ull * count, count != 0);
                w.Child(e, 16, 20ull * count, Round8(20ull * count), count != 0);
                w.Child(e, 40, 4ull * count, Round8(4ull * count), count != 0);
            }
        if (const uint8_t *grid = w.Child(ae, 16, 16, 16))
        {
            // Widened before multiplying: two 16-bit values promote to int, and 65535 * 65535
            // would overflow it.
            const uint64_t cells = static_cast<uint64_t>(ReadU16(grid, 0)) * ReadU16(grid, 2);
            w.Child(grid, 8, cells, Round8(cells), cells != 0);
        }
        const uint32_t items = ReadU32(ae, 32);
        w.Child(ae, 24, 8ull * items, 8ull * items, items != 0);
        w.Child(ae, 48, 12, 16);
    }
    if (const uint8_t *pa = w.Child(h, 32, 192, 192))
    {
        // A sector set of no sectors has no block: the dumped adaptor block says so by a null pointer, so that a
        // relinker does not take the next block for it.
        bool has_sectors = ReadPointer(pa, 168) != 0;
        if constexpr (std::is_same_v<Policy, Writer>)
        {
            // Must be read before the next Child call, which moves last_block. It is null when the
            // adaptor block was left out, and then there is no pointer to clear.
            uint8_t *pa_block = w.last_block;
            const auto *acm = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(ReadPointer(pa, 168)));
            has_sectors = acm != nullptr && ReadU32(acm, 0) != 0;
            if (!has_sectors && pa_block != nullptr)
                std::memset(pa_block + 168, 0, 8);
        }
        const uint64_t count = 4ull * ReadU32(pa, 152);
        for (uint32_t offset : {120u, 128u, 136u, 144u})
            w.Child(pa, offset, count, Round8(count), count != 0);
        if (const uint8_t *acm = w.Child(pa, 168, 32, 32, has_sectors))
        {
            // The count is signed, and a negative one keeps its 32-byte block but gets no arrays.
            // With 3 sectors the arrays take 12 bytes in a 16-byte block and 108 in a 112-byte
            // block.
            const int32_t sectors = static_cast<int32_t>(ReadU32(acm, 0));
            const uint64_t n = sectors > 0 ? static_cast<uint64_t>(sectors) : 0;
            w.Child(acm, 8, 4 * n, Round8(4 * n), n != 0);
            w.Child(acm, 16, 36 * n, Round8(36 * n), n != 0);
        }
        if (const uint8_t *ir = w.Child(pa, 176, 32, 32))
        {
            const uint64_t plane = 2ull * ReadU32(ir, 0) * ReadU32(ir, 4);
            // The planes go in together or not at all: one null pointer among the three leaves out
            // all of them, in both walks.
            const bool all = ReadPointer(ir, 8) != 0 && ReadPointer(ir, 16) != 0 && ReadPointer(ir, 24) != 0;
            for (uint32_t offset : {8u, 16u, 24u})
                w.Child(ir, offset, plane, Round8(plane), all && plane != 0);
        }
        if (const uint8_t *model = w.Child(pa, 184, 72, 72))
        {
            const uint32_t entries = ReadU32(model, 16);
            w.Child(model, 24, 16ull * entries, 16ull * entries, entries != 0);
        }
    }
    if (const uint8_t *sa = w.Child(h, 40, 360, 360))
    {
        const uint8_t *map = w.Map(sa);
        const uint64_t table = 2ull * ReadU16(sa, 128) * ReadU16(sa, 130);
        // The map is null when the linker could not take its block. Its bytes are read as signed,
        // so an absent table's 0xFF is -1 and only 1 selects a table.
        if (map != nullptr)
            for (uint32_t i = 0; i < 16; ++i)
                w.Child(sa, 8 * i, table, Round8(table), static_cast<int8_t>(map[i]) == 1 && table != 0);
    }
    if (const uint8_t *grid = w.Child(h, 48, 16, 16))
    {
        const uint64_t cells = static_cast<uint64_t>(ReadU16(grid, 0)) * ReadU16(grid, 2);
        w.Child(grid, 8, cells, Round8(cells), cells != 0);
    }
    if (const uint8_t *list = w.Child(h, 56, 32, 32))
    {
        const uint32_t count = ReadU32(list, 0);
        if (const uint8_t *descriptors = w.Child(list, 8, 80ull * count, 80ull * count, count != 0))
            for (uint32_t i = 0; i < count && !w.failed(); ++i)
            {
                const uint8_t *d = descriptors + 80ull * i;
                const uint32_t records = ReadU32(d, 56);
                w.Child(d, 16, 48ull * records, 48ull * records, records != 0);
                w.Child(d, 24, 48, 48);
            }
        w.Child(list, 24, 8ull * count, 8ull * count, count != 0);
    }
    if (const uint8_t *morph = w.Child(h, 96, 80, 80))
    {
        const uint64_t first = 4ull * ReadU32(morph, 0) * ReadU32(morph, 4);
        const uint64_t second = 4ull * ReadU32(morph, 8) * ReadU32(morph, 12);
        for (uint32_t offset : {16u, 24u, 32u, 40u, 56u, 64u})
        {
            // Offsets 16 and 24 take the first size; 32, 40, 56 and 64 take the second.
            const uint64_t bytes = offset < 32 ? first : second;
            w.Child(morph, offset, bytes, Round8(bytes), bytes != 0);
        }
    }
    if (const uint8_t *extra = w.Child(h, 104, 16, 16))
    {
        const uint64_t bytes = 4ull * ReadU32(extra, 0);
        w.Child(extra, 8, bytes, Round8(bytes), bytes != 0);
    }
    if (const uint8_t *custom = w.Child(h, 112, 16, 16))
    {
        const uint64_t bytes = ReadU32(custom, 8);
        w.Child(custom, 0, bytes, Round8(bytes), bytes != 0);
    }
    // Offset 128 comes before 120: blocks follow the order of these calls, not the order of the
    // header's fields.
    w.Child(h, 128, ka_isp_vyr_ltm_results_size, ka_isp_vyr_ltm_results_size);
    w.Child(h, 120, ka_isp_vyr_sis_params_size, Round8(ka_isp_vyr_sis_params_size));
    w.Child(h, 168, ka_isp_vyr_gdc_params_size, ka_isp_vyr_gdc_params_size);
    w.Child(h, 176, ka_isp_vyr_stream_crop_size, ka_isp_vyr_stream_crop_size);
    w.Child(h, 192, ka_isp_vyr_exposure_extra_size, Round8(ka_isp_vyr_exposure_extra_size));
    w.Child(h, 200, ka_isp_vyr_gdc5_view_size, ka_isp_vyr_gdc5_view_size);
    w.Child(h, 208, 36, 40);
}

} // namespace

ka_err ka_isp_vyr_dump_params(const ka_isp_vyr_input_params *params, ka_binary_data *dump)
{
    if (params == nullptr || dump == nullptr || dump->data == nullptr)
        return ka_err_argument;
    Writer w{static_cast<uint8_t *>(dump->data), dump->size};
    const auto *header = reinterpret_cast<const uint8_t *>(params);
    if (dump->size > ka_isp_vyr_dump_header_size)
    {
        std::memcpy(w.out, header, ka_isp_vyr_dump_header_size);
        // The header copy brings along whatever the caller's padding held, so the mark is cleared
        // before it can be read as incomplete.
        std::memset(w.out + ka_isp_vyr_dump_incomplete_offset, 0, 4);
        w.used = ka_isp_vyr_dump_header_size;
    }
    else
        w.incomplete = true;
    Walk(w, header);
    // Without a header there is no place for the mark; used then stays below 232, a size the
    // relinker refuses.
    if (w.incomplete && w.used >= ka_isp_vyr_dump_header_size)
    {
        const uint32_t mark = 1;
        std::memcpy(w.out + ka_isp_vyr_dump_incomplete_offset, &mark, 4);
    }
    // The cast loses nothing, as used never exceeds the 32-bit capacity.
    dump->size = static_cast<uint32_t>(w.used);
    return w.incomplete ? ka_err_corrupted : ka_err_none;
}

ka_err ka_isp_vyr_relink_dump(ka_isp_vyr_input_params **params, uint8_t *dump, uint32_t size)
{
    if (params == nullptr || dump == nullptr || reinterpret_cast<uintptr_t>(dump) % 8 != 0)
        return ka_err_argument;
    // The size test comes first, so the mark is read only from a dump long enough to hold it.
    if (size < ka_isp_vyr_dump_header_size || ReadU32(dump, ka_isp_vyr_dump_incomplete_offset) != 0)
        return ka_err_corrupted;
    // A first walk only measures, so a dump that is refused is left as it was.
    Linker check{dump, size, false};
    Walk(check, dump);
    if (check.failed())
        return ka_err_corrupted;
    // The second walk claims the same blocks as the first, since rewriting changes no count and
    // turns no pointer null, so its result needs no check.
    Linker link{dump, size, true};
    Walk(link, dump);
    *params = reinterpret_cast<ka_isp_vyr_input_params *>(dump);
    return ka_err_none;
}
