// GDC5 parameters: defaults, the mesh path, transforms, block sizes, bit depths and the fixed-point writers.
#include "pal/ka_pal_gdc5_params.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_gdc5_layout.h"
#include "pal/ka_pal_gdc5_ldc.h"
#include "pal/ka_pal_gdc_filter.h"
#include "pal/ka_pal_gdc_mesh.h"
#include "pal/ka_pal_gdc_mesh_kernel.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace
{

// Fills the parts of a GDC5 payload around and after the mesh: filter, block sizes, bit depths,
// transforms, chroma lists and the view terms. gdc5_mesh_path is the main sequence; it settles the
// operating mode, writes distortion and transforms, sums up their use in the mode word, runs the
// mesh kernel and then derives the chroma lists from the luma lists. The steps communicate through
// the payload itself, so their order matters. The view writers at the end are independent of that
// sequence and convert one group of view fields each, leaving the payload alone when their input
// is absent, except that fill values have defaults.
constexpr uint32_t kUuid = 41165;
constexpr uint32_t kCapacity = 10584;
// Each list block is 12 fields of kCapacity words, 508032 bytes. The luma block at 6192 thus ends
// at 514224, where chroma starts, and chroma ends at 1022256, the first offset in gdc5_at.
constexpr uint32_t kLumaLists = 6192;
constexpr uint32_t kChromaLists = 514224;
constexpr uint32_t kFilterSize = 0, kPartitions = 4, kSelector = 8, kTable = 12, kType = 6156;
constexpr uint32_t kPowers = 6176; // luma width, luma height, chroma width, chroma height
constexpr int32_t kOne20 = 1 << 20;

struct Powers
{
    int32_t luma_width, luma_height, chroma_width, chroma_height;
};
constexpr Powers kDefaultPowers = {6, 5, 6, 4};

// Luma height has a single legal value and the other three have two each. A zeroed Powers fails,
// which gdc5_set_block_sizes relies on when it has no source.
bool legal(const Powers &p)
{
    return (p.chroma_height == 4 || p.chroma_height == 5) && (p.chroma_width == 6 || p.chroma_width == 7) &&
           p.luma_height == 5 && (p.luma_width == 6 || p.luma_width == 7);
}

void put_powers(uint8_t *out, const Powers &p)
{
    gdc5_put(out, kPowers, p.luma_width);
    gdc5_put(out, kPowers + 4, p.luma_height);
    gdc5_put(out, kPowers + 8, p.chroma_width);
    gdc5_put(out, kPowers + 12, p.chroma_height);
}

// 64-bit rounding for the perspective terms, whose unity (2^31) does not fit a signed word.
uint32_t fixed_word(double v, double scale)
{
    // NaN becomes 0, and the limit lies just inside the int64_t range so the cast below is
    // defined. The last conversion keeps the low 32 bits: 1.0 at scale 2^31 becomes 0x80000000,
    // where gdc_to_fixed would saturate to 0x7FFFFFFF.
    const double x = std::isnan(v) ? 0.0 : std::clamp(v * scale, -9.2e18, 9.2e18);
    const double r = x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    return static_cast<uint32_t>(static_cast<int64_t>(r));
}

// All 16 slots get the same matrix although the count is 1, so no slot keeps old contents. The
// offsets enter negated: y = -20 is stored as 20 * 65536 = 1310720.
void identity_transforms(uint8_t *out, int32_t x, int32_t y)
{
    for (uint32_t k = 0; k < 16; ++k)
    {
        gdc5_put(out, gdc5_at::transform_2x2 + 16 * k, kOne20);
        gdc5_put(out, gdc5_at::transform_2x2 + 16 * k + 4, 0);
        gdc5_put(out, gdc5_at::transform_2x2 + 16 * k + 8, 0);
        gdc5_put(out, gdc5_at::transform_2x2 + 16 * k + 12, kOne20);
        gdc5_put(out, gdc5_at::transform_p2 + 8 * k, 0);
        gdc5_put(out, gdc5_at::transform_p2 + 8 * k + 4, 0);
        gdc5_put(out, gdc5_at::transform_p02 + 12 * k,
                 static_cast<int32_t>(fixed_word(-static_cast<double>(x), 65536)));
        gdc5_put(out, gdc5_at::transform_p02 + 12 * k + 4,
                 static_cast<int32_t>(fixed_word(-static_cast<double>(y), 65536)));
        gdc5_put(out, gdc5_at::transform_p02 + 12 * k + 8, 65536);
        gdc5_put(out, gdc5_at::transform_tags + 4 * k, 0);
    }
    gdc5_put(out, gdc5_at::transform_count, 1);
}

gdc_filter_output filter_output(uint8_t *out)
{
    // Pointers straight into the payload, so whatever the filter functions write lands there
    // without a copy. The members are set by position, and type comes before table even though the
    // table has the lower offset.
    return {reinterpret_cast<int32_t *>(out + kFilterSize), reinterpret_cast<int32_t *>(out + kPartitions),
            reinterpret_cast<int32_t *>(out + kSelector), reinterpret_cast<int32_t *>(out + kType),
            reinterpret_cast<int32_t *>(out + kTable)};
}

} // namespace

