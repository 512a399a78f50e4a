// The mesh-based GDC kernels' engine: filter, grid sizes and tetragons from the morph table, or the default morph.
#include "pal/ka_pal_gdc_mesh_kernel.h"

#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc_checks.h"
#include "pal/ka_pal_gdc_filter.h"
#include "pal/ka_pal_gdc_mesh.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{

using F = gdc_filter_form;
using D = gdc_depth_form;

// uuid, default-morph points, tetragon grid, morph grid, luma powers, mode, filter, depths, filter words (size,
// partitions, selector, type, table), grid sizes, powers, then extra line, identity, strict, message, support
// offset, configurable blocks.
constexpr gdc_mesh_variant kVariants[] = {
    {14376, 10584, 85,   127, 0,    0,    6,    5,    3,    F::gdc3, D::none, 0,
     4,     8,     6156, 12,  6160, 6176, true, true, true, true,    true,    false},
    {15925, 5292, 0,    0,  43,   127,  7,     5,    3,     F::gdc3, D::none, 0,
     4,     8,    6156, 12, 6160, 6176, false, true, false, true,    true,    false},
    {35089, 5292, 43,   127, 43,   127,  7,     5,    1,     F::gdc3, D::none, 0,
     4,     8,    6156, 12,  6160, 6176, false, true, false, false,   true,    false},
    {55837, 10584, 85, 127, 0,    0,    7,    5,    3,    F::gdc4_2, D::gdc4_2, 8,
     84,    12,    4,  100, 6232, 6248, true, true, true, true,      false,     false},
    {41165, 14700, 106,  140, 0,    0,    6,    5,     3,    F::gdc5_mesh, D::gdc5, 0,
     4,     8,     6156, 12,  6160, 6176, true, false, true, false,        true,    true},
};

// Powers of two for the chroma block: 64 wide and 16 high, unless a variant with configurable
// blocks gets a mode input.
constexpr uint32_t kChromaWidthPower = 6, kChromaHeightPower = 4;
// Byte offsets from the start of the payload, like the offsets in the variant rows.
constexpr uint32_t kGdc5InBpp = 1022256, kGdc5OutBpp = 1022260;

