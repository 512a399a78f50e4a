#include "ispctl/ka_pal_validate.h"

#include "pal/ka_pal_clamp.h"
#include "pal/ka_pal_context.h"

#include <array>
#include <cstring>

namespace
{

enum class field_type : uint8_t
{
    i32,
    u32,
};

struct range_row
{
    uint32_t id;
    const char *name;
    uint32_t offset;
    uint32_t count;
    field_type type;
    int64_t lo;
    int64_t hi;
};

#define DPC_ROWS(id)                                                                                                   \
    {id, "configunitcolddistvsmedian_x", 0, 3, field_type::i32, 0, 4090},                                              \
        {id, "configunitcolddistvsmedian_y", 12, 3, field_type::i32, 0, 4095},                                         \
        {id, "configunitcolddistvsneighb_x", 24, 3, field_type::i32, 0, 4090},                                         \
        {id, "configunitcolddistvsneighb_y", 36, 3, field_type::i32, 0, 4095},                                         \
        {id, "configunithotdistvsmedian_x", 48, 3, field_type::i32, 0, 4090},                                          \
        {id, "configunithotdistvsmedian_y", 60, 3, field_type::i32, 0, 4095},                                          \
        {id, "configunithotdistvsneighb_x", 72, 3, field_type::i32, 0, 4090},                                          \
    {                                                                                                                  \
        id, "configunithotdistvsneighb_y", 84, 3, field_type::i32, 0, 4095                                             \
    }

// In the order they are clamped.
constexpr range_row rows[] = {
    {40283, "detailix_x_range", 12, 2, field_type::i32, 0, 16383},
    {40283, "sad_mu_x_range", 52, 2, field_type::i32, 0, 16383},
    {56116, "local_contrast_x", 12, 2, field_type::i32, 0, 63},
    {32569, "gamma_lut_size", 8192, 1, field_type::u32, 0, 2048},
    {32569, "tone_map_lut_size", 16388, 1, field_type::u32, 0, 2048},
    {3512, "num_of_lut_partitioning", 4, 1, field_type::i32, 1, 4},
    {3512, "filter_size", 12, 1, field_type::i32, 4, 6},
    {60400, "num_of_lut_partitioning", 4, 1, field_type::i32, 1, 4},
    {60400, "filter_size", 8, 1, field_type::i32, 4, 6},
    {40507, "filter_size", 0, 1, field_type::i32, 4, 6},
    {40507, "interpolation_type", 4, 1, field_type::i32, 0, 3},
    {40386, "filter_size", 0, 1, field_type::i32, 4, 6},
    {40386, "num_of_lut_partitioning", 8, 1, field_type::i32, 1, 4},
    DPC_ROWS(10368),
    DPC_ROWS(37707),
    DPC_ROWS(53326),
    {12936, "width", 262144, 1, field_type::i32, 0, 128},
    {12936, "height", 262148, 1, field_type::i32, 0, 128},
    {34685, "filter_size_uv", 24, 1, field_type::i32, 0, 15},
    {49371, "filter_size_uv", 24, 1, field_type::i32, 0, 15},
    {45817, "IRmodelGridIndices", 388, 16, field_type::i32, -1, 15},
    {8841, "IRmodelGridIndices", 388, 16, field_type::i32, -1, 15},
    {14759, "luma_filter_type", 4, 1, field_type::i32, 0, 2},
    {21930, "luma_filter_type", 4, 1, field_type::i32, 0, 2},
    {30056, "luma_filter_type", 4, 1, field_type::i32, 0, 2},
    {38421, "luma_filter_type", 4, 1, field_type::i32, 0, 2},
    {41102, "dest_block_size_max_y", 4, 4, field_type::i32, 32, 128},
    {41102, "dest_block_size_max_x", 20, 1, field_type::i32, 128, 255},
};
#undef DPC_ROWS

consteval bool rows_fit_their_structures()
{
    for (const range_row &row : rows)
    {
        const int32_t slot = ka_pal_input_slot(row.id);
        if (slot < 0 || row.offset % 4 != 0 || row.offset + 4 * row.count > ka_pal_input_rows[slot].structure_size)
        {
            return false;
        }
    }
    return true;
}
static_assert(rows_fit_their_structures(), "every checked field lies inside its input structure");
static_assert(offsetof(ka_pal_gamma_tone_map_input, gamma_lut_size) == 8192 &&
              offsetof(ka_pal_gamma_tone_map_input, tone_map_lut_size) == 16388);
static_assert(offsetof(ka_pal_shading_table_input, width) == 262144 &&
              offsetof(ka_pal_shading_table_input, height) == 262148);
static_assert(offsetof(ka_pal_gdc3_input, filter_size) == 12 && offsetof(ka_pal_gdc_lut_input, filter_size) == 8 &&
              offsetof(ka_pal_gdc4_2_input, interpolation_type) == 4 &&
              offsetof(ka_pal_gdc5_filter_input, num_of_lut_partitioning) == 8);
static_assert(offsetof(ka_pal_vyr_disparity_input, local_contrast_x) == 12 &&
              offsetof(ka_pal_pme_1_0_input, dest_block_size_max_x) == 20 &&
              offsetof(ka_pal_sc_outputscaler_dp_input, luma_filter_type) == 4);
static_assert(offsetof(ka_pal_dpc_1_1_input, configunithotdistvsneighb_y) == 84 &&
              offsetof(ka_pal_dpc_1_3_input, configunithotdistvsneighb_y) == 84 &&
              offsetof(ka_pal_dpc_2_0_input, configunithotdistvsneighb_y) == 84);
static_assert(offsetof(ka_pal_vyr_bnlm_input, detailix_x_range) == 12 &&
              offsetof(ka_pal_vyr_bnlm_input, sad_mu_x_range) == 52);
static_assert(offsetof(ka_pal_rgb_ir_2_0_input, IRmodelGridIndices) == 388 &&
              offsetof(ka_pal_rgb_ir_2_1_input, IRmodelGridIndices) == 388);

// Fields are copied out and back: a payload in the caller's blob need not be aligned for its fields.
bool clamp_row(const range_row &row, uint8_t *structure)
{
    uint8_t *field = structure + row.offset;
    if (row.type == field_type::u32)
    {
        uint32_t value = 0;
        std::memcpy(&value, field, sizeof(value));
        const bool in_range =
            ka_pal_clamp_uint32(static_cast<uint32_t>(row.hi), static_cast<uint32_t>(row.lo), &value, row.name);
        std::memcpy(field, &value, sizeof(value));
        return in_range;
    }
    std::array<int32_t, 16> values{};
    std::memcpy(values.data(), field, 4 * row.count);
    const bool in_range =
        row.count == 1
            ? ka_pal_clamp_int32(static_cast<int32_t>(row.hi), static_cast<int32_t>(row.lo), values.data(), row.name)
            : ka_pal_clamp_int32_array(static_cast<int32_t>(row.count), static_cast<int32_t>(row.hi),
                                       static_cast<int32_t>(row.lo), values.data(), row.name);
    std::memcpy(field, values.data(), 4 * row.count);
    return in_range;
}

bool validate(uint32_t id, void *structure)
{
    bool in_range = true;
    if (structure == nullptr)
    {
        return in_range;
    }
    for (const range_row &row : rows)
    {
        if (row.id == id)
        {
            in_range &= clamp_row(row, static_cast<uint8_t *>(structure));
        }
    }
    return in_range;
}

static_assert([] {
    for (const range_row &row : rows)
    {
        if (row.count > 16)
        {
            return false;
        }
    }
    return true;
}());

} // namespace

bool ka_pal_validate_run_inputs(ka_pal_context *context)
{
    bool in_range = true;
    if (context == nullptr)
    {
        return in_range;
    }
    for (const range_row &row : rows)
    {
        void *structure = context->input_ptr[ka_pal_input_slot(row.id)];
        if (structure != nullptr)
        {
            in_range &= clamp_row(row, static_cast<uint8_t *>(structure));
        }
    }
    return in_range;
}

#define KA_PAL_VALIDATOR(id, name)                                                                                     \
    bool ka_pal_validate_input_##name(ka_pal_##name##_input *input)                                                    \
    {                                                                                                                  \
        return validate(id, input);                                                                                    \
    }
KA_PAL_VALIDATED_INPUTS(KA_PAL_VALIDATOR)
#undef KA_PAL_VALIDATOR
