// The I/O buffer terminals io_buffer and io_buffer_1_1: the frame size and crop of a program group's input or
// output buffer from the run kernel's resolution records, the precision conversion between the run kernel's bit
// depths, and the buffer settings the program group hands over in its system-API structure. Both kernels are one
// engine over a field table each: {structure byte, width, payload word, count}. io_buffer_1_1 differs in
// structure bytes 15-31 and in three words of its own.
#include "pal/ka_pal_io_buffer.h"
#include "cipr/ka_log.h"
#include "pal/ka_pal_class_kernel.h"

#include <array>
#include <cstring>
#include <span>
#include <utility>

// The system-API structures the program-group layer hands over (past the blob's 4-byte header): bytes whose
// fields the tables below place.
struct ka_pal_system_api_io_buffer_t
{
    // Kept as raw bytes because fields are read by offset and width from the tables; the size is
    // checked against the kernel's declared structure size below.
    uint8_t bytes[140];
};
struct ka_pal_system_api_io_buffer_1_1_t
{
    uint8_t bytes[140];
};
static_assert(sizeof(ka_pal_system_api_io_buffer_t) == ka_pal_system_api_structure_size_of("io_buffer"));
static_assert(sizeof(ka_pal_system_api_io_buffer_1_1_t) == ka_pal_system_api_structure_size_of("io_buffer_1_1"));

