/*
 * Clamps a fixed list of input fields in place, through the structures the context points at. The
 * list gives input ids and field names; the first call turns them into slots and field rows held
 * in a static table, and later calls reuse it. Ranges therefore live in the field rows alone, and
 * a renamed field must be renamed here too.
 */
#include "ispctl/ka_pal_validate.h"

#include "pal/ka_pal_context.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace
{

struct run_check
{
    uint32_t id;
    const char *field;
};

// Gives eight entries for one id: cold and hot, median and neighb, x and y. The last has no comma
// because the use supplies it.
#define DPC_CHECKS(id)                                                                                                 \
    {id, "configunitcolddistvsmedian_x"}, {id, "configunitcolddistvsmedian_y"}, {id, "configunitcolddistvsneighb_x"},  \
        {id, "configunitcolddistvsneighb_y"}, {id, "configunithotdistvsmedian_x"},                                     \
        {id, "configunithotdistvsmedian_y"}, {id, "configunithotdistvsneighb_x"},                                      \
    {                                                                                                                  \
        id, "configunithotdistvsneighb_y"                                                                              \
    }

// In the order they are clamped.
constexpr run_check checks[] = {
    {40283, "detailix_x_range"},
    {40283, "sad_mu_x_range"},
    {56116, "local_contrast_x"},
    {32569, "gamma_lut_size"},
    {32569, "tone_map_lut_size"},
    {3512, "num_of_lut_partitioning"},
    {3512, "filter_size"},
    {60400, "num_of_lut_partitioning"},
    {60400, "filter_size"},
    {40507, "filter_size"},
    {40507, "interpolation_type"},
    {40386, "filter_size"},
    {40386, "num_of_lut_partitioning"},
    DPC_CHECKS(10368),
    DPC_CHECKS(37707),
    DPC_CHECKS(53326),
    {12936, "width"},
    {12936, "height"},
    {34685, "filter_size_uv"},
    {49371, "filter_size_uv"},
    {45817, "IRmodelGridIndices"},
    {8841, "IRmodelGridIndices"},
    {14759, "luma_filter_type"},
    {21930, "luma_filter_type"},
    {30056, "luma_filter_type"},
    {38421, "luma_filter_type"},
    {41102, "dest_block_size_max_y"},
    {41102, "dest_block_size_max_x"},
};
#undef DPC_CHECKS

constexpr size_t check_count = sizeof(checks) / sizeof(checks[0]);

struct resolved_check
{
    int32_t slot;
    const ka_pal_field_info *field;
};

// Each check names a field row; its place, type and range come from the row, once.
const resolved_check *resolved()
{
    // A function-local static is initialised once even with concurrent first calls, so the string
    // comparisons are not repeated per run.
    static const auto table = [] {
        std::array<resolved_check, check_count> out{};
        for (size_t i = 0; i < check_count; ++i)
        {
            uint32_t count = 0;
            const ka_pal_field_info *fields = ka_pal_get_input_fields(checks[i].id, &count);
            out[i] = {ka_pal_input_slot(checks[i].id), nullptr};
            for (uint32_t f = 0; f < count; ++f)
            {
                if (std::strcmp(fields[f].name, checks[i].field) == 0)
                {
                    out[i].field = &fields[f];
                }
            }
            if (out[i].slot < 0 || out[i].field == nullptr)
            {
                std::abort(); // a check names no field row: the table and the rows disagree
            }
        }
        return out;
    }();
    return table.data();
}

} // namespace

bool ka_pal_validate_run_inputs(ka_pal_context *context)
{
    bool in_range = true;
    if (context == nullptr)
    {
        return in_range;
    }
    const resolved_check *table = resolved();
    for (size_t i = 0; i < check_count; ++i)
    {
        // The pointer is read anew on each call because the table keeps the slot, not the address.
        // A null slot is skipped and does not count as out of range.
        void *structure = context->input_ptr[table[i].slot];
        if (structure != nullptr)
        {
            // The &= evaluates the call even after a field was out of range; a short-circuiting &&
            // would leave the later fields unclamped.
            in_range &= ka_pal_validate_field(*table[i].field, structure);
        }
    }
    return in_range;
}
