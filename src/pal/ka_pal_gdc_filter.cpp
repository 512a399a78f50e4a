// GDC interpolation filter tables and their cache.
#include "pal/ka_pal_gdc_filter.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Turns a filter configuration into payload words and a 256-phase coefficient table, keeping the
// last generated table in a caller-owned cache. The per-family getters choose the values;
// configure then writes the words, regenerates the cached table when the configuration differs
// from the cached one, and copies the table out. gdc_set_default_filter bypasses configure and
// fills the cache with the built-in rows itself. In the Lanczos and built-in tables 1024 stands
// for a weight of 1.
constexpr int32_t kTapUnity = 1024;

struct FilterValues
{
    int32_t type;
    int32_t partitions;
    int32_t selector;
    int32_t size;
    int32_t kernel_width;
};
constexpr FilterValues kDefaults = {2, 1, 0, 6, 1365};

// Decides how a type is read: gdc5 tests its bits, the other two compare the whole value, and only
// gdc3 sets negative Lanczos taps to 0.
enum class Generator
{
    gdc3,
    gdc4,
    gdc5
};

void write_config(const FilterValues &v, const gdc_filter_output &out)
{
    if (out.filter_size != nullptr)
    {
        *out.filter_size = v.size;
    }
    if (out.partitions != nullptr)
    {
        *out.partitions = v.partitions;
    }
    if (out.selector != nullptr)
    {
        *out.selector = v.selector;
    }
    if (out.interpolation_type != nullptr)
    {
        *out.interpolation_type = v.type;
    }
}

void copy_table(const ka_pal_gdc_lut_input &cache, const gdc_filter_output &out)
{
    if (out.table != nullptr)
    {
        // Copies the whole lut whatever the filter size, so the destination needs room for all of
        // it.
        std::memcpy(out.table, cache.lut, sizeof cache.lut);
    }
}

void configure(const FilterValues &v, ka_pal_gdc_lut_input *cache, const gdc_filter_output &out, Generator generator)
{
    write_config(v, out);
    if (cache == nullptr)
    {
        return;
    }
    // The selector only picks a partition of the table: it takes no part in the comparison.
    if (cache->interpolation_type != v.type || cache->filter_size != v.size ||
        cache->num_of_lut_partitioning != v.partitions || cache->kernel_width != v.kernel_width)
    {
        cache->interpolation_type = v.type;
        cache->filter_size = v.size;
        cache->num_of_lut_partitioning = v.partitions;
        cache->kernel_width = v.kernel_width;
        if (v.partitions > 0)
        {
            // Type 3 has bit 1 set, so it is Lanczos for gdc5 but a ramp for gdc3 and gdc4. Type 1
            // is a ramp for gdc5 only.
            const bool lanczos = generator == Generator::gdc5 ? (v.type & 2) != 0 : v.type == 2;
            const bool ramp = generator == Generator::gdc5 ? !lanczos && (v.type & 1) != 0 : v.type == 3;
            if (lanczos)
            {
                gdc_generate_lanczos_table(cache->lut, v.size, v.partitions, generator == Generator::gdc3);
            }
            else if (ramp)
            {
                gdc_fill_ramp_table(cache->lut, v.partitions);
            }
        }
    }
    copy_table(*cache, out);
}

template <typename Input> FilterValues luma_values(const Input &in)
{
    return {in.interpolation_type, in.num_of_lut_partitioning, in.lut_partitioning_sel_luma, in.filter_size,
            in.kernel_width_luma};
}

} // namespace

void gdc_set_default_filter(ka_pal_gdc_lut_input *cache, const gdc_filter_output &out)
{
    write_config({2 | gdc_builtin_filter_flag, 1, 0, 6, 0}, out);
    if (cache == nullptr)
    {
        return;
    }
    // The flag stays in the cached type: a real type-2 configuration must not be served the built-in table.
    cache->interpolation_type = 2 | gdc_builtin_filter_flag;
    cache->filter_size = 6;
    for (uint32_t phase = 0; phase < gdc_filter_phases; ++phase)
    {
        // Rows are packed by tap count: with six taps, phase 1 starts at word 6 and phase 255 at
        // word 1530.
        int32_t *row = cache->lut + phase * 6;
        std::fill(row, row + 5, 0);
        row[5] = kTapUnity;
    }
    copy_table(*cache, out);
}

void gdc_get_filter_config(const ka_pal_gdc3_input *input, ka_pal_gdc_lut_input *cache, const gdc_filter_output &out)
{
    const FilterValues v = input == nullptr
                               ? kDefaults
                               : FilterValues{input->interpolation_type, input->num_of_lut_partitioning,
                                              input->lut_partitioning_sel, input->filter_size, input->kernel_width};
    configure(v, cache, out, Generator::gdc3);
}

