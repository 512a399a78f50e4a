// The lsc_1_2 kernel class: the 12-segment compression and expansion curves of the characterisation once per
// stream, then the gain grids of the frame with the one-grid choice of the system API. The change test of the grid
// step is the shading record's update flag.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_record_layouts.h"
#include "pal/ka_pal_run_info.h"
#include "pal/kernels/ka_pal_lsc.h"
#include "ulo/cmc/ka_cmc_records.h"
#include "ulo/ka_ulo_results.h"

#include <algorithm>
#include <cstring>

// The system-API structure the program-group layer hands over (past the blob's 4-byte header).
struct ka_pal_system_api_lsc_1_2_t
{
    // Only the value 1 selects the single table; other nonzero values do not.
    uint8_t use_single_table;
};
static_assert(sizeof(ka_pal_system_api_lsc_1_2_t) == ka_pal_system_api_structure_size_of("lsc_1_2"));

namespace
{

constexpr uint32_t pwl_enable_word = 65545;
// A curve takes 13 knots, 12 start values and 12 slopes, 37 words in all, so decompression starts
// at 65546 + 37 = 65583 and the parameter follows at 65583 + 37 = 65620.
constexpr uint32_t compression_word = 65546, decompression_word = 65583, pwl_param_word = 65620;
static_assert(4 * pwl_enable_word == offsetof(ka_pal_lsc_1_2_params, pwl_enable));
static_assert(4 * compression_word == offsetof(ka_pal_lsc_1_2_params, compression_knot_x));
static_assert(4 * decompression_word == offsetof(ka_pal_lsc_1_2_params, decompression_knot_x));
static_assert(4 * pwl_param_word == offsetof(ka_pal_lsc_1_2_params, pwl_param));
constexpr uint32_t knots = 13, segments = 12;
constexpr uint32_t max_decompand_knots = 13;

// The expansion record: the compression record's header with u16 knots and u32 start values and slopes.
struct expansion_record
{
    uint8_t header[8];
    uint8_t enabled;
    uint8_t reserved_9[7];
    uint8_t segment_count;
    uint8_t reserved_17[7];
    const uint16_t *knots;
    const uint32_t *segment_start;
    const uint32_t *slope;
};
// The record is read through a cast from an untyped pointer, so its offsets must hold exactly; the
// slope offset of 40 also requires 8-byte pointers.
static_assert(offsetof(expansion_record, segment_count) == 16 && offsetof(expansion_record, slope) == 40);

// Reads the 32-bit word at byte 12 of either record. In expansion_record that lies inside
// reserved_9, and memcpy avoids relying on its type or alignment.
uint32_t parameter_of(const void *record)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(record) + 12, 4);
    return v;
}

uint32_t rounded(float v)
{
    return ka_pal_round_to<uint32_t>(v, 0u, UINT32_MAX);
}

// The expansion curve derived from the sensor's decompanding knots: slopes in 2^(24 - output bits), start values
// from them, knots and start values repeated past the record's last, then the slopes again over the start values.
void derive_expansion(const direct_cmc_parsed_sensor_decompand &d, uint32_t k[13], uint32_t b[12], uint32_t t[12])
{
    // The caller must have checked that there are 1 to 13 knots and at most 24 output bits; more
    // bits would make this unsigned shift wrap.
    const uint32_t n = d.knot_count, s = 24u - d.output_bits;
    const uint16_t *x = d.input_knots;
    const uint32_t *y = d.output_knots;
    std::fill(t, t + segments, 0u);
    for (uint32_t i = 0; i + 1 < n; ++i)
    {
        // Two equal input knots would divide by zero, so such a segment gets a fixed slope.
        // Otherwise, with 20 output bits (s = 4), a rise of 64 over 64 codes gives (64 << 4) / 64
        // = 16.
        t[i] = x[i + 1] == x[i] ? 67108863u
                                : rounded(static_cast<float>((y[i + 1] - y[i]) << s) /
                                          static_cast<float>(static_cast<uint32_t>(x[i + 1] - x[i])));
    }
    b[0] = y[0] << s;
    // Start values are summed up from the rounded slopes, not taken from the output knots, so each
    // segment begins where the previous one ends. With slope 16 over 64 codes, b[1] = 64 * 16 + 0
    // = 1024.
    for (uint32_t i = 1; i < std::min(n, segments); ++i)
    {
        b[i] = static_cast<uint32_t>(x[i] - x[i - 1]) * t[i - 1] + b[i - 1];
    }
    std::fill(b + std::min(n, segments), b + segments, b[std::min(n, segments) - 1]);
    for (uint32_t i = 0; i < knots; ++i)
    {
        // Past the last real knot its position is repeated, which makes the spare segments zero
        // wide.
        k[i] = x[std::min(i, n - 1)];
    }
    // Needs b and k complete, since it reads the next entry of both. Continuing the example, (1024
    // - 0) * 64 / 64 = 1024 replaces the slope of 16. Segments of zero width are skipped, so
    // padded ones keep slope 0.
    for (uint32_t i = 0; i + 1 < segments; ++i)
    {
        if (k[i + 1] != k[i])
        {
            t[i] = rounded(static_cast<float>((b[i + 1] - b[i]) * 64u) / static_cast<float>(k[i + 1] - k[i]));
        }
    }
}

} // namespace