void gdc5_set_output_defaults(void *payload)
{
    if (payload == nullptr)
    {
        return;
    }
    // The kernel's default image, with the projection and LDC scale a computation starts from.
    auto *out = static_cast<uint8_t *>(payload);
    // Has to come first, because the puts below replace some of the fields it sets up.
    ka_pal_set_output_defaults_gdc5(out);
    // Unity in both formats: 2^20 for the first pair and 256 for the second, the scales
    // gdc5_write_projection uses.
    gdc5_put(out, gdc5_at::projection01, kOne20);
    gdc5_put(out, gdc5_at::projection01 + 4, kOne20);
    gdc5_put(out, gdc5_at::projection23, 256);
    gdc5_put(out, gdc5_at::projection23 + 4, 256);
    gdc5_put(out, gdc5_at::ldc_scale, 1);
}

// The result tells the caller whether the transforms have to be applied. Without a list and with
// zero offsets the identity is still written, but the result is false.
bool gdc5_set_transforms(int32_t x_offset, int32_t y_offset, const ka_pal_gdc_transform_list *list, void *payload)
{
    if (payload == nullptr)
    {
        return false;
    }
    auto *out = static_cast<uint8_t *>(payload);
    if (list == nullptr)
    {
        identity_transforms(out, x_offset, y_offset);
        return x_offset != 0 || y_offset != 0;
    }
    // An empty list still converts entry 0, and more than 16 entries are cut to the slots the
    // payload has. Slots past the count keep what they held.
    const int32_t count = std::clamp(static_cast<int32_t>(list->count), 1, 16);
    const double x = x_offset, y = y_offset;
    for (int32_t k = 0; k < count; ++k)
    {
        const float *m = list->entries[k].m;
        // The matrix applied after moving the output origin by the offsets.
        const double p[9] = {m[0], m[1], m[2] - x * m[0] - y * m[1], m[3], m[4], m[5] - x * m[3] - y * m[4],
                             m[6], m[7], m[8] - x * m[6] - y * m[7]};
        // The 3 x 3 matrix is split over three tables: elements 0, 1, 3 and 4 go to transform_2x2,
        // the perspective terms 6 and 7 to transform_p2, and the last column 2, 5 and 8 to
        // transform_p02, each with its own scale.
        gdc5_put(out, gdc5_at::transform_2x2 + 16 * k, static_cast<int32_t>(fixed_word(p[0], 1048576.0)));
        gdc5_put(out, gdc5_at::transform_2x2 + 16 * k + 4, static_cast<int32_t>(fixed_word(p[1], 1048576.0)));
        gdc5_put(out, gdc5_at::transform_2x2 + 16 * k + 8, static_cast<int32_t>(fixed_word(p[3], 1048576.0)));
        gdc5_put(out, gdc5_at::transform_2x2 + 16 * k + 12, static_cast<int32_t>(fixed_word(p[4], 1048576.0)));
        gdc5_put(out, gdc5_at::transform_p2 + 8 * k, static_cast<int32_t>(fixed_word(p[6], 2147483648.0)));
        gdc5_put(out, gdc5_at::transform_p2 + 8 * k + 4, static_cast<int32_t>(fixed_word(p[7], 2147483648.0)));
        gdc5_put(out, gdc5_at::transform_p02 + 12 * k, static_cast<int32_t>(fixed_word(p[2], 65536.0)));
        gdc5_put(out, gdc5_at::transform_p02 + 12 * k + 4, static_cast<int32_t>(fixed_word(p[5], 65536.0)));
        gdc5_put(out, gdc5_at::transform_p02 + 12 * k + 8, static_cast<int32_t>(fixed_word(p[8], 65536.0)));
        gdc5_put(out, gdc5_at::transform_tags + 4 * k, static_cast<int32_t>(list->entries[k].tag));
    }
    gdc5_put(out, gdc5_at::transform_count, count);
    return true;
}

