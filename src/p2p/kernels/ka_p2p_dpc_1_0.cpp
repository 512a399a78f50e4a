// DPC 1.0 (kernel 9) and 1.0.1 (kernel 10): one body over three records, the main one (D, slot 39), disparity (P,
// slot 3) and apply-correction (A, slot 40). Both share every format; they spread the control words and tables
// over the terminals differently, and 1.0.1 takes the width of its second control word from the fragment. The
// pattern rows are a walk steered by per-row selectors; everything else is field rows.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

#include <cstring>

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

enum record : uint8_t
{
    D,
    P,
    A,
    kRecords
};
constexpr uint32_t kSlots[kRecords] = {39, 3, 40};

constexpr uint32_t kExtension = 11516;

// ---- Control words, flag word, pair tables ---------------------------------------------------------------------

constexpr ka_p2p_field kControl0A[] = {{0, 0, 0, 1}, {4, 0, 1, 1}};
constexpr ka_p2p_field kControl0P[] = {
    {0, 0, 2, 2}, {264, 0, 4, 4}, {260, 0, 8, 9}, ka_p2p_field_constant(0, 17, 1, 1)};

// Control word 1: in word 1 of 1.0's first param-in section with the frame width, in 1.0.1's first program section
// with the width of the fragment (which the decoder puts back into the record's width word).
constexpr ka_p2p_field kV10Control1A[] = {{8, 1, 0, 1}};
constexpr ka_p2p_field kV10Control1D[] = {
    {11524, 1, 1, 1}, {11520, 1, 2, 1}, {kExtension, 1, 3, 1}, {11512, 1, 4, 4}, {11532, 1, 16, 13},
};
constexpr ka_p2p_field kV101Control1A[] = {{8, 0, 0, 1}};
constexpr ka_p2p_field kV101Control1D[] = {
    {11524, 0, 1, 1},
    {11520, 0, 2, 1},
    {kExtension, 0, 3, 1},
    {11512, 0, 4, 4},
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 16, 13, 11532, 0),
};

constexpr ka_p2p_field kFlags[] = {ka_p2p_field_run(11540, 0, 0, 1, 8, 4, 0, 1)};

constexpr ka_p2p_field kParamInPairs[] = {
    ka_p2p_field_run(128, 0, 0, 14, 16, 8),
    ka_p2p_field_run(132, 0, 16, 14, 16, 8),
};

// Firmware words 4m to 4m + 3 carry columns 2m and 2m + 1 of rows 0, 2, 1 and 3 of the 4 x 8 payload words.
constexpr auto kProgramPairs = [] {
    constexpr uint32_t rows[] = {0, 16, 8, 24};
    std::array<ka_p2p_field, 8> f{};
    for (uint32_t k = 0; k < 4; ++k)
    {
        f[2 * k] = ka_p2p_field_run(4 * rows[k], k, 0, 14, 4, 8, 0, 128);
        f[2 * k + 1] = ka_p2p_field_run(4 * rows[k] + 4, k, 16, 14, 4, 8, 0, 128);
    }
    return f;
}();

// ---- Curve blocks: knots, slopes and start values of eleven piecewise-linear curves -----------------------------

struct curve
{
    record from;
    uint8_t knots;
    uint32_t x, m, y;
};

constexpr curve kCurves[] = {
    {P, 4, 4, 32, 20},     {P, 4, 44, 72, 60},    {P, 8, 84, 144, 116},  {P, 8, 172, 232, 204},
    {D, 8, 588, 560, 620}, {D, 8, 372, 344, 404}, {D, 8, 500, 472, 532}, {D, 8, 284, 256, 316},
    {D, 8, 764, 736, 796}, {D, 8, 676, 648, 708}, {D, 4, 444, 432, 460},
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
            n = ka_p2p_put_curve_block(rows, n, {c.knots, c.x, c.m, c.y}, 10 * b, 3);
    return rows;
}

constexpr auto kCurvesD = curve_table<D>();
constexpr auto kCurvesP = curve_table<P>();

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

// ---- Sections per id -------------------------------------------------------------------------------------------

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
    bool extension; // the size is 0 unless the extension flag is exactly 1
    content what;
    part parts[4];
    uint8_t part_count;
};

constexpr uint32_t kPatternBytes = 4 * kRowWords * kRows;