// Reads through memcpy, so the byte buffer is never accessed as an int32_t object here.
int32_t word(const uint8_t *p, uint32_t offset)
{
    int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void put(uint8_t *p, uint32_t offset, int32_t v)
{
    std::memcpy(p + offset, &v, 4);
}

// The returned pointers lead straight into the payload. What the filter functions write there is
// read back later with word(), so the filter has to be set before anything that needs its size or
// type.
gdc_filter_output filter_output(const gdc_mesh_variant &v, uint8_t *p)
{
    const auto at = [p](uint32_t offset) { return reinterpret_cast<int32_t *>(p + offset); };
    return {at(v.filter_size_at), at(v.partitions_at), at(v.selector_at), at(v.type_at), at(v.table_at)};
}

// The row's filter form decides which struct the untyped input is cast to, so the caller must pass
// the struct that belongs to that row.
void configure_filter(const gdc_mesh_variant &v, const void *input, ka_pal_gdc_lut_input *cache,
                      const gdc_filter_output &out)
{
    switch (v.filter)
    {
    case F::gdc3:
        gdc_get_filter_config(static_cast<const ka_pal_gdc3_input *>(input), cache, out);
        break;
    case F::gdc4_2:
        gdc4_get_filter_config(static_cast<const ka_pal_gdc4_2_input *>(input), cache, out);
        break;
    case F::gdc5_mesh:
        gdc5_get_mesh_filter_config(static_cast<const ka_pal_gdc5_filter_input *>(input), cache, out);
        break;
    }
}

// Block sizes as exponents of two: a luma_width of 6 means blocks 1 << 6 = 64 wide.
struct Powers
{
    uint32_t luma_width, luma_height, chroma_width, chroma_height;
};

// Accepts chroma blocks 64 or 128 wide and 16 or 32 high, and luma blocks 64 or 128 wide and
// exactly 32 high.
bool legal_gdc5(const Powers &p)
{
    return (p.chroma_height == 4 || p.chroma_height == 5) && (p.chroma_width == 6 || p.chroma_width == 7) &&
           p.luma_height == 5 && (p.luma_width == 6 || p.luma_width == 7);
}

// Each source overrides the one before it: 8 bits by default, then the variant's own depth input
// if present, then the descriptor. For gdc4_2, depths of 10 and 10 are stored as 10 and 0, while
// 10 and 8 or 12 and 12 are stored unchanged.
void write_depths(const gdc_mesh_variant &v, const ka_isp_vyr_run_kernels *run_kernel, const gdc_mesh_inputs &in,
                  uint8_t *p)
{
    int32_t depth_in = 8, depth_out = 8;
    if (v.depths == D::gdc4_2 && in.bpp != nullptr)
    {
        depth_in = in.bpp->in_bpp;
        depth_out = in.bpp->out_bpp;
    }
    else if (v.depths == D::gdc5 && in.bpp5 != nullptr)
    {
        depth_in = in.bpp5->in_bpp;
        depth_out = in.bpp5->out_bpp;
    }
    gdc_bit_depths_from_descriptor(run_kernel, &depth_in, &depth_out);
    if (v.depths == D::gdc4_2)
    {
        // Equal depths of 8 or 10 bits need no conversion, which the block reads from an output depth of 0.
        if (depth_in == depth_out && (depth_in == 8 || depth_in == 10))
        {
            depth_out = 0;
        }
        put(p, 0, depth_in);
        put(p, 16, depth_out);
    }
    else
    {
        put(p, kGdc5InBpp, depth_in);
        put(p, kGdc5OutBpp, depth_out);
    }
}

// gdc4_2's three groups repeat the header's depths and filter; the third carries only its two constant words.
void write_gdc4_2_groups(uint8_t *p)
{
    // Words 0 to 16 must be final before this copy, because later changes to the header would not
    // reach the groups. The groups start at bytes 20, 48 and 76; the third ends at byte 84, where
    // this variant's partitions begin.
    const int32_t group[7] = {1, 3, word(p, 0), word(p, 4), word(p, 8), word(p, 12), word(p, 16)};
    for (uint32_t g = 0; g < 3; ++g)
    {
        for (uint32_t k = 0; k < (g < 2 ? 7u : 2u); ++k)
        {
            put(p, 4 * (5 + 7 * g + k), group[k]);
        }
    }
}

// Checks the table's grids against the row's limits before any coordinate is read. With a tetragon
// limit of 0 the morph grid takes the tetragon grid's place, and with a morph limit of 0 the morph
// grid may be no larger than the tetragon grid. Two points per axis are the minimum, since the
// stored counts are points minus one.
bool accepts(const gdc_mesh_variant &v, const gdc_morph_table &m, uint32_t e)
{
    const uint32_t tw = v.max_tetragon_w == 0 ? m.morph_width : m.tetragon_width;
    const uint32_t th = v.max_tetragon_w == 0 ? m.morph_height : m.tetragon_height;
    const uint32_t max_tw = v.max_tetragon_w == 0 ? v.max_morph_w : v.max_tetragon_w;
    // The extra line uses up one row of the limit: 127 allows 127 points without it and 126 with
    // it.
    const uint32_t max_th = v.max_tetragon_w == 0 ? v.max_morph_h : v.max_tetragon_h - e;
    const uint32_t max_mw = v.max_morph_w == 0 ? tw : v.max_morph_w;
    const uint32_t max_mh = v.max_morph_h == 0 ? th : v.max_morph_h;
    return tw >= 2 && tw <= max_tw && th >= 2 && th <= max_th && m.morph_width >= 2 && m.morph_width <= max_mw &&
           m.morph_height >= 2 && m.morph_height <= max_mh;
}

} // namespace

// A uuid that is not in the table gets the first row, so a new kernel needs a row of its own. The
// reference points to static data and stays valid.
const gdc_mesh_variant &gdc_mesh_variant_of(uint32_t uuid)
{
    for (const gdc_mesh_variant &v : kVariants)
    {
        if (v.uuid == uuid)
        {
            return v;
        }
    }
    return kVariants[0];
}

