// The output-format stage of the output formatter: OFA2 (kernels 156 and 181 to 183, registered) and its first
// generation OFA-1 (177 and 178, reached by kernel id). Both write one common section of four small factors and
// one section per output (format type, two option flags, mode, a fifth flag); a kernel is its row of sections.
#include "p2p/kernels/ka_p2p_ofs_ofa.h"

#include "p2p/kernels/ka_p2p_kernel_table.h"

#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_fields.h"

#include <cstring>
#include <iterator>

namespace
{

constexpr uint32_t kOfa2Section = 20;
constexpr uint32_t kOfa2RecordSize = 64;

// The negative values are sentinels, not slots. slot() answers null for them, so COMMON has to be
// turned into the MP slot before a lookup.
enum : int16_t
{
    SLOT_SCALER_DP = 25,
    SLOT_SCALER_PPP = 26,
    SLOT_OFA1_DP = 56,
    SLOT_OFA1_MP = 57,
    SLOT_OFA1_PPP = 58,
    SLOT_OFA2_MP = 102,
    SLOT_OFA2_DP = 103,
    SLOT_OFA2_PPP = 104,
    COMMON = -1, // the common section, from the MP record
    NONE = -2,
};

// OFA2: every field merged into its word.
constexpr ka_p2p_field ka_p2p_ofa_2_common_section[] = {
    {4, 0, 0, 4}, {24, 1, 0, 3}, {28, 2, 0, 3}, {32, 3, 0, 3}, {36, 4, 0, 3}};
// An entry gives record byte offset, section word, first bit and bit count: byte 8 goes to word 0
// in four bits, the mode at byte 0 to word 3 in two. The common layout uses byte offsets 4 and 24
// to 36, so the two sections of the MP record touch separate fields.
constexpr ka_p2p_field ka_p2p_ofa_2_output_section[] = {
    {8, 0, 0, 4}, {12, 1, 0, 1}, {16, 2, 0, 1}, {0, 3, 0, 2}, {20, 4, 0, 1}};

// The sections of each OFA2 kernel: the record slot of each output section, COMMON for the common one.
struct ofa2_kernel
{
    ka_p2p_kernel_id id;
    // Entries past section_count are zero-initialised, and 0 would pass for a real slot, so the
    // count must be checked before indexing.
    int16_t sections[4];
    uint32_t section_count;
    int16_t required[3]; // slots has-params asks for
    uint32_t required_count;
};

// Section numbers are relative to the kernel: section 0 is the common one for the first two rows
// but the output itself for the DP and PPP kernels. A row with COMMON must also require the MP
// slot, which holds the factors.
constexpr ofa2_kernel kOfa2[] = {
    {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2,
     {COMMON, SLOT_OFA2_MP, SLOT_OFA2_DP, SLOT_OFA2_PPP},
     4,
     {SLOT_OFA2_MP, SLOT_OFA2_DP, SLOT_OFA2_PPP},
     3},
    {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, {COMMON, SLOT_OFA2_MP}, 2, {SLOT_OFA2_MP}, 1},
    {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP, {SLOT_OFA2_DP}, 1, {SLOT_OFA2_DP}, 1},
    {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_PPP, {SLOT_OFA2_PPP}, 1, {SLOT_OFA2_PPP}, 1},
};

const ofa2_kernel *ofa2_of(ka_p2p_kernel_id id)
{
    for (const ofa2_kernel &k : kOfa2)
        if (k.id == id)
            return &k;
    return nullptr;
}

const uint8_t *slot(const ka_p2p_param_table *params, int16_t s)
{
    // A null table and a negative sentinel both read as an absent record. Otherwise s must be a
    // valid index of slots.
    return params && s >= 0 ? params->slots[s] : nullptr;
}

uint32_t word_of(const uint8_t *record, uint32_t word)
{
    uint32_t v;
    std::memcpy(&v, record + 4 * word, 4);
    return v;
}

void put(void *destination, uint32_t word, uint32_t value)
{
    std::memcpy(static_cast<uint8_t *>(destination) + 4 * word, &value, 4);
}

// Section `section` of an OFA2 kernel: its layout and the record it reads (null when absent).
struct ofa2_section
{
    ka_p2p_field_table fields;
    const uint8_t *record;
    int16_t slot;
};

// False means the kernel has no such section, and out is untouched. True may still come with a
// null record, which the encoder and decoder report as ka_err_argument rather than
// ka_err_not_found.
bool ofa2_section_of(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section, ofa2_section *out)
{
    const ofa2_kernel *k = ofa2_of(id);
    if (!k || section >= k->section_count)
        return false;
    const int16_t s = k->sections[section];
    out->slot = s == COMMON ? int16_t{SLOT_OFA2_MP} : s;
    out->fields =
        s == COMMON ? ka_p2p_fields_of(ka_p2p_ofa_2_common_section) : ka_p2p_fields_of(ka_p2p_ofa_2_output_section);
    out->record = slot(params, out->slot);
    return true;
}

} // namespace

