// TNR5 2.1 (kernel 72, slots 49 and 50) and TNR5 2.2 (kernel 122, slots 76 and 50): one body over a per-id table.
// Each section joins rows of the generation's own record and rows of the record both share (slot 50); word copies
// move a parameter word whole, tables go out as u16 in parameter order.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
constexpr uint32_t kSharedSlot = 50;

constexpr ka_p2p_field copy(uint32_t payload, uint32_t word, uint16_t count = 1)
{
    return ka_p2p_field_run(payload, word, 0, 32, count, 4);
}

// ---- TNR5 2.1 --------------------------------------------------------------------------------------------------

constexpr ka_p2p_field k21Section0[] = {
    copy(2688, 0),      copy(0, 1, 131), copy(1548, 132, 6), copy(1828, 138), copy(1836, 139), copy(1840, 140),
    copy(1832, 141),    copy(1844, 142), copy(1848, 143),    copy(2696, 144), copy(2692, 145), copy(1852, 146, 4),
    copy(2124, 150, 3), copy(2700, 153), copy(2680, 154),    copy(2676, 155),
};
constexpr auto k21Section1 = ka_p2p_rows_of({
    ka_p2p_u16_run{524, 0, 256, S},
    ka_p2p_u16_run{1572, 256, 64, S},
    ka_p2p_u16_run{1868, 320, 64},
});
constexpr ka_p2p_field k21Section2[] = {copy(2688, 0), copy(2136, 1, 6), copy(2672, 7), copy(2700, 8)};
constexpr auto k21Section3 = ka_p2p_rows_of({ka_p2p_u16_run{2160, 0, 128}});

// ---- TNR5 2.2 --------------------------------------------------------------------------------------------------

constexpr ka_p2p_field k22Section0[] = {
    copy(2936, 0),     copy(0, 1, 3),     copy(1548, 4, 6), copy(2084, 10, 4), copy(2944, 14),    copy(2940, 15),
    copy(2100, 16, 4), copy(2372, 20, 3), copy(2928, 23),   copy(2924, 24),    copy(2384, 25, 6), copy(2920, 31),
};
constexpr auto k22Section1 = ka_p2p_rows_of({
    ka_p2p_u16_run{12, 0, 128},
    ka_p2p_u16_run{524, 128, 256, S},
    ka_p2p_u16_run{1572, 384, 128, S},
    ka_p2p_u16_run{2116, 512, 64},
    ka_p2p_u16_run{2408, 576, 128},
});
constexpr ka_p2p_field k22Section2[] = {
    copy(2936, 0),  copy(2092, 1, 6),  copy(2372, 7, 3), copy(2928, 10),
    copy(2924, 11), copy(2384, 12, 6), copy(2920, 18),
};
constexpr auto k22Section3 = ka_p2p_rows_of({
    ka_p2p_u16_run{2116, 0, 64},
    ka_p2p_u16_run{2408, 64, 128},
});

// ---- The shared record: its 64-entry table and the two words that close section 2 ------------------------------

constexpr ka_p2p_field k21SharedWords[] = {copy(256, 9, 2)};
constexpr ka_p2p_field k22SharedWords[] = {copy(256, 19, 2)};
constexpr ka_p2p_field k21SharedTable[] = {ka_p2p_field_u16_run(0, 128, 64, S)};
constexpr ka_p2p_field k22SharedTable[] = {ka_p2p_field_u16_run(0, 192, 64, S)};

struct section
{
    uint32_t size;
    ka_p2p_field_table own;
    ka_p2p_field_table shared;
};

struct member
{
    ka_p2p_kernel_id id;
    uint32_t slot;
    section sections[4];
};

const member kMembers[] = {
    {KA_P2P_PSYS_KERNEL_ID_TNR5_2_1,
     49,
     {{624, ka_p2p_fields_of(k21Section0), {}},
      {768, ka_p2p_fields_of(k21Section1), {}},
      {44, ka_p2p_fields_of(k21Section2), ka_p2p_fields_of(k21SharedWords)},
      {384, ka_p2p_fields_of(k21Section3), ka_p2p_fields_of(k21SharedTable)}}},
    {KA_P2P_PSYS_KERNEL_ID_TNR5_2_2,
     76,
     {{128, ka_p2p_fields_of(k22Section0), {}},
      {1408, ka_p2p_fields_of(k22Section1), {}},
      {84, ka_p2p_fields_of(k22Section2), ka_p2p_fields_of(k22SharedWords)},
      {512, ka_p2p_fields_of(k22Section3), ka_p2p_fields_of(k22SharedTable)}}},
};

const member *member_of(ka_p2p_kernel_id id)
{
    for (const member &m : kMembers)
        if (m.id == id)
            return &m;
    return nullptr;
}

// The two records of a member; 32 when either slot is empty.
struct records
{
    const uint8_t *own = nullptr;
    const uint8_t *shared = nullptr;
    ka_err status = ka_err_argument;
};

records records_of(const ka_p2p_param_table *params, const member &m)
{
    if (!params || !params->slots[m.slot] || !params->slots[kSharedSlot])
        return {};
    return {params->slots[m.slot], params->slots[kSharedSlot], ka_err_none};
}

ka_err encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t index, void *destination, uint32_t size)
{
    const member *m = member_of(id);
    if (!m)
        return ka_err_not_found;
    if (index >= std::size(m->sections))
        return ka_err_none;
    const section &s = m->sections[index];
    if (size < s.size)
        return ka_err_not_found;
    const records r = records_of(params, *m);
    if (r.status != ka_err_none)
        return r.status;
    if (const ka_err status =
            ka_p2p_fields_encode(s.own, {r.own, ka_p2p_slot_payload_size(m->slot)}, destination, size);
        status != ka_err_none)
        return status;
    return ka_p2p_fields_encode(s.shared, {r.shared, ka_p2p_slot_payload_size(kSharedSlot)}, destination, size);
}

