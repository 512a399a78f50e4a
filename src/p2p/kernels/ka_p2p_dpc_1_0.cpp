// The defect-pixel correction family: DPC 1.0 (kernel 9) and 1.0.1 (10) over the 1.0 record (slot 39); DPC 1.1
// (70), its PEXT companion (71), 1.1.1 (97) and 1.1-to-1.0.1 (271) over the 1.1 record (slot 51); DPC 1.3 (179)
// over the 1.3 record (slot 52). Every member also reads the disparity (slot 3) and apply-correction (slot 40)
// records. One set of section writers serves them all; a member is a row saying which sections it sends, whether
// it takes a destination of any size that holds the section or only the exact size, and where the frame or
// fragment width goes. The 1.1 and 1.3 records are the 1.0 record with its four 8-entry lookup tables grown to
// 32 entries, so that everything after them sits 384 bytes further on. The pattern rows are a walk steered by
// per-row selectors; everything else is field rows.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

#include <cstring>
#include <initializer_list>

namespace
{

// M: the main record with the member's generation offset applied (its offsets are those of the 1.0 record);
// L: the main record as stored (the lookup tables and the PEXT words); D: disparity; A: apply-correction.
enum record : uint8_t
{
    M,
    D,
    A,
    L,
    kRecords
};
constexpr uint32_t kDisparitySlot = 3, kApplySlot = 40;

// The main record of a generation: its slot and how far its words from the gain tables on lie past the 1.0
// record's.
struct generation
{
    uint32_t slot;
    uint32_t shift;
};
constexpr generation kDpc10 = {39, 0}, kDpc11 = {51, 384}, kDpc13 = {52, 384};

constexpr uint32_t kExtension = 11516;

// ---- Control words, flag word, pair tables ---------------------------------------------------------------------

constexpr ka_p2p_field kControl0A[] = {{0, 0, 0, 1}, {4, 0, 1, 1}};
constexpr ka_p2p_field kControl0D[] = {
    {0, 0, 2, 2}, {264, 0, 4, 4}, {260, 0, 8, 9}, ka_p2p_field_constant(0, 17, 1, 1)};

// The second control word: in word 1 of the first param-in section with the frame width (1.0, 1.1), or alone in
// the first program section with the width of the fragment (1.0.1 and the later fragment-aware members; the
// decoder puts the width back into the record's width word).
constexpr ka_p2p_field kControl1A[] = {{8, 1, 0, 1}};
constexpr ka_p2p_field kControl1M[] = {
    {11524, 1, 1, 1}, {11520, 1, 2, 1}, {kExtension, 1, 3, 1}, {11512, 1, 4, 4}, {11532, 1, 16, 13},
};
constexpr ka_p2p_field kFragmentControlA[] = {{8, 0, 0, 1}};
constexpr auto kFragmentControlM = ka_p2p_rows_of({
    ka_p2p_field{11524, 0, 1, 1},
    ka_p2p_field{11520, 0, 2, 1},
    ka_p2p_field{kExtension, 0, 3, 1},
    ka_p2p_field{11512, 0, 4, 4},
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 16, 13, 11532, 0),
});
// The 1.3 record has no width word to restore.
constexpr auto kFragmentControl13 = [] {
    auto rows = kFragmentControlM;
    rows[4].flags = KA_P2P_FIELD_NO_DECODE;
    return rows;
}();

constexpr ka_p2p_field kFlags8[] = {ka_p2p_field_run(11540, 0, 0, 1, 8, 4, 0, 1)};
constexpr ka_p2p_field kFlags32[] = {ka_p2p_field_run(11540, 0, 0, 1, 32, 4, 0, 1)};

constexpr ka_p2p_field kParamInPairs[] = {
    ka_p2p_field_run(128, 0, 0, 14, 16, 8),
    ka_p2p_field_run(132, 0, 16, 14, 16, 8),
};

// Firmware words 4m to 4m + 3 carry entries 2m and 2m + 1 of the lookup tables A, C, B and D, `Pairs` pairs of
// tables of `Entries` words each.
template <uint16_t Pairs, uint32_t Entries> constexpr std::array<ka_p2p_field, 8> lut_rows()
{
    constexpr uint32_t tables[] = {0, 2, 1, 3};
    std::array<ka_p2p_field, 8> f{};
    for (uint32_t k = 0; k < 4; ++k)
    {
        f[2 * k] = ka_p2p_field_run(4 * Entries * tables[k], k, 0, 14, Pairs, 8, 0, 128);
        f[2 * k + 1] = ka_p2p_field_run(4 * Entries * tables[k] + 4, k, 16, 14, Pairs, 8, 0, 128);
    }
    return f;
}
constexpr auto kLut10 = lut_rows<4, 8>();     // the 1.0 record's 8-entry tables
constexpr auto kLut = lut_rows<16, 32>();     // the 32-entry tables in full
constexpr auto kShortLut = lut_rows<4, 32>(); // their first eight entries

