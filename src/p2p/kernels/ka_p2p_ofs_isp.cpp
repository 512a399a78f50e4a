// The output formatter's control words: OFS OF (kernel 34) sends the formatter settings of the display, main and
// post-processing streams (slots 22-24), OFS ISP (kernel 37, and the program sections of 178) sends them with the
// scalers' on/off state, each stream's crop origin (croppers in slots 45-47) and, per fragment, the size each stream
// writes. A stream's sections exist only while its record does.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

#include <cstring>

namespace
{

constexpr ka_p2p_kernel_id kOf = KA_P2P_PSYS_KERNEL_ID_OFS_OF;
constexpr uint32_t kFormatterSlot = 22, kCropperSlot = 45, kFormatterSize = 40, kCropperSize = 32;

// The 20-byte block of one formatter payload; the switches go out inverted.
constexpr ka_p2p_field kFormatter[] = {
    ka_p2p_field_ranged({4, 0, 0, 3}, 0, 7),
    ka_p2p_field_ranged({8, 1, 0, 1, KA_P2P_FIELD_NEGATED}, 0, 1),
    {12, 2, 0, 1, KA_P2P_FIELD_NEGATED},
    ka_p2p_field_ranged({0, 3, 0, 2}, 0, 2),
    ka_p2p_field_ranged({16, 4, 0, 1, KA_P2P_FIELD_NEGATED}, 0, 1),
};

// What is left of the block for a stream without its record: only what word 4 says of the scaler.
constexpr ka_p2p_field kWord4[] = {kFormatter[4]};

// OFS OF section 0: the main path's four 3-bit values.
constexpr ka_p2p_field kMainModes[] = {ka_p2p_field_ranged(ka_p2p_field_run(20, 0, 0, 3, 4, 4), 0, 4)};

// A scaler's four copied words (program sections 0 and 1).
constexpr ka_p2p_field kScalerWords[] = {ka_p2p_field_run(4, 0, 0, 32, 4, 4)};

// A stream's crop origin: the left crop only for a fragment at column 0, the top crop for every fragment.
constexpr ka_p2p_field kCropOrigin[] = {{4, 0, 0, 32, KA_P2P_FIELD_FIRST_COLUMN}, {8, 1, 0, 32}};

// Section 5: the widths and heights of the three streams, from a 24-byte array of u32 (DP, MP, PPP widths, then
// heights).
constexpr ka_p2p_field kStreamSizes[] = {ka_p2p_field_run(0, 0, 0, 32, 6, 4)};

constexpr ka_p2p_field kCropperChecks[] = {
    ka_p2p_field_ranged({0, 0, 0, 32}, 0, 1),
    ka_p2p_field_ranged(ka_p2p_field_run(4, 0, 0, 32, 6, 4), 0, 65535),
};

const uint8_t *slot(const ka_p2p_param_table *params, uint32_t s)
{
    return params ? params->slots[s] : nullptr;
}

uint32_t u32(const uint8_t *payload, uint32_t offset)
{
    uint32_t v = 0;
    if (payload)
        std::memcpy(&v, payload + offset, 4);
    return v;
}

bool scaler_active(const ka_p2p_param_table *params, uint32_t scaler)
{
    const uint8_t *p = slot(params, KA_P2P_OFS_SC_SLOT + scaler);
    return p && u32(p, 0) == 0;
}

// The formatter block of one stream, on a copy of its payload (zeros when absent) whose switch at byte 16 says
// what word 4 carries.
ka_err encode_formatter(const uint8_t *formatter, int32_t word4_switch, void *destination, uint32_t size)
{
    uint8_t copy[kFormatterSize] = {};
    if (formatter)
        std::memcpy(copy, formatter, kFormatterSize);
    if (word4_switch >= 0 || !formatter)
    {
        const int32_t value = word4_switch >= 0 ? word4_switch : 1;
        std::memcpy(copy + 16, &value, 4);
    }
    return ka_p2p_fields_encode(formatter ? ka_p2p_fields_of(kFormatter) : ka_p2p_fields_of(kWord4),
                                {copy, kFormatterSize}, destination, size);
}

// Section 0 of kernel 37 carries SC0's state in word 4 and section 2 SC1's; section 1 carries 0.
int32_t isp_word4_switch(const ka_p2p_param_table *params, uint32_t section)
{
    if (section == 1)
        return 1;
    return scaler_active(params, section == 0 ? 0 : 1) ? 0 : 1;
}

ka_err decode_into(ka_p2p_field_table table, const void *source, uint32_t size, const uint8_t *payload,
                   uint32_t payload_size)
{
    if (!payload)
        return ka_err_argument;
    return ka_p2p_fields_decode(table, source, size, const_cast<uint8_t *>(payload), payload_size);
}

} // namespace

