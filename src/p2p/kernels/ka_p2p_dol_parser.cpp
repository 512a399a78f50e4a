// The DOL parser (kernel 244, from the record of uuid 44843 in slot 155): three u16 of settings and the size of
// the fragment being encoded.
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

constexpr ka_p2p_kernel_id kId = KA_P2P_PSYS_KERNEL_ID_DOL_PARSER;

// The decoder puts the fragment's width and height into the words at 12 and 16.
constexpr ka_p2p_field kProgram[] = {
    ka_p2p_field_ranged(ka_p2p_field_u16(0, 0), 8, 86),
    ka_p2p_field_ranged(ka_p2p_field_u16(4, 1), 0, 17),
    ka_p2p_field_ranged(ka_p2p_field_u16(8, 2), 0, 18),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 1, 16, 16, 12, 0),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 2, 0, 16, 16, 0),
};

} // namespace

const ka_p2p_section_layout ka_p2p_dol_parser_sections[] = {
    {KA_P2P_SECTION_PROGRAM, 0, 10, ka_p2p_fields_of(kProgram)},
};

const ka_p2p_field ka_p2p_dol_parser_checks[] = {
    ka_p2p_field_ranged({12, 0, 0, 32}, 0, 3864),
    ka_p2p_field_ranged({16, 0, 0, 32}, 0, 2174),
};

ka_err ka_p2p_dol_parser_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                        const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                        void *destination, uint32_t size)
{
    const ka_p2p_record_view view = ka_p2p_record_view_of(record);
    if (!view)
        return ka_err_none;
    if (!fragments || fragment_index >= KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    return ka_p2p_module_program_encode_from(kId, section, view.data, view.size, 0, &fragments[fragment_index],
                                             destination, size);
}

ka_err ka_p2p_dol_parser_program_decode(uint32_t section, const void *payload, uint32_t size,
                                        ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(kId, section, payload, size, params);
}

KA_P2P_DEFINE_CHECK(ka_p2p_dol_parser_check_params, kId)