// Input and output depths are resolved independently, and a side with no usable source keeps the
// caller's value, as both do for a null descriptor. With bpp_info at 0 and metadata[2] at 0x080A,
// the input becomes 10 and the output 8.
void gdc_bit_depths_from_descriptor(const ka_isp_vyr_run_kernels *run_kernel, int32_t *in, int32_t *out)
{
    if (run_kernel == nullptr)
    {
        return;
    }
    const int32_t words[2] = {run_kernel->bpp_info.in, run_kernel->bpp_info.out};
    const int32_t bytes[2] = {run_kernel->metadata[2] & 0xFF, (run_kernel->metadata[2] >> 8) & 0xFF};
    int32_t *depth[2] = {in, out};
    for (int i = 0; i < 2; ++i)
    {
        if (words[i] >= 1)
        {
            *depth[i] = words[i];
        }
        else if (bytes[i] >= 8 && bytes[i] <= 12)
        {
            *depth[i] = bytes[i];
        }
    }
}

// Writes the filter words, counts, powers and tetragons into the payload. It tries the supplied
// morph table first and falls back to a generated default morph when the kernel is disabled, the
// identity flag applies or the table is refused.
int32_t gdc_compute_mesh_kernel(const gdc_mesh_variant &v, const ka_isp_vyr_run_kernels *run_kernel,
                                const gdc_mesh_inputs &in, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    auto *p = static_cast<uint8_t *>(payload);
    Powers powers = {v.luma_width_power, v.luma_height_power, kChromaWidthPower, kChromaHeightPower};
    if (v.configurable_blocks && in.mode != nullptr)
    {
        powers = {static_cast<uint32_t>(in.mode->luma_block_width_power),
                  static_cast<uint32_t>(in.mode->luma_block_height_power),
                  static_cast<uint32_t>(in.mode->chroma_block_width_power),
                  static_cast<uint32_t>(in.mode->chroma_block_height_power)};
    }
    const auto put_powers = [&] {
        put(p, v.powers_at, static_cast<int32_t>(powers.luma_width));
        put(p, v.powers_at + 4, static_cast<int32_t>(powers.luma_height));
        put(p, v.powers_at + 8, static_cast<int32_t>(powers.chroma_width));
        put(p, v.powers_at + 12, static_cast<int32_t>(powers.chroma_height));
    };
    const bool described = run_kernel != nullptr && run_kernel->resolution_info != nullptr && in.cache != nullptr;
    // Variants with depths write depths and powers before the descriptor check, so these words are
    // filled even when that check returns -1. run_kernel may still be null here, which the depth
    // helper tolerates. Variants without depths leave the payload untouched in that case.
    if (v.depths != D::none)
    {
        write_depths(v, run_kernel, in, p);
        if (v.configurable_blocks && !legal_gdc5(powers))
        {
            ka_log_write(0, "REZIR: ERROR: Chroma / luma block size configuration is illegal");
            return -1;
        }
        put_powers();
    }
    if (!described)
    {
        return -1;
    }
    if (v.depths == D::none)
    {
        put_powers();
    }

    const ka_isp_vyr_resolution_info &res = *run_kernel->resolution_info;
    // Negative sizes become 0 before the cast, which would otherwise turn them into huge unsigned
    // values.
    const uint32_t width = static_cast<uint32_t>(std::max(res.input_width, 0));
    const uint32_t height = static_cast<uint32_t>(std::max(res.input_height, 0));
    uint32_t e = v.extra_line && run_kernel->metadata[1] != 0 ? 1 : 0;
    const bool strict = v.strict && (run_kernel->metadata[0] & 1) != 0;
    const gdc_filter_output filter = filter_output(v, p);
    // Stores tetragon counts, not points, with the extra line added to both row counts: 85 x 126
    // points with e = 1 become 84 and 126. The lambda captures e by reference, so a later change
    // to e takes effect here.
    const auto put_counts = [&](uint32_t tw, uint32_t th, uint32_t mw, uint32_t mh) {
        put(p, v.counts_at, static_cast<int32_t>(tw - 1));
        put(p, v.counts_at + 4, static_cast<int32_t>(th - 1 + e));
        put(p, v.counts_at + 8, static_cast<int32_t>(mw - 1));
        put(p, v.counts_at + 12, static_cast<int32_t>(mh - 1 + e));
    };
    // Copies gdc4_2's header into its groups once the filter words are settled. Exits below this
    // point go through it, except one that concerns gdc5 alone, where there is nothing to copy.
    const auto finish = [&](int32_t result) {
        if (v.depths == D::gdc4_2)
        {
            write_gdc4_2_groups(p);
        }
        return result;
    };

    const gdc_morph_table *morph = in.morph;
    const bool identity = v.identity_flag && morph != nullptr && morph->identity != 0;
    if (run_kernel->enable != 0 && !identity)
    {
        // Must come first: the block configuration below reads the filter size and type back from
        // the payload.
        configure_filter(v, in.filter, in.cache, filter);
        if (morph != nullptr && accepts(v, *morph, e))
        {
            const bool from_morph = v.max_tetragon_w == 0;
            const uint32_t tw = from_morph ? morph->morph_width : morph->tetragon_width;
            const uint32_t th = from_morph ? morph->morph_height : morph->tetragon_height;
            put_counts(tw, th, morph->morph_width, morph->morph_height);
            gdc_block_config config{};
            gdc_set_block_config(&config, word(p, v.filter_size_at), powers.luma_width, powers.luma_height, tw - 1,
                                 th - 1 + e, word(p, v.type_at), 0, v.processing_mode, width, height);
            // The mesh borrows the table's coordinate pointers, so the morph table must stay alive
            // through the fill.
            const ka_pal_dewarp_mesh mesh = {tw, th, morph->morph_width, morph->morph_height, morph->x, morph->y, 0};
            // The fill refuses a grid whose tetragons would not fit the record's lists.
            if (gdc_fill_tetragons(&config, width, height, &mesh, v.support_offset, e != 0, p, v.uuid))
            {
                return finish(0);
            }
            if (v.grid_message)
            {
                ka_log_write(0, "REZIR: ERROR: Grid validation failed\n");
            }
        }
    }
    else
    {
        // Reached when the kernel is disabled or the identity flag applies. Identity also zeroes
        // the filter size and type and drops the extra line, which changes the counts written for
        // the default morph.
        gdc_set_default_filter(in.cache, filter);
        if (identity)
        {
            put(p, v.filter_size_at, 0);
            put(p, v.type_at, 0);
            e = 0;
        }
    }

    // From here on no morph table was used. In strict mode the result is -2, yet the default morph
    // is still written, so the payload is filled in that case too.
    const int32_t result = strict ? -2 : 0;
    std::unique_ptr<float[]> x(new (std::nothrow) float[v.morph_capacity]);
    std::unique_ptr<float[]> y(new (std::nothrow) float[v.morph_capacity]);
    if (!x || !y)
    {
        if (v.depths == D::gdc5)
        {
            ka_log_write(0, "REZIR: ERROR: New fucntion failed\n");
            return -1;
        }
        return finish(result);
    }
    ka_pal_dewarp_mesh identity_morph{};
    // Takes block sizes in pixels, hence the shifts, and the filter size as left in the payload by
    // whichever branch ran above. A non-zero return ends the computation with -1.
    if (CreateGDCDefaultMorph(&identity_morph, x.get(), y.get(), &res, 1u << powers.chroma_width,
                              1u << powers.chroma_height, 1u << powers.luma_width, 1u << powers.luma_height,
                              word(p, v.filter_size_at), v.morph_capacity) != 0)
    {
        ka_log_write(0, "REZIR: ERROR: Too big image for CreateGDCDefaultMorph\n");
        return finish(-1);
    }
    // Replaces the counts that a table refused by the fill has already stored.
    put_counts(identity_morph.luma_across, identity_morph.luma_down, identity_morph.chroma_across,
               identity_morph.chroma_down);
    // The default morph is filled without a block configuration, unlike a supplied table. The x
    // and y buffers are released at return, after this call.
    if (!gdc_fill_tetragons(nullptr, width, height, &identity_morph, v.support_offset, e != 0, p, v.uuid))
    {
        return finish(-1);
    }
    return finish(result);
}
