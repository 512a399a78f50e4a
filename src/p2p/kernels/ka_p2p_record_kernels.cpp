#include "p2p/kernels/ka_p2p_record_kernels.h"

#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <cstring>

namespace
{

const ka_p2p_record_section *section_of(const ka_p2p_record_section *sections, uint32_t count, uint32_t section,
                                        uint32_t size)
{
    return section < count && sections[section].size == size ? &sections[section] : nullptr;
}

// The kernel's records (null entries past its count), or false when one is missing.
bool records_of(const ka_p2p_record_kernel &k, const ka_p2p_param_table *params,
                const uint8_t *(&records)[KA_P2P_RECORD_KERNEL_MAX_RECORDS])
{
    if (!params || k.record_count > KA_P2P_RECORD_KERNEL_MAX_RECORDS)
        return false;
    for (uint32_t r = 0; r < KA_P2P_RECORD_KERNEL_MAX_RECORDS; ++r)
    {
        records[r] = nullptr;
        if (r >= k.record_count)
            continue;
        if (k.slots[r] >= KA_P2P_N_PARAM_SLOTS || !params->slots[k.slots[r]])
            return false;
        records[r] = params->slots[k.slots[r]];
    }
    return true;
}

// Every part reads a record of the kernel and, encoding, needs no fragment it is not given, so that the parts are
// written all or none.
bool parts_ready(const ka_p2p_record_kernel &k, const ka_p2p_record_section &s, const ka_p2p_fragment_desc *fragment,
                 bool encoding)
{
    for (uint32_t p = 0; p < s.part_count; ++p)
    {
        if (s.parts[p].record >= k.record_count)
            return false;
        const ka_p2p_field_table &t = s.parts[p].fields;
        for (uint32_t i = 0; i < t.count && encoding && !fragment; ++i)
        {
            const ka_p2p_field &f = t.fields[i];
            const bool constant =
                f.from == KA_P2P_FROM_PAYLOAD || f.from == KA_P2P_FROM_CONSTANT || f.from == KA_P2P_FROM_COMPUTED;
            if (!constant || (f.flags & (KA_P2P_FIELD_FIRST_COLUMN | KA_P2P_FIELD_LAST_COLUMN)))
                return false;
        }
    }
    return true;
}

ka_err encode(const ka_p2p_record_kernel &k, const ka_p2p_record_section *s, const ka_p2p_param_table *params,
              const ka_p2p_fragment_desc *fragment, uint32_t fragment_index, void *destination)
{
    if (!s)
        return ka_err_not_found;
    const uint8_t *records[KA_P2P_RECORD_KERNEL_MAX_RECORDS];
    if (!destination || !records_of(k, params, records))
        return ka_err_argument;
    if ((s->compute && !fragment) || !parts_ready(k, *s, fragment, true))
        return ka_err_argument;
    uint32_t computed[KA_P2P_RECORD_KERNEL_MAX_COMPUTED] = {};
    if (s->compute)
        if (const ka_err status = s->compute(records, *fragment, fragment_index, computed); status != ka_err_none)
            return status;
    for (uint32_t p = 0; p < s->part_count; ++p)
    {
        const uint8_t r = s->parts[p].record;
        const ka_p2p_field_input input{records[r], ka_p2p_slot_payload_size(k.slots[r]), fragment, 0,
                                       computed,   KA_P2P_RECORD_KERNEL_MAX_COMPUTED};
        if (const ka_err status = ka_p2p_fields_encode(s->parts[p].fields, input, destination, s->size);
            status != ka_err_none)
            return status;
    }
    return ka_err_none;
}

ka_err decode(const ka_p2p_record_kernel &k, const ka_p2p_record_section *s, ka_p2p_param_table *params,
              const void *source)
{
    if (!s)
        return ka_err_not_found;
    const uint8_t *records[KA_P2P_RECORD_KERNEL_MAX_RECORDS];
    if (!source || !records_of(k, params, records) || !parts_ready(k, *s, nullptr, false))
        return ka_err_argument;
    for (uint32_t p = 0; p < s->part_count; ++p)
    {
        const uint8_t r = s->parts[p].record;
        // The decoders restore the parameter layer's payloads in place.
        if (const ka_err status =
                ka_p2p_fields_decode(s->parts[p].fields, source, s->size, const_cast<uint8_t *>(records[r]),
                                     ka_p2p_slot_payload_size(k.slots[r]));
            status != ka_err_none)
            return status;
    }
    return ka_err_none;
}

} // namespace

