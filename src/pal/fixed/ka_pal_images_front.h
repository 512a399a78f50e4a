// Default images of the ACM, statistics and Bayer-to-image kernels.
#pragma once

#include "pal/fixed/ka_pal_image_tables.h"
#include "pal/ka_pal_registry.h"

#include <cstdint>

namespace ka_pal_images
{

// clang-format off
constexpr ka_pal_image_item acm_1_1_items[] = {{4, 2, 1}, {24, 1, 4}, {1896, 1, 1}, ka_pal_table_item(1908, compand_1_0_12), ka_pal_table_item(1960, acm_1_1_1960), ka_pal_table_item(2108, acm_1_1_2108)};
constexpr ka_pal_image acm_1_1 = ka_pal_default_image(2208, acm_1_1_items);
constexpr ka_pal_image_item af_awb_frstatistics_2_0_items[] = {ka_pal_table_item(0, af_awb_frstatistics_2_0_0), {72, 16, 8}, {152, 8, 5}, ka_pal_table_item(392, af_awb_frstatistics_2_0_392)};
constexpr ka_pal_image af_awb_frstatistics_2_0 = ka_pal_default_image(448, af_awb_frstatistics_2_0_items, 4);
constexpr ka_pal_image_item awbstatistics_2_0_items[] = {ka_pal_table_item(0, awbstatistics_2_0_0), ka_pal_table_item(36, awbstatistics_2_0_36), {112, 8, 32767}, {144, 8, 2}, {180, 1, 1}};
constexpr ka_pal_image awbstatistics_2_0 = ka_pal_default_image(184, awbstatistics_2_0_items);
constexpr ka_pal_image_item b2i_bnr_1_0_items[] = {ka_pal_table_item(4, b2i_bnr_1_0_4), ka_pal_table_item(28, b2i_bnr_1_0_28), {56, 1, 1}, {68, 1, 7}};
constexpr ka_pal_image b2i_bnr_1_0 = ka_pal_default_image(328, b2i_bnr_1_0_items);
constexpr ka_pal_image_item b2i_dm_1_0_items[] = {{12, 1, 100}, {16, 1, 400}, {20, 1, 3492}, {28, 1, 330}, {32, 1, 380}, {40, 1, 1023}, {44, 1, 100}, {48, 1, 400}, ka_pal_table_item(52, b2i_dm_1_0_52)};
constexpr ka_pal_image b2i_dm_1_0 = ka_pal_default_image(72, b2i_dm_1_0_items, 4);
constexpr ka_pal_image_item b2i_ds_1_0_items[] = {{0, 1, 1}, {4, 1, 131072}, {16, 1, 1560}, {20, 1, 2104}, ka_pal_table_item(24, b2i_ds_1_0_24), ka_pal_table_item(540, b2i_ds_1_0_24), {1056, 1, 8191}};
constexpr ka_pal_image b2i_ds_1_0 = ka_pal_default_image(1064, b2i_ds_1_0_items, 4);
constexpr ka_pal_image_item b2i_sie_1_0_items[] = {{0, 1, 1}, ka_pal_table_item(24, b2i_sie_1_0_24), {60, 1, 11}, ka_pal_table_item(76, b2i_sie_1_0_76), {108, 1, 4}, ka_pal_table_item(120, b2i_sie_1_0_120), ka_pal_table_item(140, b2i_sie_1_0_140), ka_pal_table_item(160, b2i_sie_1_0_160), {1720, 1, 13}, ka_pal_table_item(1724, b2i_sie_1_0_1724), {1760, 1, 10}, {1772, 1, 6}, ka_pal_table_item(3832, b2i_sie_1_0_3832), {3872, 5, 1023}, ka_pal_table_item(3896, b2i_sie_1_0_3832), {3936, 5, 1023}, ka_pal_table_item(3960, b2i_sie_1_0_3832), ka_pal_table_item(4000, b2i_sie_1_0_4000), ka_pal_table_item(4040, b2i_sie_1_0_4040), {4108, 5, 1023}, ka_pal_table_item(4132, b2i_sie_1_0_4132), ka_pal_table_item(4176, b2i_sie_1_0_4176), ka_pal_table_item(4196, b2i_sie_1_0_4196), ka_pal_table_item(4240, b2i_sie_1_0_4240), {4264, 1, 1}, {4268, 1, 126}};
constexpr ka_pal_image b2i_sie_1_0 = ka_pal_default_image(4272, b2i_sie_1_0_items);
constexpr ka_pal_image_item b2i_sie_1_1_items[] = {{0, 1, 1}, ka_pal_table_item(24, b2i_sie_1_1_24), {60, 1, 10}, ka_pal_table_item(76, b2i_sie_1_0_76), {108, 1, 4}, ka_pal_table_item(120, b2i_sie_1_0_120), ka_pal_table_item(140, b2i_sie_1_0_140), ka_pal_table_item(160, b2i_sie_1_1_160), {1720, 1, 13}, ka_pal_table_item(1724, b2i_sie_1_0_1724), {1760, 1, 10}, {1772, 1, 6}, ka_pal_table_item(3832, b2i_sie_1_0_3832), {3872, 5, 1023}, ka_pal_table_item(3896, b2i_sie_1_0_3832), {3936, 5, 1023}, ka_pal_table_item(3960, b2i_sie_1_0_3832), ka_pal_table_item(4000, b2i_sie_1_0_4000), ka_pal_table_item(4040, b2i_sie_1_0_4040), {4108, 5, 1023}, ka_pal_table_item(4132, b2i_sie_1_0_4132), ka_pal_table_item(4176, b2i_sie_1_0_4176), ka_pal_table_item(4196, b2i_sie_1_0_4196), ka_pal_table_item(4240, b2i_sie_1_0_4240), {4264, 1, 1}, {4268, 1, 126}};
constexpr ka_pal_image b2i_sie_1_1 = ka_pal_default_image(4272, b2i_sie_1_1_items);
// clang-format on

inline constexpr ka_pal_payload_image front_rows[] = {
    KA_PAL_IMAGE_ROW(acm_1_1, default, acm_1_1),
    KA_PAL_IMAGE_ROW(af_awb_frstatistics_2_0, default, af_awb_frstatistics_2_0),
    KA_PAL_IMAGE_ROW(awbstatistics_2_0, default, awbstatistics_2_0),
    KA_PAL_IMAGE_ROW(b2i_bnr_1_0, default, b2i_bnr_1_0),
    KA_PAL_IMAGE_ROW(b2i_dm_1_0, default, b2i_dm_1_0),
    KA_PAL_IMAGE_ROW(b2i_ds_1_0_0, default, b2i_ds_1_0),
    KA_PAL_IMAGE_ROW(b2i_ds_1_0_1, default, b2i_ds_1_0),
    KA_PAL_IMAGE_ROW(b2i_sie_1_0, default, b2i_sie_1_0),
    KA_PAL_IMAGE_ROW(b2i_sie_1_1, default, b2i_sie_1_1),
};

} // namespace ka_pal_images