ka_err decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t index, const void *source, uint32_t size)
{
    const member *m = member_of(id);
    if (!m)
        return ka_err_not_found;
    if (index >= std::size(m->sections))
        return ka_err_none;
    const section &s = m->sections[index];
    if (size < s.size)
        return ka_err_not_found;
    if (const records r = records_of(params, *m); r.status != ka_err_none)
        return r.status;
    // Only the inverse decoders write into slot payloads.
    auto *own = const_cast<uint8_t *>(params->slots[m->slot]);
    auto *shared = const_cast<uint8_t *>(params->slots[kSharedSlot]);
    if (const ka_err status = ka_p2p_fields_decode(s.own, source, size, own, ka_p2p_slot_payload_size(m->slot));
        status != ka_err_none)
        return status;
    return ka_p2p_fields_decode(s.shared, source, size, shared, ka_p2p_slot_payload_size(kSharedSlot));
}

} // namespace

const ka_p2p_field ka_p2p_tnr5_2_1_checks[] = {
    ka_p2p_field_check_run(0, 0, 0, 8),
    ka_p2p_field_check_run(4, 520, 0, 32767),
    ka_p2p_field_check_run(524, 1560, -32768, 32767),
    ka_p2p_field_check_run(1564, 1568, 1, 15),
    ka_p2p_field_check_run(1572, 1824, -32768, 32767),
    ka_p2p_field_check_run(1828, 1828, 1, 15),
    ka_p2p_field_check_run(1832, 1832, 0, 15),
    ka_p2p_field_check_run(1836, 2676, 0, 32767),
    ka_p2p_field_check_run(2680, 2680, -32768, 32767),
    ka_p2p_field_check_run(2684, 2684, 0, 1),
    ka_p2p_field_check_run(2688, 2688, 0, 32767),
    ka_p2p_field_check_run(2692, 2696, -128, 127),
    ka_p2p_field_check_run(2700, 2700, 0, 1),
};

const ka_p2p_field ka_p2p_tnr5_2_2_checks[] = {
    ka_p2p_field_check_run(0, 0, 0, 8),
    ka_p2p_field_check_run(4, 520, 0, 32767),
    ka_p2p_field_check_run(524, 1560, -32768, 32767),
    ka_p2p_field_check_run(1564, 1568, 1, 15),
    ka_p2p_field_check_run(1572, 2080, -32768, 32767),
    ka_p2p_field_check_run(2084, 2084, 1, 15),
    ka_p2p_field_check_run(2088, 2088, 0, 15),
    ka_p2p_field_check_run(2092, 2108, 0, 32767),
    ka_p2p_field_check_run(2112, 2112, -32767, 0),
    ka_p2p_field_check_run(2116, 2392, 0, 32767),
    ka_p2p_field_check_run(2396, 2396, -32767, 0),
    ka_p2p_field_check_run(2400, 2924, 0, 32767),
    ka_p2p_field_check_run(2928, 2928, -32768, 32767),
    ka_p2p_field_check_run(2932, 2932, 0, 1),
    ka_p2p_field_check_run(2936, 2936, 0, 32767),
    ka_p2p_field_check_run(2940, 2944, -128, 127),
};

namespace
{
constexpr ka_p2p_field kSharedChecks[] = {ka_p2p_field_check_run(0, 260, -32768, 32767)};
}

ka_err ka_p2p_tnr5_2_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size)
{
    return encode(params, id, section, destination, size);
}

ka_err ka_p2p_tnr5_2_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     const void *source, uint32_t size)
{
    return decode(params, id, section, source, size);
}

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_tnr5_2_1_param_in_encode, ka_p2p_tnr5_2_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_TNR5_2_1)
KA_P2P_DEFINE_CHECK(ka_p2p_tnr5_2_1_check_params, KA_P2P_PSYS_KERNEL_ID_TNR5_2_1)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_tnr5_2_2_param_in_encode, ka_p2p_tnr5_2_2_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_TNR5_2_2)
KA_P2P_DEFINE_CHECK(ka_p2p_tnr5_2_2_check_params, KA_P2P_PSYS_KERNEL_ID_TNR5_2_2)

ka_err ka_p2p_tnr5_common_check_params(const uint8_t *payload)
{
    return ka_p2p_fields_check(ka_p2p_fields_of(kSharedChecks), payload, ka_p2p_slot_payload_size(kSharedSlot));
}

void ka_p2p_module_encode_table_section(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                        void *destination)
{
    if (const member *m = member_of(id); m && section < std::size(m->sections))
        encode(params, id, section, destination, m->sections[section].size);
}

void ka_p2p_module_decode_table_section(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                        const void *source)
{
    if (const member *m = member_of(id); m && section < std::size(m->sections))
        decode(params, id, section, source, m->sections[section].size);
}

#define KA_P2P_DEFINE_TABLE_SECTION_ROUTINES(encode_section, decode_section, id, section)                              \
    void encode_section(const ka_p2p_param_table *params, void *destination)                                           \
    {                                                                                                                  \
        ka_p2p_module_encode_table_section(params, id, section, destination);                                          \
    }                                                                                                                  \
    void decode_section(const void *source, ka_p2p_param_table *params)                                                \
    {                                                                                                                  \
        ka_p2p_module_decode_table_section(params, id, section, source);                                               \
    }
KA_P2P_TABLE_SECTION_ROUTINES(KA_P2P_DEFINE_TABLE_SECTION_ROUTINES)
#undef KA_P2P_DEFINE_TABLE_SECTION_ROUTINES
