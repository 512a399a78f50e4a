// Default images of BNLM 3.0, 3.2 and 3.3 and of the legacy kernels vyr_3a_ccm .. vyr_disparity.
#pragma once

#include "pal/fixed/ka_pal_image_tables.h"
#include "pal/fixed/ka_pal_images_computing.h"
#include "pal/ka_pal_registry.h"

#include <cstdint>

namespace ka_pal_images
{

// clang-format off
// The BNLM 3.1 words, those from 660 on standing 256 bytes earlier.
constexpr ka_pal_image_item bnlm_3_3_items[] = {ka_pal_table_item(0, ka_pal_bnlm_3_1_default_record, 37), {404, 195, 0, &ka_pal_bnlm_3_1_default_record.words[165]}};
constexpr ka_pal_image bnlm_3_3 = ka_pal_default_image(1696, bnlm_3_3_items);
constexpr ka_pal_image_item vyr_3a_ccm_items[] = {{0, 8, 256}};
constexpr ka_pal_image vyr_3a_ccm = ka_pal_default_image(280, vyr_3a_ccm_items);
constexpr ka_pal_image_item vyr_acm_items[] = {{4, 2, 1}, {24, 1, 4}, {1896, 1, 1}};
constexpr ka_pal_image vyr_acm = ka_pal_default_image(1904, vyr_acm_items, 4);
constexpr ka_pal_image_item vyr_aestatistics_items[] = {{0, 768, 1}, ka_pal_table_item(3072, vyr_aestatistics_3072), {3112, 1, 1}};
constexpr ka_pal_image vyr_aestatistics = ka_pal_default_image(3184, vyr_aestatistics_items, 4);
constexpr ka_pal_image_item vyr_af_awb_fr_statistics_items[] = {ka_pal_table_item(0, vyr_af_awb_fr_statistics_0), {76, 16, 8}, {156, 8, 5}, ka_pal_table_item(396, af_awb_frstatistics_2_0_392)};
constexpr ka_pal_image vyr_af_awb_fr_statistics = ka_pal_default_image(432, vyr_af_awb_fr_statistics_items, 4);
constexpr ka_pal_image_item vyr_applycorrection_items[] = {ka_pal_table_item(0, vyr_applycorrection_0)};
constexpr ka_pal_image vyr_applycorrection = ka_pal_default_image(16, vyr_applycorrection_items);
constexpr ka_pal_image_item vyr_awbstatistics_items[] = {ka_pal_table_item(0, vyr_awbstatistics_0), ka_pal_table_item(36, awbstatistics_2_0_36), {112, 8, 4095}, {144, 8, 6}};
constexpr ka_pal_image vyr_awbstatistics = ka_pal_default_image(184, vyr_awbstatistics_items, 4);
constexpr ka_pal_image_item vyr_blc_items[] = {{0, 1, 1}};
constexpr ka_pal_image vyr_blc = ka_pal_default_image(80, vyr_blc_items, 4);
constexpr ka_pal_image_item vyr_bnlm_items[] = {{308, 4, 1}, {968, 4, 3}, ka_pal_table_item(3388, vyr_bnlm_3388), {3468, 4, 6}, {3548, 2, 256}};
constexpr ka_pal_image vyr_bnlm = ka_pal_default_image(3560, vyr_bnlm_items);
constexpr ka_pal_image_item vyr_ccm_items[] = {{0, 1, 1}, ka_pal_table_item(16, vyr_ccm_16)};
constexpr ka_pal_image vyr_ccm = ka_pal_default_image(56, vyr_ccm_items, 4);
constexpr ka_pal_image vyr_convert16sto8u = ka_pal_default_image(8, 4);
constexpr ka_pal_image vyr_crop = ka_pal_default_image(24, 4);
constexpr ka_pal_image_item vyr_csc2_items[] = {{4, 1, 1}, ka_pal_table_item(8, vyr_csc2_8)};
constexpr ka_pal_image vyr_csc2 = ka_pal_default_image(24, vyr_csc2_items, 4);
constexpr ka_pal_image_item vyr_csc_items[] = {ka_pal_table_item(0, vyr_csc_0), ka_pal_table_item(52, vyr_csc_52), {80, 1, 2}};
constexpr ka_pal_image vyr_csc = ka_pal_default_image(96, vyr_csc_items, 4);
constexpr ka_pal_image_item vyr_csc_yuv2rgb_items[] = {{0, 1, 10}, ka_pal_table_item(4, vyr_csc_yuv2rgb_4), ka_pal_table_item(16, vyr_csc_yuv2rgb_16)};
constexpr ka_pal_image vyr_csc_yuv2rgb = ka_pal_default_image(56, vyr_csc_yuv2rgb_items, 4);
constexpr ka_pal_image_item vyr_demosaic_items[] = {ka_pal_table_item(8, vyr_demosaic_8)};
constexpr ka_pal_image vyr_demosaic = ka_pal_default_image(144, vyr_demosaic_items);
constexpr ka_pal_image_item vyr_disparity_items[] = {{260, 1, 128}};
constexpr ka_pal_image vyr_disparity = ka_pal_default_image(272, vyr_disparity_items, 4);
// clang-format on

inline constexpr ka_pal_payload_image legacy_a_rows[] = {
    KA_PAL_IMAGE_ROW(bnlm_3_0, default, bnlm_3_1),
    KA_PAL_IMAGE_ROW(bnlm_3_2, default, bnlm_3_1),
    KA_PAL_IMAGE_ROW(bnlm_3_3, default, bnlm_3_3),
    KA_PAL_IMAGE_ROW(vyr_3a_ccm, default, vyr_3a_ccm),
    KA_PAL_IMAGE_ROW(vyr_acm, default, vyr_acm),
    KA_PAL_IMAGE_ROW(vyr_aestatistics, default, vyr_aestatistics),
    KA_PAL_IMAGE_ROW(vyr_af_awb_fr_statistics, default, vyr_af_awb_fr_statistics),
    KA_PAL_IMAGE_ROW(vyr_applycorrection, default, vyr_applycorrection),
    KA_PAL_IMAGE_ROW(vyr_awbstatistics, default, vyr_awbstatistics),
    KA_PAL_IMAGE_ROW(vyr_blc_b, default, vyr_blc),
    KA_PAL_IMAGE_ROW(vyr_blc_c, default, vyr_blc),
    KA_PAL_IMAGE_ROW(vyr_blc, default, vyr_blc),
    KA_PAL_IMAGE_ROW(vyr_bnlm, default, vyr_bnlm),
    KA_PAL_IMAGE_ROW(vyr_ccm, default, vyr_ccm),
    KA_PAL_IMAGE_ROW(vyr_convert16sto8u, default, vyr_convert16sto8u),
    KA_PAL_IMAGE_ROW(vyr_cropstills, default, vyr_crop),
    KA_PAL_IMAGE_ROW(vyr_cropvideo, default, vyr_crop),
    KA_PAL_IMAGE_ROW(vyr_csc2, default, vyr_csc2),
    KA_PAL_IMAGE_ROW(vyr_csc, default, vyr_csc),
    KA_PAL_IMAGE_ROW(vyr_csc_yuv2rgb, default, vyr_csc_yuv2rgb),
    KA_PAL_IMAGE_ROW(vyr_demosaic, default, vyr_demosaic),
    KA_PAL_IMAGE_ROW(vyr_disparity, default, vyr_disparity),
};

} // namespace ka_pal_images
