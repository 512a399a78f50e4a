/*
 * Fits a smooth polynomial surface to the lens-shading tables measured on one module and
 * multiplies it into the shading grids of each light. ka_cmc_build_nvm_shading comes first and
 * returns an object owning four planes per light; ka_cmc_merge_nvm_shading picks a light's planes,
 * lets ka_cmc_map_nvm_channels assign them to pattern positions and multiplies cell by cell. For
 * the 4x4 colour orders the mapping rewrites the green planes in place, so a merge can change the
 * shading object it takes as const. ka_cmc_free_nvm_shading releases that object, complete or half
 * built. ka_cmc_derive_nvm_grid is independent of this path.
 */
#include "ulo/tuning/ka_cmc_nvm.h"

#include "cipr/ka_cipr_memory.h"
#include "imath/ka_ulo_saturate.h"
#include "imath/ka_ulo_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The first four values index the columns of kPlaneOfRole, so their order is tied to that table;
// kNone lies past its last column and must be tested before a lookup.
enum Role
{
    kGr,
    kR,
    kB,
    kGb,
    kNone
};

// The plane (cell position in the NVM's 2x2 order) of each role, for the four NVM channel orders
// (G R / B G, R G / G B, B G / G R, G B / R G): the green sharing a row with red is Gr.
constexpr int kPlaneOfRole[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};

// Pattern positions 0 to 15 by colour-order code: g Gr, r R, b B, G Gb, - none.
const char *PatternRoles(uint32_t code)
{
    // Each string is a 4x4 pattern in row order, four characters per row. "gr--bG----------"
    // therefore puts Gr and R at positions 0 and 1, and B and Gb at 4 and 5.
    static const char *const kSmall[4] = {"gr--bG----------", "rg--Gb----------", "bG--gr----------",
                                          "Gb--rg----------"};
    static const char *const kWide[4] = {"ggrrbbGG--------", "rrggGGbb--------", "bbGGggrr--------",
                                         "GGbbrrgg--------"};
    static const char *const kLarge[8] = {"bgrgG-G-rgbgG-G-", "grgb-G-Ggbgr-G-G", "rgbgG-G-bgrgG-G-",
                                          "gbgr-G-Ggrgb-G-G", "G-G-rgbgG-G-bgrg", "-G-Ggbgr-G-Ggrgb",
                                          "G-G-bgrgG-G-rgbg", "-G-Ggrgb-G-Ggbgr"};
    if (code < 4)
        return kSmall[code];
    if (code >= 128 && code <= 131)
        return kWide[code - 128];
    if (code >= 256 && code <= 263)
        return kLarge[code - 256];
    return nullptr;
}

Role RoleOf(char c)
{
    switch (c)
    {
    case 'g':
        return kGr;
    case 'r':
        return kR;
    case 'b':
        return kB;
    case 'G':
        return kGb;
    default:
        return kNone;
    }
}

// The fraction bits also decide the storage width: up to 8 bits the grid is an array of bytes,
// from 9 on an array of 16-bit words.
float TableValue(const ka_nvm_lsc_table &table, int channel, uint32_t index)
{
    return table.lsc_frac_bits < 9 ? static_cast<const uint8_t *>(table.grids[channel])[index]
                                   : static_cast<const uint16_t *>(table.grids[channel])[index];
}
} // namespace