void gdc4_get_filter_config(const ka_pal_gdc4_2_input *input, ka_pal_gdc_lut_input *cache, const gdc_filter_output &out)
{
    FilterValues v = input == nullptr ? kDefaults : luma_values(*input);
    if (input != nullptr && v.type == 2 && (v.size < 4 || v.size > 6))
    {
        // Replaces every value, not just the size: a type-2 input of size 8 with 4 partitions
        // comes out with size 6 and 1 partition.
        v = kDefaults;
    }
    else if (input != nullptr && v.type == 1)
    {
        v.size = 2;
    }
    configure(v, cache, out, Generator::gdc4);
}

void gdc5_get_filter_config(const ka_pal_gdc5_filter_input *input, ka_pal_gdc_lut_input *cache,
                            const gdc_filter_output &out)
{
    configure(input == nullptr ? kDefaults : luma_values(*input), cache, out, Generator::gdc5);
}

void gdc5_get_mesh_filter_config(const ka_pal_gdc5_filter_input *input, ka_pal_gdc_lut_input *cache,
                                 const gdc_filter_output &out)
{
    configure(input == nullptr ? kDefaults : luma_values(*input), cache, out, Generator::gdc3);
}

void gdc_generate_lanczos_table(int32_t *table, int32_t filter_size, int32_t partitions, bool clamp_negative)
{
    // The table holds six taps per phase; the window needs a lobe on each side.
    if (table == nullptr || filter_size < 2 || filter_size > 6 || partitions < 1 || partitions > 256)
    {
        return;
    }
    const int32_t n = filter_size;
    const float a = static_cast<float>(n >> 1);
    const float pi = 3.1415927f, pi2 = 9.869605f;
    // With 4 partitions, 64 rows are written, taken from phases 0, 4, 8 and so on up to 252.
    const int32_t rows = static_cast<int32_t>(gdc_filter_phases) / partitions;
    for (int32_t r = 0; r < rows; ++r)
    {
        const int32_t phase = r * partitions;
        float w[6] = {};
        float sum = 0.0f;
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = -a + static_cast<float>(i) + static_cast<float>(phase) / 256.0f;
            // At x = 0 the formula would divide by zero, so its limit 1 is used. Two taps at phase
            // 128 have x = -0.5 and 0.5, hence equal weights and 512 each.
            w[i] = x == 0.0f ? 1.0f : std::sin(pi * x) * std::sin(pi * x / a) * a / (pi2 * x * x);
            if (clamp_negative && w[i] < 0.0f)
            {
                w[i] = 0.0f;
            }
            sum += w[i];
        }
        for (int32_t i = 0; i < n; ++i)
        {
            const float normalised = sum > 0.0f ? w[i] / sum : w[i];
            // The cast drops fractions, so a row can miss 1024 until the last loop puts the
            // difference on its last tap.
            table[r * n + i] = static_cast<int32_t>(normalised * static_cast<float>(kTapUnity));
        }
    }
    // Every row, also those this configuration did not write, sums to unity on its last tap.
    for (uint32_t r = 0; r < gdc_filter_phases; ++r)
    {
        int32_t *row = table + r * n;
        int64_t total = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            total += row[i];
        }
        // Rows whose total is zero or negative keep their values. Otherwise a total of 1021 with
        // 10 on the last tap turns that tap into 13.
        if (total > 0)
        {
            row[n - 1] = static_cast<int32_t>(std::clamp<int64_t>(row[n - 1] + kTapUnity - total, -2047, 2047));
        }
    }
}

void gdc_fill_ramp_table(int32_t *table, int32_t partitions)
{
    if (table == nullptr || partitions < 1 || partitions > 256)
    {
        return;
    }
    const int32_t groups = static_cast<int32_t>(gdc_filter_phases) / partitions;
    for (int32_t g = 0; g < groups; ++g)
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            // With 64 partitions the four groups hold 0 to 3, 64 to 67, 128 to 131 and 192 to 195.
            table[4 * g + i] = g * partitions + i;
        }
    }
}

// A piecewise cubic with its peak of 1 at distance 0, 0.25 at one width and 0 from two widths on.
// Distance 3 with width 2 gives t = 1.5 and 0.5 cubed over 4, which is 0.03125.
float gdc_cubic_bspline_weight(float distance, float width)
{
    const float t = distance / width;
    if (std::fabs(distance) > 2.0f * width)
    {
        return 0.0f;
    }
    if (distance < -width)
    {
        return (t + 2.0f) * (t + 2.0f) * (t + 2.0f) / 4.0f;
    }
    if (distance >= width)
    {
        return (2.0f - t) * (2.0f - t) * (2.0f - t) / 4.0f;
    }
    const float at = std::fabs(t);
    return (3.0f * at * at * at - 6.0f * t * t + 4.0f) / 4.0f;
}
