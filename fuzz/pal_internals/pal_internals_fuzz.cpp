// The noise-reduction, scaler and tone bodies on caller-given geometry, grids, curves and exposure state: the
// first byte picks the body, the rest is its input. Every body must keep to its buffers, and the tables it
// writes must stay in their ranges.
#include "fuzz_reader.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_legacy_nr_internals.h"
#include "pal/ka_pal_tnr5_internals.h"
#include "pal/ka_pal_tone_internals.h"
#include "pal/ka_pal_xnr5_internals.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

using fuzz_reader::Reader;

// The shading planes from the bytes, repeated; the grid size is the fuzzer's.
void FillGrid(Reader &r, ka_pal_shading_table_input *grid)
{
    // Width and height are whatever the bytes give, zero and negative included, while all 16384
    // cells of each plane are filled regardless, so a claimed size that fits the planes finds
    // defined values.
    grid->width = r.Take<int32_t>();
    grid->height = r.Take<int32_t>();
    // The planes peek at the remaining bytes without moving r.at, so values taken after FillGrid
    // come from the same bytes again. The comparison keeps the unsigned subtraction from wrapping
    // once the reader is at or past the end.
    const size_t rest = r.at < r.size ? r.size - r.at : 0;
    float *planes[4] = {grid->channel_gr, grid->channel_r, grid->channel_b, grid->channel_gb};
    for (float *plane : planes)
    {
        for (size_t k = 0; k < 16384; ++k)
        {
            // Gains run from 1.0 to 1 + 255/64 = 4.984. The modulus is rest - 3, so the offset is
            // at most rest - 4. With rest = 10 the offsets go 0, 4, 1, 5, 2, 6, 3 and repeat.
            // Fewer than 4 bytes give a flat grid of 1.0, which also avoids a modulus of zero.
            plane[k] = rest >= 4 ? 1.0f + static_cast<float>(r.data[r.at + (k * 4) % (rest - 3)]) / 64.0f : 1.0f;
        }
    }
}

ka_isp_vyr_resolution_info Resolution(Reader &r)
{
    ka_isp_vyr_resolution_info res{};
    res.input_width = r.Take<int32_t>();
    res.input_height = r.Take<int32_t>();
    // A braced list is evaluated left to right, so the four crop values consume the bytes in field
    // order.
    res.input_crop = {r.Take<int32_t>(), r.Take<int32_t>(), r.Take<int32_t>(), r.Take<int32_t>()};
    res.output_width = r.Take<int32_t>();
    res.output_height = r.Take<int32_t>();
    return res;
}

void Fail(int line)
{
    // The message goes out before abort(), because the abort is what the fuzzer reports as a crash
    // and it carries no line of its own.
    std::fprintf(stderr, "pal_internals: check at line %d failed\n", line);
    std::abort();
}
// It has to be a macro so that __LINE__ names the failing check and not a line inside Fail. Unlike
// assert, it stays active when NDEBUG is defined.
#define Check(ok) ((ok) ? void() : Fail(__LINE__))