namespace pal
{

class ka_pal_lsc_1_2_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("lsc_1_2")>>
{
};

// Splits the record between two entries: the stream entry writes the curve words and the frame
// entry the grids. Both take the same argument list, pass the same check first and report a bypass
// through the same word.
class PalKernel_lsc_1_2 : public PalClassKernel<PalKernel_lsc_1_2, ka_pal_lsc_1_2_output, ka_pal_kernel_of("lsc_1_2")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_lsc_1_2::ka_pac_compute_lsc_1_2_stream_constant, nullptr},
                      {&PalKernel_lsc_1_2::ka_pac_compute_lsc_1_2_per_frame, &PalKernel_lsc_1_2::tableUpdated}}};
    }

    // The trailing pack absorbs the arguments the test does not need, so it can be called with the
    // entry's full list. Missing shading results count as unchanged.
    template <typename... Args> bool tableUpdated(const ka_isp_vyr_run_kernels *, void *shading, Args...)
    {
        return shading != nullptr && ka_pal_byte_at(shading, 140) == 1;
    }

    // 1: go on; else the entry's result.
    static int32_t check(const ka_isp_vyr_run_kernels *run_kernel, void *shading, void *color_filter, void *system_api,
                         uint32_t *words)
    {
        // Merge and exposure inputs are not required here. On failure only the bypass word is
        // written; grids and curves stay as they were.
        if (!ka_pal_lsc_arguments(run_kernel, shading, system_api != nullptr && color_filter != nullptr))
        {
            words[ka_pal_shading_bypass_word] = 1;
            return -1;
        }
        if (run_kernel->enable == 0)
        {
            words[ka_pal_shading_bypass_word] = 1;
            return 0;
        }
        return 1;
    }

    int32_t ka_pac_compute_lsc_1_2_stream_constant(const ka_isp_vyr_run_kernels *run_kernel, void *shading,
                                                   const ka_pal_sve_input *, const ka_pal_exposure_input *,
                                                   void *color_filter, void *decompand, void *compression,
                                                   void *expansion, void *system_api, PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        if (const int32_t r = check(run_kernel, shading, color_filter, system_api, words); r != 1)
        {
            return r;
        }
        const auto *c = static_cast<const direct_cmc_parsed_pwl_compression *>(compression);
        const auto *e = static_cast<const expansion_record *>(expansion);
        const auto *d = static_cast<const direct_cmc_parsed_sensor_decompand *>(decompand);
        // The two curves are used only as a matching pair: both enabled, both with 12 segments and
        // both with the same parameter. The null tests come first because the later terms read
        // through the pointers.
        const bool curves = c != nullptr && e != nullptr && c->enabled == 1 && e->enabled == 1 &&
                            c->segment_count == segments && e->segment_count == segments &&
                            parameter_of(c) == parameter_of(e) && c->knots != nullptr && c->segment_start != nullptr &&
                            c->slope != nullptr;
        // The expansion comes from the record or from the sensor's decompanding, whose knots must be there to read.
        const bool from_record = d != nullptr && d->input_bits > 15;
        // The derived path is limited to what derive_expansion can handle: at least one knot to
        // repeat, at most 13 so that the slopes fit 12 entries, and no more than 24 output bits
        // for its shift.
        const bool expansion_usable =
            from_record ? e->knots != nullptr && e->segment_start != nullptr && e->slope != nullptr
                        : d != nullptr && d->knot_count >= 1 && d->knot_count <= max_decompand_knots &&
                              d->output_bits <= 24 && d->input_knots != nullptr && d->output_knots != nullptr;
        // Unusable curves are not an error: the curve is switched off, the remaining curve words
        // are left alone and the entry returns 0.
        if (!curves || !expansion_usable)
        {
            words[pwl_enable_word] = 0;
            return 0;
        }
        words[pwl_enable_word] = 1;
        words[pwl_param_word] = parameter_of(c);
        // The word after the parameter tells whether it is nonzero.
        words[pwl_param_word + 1] = parameter_of(c) != 0 ? 1u : 0u;
        std::copy(c->knots, c->knots + knots, words + compression_word);
        std::copy(c->segment_start, c->segment_start + segments, words + compression_word + knots);
        std::copy(c->slope, c->slope + segments, words + compression_word + knots + segments);
        uint32_t *k = words + decompression_word, *b = k + knots, *t = b + segments;
        if (from_record)
        {
            // Copied element by element because the record's 16-bit knots widen to 32-bit words.
            std::copy(e->knots, e->knots + knots, k);
            std::copy(e->segment_start, e->segment_start + segments, b);
            std::copy(e->slope, e->slope + segments, t);
        }
        else
        {
            derive_expansion(*d, k, b, t);
        }
        return 0;
    }

    int32_t ka_pac_compute_lsc_1_2_per_frame(const ka_isp_vyr_run_kernels *run_kernel, void *shading,
                                             const ka_pal_sve_input *merge, const ka_pal_exposure_input *exposure,
                                             void *color_filter, void *, void *, void *, void *system_api,
                                             PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        if (const int32_t r = check(run_kernel, shading, color_filter, system_api, words); r != 1)
        {
            return r;
        }
        const bool single_table = static_cast<const ka_pal_system_api_lsc_1_2_t *>(system_api)->use_single_table == 1;
        // Without a merge or exposure input the frame is treated as not merged.
        const bool merged_pair =
            merge != nullptr && exposure != nullptr && merge->enable == 1 && exposure->num_of_exposures == 2;
        // Returns 0 even if no grid could be made; the bypass word tells the two cases apart.
        return ka_pal_lsc_compute_grids(run_kernel, *static_cast<const ka_ulo_sa_output *>(shading), single_table,
                                        merged_pair, color_filter, words);
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(lsc_1_2, pal::PalKernel_lsc_1_2, pal::ka_pal_lsc_1_2_output)