// Vertical comes first in the argument list. When there is no resolution info the outputs are left
// untouched, so the caller must initialise them. The top crop is negated, and gdc5_set_transforms
// subtracts it again: a crop of 20 moves an identity transform by +20 rows.
void gdc5_output_offsets(const ka_isp_vyr_run_kernels *run_kernel, int32_t *vertical, int32_t *horizontal)
{
    if (run_kernel == nullptr || run_kernel->resolution_info == nullptr || vertical == nullptr || horizontal == nullptr)
    {
        return;
    }
    *vertical = -run_kernel->resolution_info->output_crop.top;
    *horizontal = 0;
}

void gdc5_set_block_sizes(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_mode_input *mode, void *payload)
{
    if (payload == nullptr)
    {
        return;
    }
    // One byte per power, luma width in the top byte: 0x06050604 unpacks to 6, 5, 6, 4, the same
    // as the defaults.
    const uint32_t packed = run_kernel != nullptr ? static_cast<uint32_t>(run_kernel->metadata[3]) : 0;
    Powers p{};
    bool ok = false;
    // A nonzero packed word takes precedence over mode even if it turns out illegal; in that case
    // the defaults are used, not mode.
    if (packed != 0)
    {
        p = {static_cast<int32_t>(packed >> 24), static_cast<int32_t>((packed >> 16) & 0xFF),
             static_cast<int32_t>((packed >> 8) & 0xFF), static_cast<int32_t>(packed & 0xFF)};
        ok = legal(p);
    }
    else if (mode != nullptr)
    {
        p = {mode->luma_block_width_power, mode->luma_block_height_power, mode->chroma_block_width_power,
             mode->chroma_block_height_power};
        ok = legal(p);
    }
    // Also reached when neither source exists, because ok then stays false.
    if (!ok)
    {
        ka_log_write(0, "REZIR: ERROR: GDC5 PAL: Chroma / luma block size configuration is illegal, using defaults.");
        p = kDefaultPowers;
    }
    put_powers(static_cast<uint8_t *>(payload), p);
}

void gdc5_set_filter_and_bit_depths(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_filter_input *filter,
                                    const ka_pal_gdc5_bpp_input *bpp, ka_pal_gdc_lut_input *cache, void *payload)
{
    if (payload == nullptr)
    {
        return;
    }
    auto *out = static_cast<uint8_t *>(payload);
    // Without a descriptor, or with its enable at 0, the default filter is used and the filter
    // input is ignored.
    if (run_kernel != nullptr && run_kernel->enable != 0)
    {
        gdc5_get_filter_config(filter, cache, filter_output(out));
    }
    else
    {
        gdc_set_default_filter(cache, filter_output(out));
    }
    // Without a bpp input the depths already in the payload are the starting point. Both are then
    // passed by address, so what gets stored is their value after the descriptor call.
    int32_t in = bpp != nullptr ? bpp->in_bpp : gdc5_word(out, gdc5_at::in_bpp);
    int32_t depth_out = bpp != nullptr ? bpp->out_bpp : gdc5_word(out, gdc5_at::out_bpp);
    gdc_bit_depths_from_descriptor(run_kernel, &in, &depth_out);
    gdc5_put(out, gdc5_at::in_bpp, in);
    gdc5_put(out, gdc5_at::out_bpp, depth_out);
}