// ---- OFA2 ------------------------------------------------------------------------------------------------------

bool ka_p2p_ofs_ofa_2_kernel_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id)
{
    const ofa2_kernel *k = ofa2_of(id);
    if (!k)
        return false;
    for (uint32_t i = 0; i < k->required_count; ++i)
        if (!slot(params, k->required[i]))
            return false;
    return true;
}

// The MP record decides for all four kernels, so the DP or PPP kernel can have its own parameters
// and still not be enabled.
bool ka_p2p_ofs_ofa_2_kernel_is_enabled(const ka_p2p_param_table *params)
{
    return slot(params, SLOT_OFA2_MP) != nullptr;
}

ka_err ka_p2p_ofs_ofa_2_kernel_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                               void *destination, uint32_t size)
{
    // Section and size are tested before the pointers, so a wrong index gives ka_err_not_found
    // even when the record is missing too.
    ofa2_section s;
    if (!ofa2_section_of(params, id, section, &s) || size != kOfa2Section)
        return ka_err_not_found;
    // The core tests the records first; a direct call without one writes nothing.
    if (!s.record || !destination)
        return ka_err_argument;
    return ka_p2p_fields_encode(s.fields, {s.record, kOfa2RecordSize}, destination, size);
}

ka_err ka_p2p_ofs_ofa_2_kernel_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                               const void *source, uint32_t size)
{
    ofa2_section s;
    if (!ofa2_section_of(params, id, section, &s) || size != kOfa2Section)
        return ka_err_not_found;
    if (!s.record || !source)
        return ka_err_argument;
    // slot() hands out const pointers; the cast restores write access to the record, which is
    // filled in place and must already exist.
    return ka_p2p_fields_decode(s.fields, source, size, const_cast<uint8_t *>(s.record), kOfa2RecordSize);
}

ka_err ka_p2p_ofs_ofa_2_mp_fill_fragment_param(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t, uint32_t,
                                               const ka_p2p_fragment_desc *fragment, uint32_t size, void *entry)
{
    if (size != KA_P2P_OFA_2_ENTRY_SIZE)
        return ka_err_not_found;
    // Words 11 and 12 (bytes 44 to 51) lie outside both OFA2 section layouts and reach the kernel
    // through this entry. A null handle ends in the same ka_err_argument as a missing record.
    const uint8_t *mp = handle ? slot(&handle->params, SLOT_OFA2_MP) : nullptr;
    if (!mp || !fragment || !entry)
        return ka_err_argument;
    // Only the leftmost fragment carries the horizontal crop; every one carries the vertical crop.
    const ka_p2p_ofa_2_fragment_entry words = {word_of(mp, 12), fragment->x == 0 ? word_of(mp, 11) : 0, fragment->width,
                                               fragment->height, 0};
    // The reserved word goes out as 0 with the rest. With word 12 at 4 and word 11 at 8, a
    // fragment at x 0 gets crops 4 and 8, and one at x 1024 gets 4 and 0.
    std::memcpy(entry, &words, sizeof words);
    return ka_err_none;
}

// The common section (section 0 of kernels 156 and 181) back into the MP record.
ka_err ka_p2p_ofs_ofa_2_decode_common(const void *source, ka_p2p_param_table *params)
{
    return ka_p2p_ofs_ofa_2_kernel_param_in_decode(params, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 0, source, kOfa2Section);
}