uint32_t ka_p2p_ofs_of_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section)
{
    switch (section)
    {
    case 0:
        return slot(params, kFormatterSlot + 1) ? 16 : 0;
    case 1:
    case 2:
    case 3:
        return slot(params, kFormatterSlot + section - 1) ? 20 : 0;
    default:
        return 0;
    }
}

uint32_t ka_p2p_ofs_isp_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section)
{
    return section < 3 && slot(params, kFormatterSlot + section) ? 20 : 0;
}

uint32_t ka_p2p_ofs_isp_program_section_size(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *,
                                             ka_p2p_kernel_id, uint32_t section, void *, uint32_t)
{
    if (section < 2)
        return slot(params, KA_P2P_OFS_SC_SLOT + section) ? 16 : 0;
    if (section < 5)
        return slot(params, kFormatterSlot + section - 2) ? 8 : 0;
    return section == 5 ? 24 : 0;
}

ka_err ka_p2p_ofs_of_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                     uint32_t size)
{
    if (section <= 3 && (!destination || size < (section == 0 ? 16u : 20u)))
        return ka_err_not_found;
    if (section == 0)
    {
        const uint8_t *main = slot(params, kFormatterSlot + 1);
        uint8_t copy[kFormatterSize] = {};
        if (main)
            std::memcpy(copy, main, kFormatterSize);
        return ka_p2p_fields_encode(ka_p2p_fields_of(kMainModes), {copy, kFormatterSize}, destination, size);
    }
    if (section <= 3)
        return encode_formatter(slot(params, kFormatterSlot + section - 1), -1, destination, size);
    return ka_err_none;
}

ka_err ka_p2p_ofs_isp_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size)
{
    if (section > 2)
        return ka_err_none;
    if (!destination || size < 20)
        return ka_err_not_found;
    return encode_formatter(slot(params, kFormatterSlot + section), isp_word4_switch(params, section), destination,
                            size);
}

ka_err ka_p2p_ofs_isp_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                     const ka_p2p_fragment_desc *fragment, uint32_t fragment_index,
                                     uint32_t fragment_count, void *destination, uint32_t size)
{
    if (!fragment)
        return ka_err_argument;
    if (section < 2)
    {
        uint8_t copy[20] = {};
        if (const uint8_t *scaler = slot(params, KA_P2P_OFS_SC_SLOT + section))
            std::memcpy(copy, scaler, sizeof copy);
        return ka_p2p_fields_encode(ka_p2p_fields_of(kScalerWords), {copy, sizeof copy}, destination, size);
    }
    if (section < 5)
    {
        uint8_t copy[12] = {};
        const uint8_t *cropper = slot(params, kCropperSlot + section - 2);
        if (cropper && u32(cropper, 0) == 0)
            std::memcpy(copy, cropper, sizeof copy);
        return ka_p2p_fields_encode(ka_p2p_fields_of(kCropOrigin), {copy, sizeof copy, fragment}, destination, size);
    }
    if (section != 5)
        return ka_err_none;
    // The main path has no scaler; a scaled stream writes what its configuration block makes of this fragment.
    uint8_t configuration[KA_P2P_OFS_SC_CONFIG_SIZE];
    (void)ka_p2p_ofs_sc_calc_config(params, fragment_index, fragment_count, configuration);
    uint32_t sizes[6] = {0, fragment->width, 0, 0, fragment->height, 0};
    for (uint32_t s = 0; s < 2; ++s)
    {
        const uint8_t *scaler = slot(params, KA_P2P_OFS_SC_SLOT + s);
        const uint32_t stream = s == 0 ? 0 : 2;
        if (!scaler)
            continue;
        if (u32(scaler, 0) != 0)
        {
            sizes[stream] = fragment->width;
            sizes[stream + 3] = fragment->height;
            continue;
        }
        const uint8_t *block = configuration + s * KA_P2P_OFS_SC_BLOCK_SIZE;
        sizes[stream] = u32(block, 44);
        sizes[stream + 3] = u32(block, 48);
    }
    uint8_t words[sizeof sizes];
    std::memcpy(words, sizes, sizeof sizes);
    return ka_p2p_fields_encode(ka_p2p_fields_of(kStreamSizes), {words, sizeof words}, destination, size);
}

