#include "pal/ka_pal_payload_images.h"

#include "pal/kernels/ka_pal_aestatistics_2.h"
#include "pal/kernels/ka_pal_af_awb_frstatistics_2_0.h"
#include "pal/kernels/ka_pal_b2i_sie.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

#include <cstring>

#include <iterator>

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
constexpr ka_pal_bnlm_3_params ka_pal_bnlm_3_1_disabled_record{};

void ka_pal_set_output_defaults_bnlm_3_1(void *payload)
{
    std::memcpy(payload, &ka_pal_bnlm_3_1_default_record, sizeof(ka_pal_bnlm_3_params));
}

void ka_pal_set_output_disabled_bnlm_3_1(void *payload)
{
    std::memcpy(payload, &ka_pal_bnlm_3_1_disabled_record, sizeof(ka_pal_bnlm_3_params));
}

namespace
{

const ka_pal_payload_image images[] = {
    {"aestatistics_2_1", "default", &ka_pal_aestatistics_2_1_default_record, sizeof(ka_pal_aestatistics_2_params)},
    {"aestatistics_2_1", "disabled", &ka_pal_aestatistics_2_1_disabled_record, sizeof(ka_pal_aestatistics_2_params)},
    {"af_awb_frstatistics_2_0", "fixed", &ka_pal_af_awb_frstatistics_2_0_fixed,
     sizeof(ka_pal_af_awb_frstatistics_2_0_params)},
    {"b2i_sie_1_0", "default", &ka_pal_b2i_sie_default_record, sizeof(ka_pal_b2i_sie_params)},
    {"b2i_sie_1_1", "default", &ka_pal_b2i_sie_default_record, sizeof(ka_pal_b2i_sie_params)},
    {"bnlm_3_1", "default", &ka_pal_bnlm_3_1_default_record, sizeof(ka_pal_bnlm_3_params)},
    {"bnlm_3_1", "disabled", &ka_pal_bnlm_3_1_disabled_record, sizeof(ka_pal_bnlm_3_params)},
};

} // namespace

const ka_pal_payload_image *ka_pal_get_payload_images(uint32_t *count)
{
    if (count != nullptr)
    {
        *count = static_cast<uint32_t>(std::size(images));
    }
    return images;
}

const ka_pal_payload_image *ka_pal_find_payload_image(std::string_view kernel, std::string_view form)
{
    for (const ka_pal_payload_image &image : images)
    {
        if (kernel == image.kernel && form == image.form)
        {
            return &image;
        }
    }
    return nullptr;
}