void Grids(Reader &r)
{
    // These are too large to put on the stack comfortably (the planes alone hold 4 x 16384
    // floats), so they are allocated once and reused. The tables and workspace therefore enter
    // each run with what the previous input left in them.
    static auto grid = std::make_unique<ka_pal_shading_table_input>();
    static auto tables = std::make_unique<ka_pal_tnr5_3_tables>();
    static auto workspace = std::make_unique<ka_pal_tnr5_2x_workspace>();
    const ka_isp_vyr_resolution_info res = Resolution(r);
    const int32_t strength = r.Take<uint8_t>();
    FillGrid(r, grid.get());
    ka_pal_tnr5_3_tables_init(tables.get(), grid.get(), &res);
    // The shift is looked at only after a zero return; any other return is accepted as an outcome
    // for odd geometry or grids.
    if (ka_pal_tnr5_3_tables_compute(tables.get(), strength) == 0)
    {
        Check(tables->shift >= 0);
    }
    ka_pal_tnr5_2x_radial_model model;
    ka_pal_compute_tnr5_2x(&model, res.input_width, res.input_height, grid.get(), workspace.get());
    // The fit starts as the constant 1, so the power curve below reads defined coefficients even
    // if the fitting leaves them as they were.
    ka_pal_xnr5_radial_fit fit{{1.0, 0, 0, 0, 0}};
    ka_pal_xnr5_fit_gain_curve(res.input_width, res.input_height, grid.get(), &fit);
    int32_t knots[4], levels[3], slopes[3];
    ka_pal_xnr5_compute_power_curve(fit, r.Take<float>(), r.Take<int32_t>(), knots, levels, slopes);
    for (int32_t k = 0; k < 3; ++k)
    {
        // Levels must fit 10 unsigned bits and slopes 12 signed bits. The knots are not checked.
        Check(levels[k] >= 0 && levels[k] <= 1023 && slopes[k] >= -2048 && slopes[k] <= 2047);
    }
}

void Geometry(Reader &r)
{
    ka_isp_vyr_resolution_info res = Resolution(r);
    ka_isp_vyr_resolution_info history = Resolution(r);
    ka_isp_vyr_run_kernels rk{};
    rk.enable = r.Take<uint8_t>() % 3;
    for (int32_t &m : rk.metadata)
    {
        m = r.Take<int8_t>();
    }
    rk.bpp_info = {r.Take<int8_t>(), r.Take<int8_t>()};
    // One byte value in four gives a null resolution_info, so the kernels also meet a missing
    // record. The history is present in every run.
    rk.resolution_info = r.Take<uint8_t>() % 4 != 0 ? &res : nullptr;
    rk.resolution_history = &history;
    // One zeroed buffer serves all the kernels below, so it has to stay at least as large as the
    // largest payload among them.
    std::vector<uint32_t> payload(ka_pal_outputscaler_words + 2, 0);
    const ka_pal_outputscaler_tuning tuning{r.Take<uint8_t>() % 2, r.Take<uint8_t>() % 4};
    const int32_t result = ka_pal_compute_sc_outputscaler(&rk, &tuning, payload.data());
    // Both results are accepted, and the range checks that follow apply to either one. The zero
    // fill satisfies them where the scaler writes nothing.
    Check(result == 0 || result == 32);
    for (uint32_t w = 16; w < 208; ++w)
    {
        // The words hold signed coefficients, so they are cast before comparing: 0xFFFFFF81 is
        // -127 and passes, 0xFFFFFF80 is -128 and fails.
        const auto c = static_cast<int32_t>(payload[w]);
        Check(c >= -127 && c <= 127);
    }
    for (uint32_t w = 209; w <= 212; ++w)
    {
        // The comparison is unsigned, so a negative value stored here would show up as a huge one
        // and fail.
        Check(payload[w] <= 2047);
    }
    const int32_t flipping = r.Take<int8_t>();
    ka_pal_compute_crop(&rk, payload.data());
    // Cleared so that the check on words 1 and 2 sees the DMA cropper's values and not leftovers
    // from the scaler or the crop.
    std::fill(payload.begin(), payload.end(), 0u);
    ka_pal_compute_dma_cropper(&rk, &flipping, payload.data());
    Check(payload[1] <= 65535 && payload[2] <= 65535);
    ka_pal_compute_padder(&rk, payload.data());
    std::vector<uint32_t> statistics(5501, r.Take<uint32_t>());
    ka_pal_compute_sis_1_intern(&rk, statistics.data(), payload.data());
    Check(payload[1] <= 3);
    ka_pal_media_format_input media{};
    media.quantization_range = r.Take<uint8_t>();
    ka_pal_ofa_1_setup_format(&rk, &media, payload.data());
    ka_pal_ofa_2_setup_format(&rk, &media, payload.data());
    ka_pal_packer_setup_format(&rk, payload.data());
}