const dpc_section kPatternSection = {kPatternBytes, false, kPatternRows, {}, 0};
const dpc_section kParamInPairSection = {64, false, kFields, {{D, ka_p2p_fields_of(kParamInPairs)}}, 1};
const dpc_section kFlagSection = {4, true, kFields, {{D, ka_p2p_fields_of(kFlags)}}, 1};
const dpc_section kCurveSection = {
    440, false, kFields, {{D, ka_p2p_fields_of(kCurvesD)}, {P, ka_p2p_fields_of(kCurvesP)}}, 2};
const dpc_section kProgramPairSection = {64, true, kFields, {{D, ka_p2p_fields_of(kProgramPairs)}}, 1};

struct member
{
    ka_p2p_kernel_id id;
    dpc_section param_in[4];
    dpc_section program[3];
};

const member kMembers[] = {
    {KA_P2P_ISYS_KERNEL_ID_DPC_1_0,
     {{8,
       false,
       kFields,
       {{A, ka_p2p_fields_of(kControl0A)},
        {P, ka_p2p_fields_of(kControl0P)},
        {A, ka_p2p_fields_of(kV10Control1A)},
        {D, ka_p2p_fields_of(kV10Control1D)}},
       4},
      kPatternSection,
      kParamInPairSection,
      kFlagSection},
     {kCurveSection, kProgramPairSection, {}}},
    {KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1,
     {{4, false, kFields, {{A, ka_p2p_fields_of(kControl0A)}, {P, ka_p2p_fields_of(kControl0P)}}, 2},
      kPatternSection,
      kParamInPairSection,
      kFlagSection},
     // The fragment's part first, so that a call without fragment is refused before anything is written.
     {{4, false, kFields, {{D, ka_p2p_fields_of(kV101Control1D)}, {A, ka_p2p_fields_of(kV101Control1A)}}, 2},
      kCurveSection,
      kProgramPairSection}},
};

const member *member_of(ka_p2p_kernel_id id)
{
    for (const member &m : kMembers)
        if (m.id == id)
            return &m;
    return nullptr;
}

const dpc_section *section_of(ka_p2p_kernel_id id, uint8_t kind, uint32_t index)
{
    const member *m = member_of(id);
    if (!m)
        return nullptr;
    if (kind == KA_P2P_SECTION_PARAM_IN)
        return index < std::size(m->param_in) ? &m->param_in[index] : nullptr;
    return index < std::size(m->program) && m->program[index].what != kNone ? &m->program[index] : nullptr;
}

// The three records, or 32 when one of them is missing.
struct records
{
    uint8_t *data[kRecords] = {};
    ka_err status = ka_err_argument;
};

records records_of(const ka_p2p_param_table *params)
{
    records r;
    if (!params)
        return r;
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        // Only the inverse decoders write through these pointers.
        r.data[i] = const_cast<uint8_t *>(params->slots[kSlots[i]]);
        if (!r.data[i])
            return r;
    }
    r.status = ka_err_none;
    return r;
}

uint32_t size_of(const dpc_section &s, const uint8_t *main)
{
    if (s.what == kNone)
        return 0;
    return !s.extension || (main && u32_at(main, kExtension) == 1) ? s.size : 0;
}

template <typename F> ka_err for_each_part(const dpc_section &s, F f)
{
    for (uint32_t i = 0; i < s.part_count; ++i)
        if (const ka_err status = f(s.parts[i]); status != ka_err_none)
            return status;
    return ka_err_none;
}

ka_err encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t index,
              const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    const dpc_section *s = section_of(id, kind, index);
    if (!s)
        return ka_err_none;
    const records r = records_of(params);
    if (r.status != ka_err_none)
        return r.status;
    const uint32_t extent = size_of(*s, r.data[D]);
    // A section without content for these parameters is never asked for; it writes nothing.
    if (extent == 0)
        return ka_err_none;
    if (!destination || size < extent)
        return ka_err_not_found;
    if (s->what == kPatternRows)
    {
        walk_pattern_rows(static_cast<uint8_t *>(destination), r.data[D], true);
        return ka_err_none;
    }
    return for_each_part(*s, [&](const part &p) {
        const uint32_t slot = kSlots[p.from];
        return ka_p2p_fields_encode(p.fields, {r.data[p.from], ka_p2p_slot_payload_size(slot), fragment}, destination,
                                    size);
    });
}

ka_err decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t index, const void *source,
              uint32_t size)
{
    const dpc_section *s = section_of(id, kind, index);
    if (!s)
        return ka_err_none;
    const records r = records_of(params);
    if (r.status != ka_err_none)
        return r.status;
    if (!source || size < s->size)
        return ka_err_not_found;
    if (s->what == kPatternRows)
    {
        // The walk reads the section; it is not written.
        walk_pattern_rows(const_cast<uint8_t *>(static_cast<const uint8_t *>(source)), r.data[D], false);
        return ka_err_none;
    }
    return for_each_part(*s, [&](const part &p) {
        return ka_p2p_fields_decode(p.fields, source, size, r.data[p.from], ka_p2p_slot_payload_size(kSlots[p.from]));
    });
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
                                              curve_checks<D>(128, 4096, 4096));