namespace
{

// One entry copies count elements, stepping by width in the structure and by one word in the
// payload: {76, 4, 38, 3} takes bytes 76, 80 and 84 to words 38, 39 and 40.
struct io_buffer_field
{
    uint8_t byte;  // offset in the system-API structure
    uint8_t width; // 1, 2 or 4 bytes, widened to a u32 word
    uint8_t word;  // first payload word
    uint8_t count; // elements of an array, else 1
};

// Bytes 32 to 139, the same in both structures.
constexpr io_buffer_field shared_fields[] = {
    {32, 4, 96, 1},  {36, 4, 59, 1},  {40, 1, 83, 1},  {42, 2, 82, 1},  {44, 1, 84, 1},  {45, 1, 93, 1},
    {46, 1, 34, 1},  {47, 1, 28, 1},  {48, 1, 52, 1},  {52, 2, 78, 1},  {54, 2, 77, 1},  {56, 1, 80, 1},
    {57, 1, 67, 3},  {60, 1, 64, 3},  {64, 4, 41, 3},  {76, 4, 38, 3},  {88, 4, 35, 3},  {100, 1, 47, 3},
    {103, 1, 44, 3}, {106, 1, 70, 3}, {109, 1, 73, 3}, {112, 1, 94, 1}, {113, 1, 87, 1}, {114, 2, 76, 1},
    {116, 1, 85, 1}, {120, 4, 89, 1}, {124, 1, 86, 1}, {126, 2, 95, 1}, {128, 1, 54, 1}, {129, 1, 55, 1},
    {130, 1, 57, 1}, {131, 1, 81, 1}, {132, 1, 30, 1}, {133, 1, 31, 1}, {134, 1, 25, 1}, {135, 1, 6, 1},
    {136, 1, 29, 1}, {137, 1, 26, 1}, {138, 1, 27, 1}, {139, 1, 53, 1},
};

constexpr io_buffer_field io_buffer_head[] = {
    {0, 4, 92, 1},  {4, 4, 90, 1},  {8, 2, 61, 1},  {10, 2, 60, 1}, {12, 1, 33, 1},
    {14, 1, 51, 1}, {15, 1, 50, 1}, {16, 1, 79, 1}, {17, 1, 24, 1}, {18, 1, 32, 1},
    {19, 1, 88, 1}, {20, 2, 62, 1}, {22, 2, 58, 1}, {26, 2, 63, 1}, {28, 1, 56, 1},
};

// A byte inserted at 15 (to word 105) moves the fields up to byte 31.
constexpr io_buffer_field io_buffer_1_1_head[] = {
    {0, 4, 92, 1},   {4, 4, 90, 1},  {8, 2, 61, 1},  {10, 2, 60, 1}, {12, 1, 33, 1}, {14, 1, 51, 1},
    {15, 1, 105, 1}, {16, 1, 50, 1}, {17, 1, 79, 1}, {18, 1, 24, 1}, {19, 1, 32, 1}, {20, 1, 88, 1},
    {22, 2, 62, 1},  {24, 2, 58, 1}, {28, 2, 63, 1}, {30, 1, 56, 1},
};

// Structure bytes of the two conversion units' flags and modes, and the payload words of each unit.
struct io_buffer_unit
{
    uint8_t input_flag, output_flag, mode;
    uint8_t direction, shift, one_a, one_b, mask, maximum, offset;
};

struct io_buffer_variant
{
    std::span<const io_buffer_field> head;
    io_buffer_unit units[2];
    bool short_frame; // widths as u16, the high halves in words 106 and 107
};

// The output flags at bytes 50 and 49 lie in the shared range, so both variants use the same
// offsets. The input flags and the first unit's mode move up by two bytes in io_buffer_1_1, while
// the second unit's mode at byte 13 lies ahead of the inserted byte and stays.
constexpr io_buffer_variant io_buffer_layout = {
    io_buffer_head, {{25, 50, 29, 7, 8, 13, 14, 17, 18, 19}, {24, 49, 13, 9, 10, 15, 16, 20, 21, 22}}, false};
constexpr io_buffer_variant io_buffer_1_1_layout = {
    io_buffer_1_1_head, {{27, 50, 31, 7, 8, 13, 14, 17, 18, 19}, {26, 49, 13, 9, 10, 15, 16, 20, 21, 22}}, true};

// Every field a table places lies inside its structure.
template <size_t N> consteval bool fields_inside(const io_buffer_field (&fields)[N], size_t structure_size)
{
    for (const io_buffer_field &f : fields)
    {
        // The end of the last element may equal the structure size: the entry at byte 139 with
        // width 1 ends at exactly 140.
        if (size_t{f.byte} + size_t{f.width} * f.count > structure_size)
        {
            return false;
        }
    }
    return true;
}
static_assert(fields_inside(shared_fields, sizeof(ka_pal_system_api_io_buffer_t)) &&
              fields_inside(io_buffer_head, sizeof(ka_pal_system_api_io_buffer_t)) &&
              fields_inside(io_buffer_1_1_head, sizeof(ka_pal_system_api_io_buffer_1_1_t)));

// First words of the three-word arrays. Each array shares a single hook pair, and its position in
// this list decides which one.
constexpr uint8_t array_words[] = {35, 38, 41, 44, 47, 64, 67, 70, 73};

// The hook pair of a payload word: scalar words in ascending order, then the three-word arrays.
constexpr size_t scalar_pairs(bool v11)
{
    // Counts words 0-34, 50-63 and 76-104, plus 105-107 in the 1_1 variant: 78 or 81 pairs come
    // before the arrays.
    return 35 + 14 + 29 + (v11 ? 3 : 0);
}

// Word 60 maps to pair 45 and word 92 to pair 65. Word 68 is the second element of the array at
// 67, the seventh in the list, so it maps to pair 78 + 6 = 84, or 87 in the 1_1 variant. A word
// past the variant's range gives -1.
constexpr int pair_of(uint32_t word, bool v11)
{
    if (word <= 34)
    {
        return static_cast<int>(word);
    }
    if (word >= 50 && word <= 63)
    {
        return static_cast<int>(35 + word - 50);
    }
    if (word >= 76 && word <= (v11 ? 107u : 104u))
    {
        return static_cast<int>(49 + word - 76);
    }
    for (size_t i = 0; i < std::size(array_words); ++i)
    {
        if (word >= array_words[i] && word < array_words[i] + 3u)
        {
            return static_cast<int>(scalar_pairs(v11) + i);
        }
    }
    return -1;
}

// Inverts pair_of at compile time, so the offsets cannot drift from the mapping that the writes
// use.
template <size_t Pairs, bool V11> constexpr std::array<uint32_t, Pairs> field_offsets_of()
{
    std::array<uint32_t, Pairs> offsets{};
    for (uint32_t word = 0; word < (V11 ? 108u : 105u); ++word)
    {
        const int pair = pair_of(word, V11);
        // An array's three words share a pair, and the test for 0 keeps the offset of the first
        // one. Pair 0 really has offset 0, which does no harm because only word 0 maps to it.
        if (pair >= 0 && offsets[static_cast<size_t>(pair)] == 0)
        {
            offsets[static_cast<size_t>(pair)] = 4 * word;
        }
    }
    return offsets;
}

} // namespace

