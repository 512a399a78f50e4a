#include "pal/ka_pal_payload_images.h"

#include "pal/fixed/ka_pal_fixed_members.h"
#include "pal/fixed/ka_pal_images_call_dol.h"
#include "pal/fixed/ka_pal_images_computing.h"
#include "pal/fixed/ka_pal_images_disabled.h"
#include "pal/fixed/ka_pal_images_disabled_walk.h"
#include "pal/fixed/ka_pal_images_dpc.h"
#include "pal/fixed/ka_pal_images_drc_xnr.h"
#include "pal/fixed/ka_pal_images_front.h"
#include "pal/fixed/ka_pal_images_legacy_a.h"
#include "pal/fixed/ka_pal_images_legacy_b.h"
#include "pal/ka_pal_registry.h"
#include "pal/kernels/ka_pal_aestatistics_2.h"
#include "pal/kernels/ka_pal_af_awb_frstatistics_2_0.h"
#include "pal/kernels/ka_pal_b2i_sie.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

#include <array>
#include <iterator>
#include <span>

namespace
{

// The default transfer curves: curve 1 a square-root-like map, curves 2 and 3 the identity.
constexpr int32_t sqrt_curve_positions[16] = {0,    3,    25,   96,    262,   578,   1130,  1992,
                                              3237, 4967, 7416, 10613, 14649, 20060, 26399, 32609};
constexpr int32_t sqrt_curve_values[15] = {0, 28, 80, 157, 259, 385, 538, 714, 910, 1128, 1378, 1648, 1937, 2266, 2600};
constexpr int32_t sqrt_curve_slopes[15] = {37837, 9735, 4429, 2522, 1629, 1137, 838, 646,
                                           515,   419,  347,  293,  250,  216,  191};

constexpr void put_transfer_curve(ka_pal_bnlm_3_params &p, int first, const int32_t *positions, const int32_t *values,
                                  const int32_t *slopes)
{
    for (int i = 0; i < 16; ++i)
    {
        p.words[first + i] = positions[i];
    }
    for (int i = 0; i < 15; ++i)
    {
        p.words[first + 16 + i] = values[i];
        p.words[first + 31 + i] = slopes[i];
    }
}

constexpr ka_pal_bnlm_3_params bnlm_3_default_image()
{
    ka_pal_bnlm_3_params p{};
    p.words[26] = 1;
    p.words[27] = 13;
    p.words[28] = 26;
    p.words[29] = 27;
    p.words[30] = 28;
    p.words[32] = p.words[33] = 64;
    p.words[34] = 315;
    p.words[166] = 317;
    for (int w = 185; w <= 192; ++w)
    {
        p.words[w] = 6400;
    }
    p.words[194] = 317;
    for (int w = 213; w <= 220; ++w)
    {
        p.words[w] = -65536;
    }
    int32_t identity[16] = {}, unit_slopes[15] = {};
    for (int i = 0; i < 16; ++i)
    {
        identity[i] = (32767 * i * 2 + 15) / 30; // round(32767 i / 15)
    }
    for (int i = 0; i < 15; ++i)
    {
        unit_slopes[i] = 32;
    }
    put_transfer_curve(p, ka_pal_bnlm_3_transfer_curve_words[0], sqrt_curve_positions, sqrt_curve_values,
                       sqrt_curve_slopes);
    put_transfer_curve(p, ka_pal_bnlm_3_transfer_curve_words[1], identity, identity, unit_slopes);
    put_transfer_curve(p, ka_pal_bnlm_3_transfer_curve_words[2], identity, identity, unit_slopes);
    return p;
}

} // namespace

constexpr ka_pal_bnlm_3_params ka_pal_bnlm_3_1_default_record = bnlm_3_default_image();

namespace ka_pal_images
{

// Records the kernels write themselves, taken into the table whole.
constexpr ka_pal_image_item aestatistics_2_items[] = {
    ka_pal_table_item(0, ka_pal_aestatistics_2_1_default_record, 803)};
constexpr ka_pal_image aestatistics_2 = ka_pal_default_image(3216, aestatistics_2_items, 4);
constexpr ka_pal_byte_range aestatistics_2_disabled_writes[] = {{0, 3211}};
constexpr ka_pal_image_item aestatistics_2_disabled_items[] = {
    ka_pal_table_item(0, ka_pal_aestatistics_2_1_disabled_record, 803)};
constexpr ka_pal_image aestatistics_2_disabled =
    ka_pal_partial_image(3216, aestatistics_2_disabled_writes, aestatistics_2_disabled_items);
constexpr ka_pal_image_item af_awb_frstatistics_2_0_fixed_items[] = {
    ka_pal_table_item(0, ka_pal_af_awb_frstatistics_2_0_fixed)};
constexpr ka_pal_image af_awb_frstatistics_2_0_fixed = ka_pal_default_image(448, af_awb_frstatistics_2_0_fixed_items);
constexpr ka_pal_image_item b2i_sie_fallback_items[] = {ka_pal_table_item(0, ka_pal_b2i_sie_default_record)};
constexpr ka_pal_image b2i_sie_fallback = ka_pal_default_image(4272, b2i_sie_fallback_items);

constexpr ka_pal_byte_range bnlm_3_disabled_writes[] = {{0, 1439}};
constexpr ka_pal_image bnlm_3_disabled = ka_pal_partial_image(1440, bnlm_3_disabled_writes);

constexpr ka_pal_payload_image kernel_rows[] = {
    KA_PAL_IMAGE_ROW(aestatistics_2_0, default, aestatistics_2),
    KA_PAL_IMAGE_ROW(aestatistics_2_1, default, aestatistics_2),
    KA_PAL_IMAGE_ROW(aestatistics_2_0, disabled, aestatistics_2_disabled),
    KA_PAL_IMAGE_ROW(aestatistics_2_1, disabled, aestatistics_2_disabled),
    KA_PAL_IMAGE_ROW(af_awb_frstatistics_2_0, fixed, af_awb_frstatistics_2_0_fixed),
    KA_PAL_IMAGE_ROW(b2i_sie_1_0, fallback, b2i_sie_fallback),
    KA_PAL_IMAGE_ROW(b2i_sie_1_1, fallback, b2i_sie_fallback),
    KA_PAL_IMAGE_ROW(bnlm_3_0, disabled, bnlm_3_disabled),
    KA_PAL_IMAGE_ROW(bnlm_3_1, disabled, bnlm_3_disabled),
    KA_PAL_IMAGE_ROW(bnlm_3_2, disabled, bnlm_3_disabled),
};

} // namespace ka_pal_images

