// The four ISL padders (kernels 151-154, slots 98-101): one enable word, and per fragment its width in pixel pairs
// with the padding at the frame's outer borders, which only the outer fragments carry.
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_pixelformatter.h"

#include <cstring>

namespace
{

constexpr ka_p2p_kernel_id kFirst = KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A;
constexpr uint32_t kUuids[] = {19728, 40136, 49213, 23317};

constexpr ka_p2p_field kParamIn[] = {{0, 0, 0, 1}, {16, 0, 8, 1}};

constexpr ka_p2p_field kProgram[] = {
    // The decoder keeps the width in pixel pairs in the half-width word.
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16, 12, 0, 1),
    ka_p2p_field_ranged({4, 0, 16, 8, KA_P2P_FIELD_FIRST_COLUMN}, 0, 64),
    ka_p2p_field_ranged({8, 0, 24, 8, KA_P2P_FIELD_LAST_COLUMN}, 0, 64),
};

} // namespace

const ka_p2p_section_layout ka_p2p_padder_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kParamIn)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
};

namespace
{

constexpr ka_p2p_field kFragmentSize[] = {
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 0, 16, 16),
};

} // namespace

// The Bayer padder V2 is the Bayer padder with the fragment's size in a second program section.
const ka_p2p_section_layout ka_p2p_padder_bayer_a_v2_sections[3] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kParamIn)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
    {KA_P2P_SECTION_PROGRAM, 1, 4, ka_p2p_fields_of(kFragmentSize)},
};

ka_err ka_p2p_vertical_padder_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t,
                                                  const ka_p2p_fragment_desc *, uint32_t size, void *entry, void *)
{
    const uint8_t *record = params ? params->slots[171] : nullptr;
    if (!record || !entry)
        return ka_err_argument;
    if (size < 2)
        return ka_err_not_found;
    uint32_t rows[2];
    std::memcpy(rows, record, sizeof rows);
    const uint8_t padding[2] = {static_cast<uint8_t>(rows[0]), static_cast<uint8_t>(rows[1])};
    std::memcpy(entry, padding, sizeof padding);
    return ka_err_none;
}

const ka_p2p_field ka_p2p_padder_checks[] = {ka_p2p_field_ranged({12, 0, 0, 32}, 0, 4096)};

void ka_p2p_padder_init_desc(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record)
{
    if (!record || id < kFirst || id > KA_P2P_ISL_PS_KERNEL_PADDER_YUV_C)
        return;
    record->param_in_count = 1;
    record->param_in_sizes[0] = 4;
    record->param_in_always[0] = 1;
    record->program_count = 1;
    record->program_sizes[0] = 4;
    record->program_always[0] = 0;
    record->dependency_count = 1;
    record->dependency_uuids[0] = kUuids[id - kFirst];
}

ka_err ka_p2p_padder_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size)
{
    return ka_p2p_module_param_in_encode(params, id, section, destination, size);
}

namespace
{

// A padder's program section from its record, whose header gives the frame width.
ka_err program_encode_from_record(ka_p2p_kernel_id id, const ka_p2p_record_entry *record, uint32_t section,
                                  const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    const ka_p2p_record_view view = ka_p2p_record_view_of(record);
    if (!view)
        return ka_err_none;
    uint16_t width;
    std::memcpy(&width, record->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    return ka_p2p_module_program_encode_from(id, section, view.data, view.size, width, fragment, destination, size);
}

} // namespace

ka_err ka_p2p_padder_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                    const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    return program_encode_from_record(kFirst, record, section, fragment, destination, size);
}

ka_err ka_p2p_padder_bayer_a_v2_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                               const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    return program_encode_from_record(KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2, record, section, fragment, destination,
                                      size);
}

ka_err ka_p2p_padder_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *payload, uint32_t size,
                                     ka_p2p_param_table *params)
{
    return ka_p2p_module_param_in_decode(params, id, section, payload, size);
}

ka_err ka_p2p_padder_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *payload, uint32_t size,
                                    ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(id, section, payload, size, params);
}

KA_P2P_DEFINE_CHECK(ka_p2p_padder_check_params, kFirst)