struct ka_pal_io_buffer_params
{
    uint32_t words[106]; // 0-104, then one word never written
};
struct ka_pal_io_buffer_1_1_params
{
    uint32_t words[108];
};
static_assert(sizeof(ka_pal_io_buffer_params) ==
              ka_pal_kernel_rows[ka_pal_kernel_of("io_buffer")].record_size - ka_pal_record_header_size);
static_assert(sizeof(ka_pal_io_buffer_1_1_params) ==
              ka_pal_kernel_rows[ka_pal_kernel_of("io_buffer_1_1")].record_size - ka_pal_record_header_size);

// Shift counts are taken modulo 32 through explicit masks, so a bit depth of 0 or above 32 gives the modulo
// result instead of an undefined shift.
ka_pal_io_buffer_conversion io_buffer_precision_conversion(int32_t in, int32_t out, uint32_t fi, uint32_t fo,
                                                           uint32_t mode)
{
    const auto sh = [](uint32_t value, int64_t count) { return value << (static_cast<uint64_t>(count) & 31u); };
    // A set flag takes one bit off the depth, as a sign bit would: a flagged 10-bit value counts
    // as 9 bits on its side.
    const int64_t ein = fi != 0 ? static_cast<int64_t>(in) - 1 : in;
    const int64_t eout = fo != 0 ? static_cast<int64_t>(out) - 1 : out;
    ka_pal_io_buffer_conversion c{};
    // The shift is kept as a magnitude, with the way it goes in direction: 1 when the output is at
    // least as deep as the input. Going from 10 to 8 bits without flags gives shift 2 and
    // direction 0; equal depths give shift 0 and direction 1.
    c.shift = static_cast<uint32_t>(ein > eout ? ein - eout : eout - ein);
    c.direction = ein <= eout ? 1u : 0u;
    if (mode == 1 && fi == 1 && fo == 0)
    {
        c.offset = sh(1u, ein - 1);
    }
    else if (mode == 1 && fi == 0 && fo == 1)
    {
        // Minus half the input range as a two's complement word: for 10 bits it is -512, which
        // centres 0..1023 on zero.
        c.offset = sh(~0u, static_cast<int64_t>(in) - 1);
    }
    if (fo == 1)
    {
        // Lower and upper bounds of a signed output: for 8 bits the mask is 0xFFFFFF80, which is
        // -128, and the maximum is 127. Without the flag they are 0 and 255.
        c.mask = sh(~0u, eout);
        c.maximum = sh(1u, eout) - 1u;
    }
    else
    {
        c.mask = 0;
        c.maximum = sh(1u, out) - 1u;
    }
    return c;
}