void Curves(Reader &r)
{
    static auto gamma = std::make_unique<ka_pal_gamma_tone_map_input>();
    static std::vector<uint32_t> payload(14520 / 4);
    gamma->gamma_lut_size = r.Take<uint16_t>();
    // The gamma size keeps its full 16-bit range so that refusals are reached too. The tone-map
    // size is folded to 0..2050, which still steps just past the 2048 entries filled below.
    gamma->tone_map_lut_size = r.Take<uint16_t>() % 2051;
    for (int32_t i = 0; i < 2048; ++i)
    {
        // Reads from the start of the input without consuming it. The modulus relies on r.size
        // being at least 1, which the entry point ensures. Gamma lands in 0..1 and the tone map in
        // 0..7.97.
        gamma->gamma[i] = static_cast<float>(r.data[i % r.size]) / 255.0f;
        gamma->tone_map[i] = static_cast<float>(r.data[(i * 7) % r.size]) / 32.0f;
    }
    const bool ok = gammatm_v3_internal(payload.data(), gamma->gamma, gamma->gamma_lut_size);
    // The return value must be true for exactly the sizes 2..2048, so a wrong refusal fails just
    // as a wrong acceptance does.
    Check(ok == (gamma->gamma_lut_size >= 2 && gamma->gamma_lut_size <= 2048));
    // The size is clamped here because this call gets a bare pointer;
    // ka_pal_ltm_convert_gamma_tone_map below gets the structure with the size as drawn.
    ka_pal_gammatm_v3_set_tonemap(payload.data(), gamma->tone_map, std::min(gamma->tone_map_lut_size, 2048u));
    for (uint32_t i = 0; i < ka_pal_tonemap_lut_entries; ++i)
    {
        // The table constant is a byte offset, hence the division by 4 to index words.
        Check(payload[ka_pal_gammatm_v3_tonemap_lut / 4 + i] <= 32767);
    }
    ka_pal_gammatm_v3_set_step_gamma(payload.data(), r.Take<float>());
    float curve[15];
    ka_pal_ltm_convert_gamma_tone_map(gamma.get(), curve);
    int32_t x[15], y[14], s[14], slopes[14];
    for (int32_t k = 0; k < 15; ++k)
    {
        // Fifteen x values bound fourteen segments, so y and s have one entry fewer. The x values
        // come in any order and may repeat, so zero-width and reversed segments reach the slope
        // computation.
        x[k] = r.Take<int16_t>();
        if (k < 14)
        {
            y[k] = r.Take<int16_t>();
            s[k] = r.Take<int16_t>();
        }
    }
    ka_pal_ltm_set_curve(x, y, s, curve, slopes, 255.0f, 4095.0f);
    for (int32_t k = 0; k < 14; ++k)
    {
        Check(slopes[k] >= -4095 && slopes[k] <= 4095);
    }
}