// Works in two passes: the mean of the interior sets an acceptance band, then each cell averages
// the accepted values in the 7x7 window around it. The output is written at mirrored positions
// while the input is still being read, so out must not overlap the grid's values.
uint32_t ka_cmc_derive_nvm_grid(uint32_t c, float a, const ka_cmc_nvm_grid *grid, uint32_t *out, uint16_t orientation)
{
    constexpr uint32_t kFailed = 0xFFFFFFFF;
    if (grid == nullptr || grid->values == nullptr || out == nullptr || grid->frac_bits >= 32)
        return kFailed;
    const int W = grid->width, H = grid->height;
    const uint32_t *v = grid->values;
    double sum = 0;
    uint32_t count = 0;
    // Two rows and three columns are left out at each edge, so the smallest grid with an interior
    // is 7 wide and 5 high; anything smaller leaves count at zero and fails.
    for (int r = 2; r <= H - 3; ++r)
        for (int q = 3; q <= W - 4; ++q)
            sum += v[r * W + q], ++count;
    if (count == 0)
        return kFailed;
    const double m = sum / count;
    // Both limits are exclusive. With a mean of 101 they are 50 and 151, so values from 51 to 150
    // take part in the local means and outliers do not.
    const double lo = std::trunc(m * 0.5), hi = std::trunc(m * 1.5);
    const double s = 1.0 / static_cast<double>(1ull << grid->frac_bits);
    for (int r = 0; r < H; ++r)
        for (int q = 0; q < W; ++q)
        {
            double local = 0;
            uint32_t n = 0;
            for (int rr = std::max(0, r - 3); rr <= std::min(H - 1, r + 3); ++rr)
                for (int qq = std::max(0, q - 3); qq <= std::min(W - 1, q + 3); ++qq)
                {
                    const double value = v[rr * W + qq];
                    if (value > lo && value < hi)
                        local += value, ++n;
                }
            // A window without an accepted value falls back to the interior mean. Only the
            // measured part is scaled by the fraction bits; c is already in output units. With a
            // local mean of 512, 8 fraction bits, a = 0.5 and c = 10, the sum below is 1 + 5 +
            // 0.5.
            double t = (n != 0 ? local / n : m) * a * s;
            // Orientations that mirror the columns also flip the sign of the measured part, but
            // not that of the share taken from c.
            if (orientation == 1 || orientation == 3)
                t = -t;
            const int orow = (orientation == 2 || orientation == 3) ? H - 1 - r : r;
            const int ocol = (orientation == 1 || orientation == 3) ? W - 1 - q : q;
            // The weight and the values come from the tuning binary and the NVM: NaN or a huge value saturates.
            out[orow * W + ocol] = static_cast<uint32_t>(ka_ulo_saturate<int64_t>(t + (1.0 - a) * c + 0.5));
        }
    return 0;
}

void ka_cmc_free_nvm_shading(ka_cmc_nvm_shading *shading)
{
    if (shading == nullptr)
        return;
    // Entries may be null because the array starts zeroed and is filled light by light; this lets
    // the builder hand over a partly filled object on failure.
    for (uint32_t i = 0; shading->lights != nullptr && i < shading->num_lights; ++i)
        if (shading->lights[i] != nullptr)
            KA_CIPR_FREE(shading->lights[i]);
    if (shading->lights != nullptr)
        KA_CIPR_FREE(shading->lights);
    KA_CIPR_FREE(shading);
}