// The PEXT companion's two sections: mode bits and two 16-bit values, then 32 flags and a 6-bit count.
constexpr ka_p2p_field kPext0[] = {
    {12052, 0, 0, 2},
    ka_p2p_field_run(12056, 0, 2, 1, 4, 4, 0, 1),
    {12072, 1, 0, 16},
    {12076, 1, 16, 16},
};
constexpr ka_p2p_field kPext1[] = {ka_p2p_field_run(12080, 0, 0, 1, 32, 4, 0, 1), {12208, 1, 0, 6}};

// ---- Curve blocks: knots, slopes and start values of eleven piecewise-linear curves -----------------------------

struct curve
{
    record from;
    uint8_t knots;
    uint32_t x, m, y;
};

constexpr curve kCurves[] = {
    {D, 4, 4, 32, 20},     {D, 4, 44, 72, 60},    {D, 8, 84, 144, 116},  {D, 8, 172, 232, 204},
    {M, 8, 588, 560, 620}, {M, 8, 372, 344, 404}, {M, 8, 500, 472, 532}, {M, 8, 284, 256, 316},
    {M, 8, 764, 736, 796}, {M, 8, 676, 648, 708}, {M, 4, 444, 432, 460},
};

template <record R> constexpr size_t curve_rows()
{
    size_t n = 0;
    for (const curve &c : kCurves)
        if (c.from == R)
            n += ka_p2p_curve_block_rows(c.knots);
    return n;
}

// A four-knot block zeroes the places of the four knots, slopes and values it lacks; the two 2-byte gaps of every
// block stay as handed over.
template <record R> constexpr auto curve_table()
{
    std::array<ka_p2p_field, curve_rows<R>()> rows{};
    size_t n = 0;
    for (uint32_t b = 0; b < std::size(kCurves); ++b)
        if (const curve &c = kCurves[b]; c.from == R)
            n = ka_p2p_put_curve_block(rows, n, {c.knots, c.x, c.m, c.y}, KA_P2P_DPC_CURVE_WORDS * b, 3);
    return rows;
}

constexpr auto kCurvesM = curve_table<M>();
constexpr auto kCurvesD = curve_table<D>();

// ---- Pattern rows ----------------------------------------------------------------------------------------------

constexpr uint32_t kRows = 16, kRowWords = 7;
constexpr uint32_t kSelectors[4] = {9016, 9080, 9144, 9208};

struct list
{
    uint32_t at;
    uint32_t capacity;
};
constexpr list kLists[4] = {{9272, 64}, {9528, 64}, {9784, 384}, {11320, 48}};

// One step of a row: `count` 5-bit entries of a list into the given bits of a word, then `zero_bits` cleared.
struct take
{
    uint8_t word;
    uint8_t count;
    uint8_t lows[6];
};

// The entries a selector value takes, per word it writes; and the bits it clears (low, width) per word, or a whole
// word. Values past the table write nothing and take nothing.
struct step
{
    take takes[4];
    uint8_t take_count;
    struct
    {
        uint8_t word, low, width;
    } clears[8];
    uint8_t clear_count;
};

constexpr step kS0[] = {
    {{{0, 4, {10, 15, 20, 25}}}, 1, {}, 0},
    {{{0, 2, {10, 15}}}, 1, {{0, 20, 10}}, 1},
    {{}, 0, {{0, 10, 20}}, 1},
};
constexpr step kS1[] = {
    {{{1, 4, {0, 5, 10, 15}}}, 1, {}, 0},
    {{{1, 2, {0, 5}}}, 1, {{1, 10, 10}}, 1},
    {{}, 0, {{1, 0, 20}}, 1},
};
constexpr step kPair2To5 = {
    {{2, 2, {0, 15}}, {3, 2, {0, 15}}, {4, 2, {0, 15}}, {5, 2, {0, 15}}},
    4,
    {{2, 5, 10}, {2, 20, 10}, {3, 5, 10}, {3, 20, 10}, {4, 5, 10}, {4, 20, 10}, {5, 5, 10}, {5, 20, 10}},
    8};