void gdc5_derive_chroma_lists(void *payload)
{
    if (payload == nullptr)
    {
        return;
    }
    auto *out = static_cast<uint8_t *>(payload);
    // Fields are stored as separate arrays: all values of field 0, then all of field 1, and so on,
    // each kCapacity words long.
    const auto at = [](uint32_t list, uint32_t field, uint32_t i) { return list + 4 * (field * kCapacity + i); };
    for (uint32_t i = 0; i < kCapacity; ++i)
    {
        const int64_t ox = gdc5_word(out, at(kLumaLists, 0, i)), oy = gdc5_word(out, at(kLumaLists, 1, i));
        // The old chroma origin is needed for the corners below, so it must be read before the
        // next two puts overwrite it.
        const int64_t cx0 = gdc5_word(out, at(kChromaLists, 0, i)), cy0 = gdc5_word(out, at(kChromaLists, 1, i));
        gdc5_put(out, at(kChromaLists, 0, i), static_cast<int32_t>(ox >> 1));
        gdc5_put(out, at(kChromaLists, 1, i), static_cast<int32_t>(oy >> 1));
        gdc5_put(out, at(kChromaLists, 2, i), gdc5_word(out, at(kLumaLists, 2, i)) >> 1);
        gdc5_put(out, at(kChromaLists, 3, i), gdc5_word(out, at(kLumaLists, 3, i)) >> 1);
        for (uint32_t k = 0; k < 8; ++k)
        {
            const bool is_x = k % 2 == 0;
            const int64_t corner = gdc5_word(out, at(kLumaLists, 4 + k, i));
            // Corners are relative to their tetragon's origin, in 256ths. The luma corner is made
            // absolute, halved, and made relative to the old chroma origin. With ox = 100, cx0 =
            // 50 and a corner of 512, (512 + 25600) / 2 - 12800 = 256. With ox = 101 it is 384, so
            // the half pixel is kept. The 64-bit type leaves room for the products.
            const int64_t v = ((corner + 256 * (is_x ? ox : oy)) >> 1) - 256 * (is_x ? cx0 : cy0);
            gdc5_put(out, at(kChromaLists, 4 + k, i), static_cast<int32_t>(v));
        }
    }
}

int32_t gdc5_compute_mesh(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_filter_input *filter,
                          ka_pal_gdc_lut_input *cache, const gdc_morph_table *morph, const ka_pal_gdc5_mode_input *mode,
                          const ka_pal_gdc5_bpp_input *bpp, void *payload)
{
    // Filled by position, so the order must follow the members of gdc_mesh_inputs; the fourth
    // input stays null here.
    const gdc_mesh_inputs inputs = {filter, cache, morph, nullptr, bpp, mode};
    return gdc_compute_mesh_kernel(gdc_mesh_variant_of(kUuid), run_kernel, inputs, payload);
}

int32_t gdc5_mesh_path(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_filter_input *filter,
                       const ka_pal_gdc5_bpp_input *bpp, const ka_pal_gdc5_mode_input *mode,
                       ka_pal_gdc_lut_input *cache, ka_pal_gdc5_ldc_input *ldc, const gdc_morph_table *mesh,
                       const direct_cmc_parsed_geometric_distortion2 *distortion,
                       const ka_pal_gdc_transform_list *transforms, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    auto *out = static_cast<uint8_t *>(payload);
    int32_t y_offset = 0, x_offset = 0;
    gdc5_output_offsets(run_kernel, &y_offset, &x_offset);
    // Written before gdc5_set_ldc, which reads it. Transforms win over a mesh: the mode is 1 only
    // for a mesh without transforms, and then the distortion table is the neutral one.
    gdc5_put(out, gdc5_at::operating_mode, transforms == nullptr && mesh != nullptr ? 1 : 0);
    // The additions below build on the word already in the payload, so it must hold its starting
    // value on entry; running twice on the same payload would add them twice. Starting from 0,
    // distortion alone gives 1, transforms alone 2, and both 1 + 8 = 9.
    int32_t mode_word = gdc5_word(out, gdc5_at::mode);
    int32_t with_transforms = 2;
    if (gdc5_set_ldc(run_kernel, distortion, ldc, nullptr, out))
    {
        mode_word += 1;
        with_transforms = 8;
    }
    if (gdc5_set_transforms(0, y_offset, transforms, out))
    {
        mode_word += with_transforms;
    }
    gdc5_put(out, gdc5_at::mode, mode_word);
    const int32_t result = gdc5_compute_mesh(run_kernel, filter, cache, mesh, mode, bpp, out);
    // Needs the luma lists and chroma origins in place, so it follows the mesh computation, whose
    // result is returned unchanged.
    gdc5_derive_chroma_lists(out);
    return result;
}

// Bit 0 of valid guards these fields; when it is clear the payload keeps its values. The matrix
// has 15 fractional bits, so 1.0 is 32768, and its limit is one step below 16. The translation has
// 8.
void gdc5_write_view_affine(const ka_pal_wfov_view *view, void *payload)
{
    if (payload == nullptr || view == nullptr || (view->valid & 1) == 0)
    {
        return;
    }
    auto *out = static_cast<uint8_t *>(payload);
    const float m[4] = {view->view_a, view->view_b, view->view_c, view->view_d};
    for (int i = 0; i < 4; ++i)
    {
        gdc5_put(out, gdc5_at::view_matrix + 4 * i, gdc_to_fixed(m[i], -15.9999695, 15.9999695, 32768.0));
    }
    gdc5_put(out, gdc5_at::view_translation, gdc_to_fixed(view->view_tx, -262143.99609375, 262143.99609375, 256.0));
    gdc5_put(out, gdc5_at::view_translation + 4, gdc_to_fixed(view->view_ty, -262143.99609375, 262143.99609375, 256.0));
}