namespace
{

// A hook's index is a template argument, while the word to write is known only at run time. This
// table holds one plain function per index, so that a computed pair number can select its hook.
template <typename Out, size_t... I> constexpr auto hook_calls(std::index_sequence<I...>)
{
    return std::array<void (*)(Out &, uint32_t, uint32_t), sizeof...(I)>{
        +[](Out &o, uint32_t value, uint32_t element) { o.template hook<I>(value, element); }...};
}

// The one step of both kernels, over the kernel's variant table.
template <typename Out, bool V11>
int32_t io_buffer_step(const io_buffer_variant &layout, const ka_isp_vyr_run_kernels *run_kernel,
                       const void *system_api, Out &out)
{
    // Checked before anything is written, so a failed call leaves the payload as it was.
    if (run_kernel == nullptr || system_api == nullptr)
    {
        ka_log_write(0,
                     "REZIR: ERROR: Mandatory parameters missing. io_buffer not configured. Pal inputs: run_kernels: "
                     "%p, system_api: %p",
                     static_cast<const void *>(run_kernel), system_api);
        return -1;
    }
    static constexpr auto hooks = hook_calls<Out>(std::make_index_sequence<Out::hook_pairs>{});
    auto *payload = static_cast<uint8_t *>(out.payload);
    // All payload writes of this step go through here: the hook of the word's pair is called
    // first, then the word is stored. A word without a pair would be stored with no hook call.
    const auto set = [&](uint32_t word, uint32_t value, uint32_t element = 0) {
        const int pair = pair_of(word, V11);
        if (pair >= 0)
        {
            hooks[static_cast<size_t>(pair)](out, value, element);
        }
        std::memcpy(payload + 4 * word, &value, sizeof(value));
    };
    const auto *sa = static_cast<const uint8_t *>(system_api);
    // Values are zero-extended to a word. The copies through memcpy allow fields at odd offsets,
    // such as the two-byte one at byte 42.
    const auto read = [&](uint32_t byte, uint32_t width) {
        uint32_t v = 0;
        if (width == 1)
        {
            v = sa[byte];
        }
        else if (width == 2)
        {
            uint16_t h;
            std::memcpy(&h, sa + byte, sizeof(h));
            v = h;
        }
        else
        {
            std::memcpy(&v, sa + byte, sizeof(v));
        }
        return v;
    };
    // Reads 16 bits at a fixed byte offset of the resolution record, where 0 and 24 stand for the
    // input and output width and 2 and 26 for their high halves. Moving fields in that record
    // would therefore break the 1_1 variant without a compile error.
    const auto half = [](const ka_isp_vyr_resolution_info &r, size_t byte, bool is_signed) {
        uint16_t h;
        std::memcpy(&h, reinterpret_cast<const uint8_t *>(&r) + byte, sizeof(h));
        return is_signed ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h))) : uint32_t{h};
    };

    // Frame words from the resolution record, else from the history.
    if (const ka_isp_vyr_resolution_info *res = run_kernel->resolution_info; res != nullptr)
    {
        set(0, V11 ? half(*res, 0, false) : static_cast<uint32_t>(res->input_width));
        set(1, static_cast<uint32_t>(res->input_height));
        set(2, V11 ? half(*res, 24, false) : static_cast<uint32_t>(res->output_width));
        set(3, static_cast<uint32_t>(res->output_height));
        set(4, static_cast<uint32_t>(res->input_crop.left));
        set(5, static_cast<uint32_t>(res->input_crop.top));
        // The high halves are sign-extended: a width of 65540 is split into 4 in word 0 and 1 in
        // word 106.
        if constexpr (V11)
        {
            set(106, half(*res, 2, true));
            set(107, half(*res, 26, true));
        }
    }
    else if (const ka_isp_vyr_resolution_info *history = run_kernel->resolution_history; history != nullptr)
    {
        // The history's output size serves as both input and output, with no crop. With neither
        // record present, words 0 to 5 are not written at all.
        const uint32_t width = V11 ? half(*history, 24, false) : static_cast<uint32_t>(history->output_width);
        const uint32_t height = static_cast<uint32_t>(history->output_height);
        set(0, width);
        set(1, height);
        set(2, width);
        set(3, height);
        set(4, 0);
        set(5, 0);
        if constexpr (V11)
        {
            set(106, half(*history, 26, true));
            set(107, half(*history, 26, true));
        }
    }

    for (std::span<const io_buffer_field> group : {layout.head, std::span<const io_buffer_field>(shared_fields)})
    {
        for (const io_buffer_field &f : group)
        {
            // The element number goes to the hook along with the value, because an array's
            // elements share one pair. Scalar fields pass 0.
            for (uint32_t i = 0; i < f.count; ++i)
            {
                set(f.word + i, read(f.byte + i * f.width, f.width), f.count > 1 ? i : 0);
            }
        }
    }

    const int32_t in = run_kernel->bpp_info.in;
    const int32_t bits_out = run_kernel->bpp_info.out;
    // Compares the raw bytes, so two different non-zero flags count as a mismatch.
    const auto flags_match = [&](const io_buffer_unit &u) { return sa[u.input_flag] == sa[u.output_flag]; };
    // Word 23 tells whether any conversion is needed. When it is 0, the words of both units are
    // not written and keep what the payload held.
    if (flags_match(layout.units[0]) && flags_match(layout.units[1]) && in == bits_out)
    {
        set(23, 0);
    }
    else
    {
        set(23, 1);
        // One mismatch is enough to fill both units. They share the two bit depths and differ only
        // in their flags, mode and target words.
        for (const io_buffer_unit &u : layout.units)
        {
            const ka_pal_io_buffer_conversion c =
                io_buffer_precision_conversion(in, bits_out, sa[u.input_flag], sa[u.output_flag], sa[u.mode]);
            set(u.direction, c.direction);
            set(u.shift, c.shift);
            set(u.one_a, 1);
            set(u.one_b, 1);
            set(u.mask, c.mask);
            set(u.maximum, c.maximum);
            set(u.offset, c.offset);
        }
    }

    set(12, 0);
    set(11, 8);
    // These words have no entry in the field tables, so they get their fixed value here.
    for (uint32_t word = 97; word <= 104; ++word)
    {
        set(word, 0);
    }
    set(91, 0);
    return 0;
}

} // namespace