constexpr step kS2[] = {
    {{{2, 6, {0, 5, 10, 15, 20, 25}}}, 1, {{3, 0, 32}, {4, 0, 32}, {5, 0, 32}}, 3},
    {{{2, 6, {0, 5, 10, 15, 20, 25}},
      {3, 6, {0, 5, 10, 15, 20, 25}},
      {4, 6, {0, 5, 10, 15, 20, 25}},
      {5, 6, {0, 5, 10, 15, 20, 25}}},
     4,
     {},
     0},
    {{{2, 2, {0, 15}}, {3, 1, {0}}}, 2, {{2, 5, 10}, {2, 20, 10}, {3, 5, 25}, {4, 0, 32}, {5, 0, 32}}, 5},
    {{{2, 2, {0, 15}}, {3, 2, {0, 15}}}, 2, {{2, 5, 10}, {2, 20, 10}, {3, 5, 10}, {3, 20, 10}}, 4},
    kPair2To5,
    kPair2To5,
};
constexpr step kS3[] = {
    {{{6, 3, {0, 5, 10}}}, 1, {}, 0},
    {{{6, 2, {0, 5}}}, 1, {{6, 10, 5}}, 1},
    {{}, 0, {{6, 0, 32}}, 1},
};

struct selector_steps
{
    const step *steps;
    uint32_t count;
};
constexpr selector_steps kSteps[4] = {{kS0, 3}, {kS1, 3}, {kS2, 6}, {kS3, 3}};
// Where each selector itself is stored in word 0.
constexpr uint8_t kSelectorLow[4] = {0, 2, 4, 8}, kSelectorWidth[4] = {2, 2, 4, 2};

