// One body for the legacy format and geometry kernels; each kernel is a row of the table below.
#include "pal/kernels/ka_pal_vyr_geometry.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_block_utils.h"

#include <array>

namespace
{

enum class geometry : uint8_t
{
    none,
    origin_and_size, // crop left, crop top, cropped width, cropped height from word 0
    size,            // cropped width and height at words 1 and 2
    parity,          // odd and even parts of crop left and top, then the cropped size, from word 1
};

enum class flag : uint8_t
{
    none,
    disabled,           // 1 when the run kernel disables the instance
    tuning_or_disabled, // 1 when disabled, else the tuning's bypass
    tuning,             // the tuning's bypass, with the geometry
    vcr2,               // the colour-range mode words, see below
};

struct row
{
    ka_pal_vyr_geometry_kernel kernel;
    void (*fixed)(void *); // the kernel's fixed record, written first
    uint8_t cleared;       // words 0 .. cleared - 1 start at 0
    geometry words;
    bool geometry_required; // without a resolution record nothing at all is written
    flag first_word;
    int8_t padval_word; // the tuning's second word, with the geometry; -1 for none
};

using k = ka_pal_vyr_geometry_kernel;
constexpr row rows[] = {
    {k::isl_inputcrop, nullptr, 0, geometry::origin_and_size, true, flag::none, -1},
    {k::paddingsupport, ka_pal_set_output_defaults_vyr_paddingsupport, 0, geometry::size, false, flag::tuning, 3},
    {k::pixelformatter, nullptr, 0, geometry::parity, true, flag::tuning_or_disabled, 7},
    {k::pixprecadapter, ka_pal_set_output_defaults_vyr_pixprecadapter, 0, geometry::none, false, flag::none, -1},
    {k::pixprecadapter_postvcr, ka_pal_set_output_defaults_vyr_pixprecadapter_postvcr, 0, geometry::none, false,
     flag::none, -1},
    {k::pixprecadapter_precropstills, ka_pal_set_output_defaults_vyr_pixprecadapter_precropstills, 0, geometry::none,
     false, flag::none, -1},
    {k::pixprecadapter_precropvideo, ka_pal_set_output_defaults_vyr_pixprecadapter_precropvideo, 0, geometry::none,
     false, flag::none, -1},
    {k::pixprecadapter_precsc2, ka_pal_set_output_defaults_vyr_pixprecadapter_precsc2, 0, geometry::none, false,
     flag::none, -1},
    {k::pixprecadapter_pregdc, ka_pal_set_output_defaults_vyr_pixprecadapter_pregdc, 0, geometry::none, false,
     flag::none, -1},
    {k::pixprecadapter_prevcud, ka_pal_set_output_defaults_vyr_pixprecadapter_prevcud, 0, geometry::none, false,
     flag::none, -1},
    {k::pixprecadapter_prewb, ka_pal_set_output_defaults_vyr_pixprecadapter_prewb, 0, geometry::none, false, flag::none,
     -1},
    {k::shift14to16bit, nullptr, 2, geometry::none, false, flag::disabled, -1},
    {k::vcr, nullptr, 0, geometry::none, false, flag::tuning_or_disabled, -1},
    {k::vcr2, nullptr, 0, geometry::none, false, flag::vcr2, -1},
};

constexpr bool rows_in_order()
{
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        if (static_cast<size_t>(rows[i].kernel) != i)
        {
            return false;
        }
    }
    return true;
}
static_assert(rows_in_order(), "one row per kernel, in the enumeration's order");

void write_geometry(geometry words, const ka_isp_vyr_resolution_info &r, uint32_t *out)
{
    const ka_isp_vyr_crop &crop = r.input_crop;
    const uint32_t width = ka_pal_block_utils::cropped_size(r.input_width, crop.left, crop.right);
    const uint32_t height = ka_pal_block_utils::cropped_size(r.input_height, crop.top, crop.bottom);
    switch (words)
    {
    case geometry::none:
        break;
    case geometry::origin_and_size:
        out[0] = static_cast<uint32_t>(crop.left);
        out[1] = static_cast<uint32_t>(crop.top);
        out[2] = width;
        out[3] = height;
        break;
    case geometry::size:
        out[1] = width;
        out[2] = height;
        break;
    case geometry::parity: {
        // Signed remainders: a negative odd crop has odd part -1.
        const int32_t left_odd = crop.left % 2, top_odd = crop.top % 2;
        out[1] = static_cast<uint32_t>(left_odd);
        out[2] = static_cast<uint32_t>(top_odd);
        out[3] = static_cast<uint32_t>(crop.left - left_odd);
        out[4] = static_cast<uint32_t>(crop.top - top_odd);
        out[5] = width;
        out[6] = height;
        break;
    }
    }
}

// The colour-range words: the mode applies only to a disabled instance whose tuning is enabled; full range
// (mode non-zero) has no offset and unit levels, the other the video-range offset and levels.
void write_vcr2(const ka_isp_vyr_run_kernels *run_kernel, const int32_t *tuning, uint32_t tuning_words, uint32_t *out)
{
    const bool on = run_kernel != nullptr && run_kernel->enable == 0 && tuning_words >= 2 && tuning[0] != 0;
    const bool full = on && tuning[1] != 0;
    const int32_t offset = full ? 0 : -16, level = full ? 128 : 144;
    const std::array<int32_t, 10> words = {on ? 1 : 0, 1, 0, 256, 0, 0, offset, level, level, offset};
    for (size_t i = 0; i < words.size(); ++i)
    {
        out[i] = static_cast<uint32_t>(words[i]);
    }
}

} // namespace

int32_t ka_pal_vyr_geometry_compute(ka_pal_vyr_geometry_kernel kernel, const ka_isp_vyr_run_kernels *run_kernel,
                                    const int32_t *tuning, uint32_t tuning_words, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    const row &r = rows[static_cast<size_t>(kernel)];
    const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
    if (r.geometry_required && res == nullptr)
    {
        return 0;
    }
    auto *out = static_cast<uint32_t *>(payload);
    if (r.fixed != nullptr)
    {
        r.fixed(payload);
    }
    for (uint8_t i = 0; i < r.cleared; ++i)
    {
        out[i] = 0;
    }
    const bool disabled = run_kernel != nullptr && run_kernel->enable == 0;
    // The layer core always hands a kernel its tuning; without one the tuning's defaults (0) stand in.
    const uint32_t bypass = tuning_words >= 1 ? static_cast<uint32_t>(tuning[0]) : 0;
    switch (r.first_word)
    {
    case flag::none:
        break;
    case flag::disabled:
        out[0] = disabled ? 1 : 0;
        break;
    case flag::tuning_or_disabled:
        out[0] = disabled ? 1 : bypass;
        break;
    case flag::tuning:
        if (res != nullptr)
        {
            out[0] = bypass;
        }
        break;
    case flag::vcr2:
        write_vcr2(run_kernel, tuning, tuning_words, out);
        break;
    }
    if (res != nullptr)
    {
        write_geometry(r.words, *res, out);
        if (r.padval_word >= 0)
        {
            out[r.padval_word] = tuning_words >= 2 ? static_cast<uint32_t>(tuning[1]) : 0;
        }
    }
    return 0;
}