// The fit depends only on the table size and the variant, so it is prepared once and reused for
// every light and channel. The caller owns the result. An NVM without lights gives a valid object
// with a null lights array, while a failure at any light discards everything.
ka_cmc_nvm_shading *ka_cmc_build_nvm_shading(uint16_t width, uint16_t height, const ka_nvm *nvm, uint16_t orientation,
                                             uint8_t second_variant)
{
    if (nvm == nullptr || nvm->lsc == nullptr || width == 0 || height == 0 || nvm->lsc_width == 0 ||
        nvm->lsc_height == 0)
        return nullptr;
    const int32_t W = nvm->lsc_width, H = nvm->lsc_height, points = W * H;
    // The cast keeps the product unsigned: two 16-bit sizes would otherwise multiply as int, which
    // 65535 x 65535 overflows.
    const uint32_t cells = static_cast<uint32_t>(width) * height;
    std::vector<float> A(static_cast<size_t>(points) * ka_ulo_poly4_terms),
        At(static_cast<size_t>(points) * ka_ulo_poly4_terms), lu(ka_ulo_poly4_terms * ka_ulo_poly4_terms);
    std::vector<uint32_t> permutation(ka_ulo_poly4_terms);
    const int32_t margin = second_variant ? 2 : 0;
    const ka_err prepared =
        second_variant
            ? ka_ulo_poly4_fit_prepare_interior(A.data(), At.data(), lu.data(), permutation.data(), W, H,
                                                ka_ulo_poly4_terms, margin, margin)
            : ka_ulo_poly4_fit_prepare(A.data(), At.data(), lu.data(), permutation.data(), W, H, ka_ulo_poly4_terms);
    if (prepared != ka_err_none)
        return nullptr;
    auto *out = static_cast<ka_cmc_nvm_shading *>(KA_CIPR_CALLOC(1, sizeof(ka_cmc_nvm_shading)));
    if (out == nullptr)
        return nullptr;
    out->width = width;
    out->height = height;
    out->lights =
        nvm->num_lights != 0 ? static_cast<float **>(KA_CIPR_CALLOC(nvm->num_lights, sizeof(float *))) : nullptr;
    if (nvm->num_lights != 0 && out->lights == nullptr)
    {
        ka_cmc_free_nvm_shading(out);
        return nullptr;
    }
    // Set only once the array exists, since the free function uses it as the loop bound.
    out->num_lights = nvm->num_lights;
    std::vector<float> measured(4 * static_cast<size_t>(points));
    for (uint32_t light = 0; light < nvm->num_lights; ++light)
    {
        const ka_nvm_lsc_table &table = nvm->lsc[light];
        const float scale = 1.0f / static_cast<float>(1u << std::min<uint8_t>(table.lsc_frac_bits, 16));
        float *planes = static_cast<float *>(KA_CIPR_CALLOC(4ull * cells, sizeof(float)));
        if (planes == nullptr)
        {
            ka_cmc_free_nvm_shading(out);
            return nullptr;
        }
        // Stored before anything else can fail, so that the error paths below release these planes
        // together with the rest.
        out->lights[light] = planes;
        const float *inputs[4];
        float *outputs[4];
        for (int k = 0; k < 4; ++k)
        {
            if (table.grids[k] == nullptr)
            {
                ka_cmc_free_nvm_shading(out);
                return nullptr;
            }
            float *plane = measured.data() + static_cast<size_t>(k) * points;
            for (int32_t r = 0; r < H; ++r)
                for (int32_t c = 0; c < W; ++c)
                {
                    const int32_t sr = (orientation == 2 || orientation == 3) ? H - 1 - r : r;
                    const int32_t sc = (orientation == 1 || orientation == 3) ? W - 1 - c : c;
                    // The table holds the gain above one as a fixed-point fraction: a raw 128 with
                    // 8 fraction bits becomes 128 / 256 + 1 = 1.5.
                    plane[r * W + c] = TableValue(table, k, static_cast<uint32_t>(sr * W + sc)) * scale + 1.0f;
                }
            inputs[k] = plane;
            outputs[k] = planes + static_cast<size_t>(k) * cells;
        }
        if (ka_ulo_poly4_fit_channels(At.data(), lu.data(), permutation.data(), inputs, outputs, W, H, width, height,
                                      ka_ulo_poly4_terms, margin, margin, second_variant ? 1 : 0) != ka_err_none)
        {
            ka_cmc_free_nvm_shading(out);
            return nullptr;
        }
        for (float *plane : outputs)
        {
            const float lowest = *std::min_element(plane, plane + cells);
            // Written as a negated comparison so that a NaN minimum is refused as well as zero or
            // a negative one; the division below needs a positive divisor.
            if (!(lowest > 0.0f))
            {
                ka_cmc_free_nvm_shading(out);
                return nullptr;
            }
            // Each plane is divided by its own minimum, so its weakest cell becomes exactly 1 and
            // level differences between channels drop out. With a minimum of 0.8, a cell of 1.2
            // becomes 1.5.
            for (uint32_t i = 0; i < cells; ++i)
                plane[i] = std::max(plane[i] / lowest, 1.0f);
        }
    }
    return out;
}