uint32_t u32_at(const uint8_t *p, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

void put_u32(uint8_t *p, uint32_t at, uint32_t v)
{
    std::memcpy(p + at, &v, 4);
}

uint32_t mask(uint8_t width)
{
    return width >= 32 ? ~0u : (1u << width) - 1;
}

void set_bits(uint8_t *words, uint32_t word, uint8_t low, uint8_t width, uint32_t value)
{
    const uint32_t m = mask(width) << low;
    put_u32(words, 4 * word, (u32_at(words, 4 * word) & ~m) | ((value << low) & m));
}

uint32_t get_bits(const uint8_t *words, uint32_t word, uint8_t low, uint8_t width)
{
    return (u32_at(words, 4 * word) >> low) & mask(width);
}

// The walk both ways: encoding writes the rows from the record, decoding writes the record from the rows. The
// running positions advance only by what a row takes, so row r starts where row r - 1 stopped.
void walk_pattern_rows(uint8_t *rows, uint8_t *record, bool encoding)
{
    uint32_t positions[4] = {};
    for (uint32_t r = 0; r < kRows; ++r)
    {
        uint8_t *row = rows + 4 * kRowWords * r;
        for (uint32_t s = 0; s < 4; ++s)
        {
            const uint32_t at = kSelectors[s] + 4 * r;
            uint32_t selector;
            if (encoding)
            {
                selector = u32_at(record, at);
                set_bits(row, 0, kSelectorLow[s], kSelectorWidth[s], selector);
            }
            else
            {
                selector = get_bits(row, 0, kSelectorLow[s], kSelectorWidth[s]);
                put_u32(record, at, selector);
            }
            // A selector steers by its whole word, not by the bits stored of it.
            if (selector >= kSteps[s].count)
                continue;
            const step &st = kSteps[s].steps[selector];
            for (uint32_t c = 0; c < st.clear_count && encoding; ++c)
                set_bits(row, st.clears[c].word, st.clears[c].low, st.clears[c].width, 0);
            for (uint32_t t = 0; t < st.take_count; ++t)
                for (uint32_t e = 0; e < st.takes[t].count; ++e)
                {
                    const uint32_t entry = kLists[s].at + 4 * positions[s]++;
                    if (encoding)
                        set_bits(row, st.takes[t].word, st.takes[t].lows[e], 5, u32_at(record, entry) & 31);
                    else
                        put_u32(record, entry, get_bits(row, st.takes[t].word, st.takes[t].lows[e], 5));
                }
        }
    }
}

// ---- Sections per member ---------------------------------------------------------------------------------------

enum content : uint8_t
{
    kNone,
    kFields,
    kPatternRows,
};

struct part
{
    record from;
    ka_p2p_field_table fields;
};

struct dpc_section
{
    uint32_t size;
    bool extension; // the size operations give 0 unless the extension flag is exactly 1
    content what;
    part parts[4];
    uint8_t part_count;
};

constexpr uint32_t kPatternBytes = 4 * kRowWords * kRows;

constexpr dpc_section fields(uint32_t size, std::initializer_list<part> parts, bool extension = false)
{
    dpc_section s{size, extension, kFields, {}, 0};
    for (const part &p : parts)
        s.parts[s.part_count++] = p;
    return s;
}

constexpr part kControl0[] = {{A, ka_p2p_fields_of(kControl0A)}, {D, ka_p2p_fields_of(kControl0D)}};
// The fragment's part first, so that a call without fragment is refused before anything is written.
constexpr dpc_section kFragmentControl =
    fields(4, {{M, ka_p2p_fields_of(kFragmentControlM)}, {A, ka_p2p_fields_of(kFragmentControlA)}});
constexpr dpc_section kControlWord = fields(4, {kControl0[0], kControl0[1]});
constexpr dpc_section kControlWords =
    fields(8, {kControl0[0], kControl0[1], {A, ka_p2p_fields_of(kControl1A)}, {M, ka_p2p_fields_of(kControl1M)}});
constexpr dpc_section kPatternSection = {kPatternBytes, false, kPatternRows, {}, 0};
constexpr dpc_section kGainSection = fields(64, {{M, ka_p2p_fields_of(kParamInPairs)}});
constexpr dpc_section kFlagSection = fields(4, {{M, ka_p2p_fields_of(kFlags8)}}, true);
constexpr dpc_section kFlag32Section = fields(4, {{M, ka_p2p_fields_of(kFlags32)}}, true);
constexpr dpc_section kCurveSection = fields(440, {{M, ka_p2p_fields_of(kCurvesM)}, {D, ka_p2p_fields_of(kCurvesD)}});
constexpr dpc_section kLut10Section = fields(64, {{L, ka_p2p_fields_of(kLut10)}}, true);
constexpr dpc_section kLutSection = fields(256, {{L, ka_p2p_fields_of(kLut)}}, true);
constexpr dpc_section kShortLutSection = fields(64, {{L, ka_p2p_fields_of(kShortLut)}}, true);

enum sizing : uint8_t
{
    kAtLeast, // any destination that holds the section; an index without section writes nothing and succeeds
    kExact,   // the section's size exactly, and an index without section is refused (16)
};

constexpr uint8_t kMainRecords = 1u << M | 1u << D | 1u << A;

struct member
{
    ka_p2p_kernel_id id;
    const generation *gen;
    uint8_t rule;
    bool gated;     // an extension section writes nothing while the flag is not 1
    ka_err missing; // the answer while a record it reads is missing
    uint8_t needs;  // the records it reads
    dpc_section param_in[4];
    dpc_section program[3];
};

const member kMembers[] = {
    {KA_P2P_ISYS_KERNEL_ID_DPC_1_0,
     &kDpc10,
     kAtLeast,
     true,
     ka_err_argument,
     kMainRecords,
     {kControlWords, kPatternSection, kGainSection, kFlagSection},
     {kCurveSection, kLut10Section, {}}},
    {KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1,
     &kDpc10,
     kAtLeast,
     true,
     ka_err_argument,
     kMainRecords,
     {kControlWord, kPatternSection, kGainSection, kFlagSection},
     {kFragmentControl, kCurveSection, kLut10Section}},
    // 1.1 is 1.0 over the 1.1 record with 32 flags and the full lookup tables.
    {KA_P2P_ISYS_KERNEL_ID_DPC_1_1,
     &kDpc11,
     kAtLeast,
     false,
     ka_err_corrupted,
     kMainRecords,
     {kControlWords, kPatternSection, kGainSection, kFlag32Section},
     {kCurveSection, kLutSection, {}}},
    // 1.1-to-1.0.1 is 1.0.1 over the 1.1 record, the first quarter of each lookup table.
    {KA_P2P_ISYS_KERNEL_ID_DPC_1_1_TO_1_0_1,
     &kDpc11,
     kAtLeast,
     false,
     ka_err_corrupted,
     kMainRecords,
     {kControlWord, kPatternSection, kGainSection, kFlagSection},
     {kFragmentControl, kCurveSection, kShortLutSection}},
    // 1.1.1 is 1.1 with the second control word per fragment, every size checked.
    {KA_P2P_ISYS_KERNEL_ID_DPC_1_1_1,
     &kDpc11,
     kExact,
     false,
     ka_err_corrupted,
     kMainRecords,
     {kControlWord, kPatternSection, kGainSection, kFlag32Section},
     {kFragmentControl, kCurveSection, kLutSection}},
    // 1.3 sends the program sections of 1.1.1 alone, from its own record.
    {KA_P2P_ISYS_KERNEL_ID_DPC_1_3,
     &kDpc13,
     kExact,
     false,
     ka_err_corrupted,
     kMainRecords,
     {},
     {fields(4, {{M, ka_p2p_fields_of(kFragmentControl13)}, {A, ka_p2p_fields_of(kFragmentControlA)}}), kCurveSection,
      fields(256, {{L, ka_p2p_fields_of(kLut)}})}},
    {KA_P2P_ISYS_KERNEL_ID_DPC_PEXT_1_1,
     &kDpc11,
     kAtLeast,
     false,
     ka_err_corrupted,
     1u << L,
     {fields(8, {{L, ka_p2p_fields_of(kPext0)}}), fields(8, {{L, ka_p2p_fields_of(kPext1)}})},
     {}},
};

const member *member_of(ka_p2p_kernel_id id)
{
    for (const member &m : kMembers)
        if (m.id == id)
            return &m;
    return nullptr;
}

const dpc_section *section_of(const member &m, uint8_t kind, uint32_t index)
{
    const dpc_section *s = nullptr;
    if (kind == KA_P2P_SECTION_PARAM_IN && index < std::size(m.param_in))
        s = &m.param_in[index];
    else if (kind == KA_P2P_SECTION_PROGRAM && index < std::size(m.program))
        s = &m.program[index];
    return s && s->what != kNone ? s : nullptr;
}

uint32_t slot_of(const member &m, record r)
{
    return r == D ? kDisparitySlot : r == A ? kApplySlot : m.gen->slot;
}

// The records a member reads, or its missing-record answer when one of them is absent.
struct records
{
    uint8_t *data[kRecords] = {};
    ka_err status = ka_err_argument;
};

records records_of(const member &m, const ka_p2p_param_table *params)
{
    records r;
    if (!params)
        return r;
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        const record which = static_cast<record>(i);
        if (!(m.needs & (1u << i)) && !(which == L && (m.needs & (1u << M))))
            continue;
        // Only the inverse decoders write through these pointers.
        r.data[i] = const_cast<uint8_t *>(params->slots[slot_of(m, which)]);
        if (!r.data[i])
        {
            r.status = m.missing;
            return r;
        }
    }
    r.status = ka_err_none;
    return r;
}