ka_err ka_p2p_ofs_of_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)
{
    if (section == 0)
        return decode_into(ka_p2p_fields_of(kMainModes), payload, size, slot(params, kFormatterSlot + 1),
                           kFormatterSize);
    if (section <= 3)
        return decode_into(ka_p2p_fields_of(kFormatter), payload, size, slot(params, kFormatterSlot + section - 1),
                           kFormatterSize);
    return ka_err_not_found;
}

ka_err ka_p2p_ofs_isp_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)
{
    if (section > 2)
        return ka_err_not_found;
    const uint8_t *formatter = slot(params, kFormatterSlot + section);
    uint8_t copy[kFormatterSize] = {};
    if (formatter)
        std::memcpy(copy, formatter, kFormatterSize);
    if (const ka_err s = ka_p2p_fields_decode(ka_p2p_fields_of(kFormatter), payload, size, copy, kFormatterSize);
        s != ka_err_none)
        return s;
    // Word 4 of the scaled streams is the scaler's state: it goes back into the scaler's word 0 when it is there.
    const uint8_t *scaler = section == 1 ? nullptr : slot(params, KA_P2P_OFS_SC_SLOT + (section == 0 ? 0 : 1));
    if (scaler)
        std::memcpy(const_cast<uint8_t *>(scaler), copy + 16, 4);
    if (formatter)
    {
        if (scaler)
            std::memcpy(copy + 16, formatter + 16, 4);
        std::memcpy(const_cast<uint8_t *>(formatter), copy, kFormatterSize);
    }
    return ka_err_none;
}

ka_err ka_p2p_ofs_isp_program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)
{
    if (section < 2)
        return decode_into(ka_p2p_fields_of(kScalerWords), payload, size, slot(params, KA_P2P_OFS_SC_SLOT + section),
                           KA_P2P_OFS_SC_PAYLOAD_SIZE);
    if (section < 5)
        return decode_into(ka_p2p_fields_of(kCropOrigin), payload, size, slot(params, kCropperSlot + section - 2),
                           kCropperSize);
    if (section != 5)
        return ka_err_not_found;
    if (size < 24 || !payload)
        return ka_err_not_found;
    uint32_t sizes[6];
    std::memcpy(sizes, payload, sizeof sizes);
    for (uint32_t stream = 0; stream < 3; ++stream)
        if (const uint8_t *cropper = slot(params, kCropperSlot + stream))
        {
            std::memcpy(const_cast<uint8_t *>(cropper) + 12, &sizes[stream], 4);
            std::memcpy(const_cast<uint8_t *>(cropper) + 16, &sizes[stream + 3], 4);
        }
    return ka_err_none;
}

ka_err ka_p2p_ofs_of_check_params(const uint8_t *payload)
{
    return ka_p2p_fields_check(ka_p2p_fields_of(kFormatter), payload, kFormatterSize) == ka_err_none &&
                   ka_p2p_fields_check(ka_p2p_fields_of(kMainModes), payload, kFormatterSize) == ka_err_none
               ? ka_err_none
               : ka_err_argument;
}

ka_err ka_p2p_ofs_isp_check_params(const uint8_t *payload)
{
    if (ka_p2p_fields_check(ka_p2p_fields_of(kCropperChecks), payload, kCropperSize) != ka_err_none)
        return ka_err_argument;
    // The crop's far corner stays inside the stream.
    const int32_t width = static_cast<int32_t>(u32(payload, 12)), height = static_cast<int32_t>(u32(payload, 16));
    return static_cast<int32_t>(u32(payload, 20)) > width || static_cast<int32_t>(u32(payload, 24)) > height
               ? ka_err_argument
               : ka_err_none;
}

// ---- The module entries: OFS OF and ISP reach these through the kernel-id dispatchers ------------------------

ka_err ka_p2p_ofs_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                         void *destination, uint32_t size)
{
    return id == kOf ? ka_p2p_ofs_of_param_in_encode(params, section, destination, size)
                     : ka_p2p_ofs_isp_param_in_encode(params, section, destination, size);
}

ka_err ka_p2p_ofs_param_in_decode_module(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                         const void *source, uint32_t size)
{
    return id == kOf ? ka_p2p_ofs_of_param_in_decode(section, source, size, params)
                     : ka_p2p_ofs_isp_param_in_decode(section, source, size, params);
}

ka_err ka_p2p_ofs_isp_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                            const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                            uint32_t fragment_count, void *destination, uint32_t size)
{
    return ka_p2p_ofs_isp_program_encode(&handle->params, section, &fragments[fragment_index], fragment_index,
                                         fragment_count, destination, size);
}

ka_err ka_p2p_ofs_isp_program_decode_module(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,
                                            ka_p2p_param_table *params)
{
    return ka_p2p_ofs_isp_program_decode(section, source, size, params);
}
