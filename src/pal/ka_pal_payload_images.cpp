#include "pal/ka_pal_payload_images.h"

#include "pal/kernels/ka_pal_aestatistics_2.h"
#include "pal/kernels/ka_pal_af_awb_frstatistics_2_0.h"
#include "pal/kernels/ka_pal_b2i_sie.h"

#include <iterator>

namespace
{

const ka_pal_payload_image images[] = {
    {"aestatistics_2_1", "default", &ka_pal_aestatistics_2_1_default_record, sizeof(ka_pal_aestatistics_2_params)},
    {"aestatistics_2_1", "disabled", &ka_pal_aestatistics_2_1_disabled_record, sizeof(ka_pal_aestatistics_2_params)},
    {"af_awb_frstatistics_2_0", "fixed", &ka_pal_af_awb_frstatistics_2_0_fixed,
     sizeof(ka_pal_af_awb_frstatistics_2_0_params)},
    {"b2i_sie_1_0", "default", &ka_pal_b2i_sie_default_record, sizeof(ka_pal_b2i_sie_params)},
    {"b2i_sie_1_1", "default", &ka_pal_b2i_sie_default_record, sizeof(ka_pal_b2i_sie_params)},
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