bool ka_p2p_record_kernel_has_params(const ka_p2p_record_kernel &kernel, const ka_p2p_param_table *params)
{
    const uint8_t *records[KA_P2P_RECORD_KERNEL_MAX_RECORDS];
    return records_of(kernel, params, records);
}

bool ka_p2p_record_kernel_is_enabled(const ka_p2p_record_kernel &kernel, const ka_p2p_param_table *params)
{
    if (kernel.active == KA_P2P_ACTIVE_ALWAYS)
        return true;
    if (!params || kernel.active_slot >= KA_P2P_N_PARAM_SLOTS || !params->slots[kernel.active_slot] ||
        uint64_t{kernel.active_offset} + 4 > ka_p2p_slot_payload_size(kernel.active_slot))
        return false;
    uint32_t value;
    std::memcpy(&value, params->slots[kernel.active_slot] + kernel.active_offset, sizeof value);
    if (kernel.active == KA_P2P_ACTIVE_WHEN_EITHER)
    {
        if (value == kernel.active_value)
            return true;
        if (uint64_t{kernel.active_offset_2} + 4 > ka_p2p_slot_payload_size(kernel.active_slot))
            return false;
        std::memcpy(&value, params->slots[kernel.active_slot] + kernel.active_offset_2, sizeof value);
        return value == kernel.active_value;
    }
    return (value == kernel.active_value) == (kernel.active == KA_P2P_ACTIVE_WHEN_EQUAL);
}

ka_err ka_p2p_record_kernel_param_in_encode(const ka_p2p_record_kernel &kernel, const ka_p2p_param_table *params,
                                            uint32_t section, void *destination, uint32_t size)
{
    return encode(kernel, section_of(kernel.param_in, kernel.param_in_count, section, size), params, nullptr, 0,
                  destination);
}

ka_err ka_p2p_record_kernel_param_in_decode(const ka_p2p_record_kernel &kernel, ka_p2p_param_table *params,
                                            uint32_t section, const void *source, uint32_t size)
{
    return decode(kernel, section_of(kernel.param_in, kernel.param_in_count, section, size), params, source);
}

ka_err ka_p2p_record_kernel_program_encode(const ka_p2p_record_kernel &kernel, const ka_p2p_param_table *params,
                                           uint32_t section, const ka_p2p_fragment_desc *fragment,
                                           uint32_t fragment_index, void *destination, uint32_t size)
{
    return encode(kernel, section_of(kernel.program, kernel.program_count, section, size), params, fragment,
                  fragment_index, destination);
}

ka_err ka_p2p_record_kernel_program_decode(const ka_p2p_record_kernel &kernel, ka_p2p_param_table *params,
                                           uint32_t section, const void *source, uint32_t size)
{
    return decode(kernel, section_of(kernel.program, kernel.program_count, section, size), params, source);
}

const ka_p2p_record_kernel *ka_p2p_find_record_kernel(ka_p2p_kernel_id id)
{
    static const struct
    {
        ka_p2p_kernel_id id;
        const ka_p2p_record_kernel *kernel;
    } kernels[] = {
#define KA_P2P_RECORD_KERNEL_ENTRY(name, kernel_id) {kernel_id, &ka_p2p_##name##_kernel},
        KA_P2P_RECORD_KERNELS(KA_P2P_RECORD_KERNEL_ENTRY)
#undef KA_P2P_RECORD_KERNEL_ENTRY
    };
    for (const auto &k : kernels)
        if (k.id == id)
            return k.kernel;
    return nullptr;
}