namespace pal
{

class ka_pal_io_buffer_output
    : public PalHookedOutput<ka_pal_io_buffer_output, ka_pal_io_buffer_params, ka_pal_hook_pairs("io_buffer")>
{
  public:
    // The array's size comes from the declared number of hook pairs, and the check below compares
    // that number with the layout: 78 scalar pairs plus 9 arrays make 87.
    static constexpr auto field_offsets = field_offsets_of<ka_pal_hook_pairs("io_buffer"), false>();
};
static_assert(ka_pal_io_buffer_output::hook_pairs == scalar_pairs(false) + std::size(array_words));

class ka_pal_io_buffer_1_1_output : public PalHookedOutput<ka_pal_io_buffer_1_1_output, ka_pal_io_buffer_1_1_params,
                                                           ka_pal_hook_pairs("io_buffer_1_1")>
{
  public:
    static constexpr auto field_offsets = field_offsets_of<ka_pal_hook_pairs("io_buffer_1_1"), true>();
};
// Three more scalar words than io_buffer, 105 to 107, bring the total to 90.
static_assert(ka_pal_io_buffer_1_1_output::hook_pairs == scalar_pairs(true) + std::size(array_words));

class PalKernel_io_buffer
    : public PalClassKernel<PalKernel_io_buffer, ka_pal_io_buffer_output, ka_pal_kernel_of("io_buffer")>
{
  public:
    static Table pacs()
    {
        return Table{PacEntry{&PalKernel_io_buffer::ka_pac_compute_io_buffer_stream_constant, nullptr}};
    }

    int32_t ka_pac_compute_io_buffer_stream_constant(const ka_isp_vyr_run_kernels *run_kernel, void *system_api,
                                                     PalOutputObject *output)
    {
        // Must come before the cast below, which dereferences output.
        if (payloadOf(output) == nullptr)
        {
            return -1;
        }
        return io_buffer_step<ka_pal_io_buffer_output, false>(io_buffer_layout, run_kernel, system_api,
                                                              static_cast<ka_pal_io_buffer_output &>(*output));
    }
};

} // namespace pal

class PalKernel_io_buffer_1_1 : public pal::PalClassKernel<PalKernel_io_buffer_1_1, pal::ka_pal_io_buffer_1_1_output,
                                                           ka_pal_kernel_of("io_buffer_1_1")>
{
  public:
    static Table pacs()
    {
        // As in io_buffer, the whole record is written by a single stream-constant step; there is
        // no per-frame one.
        return Table{PacEntry{&PalKernel_io_buffer_1_1::ka_pac_compute_io_buffer_1_1_stream_constant, nullptr}};
    }

    // Both terminals name themselves io_buffer when the payload is missing.
    static int32_t run(const ka_isp_vyr_run_kernels *run_kernel, void *system_api, void *output_payload)
    {
        if (output_payload == nullptr)
        {
            pal::PalKernel_io_buffer::logNoOutput();
            return -1;
        }
        // The class name is needed: an unqualified run would call this function again instead of
        // the base's.
        return PalClassKernel::run(run_kernel, system_api, output_payload);
    }

    int32_t ka_pac_compute_io_buffer_1_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel, void *system_api,
                                                         pal::PalOutputObject *output)
    {
        if (payloadOf(output) == nullptr)
        {
            return -1;
        }
        // The template flag and the layout table must name the same variant: the flag picks the
        // word range and the width handling, the table picks the structure offsets.
        return io_buffer_step<pal::ka_pal_io_buffer_1_1_output, true>(
            io_buffer_1_1_layout, run_kernel, system_api, static_cast<pal::ka_pal_io_buffer_1_1_output &>(*output));
    }
};

KA_PAL_CLASS_KERNEL(io_buffer, pal::PalKernel_io_buffer, pal::ka_pal_io_buffer_output)
KA_PAL_CLASS_KERNEL(io_buffer_1_1, PalKernel_io_buffer_1_1, pal::ka_pal_io_buffer_1_1_output)