ka_err ka_cmc_map_nvm_channels(float *const planes[4], uint32_t nvm_order, const float *out[16], uint32_t color_order,
                               uint32_t cells)
{
    const char *roles = PatternRoles(color_order);
    if (planes == nullptr || out == nullptr || roles == nullptr || nvm_order > 3)
        return ka_err_corrupted;
    const int *plane_of = kPlaneOfRole[nvm_order];
    if (color_order >= 256)
    {
        // The mean is written back into the caller's planes. Repeating this for the same light
        // changes nothing, because equal planes average to themselves, so several lights may share
        // one NVM entry.
        float *gr = planes[plane_of[kGr]], *gb = planes[plane_of[kGb]];
        for (uint32_t i = 0; gr != nullptr && gb != nullptr && i < cells; ++i)
            gr[i] = gb[i] = (gr[i] + gb[i]) / 2;
    }
    for (int position = 0; position < 16; ++position)
    {
        const Role role = RoleOf(roles[position]);
        out[position] = role == kNone ? nullptr : planes[plane_of[role]];
    }
    return ka_err_none;
}

// The target grids must already be allocated. Lights are processed in order, so an error at a
// later light leaves the earlier ones already written.
ka_err ka_cmc_merge_nvm_shading(ka_cmc_lens_shading *lens, const ka_cmc_shading_grids *grids,
                                const ka_cmc_nvm_shading *nvm, uint32_t color_order, uint32_t nvm_order)
{
    if (lens == nullptr || grids == nullptr || nvm == nullptr)
        return ka_err_argument;
    if (lens->num_lights != grids->num_lights)
        return ka_err_corrupted;
    // Every grid is walked cell by cell over the lens-shading grid: the three must share its size.
    if (grids->width != lens->width || grids->height != lens->height || nvm->width != lens->width ||
        nvm->height != lens->height)
        return ka_err_corrupted;
    const uint32_t cells = static_cast<uint32_t>(lens->width) * lens->height;
    // These bounds match the pattern strings: 2x2 for the small codes, 2 rows of 4 for those from
    // 128, and 4x4 from 256.
    const int rows = color_order >= 256 ? 4 : 2;
    const int cols = color_order >= 128 ? 4 : 2;
    for (uint32_t i = 0; i < lens->num_lights; ++i)
    {
        const ka_cmc_shading_light &source = grids->lights[i];
        // The index is one-based: 1 selects the first NVM light and 0 is refused, which keeps the
        // subtraction below in range.
        if (source.index == 0 || source.index > nvm->num_lights)
            return ka_err_corrupted;
        float *planes[4];
        for (int k = 0; k < 4; ++k)
            planes[k] = nvm->lights[source.index - 1] + static_cast<size_t>(k) * cells;
        const float *map[16];
        if (ka_cmc_map_nvm_channels(planes, nvm_order, map, color_order, cells) != ka_err_none)
            return ka_err_corrupted;
        ka_cmc_shading_light &target = lens->lights[i];
        target.light_id = source.light_id;
        memcpy(target.chromaticity, source.chromaticity, sizeof(target.chromaticity));
        memcpy(target.cie_xy, source.cie_xy, sizeof(target.cie_xy));
        target.fraction = source.fraction;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
            {
                const int position = 4 * r + c;
                // A position lacking a source, a target or a plane is skipped, and its target grid
                // keeps what it held.
                if (source.grids[position] == nullptr || target.grids[position] == nullptr || map[position] == nullptr)
                    continue;
                // The product is capped before the conversion, as a float beyond the 16-bit range
                // has no defined result. A value of 40000 times 2.0 is stored as 65535, and 1001
                // times 1.5 as 1501 because the fraction is cut off.
                for (uint32_t cell = 0; cell < cells; ++cell)
                    target.grids[position][cell] = static_cast<uint16_t>(
                        std::min(static_cast<float>(source.grids[position][cell]) * map[position][cell], 65535.0f));
            }
    }
    return ka_err_none;
}