// A part's record as its rows address it: the main record moved by the generation's offset for M.
struct view
{
    uint8_t *data;
    uint32_t size;
};

view view_of(const member &m, const records &r, record from)
{
    const uint32_t size = ka_p2p_slot_payload_size(slot_of(m, from));
    if (from == M)
        return {r.data[M] + m.gen->shift, size - m.gen->shift};
    return {r.data[from], size};
}

uint32_t size_of(const member &m, const dpc_section &s, const uint8_t *main)
{
    if (s.what == kNone)
        return 0;
    return !s.extension || (main && u32_at(main + m.gen->shift, kExtension) == 1) ? s.size : 0;
}

template <typename F> ka_err for_each_part(const dpc_section &s, F f)
{
    for (uint32_t i = 0; i < s.part_count; ++i)
        if (const ka_err status = f(s.parts[i]); status != ka_err_none)
            return status;
    return ka_err_none;
}

// One section either way: encoding writes `buffer` from the records, decoding writes the records from it. An
// index without section answers 0 for a lenient member and 16 for a checked one; a size the member does not take
// answers 16, a missing record the member's own answer; nothing is written then.
ka_err run(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t index,
           const ka_p2p_fragment_desc *fragment, uint8_t *buffer, uint32_t size, bool encoding)
{
    const member *m = member_of(id);
    const dpc_section *s = m ? section_of(*m, kind, index) : nullptr;
    if (!s)
        return m && m->rule == kExact ? ka_err_not_found : ka_err_none;
    const records r = records_of(*m, params);
    if (r.status != ka_err_none)
        return r.status;
    // A gated section without content for these parameters is never asked for; it writes nothing.
    if (encoding && m->gated && size_of(*m, *s, r.data[M]) == 0)
        return ka_err_none;
    if (!buffer || (m->rule == kExact ? size != s->size : size < s->size))
        return ka_err_not_found;
    if (s->what == kPatternRows)
    {
        walk_pattern_rows(buffer, view_of(*m, r, M).data, encoding);
        return ka_err_none;
    }
    return for_each_part(*s, [&](const part &p) {
        const view v = view_of(*m, r, p.from);
        return encoding ? ka_p2p_fields_encode(p.fields, {v.data, v.size, fragment}, buffer, size)
                        : ka_p2p_fields_decode(p.fields, buffer, size, v.data, v.size);
    });
}

ka_err encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t index,
              const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    return run(params, id, kind, index, fragment, static_cast<uint8_t *>(destination), size, true);
}

ka_err decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t index, const void *source,
              uint32_t size)
{
    // Decoding only reads the section.
    return run(params, id, kind, index, nullptr, const_cast<uint8_t *>(static_cast<const uint8_t *>(source)), size,
               false);
}

// ---- Range checks ----------------------------------------------------------------------------------------------

template <record R> constexpr size_t curve_check_rows()
{
    size_t n = 0;
    for (const curve &c : kCurves)
        n += c.from == R ? 3 : 0;
    return n;
}

// Knots below `knots`, slopes signed 16-bit, values below `values` (or `values_late` from the third block on).
template <record R> constexpr auto curve_checks(int64_t knots, int64_t values, int64_t values_late)
{
    std::array<ka_p2p_field, curve_check_rows<R>()> rows{};
    size_t n = 0, seen = 0;
    for (const curve &c : kCurves)
    {
        if (c.from != R)
            continue;
        rows[n++] = ka_p2p_field_check_run(c.x, c.x + 4 * (c.knots - 1), 0, knots - 1);
        rows[n++] = ka_p2p_field_check_run(c.m, c.m + 4 * (c.knots - 2), -32768, 32767);
        rows[n++] = ka_p2p_field_check_run(c.y, c.y + 4 * (c.knots - 2), 0, (seen++ < 2 ? values : values_late) - 1);
    }
    return rows;
}