namespace
{

using ka_pal_images::kernel_rows;

constexpr std::span<const ka_pal_payload_image> groups[] = {
    ka_pal_images::computing_rows, ka_pal_images::front_rows,
    ka_pal_images::legacy_a_rows,  ka_pal_images::legacy_b_rows,
    ka_pal_images::call_dol_rows,  ka_pal_images::dpc_rows,
    ka_pal_images::disabled_rows,  kernel_rows,
    ka_pal_images::drc_xnr_rows,   ka_pal_images::disabled_walk_rows,
};

consteval size_t row_count()
{
    size_t n = 0;
    for (const auto &g : groups)
    {
        n += g.size();
    }
    return n;
}

consteval std::array<ka_pal_payload_image, row_count()> all_rows()
{
    std::array<ka_pal_payload_image, row_count()> out{};
    size_t n = 0;
    for (const auto &g : groups)
    {
        for (const ka_pal_payload_image &row : g)
        {
            out[n++] = row;
        }
    }
    return out;
}

constexpr auto rows = all_rows();

constexpr bool same(const char *a, const char *b)
{
    return std::string_view(a) == std::string_view(b);
}

struct member
{
    const char *name;
    uint32_t payload_size;
    ka_pal_setter_mark mark;
};

constexpr member members[] = {
#define KA_PAL_MEMBER(name, size, mark) {#name, size, ka_pal_mark_##mark},
    KA_PAL_FIXED_MEMBERS(KA_PAL_MEMBER)
#undef KA_PAL_MEMBER
};
static_assert(std::size(members) == ka_pal_kernel_count, "one member per kernel");

constexpr ka_pal_image empty_disabled_image = ka_pal_empty_image(0);

consteval std::array<ka_pal_kernel_images, ka_pal_kernel_count> build_kernel_images()
{
    std::array<ka_pal_kernel_images, ka_pal_kernel_count> out{};
    for (size_t k = 0; k < ka_pal_kernel_count; ++k)
    {
        const member &m = members[k];
        if (!same(m.name, ka_pal_kernel_rows[k].name))
        {
            throw "the members follow the registry's kernel order";
        }
        if (m.payload_size + ka_pal_record_header_size != ka_pal_kernel_rows[k].record_size)
        {
            throw "a member's payload is its record size less the header";
        }
        out[k] = ka_pal_kernel_images{m.payload_size, m.mark, nullptr,
                                      ka_pal_disabled_setter_is_empty(m.mark) ? &empty_disabled_image : nullptr};
    }
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const ka_pal_payload_image &row = rows[r];
        const uint16_t k = row.row;
        for (size_t s = 0; s < r; ++s)
        {
            if (rows[s].row == row.row && same(rows[s].form, row.form))
            {
                throw "a kernel has one image per form";
            }
        }
        if (!ka_pal_image_holds(*row.image) || row.image->size != members[k].payload_size)
        {
            throw "an image stays inside its kernel's payload";
        }
        if (same(row.form, "default"))
        {
            if (!row.image->whole)
            {
                throw "a default image writes the whole payload";
            }
            out[k].defaults = row.image;
        }
        else if (same(row.form, "disabled"))
        {
            if (ka_pal_disabled_setter_is_empty(members[k].mark))
            {
                throw "a kernel whose disabled-state setter is empty has no disabled image";
            }
            out[k].disabled = row.image;
        }
    }
    for (size_t k = 0; k < ka_pal_kernel_count; ++k)
    {
        if (out[k].defaults == nullptr || out[k].disabled == nullptr)
        {
            throw "every kernel has its default and its disabled-state image";
        }
    }
    return out;
}

constexpr std::array<ka_pal_kernel_images, ka_pal_kernel_count> kernel_images = build_kernel_images();

} // namespace

const ka_pal_payload_image *ka_pal_get_payload_images(uint32_t *count)
{
    if (count != nullptr)
    {
        *count = static_cast<uint32_t>(rows.size());
    }
    return rows.data();
}

const ka_pal_payload_image *ka_pal_find_payload_image(std::string_view kernel, std::string_view form)
{
    for (const ka_pal_payload_image &row : rows)
    {
        if (kernel == row.kernel && form == row.form)
        {
            return &row;
        }
    }
    return nullptr;
}

const ka_pal_kernel_images *ka_pal_get_kernel_images(uint32_t kernel)
{
    return kernel < kernel_images.size() ? &kernel_images[kernel] : nullptr;
}