void Noise(Reader &r)
{
    static auto exposure = std::make_unique<ka_pal_exposure_input>();
    static auto dol = std::make_unique<ka_pal_dol_input>();
    // The structure outlives the run, so it is cleared to keep one input's exposure state from
    // leaking into the next and making a crash hard to reproduce.
    std::memset(exposure.get(), 0, sizeof(*exposure));
    // The count may be negative or far above the ten entries filled below.
    exposure->num_of_exposures = r.Take<int8_t>();
    for (int32_t i = 0; i < 10; ++i)
    {
        exposure->exposure_times[i] = r.Take<int32_t>();
        exposure->analog_gain[i] = r.Take<float>();
        exposure->digital_gain[i] = r.Take<float>();
    }
    dol->long_maps_burnt_threshold = r.Take<int32_t>();
    dol->med_maps_burnt_threshold = r.Take<int32_t>();
    ka_pal_xnr5_stream_record stream{};
    stream.fields[8] = r.Take<uint16_t>();
    ka_pal_xnr5_exposure_mode_record mode{};
    mode.words[33] = r.Take<uint8_t>() % 8;
    mode.words[34] = r.Take<uint32_t>();
    ka_pal_xnr5_hdr_params hdr{};
    ka_pal_xnr5_compute_lut(r.Take<float>(), r.Take<float>(), &stream, exposure.get(), dol.get(), &mode, &hdr);
    int32_t positions[32], noise[32];
    for (int32_t i = 0; i < 32; ++i)
    {
        // Evenly spaced positions 0, 33, 66 and so on up to 33 * 31 = 1023, so they ascend while
        // the noise values stay arbitrary.
        positions[i] = 33 * i;
        noise[i] = r.Take<int32_t>();
    }
    ka_pal_xnr5_channel_state state{};
    for (int32_t i = 0; i < 16; ++i)
    {
        state.factor_d[i] = r.Take<float>();
        state.factor_e[i] = r.Take<float>();
        state.factor_f[i] = r.Take<float>();
    }
    for (float &w : state.wbg_range)
    {
        w = r.Take<float>();
    }
    // The band is kept to 1..5; a byte of 7 gives 1 + 7 % 5 = 3.
    const int32_t band = 1 + r.Take<uint8_t>() % 5;
    ka_pal_xnr5_basefunc f{};
    int32_t shift = 0;
    ka_pal_xnr5_compute_noise_model(positions, noise, nullptr, &hdr, &state, &f, &shift, band, true);
    for (int32_t j = 0; j < 4; ++j)
    {
        // Outputs must fit their widths whatever the noise and factors were: y in 10 unsigned
        // bits, slope in 14 signed bits.
        Check(f.y[j] >= 0 && f.y[j] <= 1023 && f.slope[j] >= -8192 && f.slope[j] <= 8191);
    }
    Check(f.normfactor_y >= 0 && f.normfactor_y <= 4095);
    ka_pal_xnr5_pwl3 curves{};
    ka_pal_xnr5_compute_radial(state, &curves);
    const int32_t sum = ka_pal_xnr5_pwl_sum(curves, r.Take<int32_t>(), r.Take<int32_t>(), r.Take<int32_t>());
    Check(sum >= 0 && sum <= 4095);

    ka_pal_shading_poly_xnr4_input poly{};
    for (float &c : poly._polynomCoefficients)
    {
        c = r.Take<float>();
    }
    poly._maxRadius = r.Take<float>();
    poly._maxGain = r.Take<float>();
    ka_pal_vyr_xnr4_m_input xnr4{};
    xnr4.rad_enable = 1;
    xnr4.spatial_sigma_mf_y = r.Take<int32_t>();
    xnr4.spatial_sigma_mf_c = r.Take<int32_t>();
    // A fixed, ordinary frame size, so that this part varies only with the polynomial, its limits
    // and the two sigmas.
    const ka_isp_vyr_resolution_info history{1920, 1080, {}, 1920, 1080, {}};
    std::vector<uint32_t> payload(ka_pal_xnr4_words, 0);
    ka_pal_compute_vyr_xnr4(true, &history, &poly, xnr4, nullptr, nullptr, nullptr, payload.data());
    for (uint32_t i = 0; i < 128; ++i)
    {
        Check(payload[ka_pal_xnr4_word_radial_table + i] <= 32767);
    }
    int32_t xs[4], ys[4], a[10], b[10];
    for (int32_t k = 0; k < 4; ++k)
    {
        xs[k] = r.Take<int32_t>();
        ys[k] = r.Take<int32_t>();
    }
    // No result is checked; the call is there for memory and arithmetic errors. The xs may be
    // unsorted or equal.
    ka_pal_vyr_bnlm_interp_5(a, b, xs, ys);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One byte selects the body and at least one must remain, since Curves takes a modulus by the
    // reader's size.
    if (size < 2)
    {
        return 0;
    }
    Reader r{data + 1, size - 1};
    switch (data[0] % 4)
    {
    case 0:
        Grids(r);
        break;
    case 1:
        Geometry(r);
        break;
    case 2:
        Curves(r);
        break;
    default:
        Noise(r);
        break;
    }
    return 0;
}