// The four kernels' named operations over the family's, and the operation sets their records take.
#define KA_P2P_DEFINE_OFA_2_KERNEL(id, ops, has_params_fn, is_enabled_fn, param_in_encode_fn, param_in_decode_fn,      \
                                   fragment_param_fn)                                                                  \
    bool has_params_fn(const ka_p2p_param_table *params, ka_p2p_kernel_id)                                             \
    {                                                                                                                  \
        return ka_p2p_ofs_ofa_2_kernel_has_params(params, id);                                                         \
    }                                                                                                                  \
    bool is_enabled_fn(const ka_p2p_param_table *params)                                                               \
    {                                                                                                                  \
        return ka_p2p_ofs_ofa_2_kernel_is_enabled(params);                                                             \
    }                                                                                                                  \
    ka_err param_in_encode_fn(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)    \
    {                                                                                                                  \
        return ka_p2p_ofs_ofa_2_kernel_param_in_encode(params, id, section, destination, size);                        \
    }                                                                                                                  \
    ka_err param_in_decode_fn(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)         \
    {                                                                                                                  \
        return ka_p2p_ofs_ofa_2_kernel_param_in_decode(params, id, section, source, size);                             \
    }                                                                                                                  \
    const ka_p2p_kernel_ops ops = [] {                                                                                 \
        ka_p2p_kernel_ops o = ka_p2p_record_kernel_ops_of(has_params_fn, is_enabled_fn, param_in_encode_fn,            \
                                                          param_in_decode_fn, nullptr, nullptr);                       \
        o.fragment_param = fragment_param_fn;                                                                          \
        return o;                                                                                                      \
    }();
// Each expansion fixes the kernel id in its wrappers, so the id passed to has-params is ignored.
// The operation sets are const at namespace scope and would have internal linkage without the
// extern declarations in the header. The MP kernel sets a fragment filler; the other three pass
// nullptr.
KA_P2P_OFA_2_KERNELS(KA_P2P_DEFINE_OFA_2_KERNEL)
#undef KA_P2P_DEFINE_OFA_2_KERNEL

void ka_p2p_ofs_ofa_2_init_descriptor(ka_p2p_kernel_desc *record)
{
    ka_p2p_desc_init_row(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2, record);
}

void ka_p2p_ofs_ofa_2_mp_init_descriptor(ka_p2p_kernel_desc *record)
{
    ka_p2p_desc_init_row(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, record);
}

void ka_p2p_ofs_ofa_2_dp_init_descriptor(ka_p2p_kernel_desc *record)
{
    ka_p2p_desc_init_row(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP, record);
}

void ka_p2p_ofs_ofa_2_ppp_init_descriptor(ka_p2p_kernel_desc *record)
{
    ka_p2p_desc_init_row(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_PPP, record);
}

// ---- OFA-1: the same outputs with whole-word stores, a 3-bit format and no bit depth ----------------------------

namespace
{

// The output sections of each OFA-1 kernel: record slot, and the scaler whose use the fifth word reports (kernel
// 178; -1: the record's flag C, NONE: 0).
struct ofa1_section
{
    int16_t record;
    // A slot number asks that scaler's record, -1 takes word 4 of the output record, and NONE
    // writes 0. The -1 equals COMMON in value but not in meaning.
    int16_t scaler;
};

// After the common section the order is DP, MP, PPP, where OFA2 puts MP first, so section numbers
// differ between the generations.
constexpr ofa1_section kOfa1Expanded[] = {{COMMON, -1}, {SLOT_OFA1_DP, -1}, {SLOT_OFA1_MP, -1}, {SLOT_OFA1_PPP, -1}};
constexpr ofa1_section kOfa1Isp[] = {
    {SLOT_OFA1_DP, SLOT_SCALER_DP}, {SLOT_OFA1_MP, NONE}, {SLOT_OFA1_PPP, SLOT_SCALER_PPP}};

// Sizes, encoding and decoding all look sections up here, so they agree on which exist. Null
// stands for another kernel id or an index past the row.
const ofa1_section *ofa1_section_of(ka_p2p_kernel_id id, uint32_t section)
{
    if (id == KA_P2P_PSYS_KERNEL_ID_OFS_OFA_1_EXPANDED && section < std::size(kOfa1Expanded))
        return &kOfa1Expanded[section];
    if (id == KA_P2P_PSYS_KERNEL_ID_OFS_ISP_OFA_1_EXPANDED && section < std::size(kOfa1Isp))
        return &kOfa1Isp[section];
    return nullptr;
}

bool active(const ka_p2p_param_table *params, int16_t s)
{
    const uint8_t *r = slot(params, s);
    // Word 9 marks the output as in use. The decoder below sets it to 1, so a decoded section
    // reports its full size again.
    return r && word_of(r, 9) == 1;
}

} // namespace

uint32_t ka_p2p_ofs_ofa_1_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section)
{
    const ofa1_section *s = ofa1_section_of(id, section);
    if (!s)
        return 0;
    // The common section is laid out with the DP output and filled from the MP record: it needs both.
    if (s->record == COMMON)
        return slot(params, SLOT_OFA1_DP) && slot(params, SLOT_OFA1_MP) ? 16 : 0;
    return active(params, s->record) ? 20 : 0;
}