constexpr auto kMainChecks = ka_p2p_rows_join(ka_p2p_rows_of({
                                                  ka_p2p_field_check_run(0, 252, 0, 16383),
                                                  ka_p2p_field_check_run(9016, 9140, 0, 2),
                                                  ka_p2p_field_check_run(9144, 9204, 0, 5),
                                                  ka_p2p_field_check_run(9208, 9268, 0, 2),
                                                  ka_p2p_field_check_run(9272, 11508, 0, 24),
                                                  ka_p2p_field_check_run(11512, 11512, 0, 15),
                                                  ka_p2p_field_check_run(11516, 11524, 0, 1),
                                                  ka_p2p_field_check_run(11528, 11528, 0, 4095),
                                                  ka_p2p_field_check_run(11532, 11532, 16, 7168),
                                                  ka_p2p_field_check_run(11540, 11568, 0, 1),
                                              }),
                                              curve_checks<M>(128, 4096, 4096));

constexpr auto kDisparityChecks = ka_p2p_rows_join(ka_p2p_rows_of({
                                                       ka_p2p_field_check_run(0, 0, 0, 3),
                                                       ka_p2p_field_check_run(260, 260, 0, 255),
                                                       ka_p2p_field_check_run(264, 264, 0, 12),
                                                   }),
                                                   curve_checks<D>(64, 512, 64));

constexpr ka_p2p_field kApplyCorrectionChecks[] = {
    ka_p2p_field_check_run(0, 8, 0, 1),
    ka_p2p_field_check_run(12, 12, 0, 3),
};

// The 1.1 record: the 1.0 record's rows moved past the longer lookup tables, 32 flags and the PEXT words. The
// 1.3 record shares the words its program sections read.
template <size_t N> constexpr std::array<ka_p2p_field, N> moved_on(std::array<ka_p2p_field, N> rows, uint32_t bytes)
{
    for (ka_p2p_field &f : rows)
        f.payload += bytes;
    return rows;
}

constexpr auto kCurveChecks11 = moved_on(curve_checks<M>(128, 4096, 4096), kDpc11.shift);

constexpr auto kDpc11Checks = ka_p2p_rows_join(ka_p2p_rows_of({
                                                   ka_p2p_field_check_run(0, 636, 0, 16383), // lookup, gains
                                                   ka_p2p_field_check_run(9400, 9524, 0, 2), // modes A and B
                                                   ka_p2p_field_check_run(9528, 9588, 0, 5), // mode C
                                                   ka_p2p_field_check_run(9592, 9652, 0, 2), // mode D
                                                   ka_p2p_field_check_run(9656, 11892, 0, 24),
                                                   ka_p2p_field_check_run(11896, 11896, 0, 15),
                                                   ka_p2p_field_check_run(11900, 11908, 0, 1),
                                                   ka_p2p_field_check_run(11912, 11912, 0, 4095),
                                                   ka_p2p_field_check_run(11916, 11916, 16, 7168),
                                                   ka_p2p_field_check_run(11924, 12048, 0, 1),
                                                   ka_p2p_field_check_run(12052, 12052, 0, 3),
                                                   ka_p2p_field_check_run(12056, 12068, 0, 1),
                                                   ka_p2p_field_check_run(12072, 12076, 0, 65534),
                                                   ka_p2p_field_check_run(12080, 12204, 0, 1),
                                                   ka_p2p_field_check_run(12208, 12208, 1, 32),
                                               }),
                                               kCurveChecks11);

constexpr auto kDpc13Checks = ka_p2p_rows_join(ka_p2p_rows_of({
                                                   ka_p2p_field_check_run(0, 636, 0, 16383),
                                                   ka_p2p_field_check_run(11896, 11896, 0, 15),
                                                   ka_p2p_field_check_run(11900, 11908, 0, 1),
                                               }),
                                               kCurveChecks11);

ka_err check(ka_p2p_field_table table, const uint8_t *payload, uint32_t slot)
{
    return ka_p2p_fields_check(table, payload, ka_p2p_slot_payload_size(slot));
}

} // namespace

const std::array<ka_p2p_field, 31> ka_p2p_dpc_1_0_checks = kMainChecks;

ka_err ka_p2p_dpc_1_0_module_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                             void *destination, uint32_t size)
{
    return encode(params, id, KA_P2P_SECTION_PARAM_IN, section, nullptr, destination, size);
}