constexpr auto kDisparityChecks = ka_p2p_rows_join(ka_p2p_rows_of({
                                                       ka_p2p_field_check_run(0, 0, 0, 3),
                                                       ka_p2p_field_check_run(260, 260, 0, 255),
                                                       ka_p2p_field_check_run(264, 264, 0, 12),
                                                   }),
                                                   curve_checks<P>(64, 512, 64));

constexpr ka_p2p_field kApplyCorrectionChecks[] = {
    ka_p2p_field_check_run(0, 8, 0, 1),
    ka_p2p_field_check_run(12, 12, 0, 3),
};

ka_err check(ka_p2p_field_table table, const uint8_t *payload, record from)
{
    return ka_p2p_fields_check(table, payload, ka_p2p_slot_payload_size(kSlots[from]));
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

uint32_t ka_p2p_dpc_1_0_module_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                     uint32_t section)
{
    const dpc_section *s = section_of(id, KA_P2P_SECTION_PARAM_IN, section);
    return s && params ? size_of(*s, params->slots[kSlots[D]]) : 0;
}

uint32_t ka_p2p_dpc_1_0_module_program_section_size(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *,
                                                    ka_p2p_kernel_id id, uint32_t section, void *, uint32_t)
{
    const dpc_section *s = section_of(id, KA_P2P_SECTION_PROGRAM, section);
    return s && params ? size_of(*s, params->slots[kSlots[D]]) : 0;
}

#define KA_P2P_DEFINE_DPC_OPS(k, id)                                                                                   \
    ka_err ka_p2p_##k##_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,         \
                                        uint32_t size)                                                                 \
    {                                                                                                                  \
        return ka_p2p_module_param_in_encode(params, id, section, destination, size);                                  \
    }                                                                                                                  \
    ka_err ka_p2p_##k##_program_encode(const ka_p2p_param_table *params, uint32_t section,                             \
                                       const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)         \
    {                                                                                                                  \
        return encode(params, id, KA_P2P_SECTION_PROGRAM, section, fragment, destination, size);                       \
    }                                                                                                                  \
    uint32_t ka_p2p_##k##_param_in_section_size(const ka_p2p_param_table *params, uint32_t section)                    \
    {                                                                                                                  \
        return ka_p2p_dpc_1_0_module_param_in_section_size(params, id, section);                                       \
    }                                                                                                                  \
    uint32_t ka_p2p_##k##_program_section_size(const ka_p2p_param_table *params, uint32_t section)                     \
    {                                                                                                                  \
        return ka_p2p_dpc_1_0_module_program_section_size(params, nullptr, id, section, nullptr, 0);                   \
    }                                                                                                                  \
    ka_err ka_p2p_##k##_param_in_decode(uint32_t section, const void *payload, uint32_t size,                          \
                                        ka_p2p_param_table *params)                                                    \
    {                                                                                                                  \
        return decode(params, id, KA_P2P_SECTION_PARAM_IN, section, payload, size);                                    \
    }                                                                                                                  \
    ka_err ka_p2p_##k##_program_decode(uint32_t section, const void *payload, uint32_t size,                           \
                                       ka_p2p_param_table *params)                                                     \
    {                                                                                                                  \
        return decode(params, id, KA_P2P_SECTION_PROGRAM, section, payload, size);                                     \
    }

KA_P2P_DEFINE_DPC_OPS(dpc_1_0, KA_P2P_ISYS_KERNEL_ID_DPC_1_0)
KA_P2P_DEFINE_DPC_OPS(dpc_1_0_1, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1)

#undef KA_P2P_DEFINE_DPC_OPS

ka_err ka_p2p_dpc_1_0_1_check_params(const uint8_t *payload)
{
    return check(ka_p2p_fields_of(kMainChecks), payload, D);
}

ka_err ka_p2p_dpc_1_0_1_check_disparity_params(const uint8_t *payload)
{
    return check(ka_p2p_fields_of(kDisparityChecks), payload, P);
}

ka_err ka_p2p_dpc_1_0_1_check_applycorrection_params(const uint8_t *payload)
{
    return check(ka_p2p_fields_of(kApplyCorrectionChecks), payload, A);
}