// Guarded by bit 2 of valid, with the same formats as the view matrix and translation.
void gdc5_write_sensor_affine(const ka_pal_wfov_view *view, void *payload)
{
    if (payload == nullptr || view == nullptr || (view->valid & 4) == 0)
    {
        return;
    }
    auto *out = static_cast<uint8_t *>(payload);
    for (int i = 0; i < 4; ++i)
    {
        gdc5_put(out, gdc5_at::sensor_matrix + 4 * i,
                 gdc_to_fixed(view->derived_sensor_matrix[i], -15.9999695, 15.9999695, 32768.0));
    }
    gdc5_put(out, gdc5_at::principal_point,
             gdc_to_fixed(view->derived_principal_x, -262143.99609375, 262143.99609375, 256.0));
    gdc5_put(out, gdc5_at::principal_point + 4,
             gdc_to_fixed(view->derived_principal_y, -262143.99609375, 262143.99609375, 256.0));
}

// Guarded by bit 1 of valid. The nine elements have 20 fractional bits and stay just under 2 in
// magnitude, at most 2097151.
void gdc5_write_rotation(const ka_pal_wfov_view *view, void *payload)
{
    if (payload == nullptr || view == nullptr || (view->valid & 2) == 0)
    {
        return;
    }
    for (int i = 0; i < 9; ++i)
    {
        gdc5_put(static_cast<uint8_t *>(payload), gdc5_at::rotation + 4 * i,
                 gdc_to_fixed(view->rotation[i], -1.999999, 1.999999, 1048576.0));
    }
}

// No bit of valid is tested here; any view that is given is written.
void gdc5_write_projection(const ka_pal_wfov_view *view, void *payload)
{
    if (payload == nullptr || view == nullptr)
    {
        return;
    }
    auto *out = static_cast<uint8_t *>(payload);
    const uint32_t type = view->derived_projection_type;
    // Type 4 is stored as 1; other types pass through unchanged.
    gdc5_put(out, gdc5_at::projection_type, static_cast<int32_t>(type == 4 ? 1 : type));
    gdc5_put(out, gdc5_at::projection01, gdc_to_fixed(view->projection[0], -15.999999046, 15.999999046, 1048576.0));
    gdc5_put(out, gdc5_at::projection01 + 4, gdc_to_fixed(view->projection[1], -15.999999046, 15.999999046, 1048576.0));
    gdc5_put(out, gdc5_at::projection23, gdc_to_fixed(view->projection[2], -16383.99609375, 16383.99609375, 256.0));
    gdc5_put(out, gdc5_at::projection23 + 4, gdc_to_fixed(view->projection[3], -16383.99609375, 16383.99609375, 256.0));
    // The limit is 1 - 2^-31, so the word reaches at most 2147483647 and never sets the sign bit.
    gdc5_put(out, gdc5_at::projection4,
             static_cast<int32_t>(fixed_word(std::clamp(view->projection[4], 0.0, 0.9999999995343387), 2147483648.0)));
}

void gdc5_write_fill_values(const ka_pal_wfov_view *view, int32_t bits, void *payload)
{
    if (payload == nullptr)
    {
        return;
    }
    static constexpr uint32_t kDefaultFill[4] = {0, 128, 128, 128};
    const uint32_t *fill = view != nullptr ? view->derived_fill : kDefaultFill;
    // Keeps the shift below between 0 and 8.
    const int32_t b = std::clamp(bits, 8, 16);
    for (int i = 0; i < 4; ++i)
    {
        // Fill values are on an 8-bit scale and shifted up to the depth: 128 at 10 bits becomes
        // 512. Anything above the depth's maximum is cut, so 300 gives 1023 instead of 1200.
        const int64_t v = std::min<int64_t>(int64_t{fill[i]} << (b - 8), (int64_t{1} << b) - 1);
        gdc5_put(static_cast<uint8_t *>(payload), gdc5_at::fill_values + 4 * i, static_cast<int32_t>(v));
    }
}