ka_err ka_p2p_dpc_1_0_module_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                             const void *source, uint32_t size)
{
    return decode(params, id, KA_P2P_SECTION_PARAM_IN, section, source, size);
}

ka_err ka_p2p_dpc_1_0_module_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                            const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                            void *, uint32_t)
{
    return encode(handle ? &handle->params : nullptr, id, KA_P2P_SECTION_PROGRAM, section, fragment, destination, size);
}

ka_err ka_p2p_dpc_1_0_module_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                            ka_p2p_param_table *params)
{
    return decode(params, id, KA_P2P_SECTION_PROGRAM, section, source, size);
}

namespace
{

uint32_t section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t section)
{
    const member *m = member_of(id);
    const dpc_section *s = m ? section_of(*m, kind, section) : nullptr;
    return s && params ? size_of(*m, *s, params->slots[m->gen->slot]) : 0;
}

} // namespace

uint32_t ka_p2p_dpc_1_0_module_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                     uint32_t section)
{
    return section_size(params, id, KA_P2P_SECTION_PARAM_IN, section);
}

uint32_t ka_p2p_dpc_1_0_module_program_section_size(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *,
                                                    ka_p2p_kernel_id id, uint32_t section, void *, uint32_t)
{
    return section_size(params, id, KA_P2P_SECTION_PROGRAM, section);
}

// The named operations of a member, by the terminals it has.
#define KA_P2P_DEFINE_DPC_PARAM_IN_OPS(param_in_encode, param_in_decode, id)                                           \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)       \
    {                                                                                                                  \
        return ka_p2p_module_param_in_encode(params, id, section, destination, size);                                  \
    }                                                                                                                  \
    ka_err param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)           \
    {                                                                                                                  \
        return decode(params, id, KA_P2P_SECTION_PARAM_IN, section, payload, size);                                    \
    }
#define KA_P2P_DEFINE_DPC_PROGRAM_OPS(program_encode, program_decode, id)                                              \
    ka_err program_encode(const ka_p2p_param_table *params, uint32_t section, const ka_p2p_fragment_desc *fragment,    \
                          void *destination, uint32_t size)                                                            \
    {                                                                                                                  \
        return encode(params, id, KA_P2P_SECTION_PROGRAM, section, fragment, destination, size);                       \
    }                                                                                                                  \
    ka_err program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)            \
    {                                                                                                                  \
        return decode(params, id, KA_P2P_SECTION_PROGRAM, section, payload, size);                                     \
    }
#define KA_P2P_DEFINE_DPC_SIZE_OPS(param_in_section_size, program_section_size, id)                                    \
    uint32_t param_in_section_size(const ka_p2p_param_table *params, uint32_t section)                                 \
    {                                                                                                                  \
        return section_size(params, id, KA_P2P_SECTION_PARAM_IN, section);                                             \
    }                                                                                                                  \
    uint32_t program_section_size(const ka_p2p_param_table *params, uint32_t section)                                  \
    {                                                                                                                  \
        return section_size(params, id, KA_P2P_SECTION_PROGRAM, section);                                              \
    }
#define KA_P2P_DEFINE_DPC_OPS(param_in_encode, param_in_decode, program_encode, program_decode, param_in_section_size, \
                              program_section_size, id)                                                                \
    KA_P2P_DEFINE_DPC_PARAM_IN_OPS(param_in_encode, param_in_decode, id)                                               \
    KA_P2P_DEFINE_DPC_PROGRAM_OPS(program_encode, program_decode, id)                                                  \
    KA_P2P_DEFINE_DPC_SIZE_OPS(param_in_section_size, program_section_size, id)

KA_P2P_DEFINE_DPC_OPS(ka_p2p_dpc_1_0_param_in_encode, ka_p2p_dpc_1_0_param_in_decode, ka_p2p_dpc_1_0_program_encode,
                      ka_p2p_dpc_1_0_program_decode, ka_p2p_dpc_1_0_param_in_section_size,
                      ka_p2p_dpc_1_0_program_section_size, KA_P2P_ISYS_KERNEL_ID_DPC_1_0)
KA_P2P_DEFINE_DPC_OPS(ka_p2p_dpc_1_0_1_param_in_encode, ka_p2p_dpc_1_0_1_param_in_decode,
                      ka_p2p_dpc_1_0_1_program_encode, ka_p2p_dpc_1_0_1_program_decode,
                      ka_p2p_dpc_1_0_1_param_in_section_size, ka_p2p_dpc_1_0_1_program_section_size,
                      KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1)
KA_P2P_DEFINE_DPC_OPS(ka_p2p_dpc_1_1_param_in_encode, ka_p2p_dpc_1_1_param_in_decode, ka_p2p_dpc_1_1_program_encode,
                      ka_p2p_dpc_1_1_program_decode, ka_p2p_dpc_1_1_param_in_section_size,
                      ka_p2p_dpc_1_1_program_section_size, KA_P2P_ISYS_KERNEL_ID_DPC_1_1)