uint32_t ka_p2p_ofs_isp_ofa_1_expanded_program_section_size(const ka_p2p_param_table *params, uint32_t section)
{
    static constexpr int16_t outputs[3] = {SLOT_OFA1_DP, SLOT_OFA1_MP, SLOT_OFA1_PPP};
    // These two depend on the scaler record being there, not on whether the scaler runs.
    if (section == 0 || section == 1)
        return slot(params, section == 0 ? SLOT_SCALER_DP : SLOT_SCALER_PPP) ? 16 : 0;
    if (section >= 2 && section <= 4)
        return active(params, outputs[section - 2]) ? 8 : 0;
    // Section 5 has its 24 bytes whatever the records hold, even with a null table.
    return section == 5 ? 24 : 0;
}

ka_err ka_p2p_ofs_ofa_1_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                        void *destination, uint32_t size)
{
    const ofa1_section *s = ofa1_section_of(id, section);
    const uint8_t *r = s ? slot(params, s->record == COMMON ? int16_t{SLOT_OFA1_MP} : s->record) : nullptr;
    // Nothing for an index without a section or a record that is absent; the sizes keep such sections empty.
    if (!r || !destination)
        return ka_err_none;
    // The factors sit in record words 5 to 8 and each keeps its low three bits, so a stored 9 goes
    // out as 1.
    if (s->record == COMMON)
    {
        // A buffer that is too small is left untouched and still gives ka_err_none; the section
        // size function tells the length needed.
        if (size < 16)
            return ka_err_none;
        for (uint32_t w = 0; w < 4; ++w)
            put(destination, w, word_of(r, 5 + w) & 7);
        return ka_err_none;
    }
    if (size < 20)
        return ka_err_none;
    uint32_t fifth = word_of(r, 4) & 1;
    if (s->scaler == NONE)
        fifth = 0;
    else if (s->scaler >= 0)
    {
        const uint8_t *scaler = slot(params, s->scaler);
        // A zero in the scaler record's first word means the scaler is in use. For DP of kernel
        // 178, a 0 there sends 1, while a 1 there or an absent scaler record sends 0.
        fifth = scaler && word_of(scaler, 0) == 0 ? 1 : 0;
    }
    // Section order is not record order: the mode in record word 0 goes out fourth. The decoder
    // undoes the same permutation, so both must change together.
    const uint32_t words[5] = {word_of(r, 1) & 7, word_of(r, 2) & 1, word_of(r, 3) & 1, word_of(r, 0) & 3, fifth};
    for (uint32_t w = 0; w < 5; ++w)
        put(destination, w, words[w]);
    return ka_err_none;
}

ka_err ka_p2p_ofs_ofa_1_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                        const void *source, uint32_t size)
{
    const ofa1_section *s = ofa1_section_of(id, section);
    if (!s || !params || !source)
        return ka_err_none;
    const auto *in = static_cast<const uint8_t *>(source);
    const auto record = [&](int16_t slot_index) { return const_cast<uint8_t *>(slot(params, slot_index)); };
    // The encoder reads the factors from the MP record, but here they go to each of the three
    // records that exists, as whole words without the encoder's masks.
    if (s->record == COMMON)
    {
        if (size < 16)
            return ka_err_none;
        // The factors are one set for the three outputs.
        for (int16_t out : {SLOT_OFA1_DP, SLOT_OFA1_MP, SLOT_OFA1_PPP})
            if (uint8_t *r = record(out))
                for (uint32_t w = 0; w < 4; ++w)
                    put(r, 5 + w, word_of(in, w));
        return ka_err_none;
    }
    uint8_t *r = record(s->record);
    if (!r || size < 20)
        return ka_err_none;
    put(r, 1, word_of(in, 0));
    put(r, 2, word_of(in, 1));
    put(r, 3, word_of(in, 2));
    put(r, 0, word_of(in, 3));
    // A section has a size only for an output in use, so receiving one marks the record active.
    // Otherwise a fresh record would report size 0 afterwards.
    put(r, 9, 1);
    // The fifth word returns to its source: record word 4 for kernel 177, the scaler record for DP
    // and PPP of 178. There a 0 marks the scaler unused by writing 1 to its first word, and a
    // nonzero value changes nothing. For MP of 178 it is dropped.
    if (s->scaler == -1)
        put(r, 4, word_of(in, 4));
    else if (s->scaler >= 0)
        if (uint8_t *scaler = record(s->scaler); scaler && word_of(in, 4) == 0)
            put(scaler, 0, 1);
    return ka_err_none;
}