KA_P2P_DEFINE_DPC_OPS(ka_p2p_dpc_1_1_to_1_0_1_param_in_encode, ka_p2p_dpc_1_1_to_1_0_1_param_in_decode,
                      ka_p2p_dpc_1_1_to_1_0_1_program_encode, ka_p2p_dpc_1_1_to_1_0_1_program_decode,
                      ka_p2p_dpc_1_1_to_1_0_1_param_in_section_size, ka_p2p_dpc_1_1_to_1_0_1_program_section_size,
                      KA_P2P_ISYS_KERNEL_ID_DPC_1_1_TO_1_0_1)
KA_P2P_DEFINE_DPC_OPS(ka_p2p_dpc_1_1_1_param_in_encode, ka_p2p_dpc_1_1_1_param_in_decode,
                      ka_p2p_dpc_1_1_1_program_encode, ka_p2p_dpc_1_1_1_program_decode,
                      ka_p2p_dpc_1_1_1_param_in_section_size, ka_p2p_dpc_1_1_1_program_section_size,
                      KA_P2P_ISYS_KERNEL_ID_DPC_1_1_1)
KA_P2P_DEFINE_DPC_PROGRAM_OPS(ka_p2p_dpc_1_3_program_encode, ka_p2p_dpc_1_3_program_decode,
                              KA_P2P_ISYS_KERNEL_ID_DPC_1_3)
KA_P2P_DEFINE_DPC_PARAM_IN_OPS(ka_p2p_dpc_pext_1_1_param_in_encode, ka_p2p_dpc_pext_1_1_param_in_decode,
                               KA_P2P_ISYS_KERNEL_ID_DPC_PEXT_1_1)

#undef KA_P2P_DEFINE_DPC_OPS
#undef KA_P2P_DEFINE_DPC_SIZE_OPS
#undef KA_P2P_DEFINE_DPC_PROGRAM_OPS
#undef KA_P2P_DEFINE_DPC_PARAM_IN_OPS

ka_err ka_p2p_dpc_1_0_1_check_params(const uint8_t *payload)
{
    return check(ka_p2p_fields_of(kMainChecks), payload, kDpc10.slot);
}

ka_err ka_p2p_dpc_1_0_1_check_disparity_params(const uint8_t *payload)
{
    return check(ka_p2p_fields_of(kDisparityChecks), payload, kDisparitySlot);
}

ka_err ka_p2p_dpc_1_0_1_check_applycorrection_params(const uint8_t *payload)
{
    return check(ka_p2p_fields_of(kApplyCorrectionChecks), payload, kApplySlot);
}

ka_err ka_p2p_dpc_1_1_check_params(const uint8_t *payload)
{
    return check(ka_p2p_fields_of(kDpc11Checks), payload, kDpc11.slot);
}

ka_err ka_p2p_dpc_1_3_check_params(const uint8_t *payload)
{
    return check(ka_p2p_fields_of(kDpc13Checks), payload, kDpc13.slot);
}

// ---- The family's section writers, each one section of the member that names it at its own size --------------

void ka_p2p_dpc_write_section(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t index,
                              void *destination)
{
    const member *m = member_of(id);
    const dpc_section *section = m ? section_of(*m, kind, index) : nullptr;
    if (section)
        encode(params, id, kind, index, nullptr, destination, section->size);
}

#define KA_P2P_DEFINE_DPC_SECTION_WRITER(name, id, kind, index)                                                        \
    void name(const ka_p2p_param_table *params, void *destination)                                                     \
    {                                                                                                                  \
        ka_p2p_dpc_write_section(params, id, kind, index, destination);                                                \
    }
KA_P2P_DPC_SECTION_WRITERS(KA_P2P_DEFINE_DPC_SECTION_WRITER)
#undef KA_P2P_DEFINE_DPC_SECTION_WRITER

void ka_p2p_dpc_read_section(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t index,
                             const void *source)
{
    const member *m = member_of(id);
    const dpc_section *section = m ? section_of(*m, kind, index) : nullptr;
    if (section)
        decode(params, id, kind, index, source, section->size);
}

#define KA_P2P_DEFINE_DPC_SECTION_READER(name, id, kind, index)                                                        \
    void name(const void *source, ka_p2p_param_table *params)                                                          \
    {                                                                                                                  \
        ka_p2p_dpc_read_section(params, id, kind, index, source);                                                      \
    }
KA_P2P_DPC_SECTION_READERS(KA_P2P_DEFINE_DPC_SECTION_READER)
#undef KA_P2P_DEFINE_DPC_SECTION_READER
