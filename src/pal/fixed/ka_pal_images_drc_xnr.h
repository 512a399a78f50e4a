// Default images of the kernels from DRC to the XNR family. Twins share one image; near twins are a base
// image plus the words in which they differ (glim_2_0, gltm_2_0, rgb_ir_2_0, the _1_1 output scalers,
// sve_1_1, the lens-shading and TNR5.2x families, xnr_5_2).
#pragma once

#include "pal/fixed/ka_pal_image_tables.h"
#include "pal/fixed/ka_pal_image_tables_drc_xnr.h"
#include "pal/fixed/ka_pal_images_computing.h"
#include "pal/ka_pal_registry.h"

#include <cstdint>

namespace ka_pal_images
{

// clang-format off
constexpr ka_pal_image_item drc_1_items[] = {ka_pal_table_item(4, drc_1_4), {2056, 8, 701}, {2088, 8, 700}, ka_pal_table_item(2120, drc_1_2120), ka_pal_table_item(1072808, drc_1_1072808)};
constexpr ka_pal_image drc_1 = ka_pal_default_image(1073224, drc_1_items, 4);
constexpr ka_pal_image_item drc_2_items[] = {ka_pal_table_item(8, drc_2_8), {404, 64, 1}, ka_pal_table_item(660, drc_2_660), {1212, 1, 1}};
constexpr ka_pal_image drc_2 = ka_pal_default_image(1224, drc_2_items, 4);
constexpr ka_pal_image ds_dynamic = ka_pal_default_image(8, 4);
constexpr ka_pal_image_item dvsstatistics_2_items[] = {ka_pal_table_item(0, dvsstatistics_2_0)};
constexpr ka_pal_image dvsstatistics_2 = ka_pal_default_image(168, dvsstatistics_2_items);
constexpr ka_pal_image_item espa_1_0_items[] = {{48, 6, 1}};
constexpr ka_pal_image espa_1_0 = ka_pal_default_image(168, espa_1_0_items);
constexpr ka_pal_image_item espa_1_1_items[] = {{48, 6, 1}, {172, 1, 12}, {176, 1, 1}};
constexpr ka_pal_image espa_1_1 = ka_pal_default_image(184, espa_1_1_items, 4);
constexpr ka_pal_image_item espa_isa_bayer_a_items[] = {{48, 6, 1}, {172, 1, 12}};
constexpr ka_pal_image espa_isa_bayer_a = ka_pal_default_image(184, espa_isa_bayer_a_items, 4);
constexpr ka_pal_image_item espa_isa_yuv_a_items[] = {{172, 1, 12}};
constexpr ka_pal_image espa_isa_yuv_a = ka_pal_default_image(184, espa_isa_yuv_a_items, 4);
constexpr ka_pal_image_item espa_isa_yuv_c_items[] = {{24, 3, 2}, {172, 1, 12}};
constexpr ka_pal_image espa_isa_yuv_c = ka_pal_default_image(184, espa_isa_yuv_c_items, 4);
constexpr ka_pal_image_item espa_psa_4_items[] = {{24, 3, 2}, {48, 6, 1}, {172, 1, 12}};
constexpr ka_pal_image espa_psa_4 = ka_pal_default_image(184, espa_psa_4_items, 4);
constexpr ka_pal_image_item espa_psa_h_items[] = {{24, 3, 5}, {48, 3, 1}, {72, 3, 1}, {104, 1, 4096}, ka_pal_table_item(124, espa_psa_h_124), {172, 1, 8}};
constexpr ka_pal_image espa_psa_h = ka_pal_default_image(184, espa_psa_h_items, 4);
constexpr ka_pal_image_item exy_items[] = {ka_pal_table_item(0, exy_0)};
constexpr ka_pal_image exy = ka_pal_default_image(16, exy_items);
constexpr ka_pal_image_item fr_grid_1_0_items[] = {ka_pal_table_item(0, fr_grid_1_0_0), {52, 16, 8}, {132, 8, 5}, {276, 4, 6}, {292, 1, 1}};
constexpr ka_pal_image fr_grid_1_0 = ka_pal_default_image(320, fr_grid_1_0_items, 4);
constexpr ka_pal_image_item gammastar_1_items[] = {{0, 1, 1}, ka_pal_table_item(24, gammastar_1_24), {320, 1, 5}, ka_pal_table_item(344, gammastar_1_344), {540, 9, 256}};
constexpr ka_pal_image gammastar_1 = ka_pal_default_image(3190576, gammastar_1_items);
constexpr ka_pal_image_item gdc3_1_1_items[] = {{0, 1, 4}, {4, 1, 1}, ka_pal_table_item(6176, gdc3_1_1_6176)};
constexpr ka_pal_image gdc3_1_1 = ka_pal_default_image(683568, gdc3_1_1_items);
constexpr ka_pal_image gdc3_1 = ka_pal_default_image(514224, gdc3_1_1_items);
constexpr ka_pal_image_item gdc3_items[] = {{0, 1, 4}, {4, 1, 1}, ka_pal_table_item(6176, gdc3_6176)};
constexpr ka_pal_image gdc3 = ka_pal_default_image(1022256, gdc3_items);
constexpr ka_pal_image_item gdc4_2_items[] = {ka_pal_table_item(0, gdc4_2_0), ka_pal_table_item(44, gdc4_2_44), ka_pal_table_item(72, gdc4_2_72), ka_pal_table_item(6248, gdc3_1_1_6176)};
constexpr ka_pal_image gdc4_2 = ka_pal_default_image(683640, gdc4_2_items);
constexpr ka_pal_image_item gdc5_items[] = {{0, 1, 4}, {4, 1, 1}, ka_pal_table_item(6176, gdc3_6176), {1022256, 1, 12}, {1022260, 1, 12}, ka_pal_table_item(1022288, gdc5_1022288), ka_pal_table_item(1022680, gdc5_1022680), {1022928, 1, 1}, {1022932, 256, 65536}, ka_pal_table_item(1023956, gdc5_1023956), {1023992, 1, 1048576}, {1024008, 1, 1048576}, {1024032, 1, 8388608}, ka_pal_table_item(1024052, gdc5_1024052), {1024104, 3, 128}, {1024116, 1, 524288}, {1024120, 1, 1}};
constexpr ka_pal_image gdc5 = ka_pal_default_image(1024128, gdc5_items, 4);
constexpr ka_pal_image_item gdc7_items[] = {{0, 1, 1}, ka_pal_table_item(20, gdc5_1022288), ka_pal_table_item(412, gdc5_1022680), {660, 1, 1}, {664, 256, 65536}, {1692, 1, 1048576}, {1708, 1, 1048576}, {1724, 1, 1048576}, {1748, 1, 8388608}, ka_pal_table_item(1764, gdc7_1764), {1792, 1, 128}, {1796, 1, 128}, ka_pal_table_item(1820, gdc7_1820)};
constexpr ka_pal_image gdc7 = ka_pal_default_image(1848, gdc7_items, 4);
constexpr ka_pal_image_item glim_2_0_items[] = {{0, 1, 1}, {100, 1, 0}};
constexpr ka_pal_image glim_2_0 = ka_pal_default_image(1648, glim_2_0_items, 0, &glim_1_0);
constexpr ka_pal_image_item gltm_2_0_items[] = {{0, 1, 1}};
constexpr ka_pal_image gltm_2_0 = ka_pal_default_image(1688, gltm_2_0_items, 4, &gltm_1_0);
constexpr ka_pal_image_item gmv_statistics_1_0_items[] = {ka_pal_table_item(0, gmv_statistics_1_0_0)};
constexpr ka_pal_image gmv_statistics_1_0 = ka_pal_default_image(56, gmv_statistics_1_0_items, 4);
constexpr ka_pal_image hdr_blc_1 = ka_pal_default_image(16);
constexpr ka_pal_image_item hdr_pwldecomp_1_items[] = {{0, 1, 7}};
constexpr ka_pal_image hdr_pwldecomp_1 = ka_pal_default_image(784, hdr_pwldecomp_1_items, 4);
constexpr ka_pal_image_item hdr_sqrtcomp_2_items[] = {{0, 1, 1}};
constexpr ka_pal_image hdr_sqrtcomp_2 = ka_pal_default_image(8, hdr_sqrtcomp_2_items, 4);
constexpr ka_pal_image_item hdr_wb_1_items[] = {{0, 4, 16384}, {16, 4, 1}, {32, 1, 2147483647}};
constexpr ka_pal_image hdr_wb_1 = ka_pal_default_image(40, hdr_wb_1_items, 4);
constexpr ka_pal_image_item hdrstats_1_items[] = {{0, 4, 1}, ka_pal_table_item(16, hdrstats_1_16)};
constexpr ka_pal_image hdrstats_1 = ka_pal_default_image(64, hdrstats_1_items);
constexpr ka_pal_image input_system_drainer = ka_pal_default_image(24, 4);
constexpr ka_pal_image_item io_buffer_1_1_items[] = {{44, 1, 8}, {112, 1, 1}, {136, 1, 1}, {256, 3, 1}, {376, 1, 1}};
constexpr ka_pal_image io_buffer_1_1 = ka_pal_default_image(432, io_buffer_1_1_items);
constexpr ka_pal_image io_buffer = ka_pal_default_image(424, io_buffer_1_1_items, 4);
constexpr ka_pal_image_item irs_1_0_items[] = {{0, 1, 1}, {48, 1, 2}};
constexpr ka_pal_image irs_1_0 = ka_pal_default_image(56, irs_1_0_items);
constexpr ka_pal_image_item lca_1_0_items[] = {ka_pal_table_item(0, lca_1_0_0), ka_pal_table_item(5240, lca_1_0_5240), {5300, 15, 4096}, ka_pal_table_item(5424, lca_1_0_5240), {5484, 15, 4096}, ka_pal_table_item(5604, lca_1_0_5604)};
constexpr ka_pal_image lca_1_0 = ka_pal_default_image(5632, lca_1_0_items);
constexpr ka_pal_image_item ldr_wb_1_items[] = {{0, 4, 1024}, {16, 1, 10}, {20, 1, 4095}};
constexpr ka_pal_image ldr_wb_1 = ka_pal_default_image(24, ldr_wb_1_items);
constexpr ka_pal_image_item linearizationdg_dss_items[] = {{0, 1, 1}};
constexpr ka_pal_image linearizationdg_dss = ka_pal_default_image(4168, linearizationdg_dss_items);
constexpr ka_pal_image_item linearizationwb_dss_items[] = {ka_pal_table_item(0, linearizationwb_dss_0), {244, 5, 29776}, ka_pal_table_item(264, linearizationwb_dss_264), {504, 5, 29776}, ka_pal_table_item(524, linearizationwb_dss_264), {764, 5, 29776}, ka_pal_table_item(784, linearizationwb_dss_264), {1024, 5, 29776}, ka_pal_table_item(1044, linearizationwb_dss_264), {1284, 5, 29776}, ka_pal_table_item(1304, linearizationwb_dss_264), {1544, 5, 29776}, ka_pal_table_item(1564, linearizationwb_dss_264), {1804, 5, 29776}, ka_pal_table_item(1824, linearizationwb_dss_264), {2064, 5, 29776}, ka_pal_table_item(2084, linearizationwb_dss_264), {2324, 5, 29776}, ka_pal_table_item(2344, linearizationwb_dss_264), {2584, 5, 29776}, ka_pal_table_item(2604, linearizationwb_dss_264), {2844, 5, 29776}, ka_pal_table_item(2864, linearizationwb_dss_264), {3104, 5, 29776}, ka_pal_table_item(3124, linearizationwb_dss_264), {3364, 5, 29776}, ka_pal_table_item(3384, linearizationwb_dss_264), {3624, 5, 29776}, ka_pal_table_item(3644, linearizationwb_dss_264), {3884, 5, 29776}, ka_pal_table_item(3904, linearizationwb_dss_264), {4144, 5, 29776}};
constexpr ka_pal_image linearizationwb_dss = ka_pal_default_image(4168, linearizationwb_dss_items);
constexpr ka_pal_image lossycomp_1_0 = ka_pal_default_image(8, 4);
constexpr ka_pal_image_item lsc_grids_items[] = {ka_pal_table_item(0, lsc_grids_0), ka_pal_table_item(280, lsc_grids_280), ka_pal_table_item(536, lsc_grids_536), ka_pal_table_item(792, lsc_grids_792), ka_pal_table_item(1048, lsc_grids_1048), ka_pal_table_item(1304, lsc_grids_1304), ka_pal_table_item(1560, lsc_grids_1560), ka_pal_table_item(1816, lsc_grids_1816), ka_pal_table_item(2072, lsc_grids_2072), ka_pal_table_item(2328, lsc_grids_2328), ka_pal_table_item(2584, lsc_grids_2584), ka_pal_table_item(2840, lsc_grids_2840), ka_pal_table_item(3096, lsc_grids_3096), ka_pal_table_item(3352, lsc_grids_3352), ka_pal_table_item(3608, lsc_grids_3608), ka_pal_table_item(3864, lsc_grids_3864), ka_pal_table_item(4120, lsc_grids_4120), ka_pal_table_item(4376, lsc_grids_3864), ka_pal_table_item(4632, lsc_grids_3608), ka_pal_table_item(4888, lsc_grids_3352), ka_pal_table_item(5144, lsc_grids_3096), ka_pal_table_item(5400, lsc_grids_2840), ka_pal_table_item(5656, lsc_grids_2584), ka_pal_table_item(5912, lsc_grids_2328), ka_pal_table_item(6168, lsc_grids_2072), ka_pal_table_item(6424, lsc_grids_1816), ka_pal_table_item(6680, lsc_grids_1560), ka_pal_table_item(6936, lsc_grids_1304), ka_pal_table_item(7192, lsc_grids_1048), ka_pal_table_item(7448, lsc_grids_792), ka_pal_table_item(7704, lsc_grids_536), ka_pal_table_item(7960, lsc_grids_280), ka_pal_table_item(8216, lsc_grids_8216), ka_pal_table_item(8472, lsc_grids_8472), ka_pal_table_item(16408, lsc_grids_16408), ka_pal_table_item(16664, lsc_grids_16664), ka_pal_table_item(16920, lsc_grids_16920), ka_pal_table_item(17176, lsc_grids_17176), ka_pal_table_item(17432, lsc_grids_17432), ka_pal_table_item(17688, lsc_grids_17688), ka_pal_table_item(17944, lsc_grids_17944), ka_pal_table_item(18200, lsc_grids_18200), ka_pal_table_item(18456, lsc_grids_18456), ka_pal_table_item(18712, lsc_grids_18712), ka_pal_table_item(18968, lsc_grids_18968), ka_pal_table_item(19224, lsc_grids_19224), ka_pal_table_item(19480, lsc_grids_19480), ka_pal_table_item(19736, lsc_grids_19736), ka_pal_table_item(19992, lsc_grids_19992), ka_pal_table_item(20248, lsc_grids_20248), ka_pal_table_item(20504, lsc_grids_20504), ka_pal_table_item(20760, lsc_grids_20248), ka_pal_table_item(21016, lsc_grids_19992), ka_pal_table_item(21272, lsc_grids_19736), ka_pal_table_item(21528, lsc_grids_19480), ka_pal_table_item(21784, lsc_grids_19224), ka_pal_table_item(22040, lsc_grids_18968), ka_pal_table_item(22296, lsc_grids_18712), ka_pal_table_item(22552, lsc_grids_18456), ka_pal_table_item(22808, lsc_grids_18200), ka_pal_table_item(23064, lsc_grids_17944), ka_pal_table_item(23320, lsc_grids_17688), ka_pal_table_item(23576, lsc_grids_17432), ka_pal_table_item(23832, lsc_grids_17176), ka_pal_table_item(24088, lsc_grids_16920), ka_pal_table_item(24344, lsc_grids_16664), ka_pal_table_item(24600, lsc_grids_24600), ka_pal_table_item(24856, lsc_grids_24856), ka_pal_table_item(65560, lsc_grids_65560), ka_pal_table_item(65816, lsc_grids_65816), ka_pal_table_item(66072, lsc_grids_66072), ka_pal_table_item(66328, lsc_grids_66328), ka_pal_table_item(66584, lsc_grids_66584), ka_pal_table_item(66840, lsc_grids_66840), ka_pal_table_item(67096, lsc_grids_67096), ka_pal_table_item(67352, lsc_grids_67352), ka_pal_table_item(67608, lsc_grids_67608), ka_pal_table_item(67864, lsc_grids_67864), ka_pal_table_item(68120, lsc_grids_68120), ka_pal_table_item(68376, lsc_grids_68376), ka_pal_table_item(68632, lsc_grids_68632), ka_pal_table_item(68888, lsc_grids_68888), ka_pal_table_item(69144, lsc_grids_69144), ka_pal_table_item(69400, lsc_grids_69400), ka_pal_table_item(69656, lsc_grids_69656), ka_pal_table_item(69912, lsc_grids_69400), ka_pal_table_item(70168, lsc_grids_69144), ka_pal_table_item(70424, lsc_grids_68888), ka_pal_table_item(70680, lsc_grids_68632), ka_pal_table_item(70936, lsc_grids_68376), ka_pal_table_item(71192, lsc_grids_68120), ka_pal_table_item(71448, lsc_grids_67864), ka_pal_table_item(71704, lsc_grids_67608), ka_pal_table_item(71960, lsc_grids_67352), ka_pal_table_item(72216, lsc_grids_67096), ka_pal_table_item(72472, lsc_grids_66840), ka_pal_table_item(72728, lsc_grids_66584), ka_pal_table_item(72984, lsc_grids_66328), ka_pal_table_item(73240, lsc_grids_66072), ka_pal_table_item(73496, lsc_grids_65816), ka_pal_table_item(73752, lsc_grids_73752), ka_pal_table_item(74008, lsc_grids_74008), ka_pal_table_item(81944, lsc_grids_81944), ka_pal_table_item(82200, lsc_grids_82200), ka_pal_table_item(82456, lsc_grids_82456), ka_pal_table_item(82712, lsc_grids_82712), ka_pal_table_item(82968, lsc_grids_82968), ka_pal_table_item(83224, lsc_grids_83224), ka_pal_table_item(83480, lsc_grids_83480), ka_pal_table_item(83736, lsc_grids_83736), ka_pal_table_item(83992, lsc_grids_83992), ka_pal_table_item(84248, lsc_grids_84248), ka_pal_table_item(84504, lsc_grids_84504), ka_pal_table_item(84760, lsc_grids_84760), ka_pal_table_item(85016, lsc_grids_85016), ka_pal_table_item(85272, lsc_grids_85272), ka_pal_table_item(85528, lsc_grids_85528), ka_pal_table_item(85784, lsc_grids_85784), ka_pal_table_item(86040, lsc_grids_86040), ka_pal_table_item(86296, lsc_grids_85784), ka_pal_table_item(86552, lsc_grids_85528), ka_pal_table_item(86808, lsc_grids_85272), ka_pal_table_item(87064, lsc_grids_85016), ka_pal_table_item(87320, lsc_grids_84760), ka_pal_table_item(87576, lsc_grids_84504), ka_pal_table_item(87832, lsc_grids_84248), ka_pal_table_item(88088, lsc_grids_83992), ka_pal_table_item(88344, lsc_grids_83736), ka_pal_table_item(88600, lsc_grids_83480), ka_pal_table_item(88856, lsc_grids_83224), ka_pal_table_item(89112, lsc_grids_82968), ka_pal_table_item(89368, lsc_grids_82712), ka_pal_table_item(89624, lsc_grids_82456), ka_pal_table_item(89880, lsc_grids_82200), ka_pal_table_item(90136, lsc_grids_90136), ka_pal_table_item(90392, lsc_grids_90392)};
constexpr ka_pal_image lsc_grids = ka_pal_default_image(262168, lsc_grids_items);
constexpr ka_pal_image_item lsc_1_1_items[] = {{262168, 1, 8}, {262172, 1, 8}, {262180, 1, 1}, ka_pal_table_item(262188, lsc_1_1_262188), ka_pal_table_item(262220, lsc_1_1_262220), {262244, 7, 32}, ka_pal_table_item(262276, lsc_1_1_262276), ka_pal_table_item(262308, lsc_1_1_262308), {262332, 7, 2048}};
constexpr ka_pal_image lsc_1_1 = ka_pal_default_image(262360, lsc_1_1_items, 0, &lsc_grids);
constexpr ka_pal_image_item lsc_1_2_items[] = {{262168, 1, 8}, {262172, 1, 8}, ka_pal_table_item(262188, compand_1_0_12), ka_pal_table_item(262240, lsc_1_2_262240), ka_pal_table_item(262336, decompand_1_0_12), ka_pal_table_item(262388, acm_1_1_2108)};
constexpr ka_pal_image lsc_1_2 = ka_pal_default_image(262488, lsc_1_2_items, 0, &lsc_grids);
constexpr ka_pal_image_item ltm_cd_1_0_items[] = {ka_pal_table_item(0, ltm_cd_1_0_0), {604, 4, 6}, ka_pal_table_item(620, ltm_cd_1_0_620), {672, 1, -1}, ka_pal_table_item(700, gdc7_1820)};
constexpr ka_pal_image ltm_cd_1_0 = ka_pal_default_image(720, ltm_cd_1_0_items, 4);
constexpr ka_pal_image_item ltm_de_gamma_1_0_items[] = {{0, 1, 1}, ka_pal_table_item(16, ltm_de_gamma_1_0_16), {6328, 6, 13}, {6352, 1, 14}, {6356, 2049, 1024}, ka_pal_table_item(14552, ltm_de_gamma_1_0_14552)};
constexpr ka_pal_image ltm_de_gamma_1_0 = ka_pal_default_image(14712, ltm_de_gamma_1_0_items);
constexpr ka_pal_image_item ltm_fd_1_0_items[] = {ka_pal_table_item(0, ltm_fd_1_0_0), {152, 4, 1}, ka_pal_table_item(168, ltm_fd_1_0_168), {304, 3, 2}, {316, 1, 1}, {320, 1, 2}, {324, 6, 1}, ka_pal_table_item(348, ltm_fd_1_0_348), {508, 3, 1}, ka_pal_table_item(520, ltm_fd_1_0_520), {780, 4, 6}, ka_pal_table_item(796, ltm_cd_1_0_620), {848, 1, -1}, ka_pal_table_item(876, ltm_fd_1_0_876)};
constexpr ka_pal_image ltm_fd_1_0 = ka_pal_default_image(1064, ltm_fd_1_0_items);
constexpr ka_pal_image ltm_vrt_ctrl = ka_pal_default_image(8);
constexpr ka_pal_image_item mas_items[] = {ka_pal_table_item(0, mas_0)};
constexpr ka_pal_image mas = ka_pal_default_image(56, mas_items, 4);
constexpr ka_pal_image_item mrc_1_0_items[] = {ka_pal_table_item(4, mrc_1_0_4), ka_pal_table_item(28, mrc_1_0_28), ka_pal_table_item(328, mrc_1_0_328), ka_pal_table_item(1892, mrc_1_0_1892)};
constexpr ka_pal_image mrc_1_0 = ka_pal_default_image(2224, mrc_1_0_items);
constexpr ka_pal_image_item norm_lin_dss_items[] = {ka_pal_table_item(4, norm_lin_dss_4), {912, 29, 32767}, {1028, 1, 1}};
constexpr ka_pal_image norm_lin_dss = ka_pal_default_image(1040, norm_lin_dss_items);
constexpr ka_pal_image_item nrf_6_00_items[] = {ka_pal_table_item(4, nrf_6_00_4), ka_pal_table_item(100, nrf_6_00_100), ka_pal_table_item(128, nrf_6_00_128), {188, 3, 10}, ka_pal_table_item(200, nrf_6_00_200), {284, 3, 10}, ka_pal_table_item(296, nrf_6_00_200), {380, 3, 10}, ka_pal_table_item(392, nrf_6_00_392), {564, 4, 4}, ka_pal_table_item(580, nrf_6_00_580), {644, 1, 8}};
constexpr ka_pal_image nrf_6_00 = ka_pal_default_image(648, nrf_6_00_items);
constexpr ka_pal_image_item nv12reader_items[] = {ka_pal_table_item(0, nv12reader_0)};
constexpr ka_pal_image nv12reader = ka_pal_default_image(24, nv12reader_items, 4);
constexpr ka_pal_image_item nv12writer_items[] = {{0, 1, 12}, {4, 1, 16}};
constexpr ka_pal_image nv12writer = ka_pal_default_image(8, nv12writer_items);
constexpr ka_pal_image_item outputscaler_2_0_items[] = {{0, 1, 1}, {4, 1, 65536}, ka_pal_table_item(24, outputscaler_2_0_24)};
constexpr ka_pal_image outputscaler_2_0 = ka_pal_default_image(1064, outputscaler_2_0_items);
constexpr ka_pal_image packer_isa_bayer_a = ka_pal_default_image(8, 4);
constexpr ka_pal_image_item padder_bayer_a_items[] = {{16, 1, 1}};
constexpr ka_pal_image padder_bayer_a = ka_pal_default_image(24, padder_bayer_a_items, 4);
constexpr ka_pal_image_item pafstatistics_1_items[] = {ka_pal_table_item(0, pafstatistics_1_0), {84, 384, 128}};
constexpr ka_pal_image pafstatistics_1 = ka_pal_default_image(1624, pafstatistics_1_items);
constexpr ka_pal_image_item pext_1_0_items[] = {{20, 1, 1024}, {24, 1, 1024}, {156, 1, 1}};
constexpr ka_pal_image pext_1_0 = ka_pal_default_image(160, pext_1_0_items);
constexpr ka_pal_image pix_crop_ir_md = ka_pal_default_image(24, 4);
constexpr ka_pal_image_item pixelformatter_items[] = {{16, 1, 2560}, {20, 1, 2560}};
constexpr ka_pal_image pixelformatter = ka_pal_default_image(24, pixelformatter_items);
constexpr ka_pal_image_item pixprecadapter_post_sis_items[] = {{0, 3, 16}, {12, 1, 1}};
constexpr ka_pal_image pixprecadapter_post_sis = ka_pal_default_image(32, pixprecadapter_post_sis_items, 4);
constexpr ka_pal_image_item pixprecadapter_s2v_c_items[] = {{0, 3, 16}};
constexpr ka_pal_image pixprecadapter_s2v_c = ka_pal_default_image(32, pixprecadapter_s2v_c_items, 4);
constexpr ka_pal_image_item pme_1_0_items[] = {ka_pal_table_item(12, pme_1_0_12), ka_pal_table_item(80, pme_1_0_80), {92, 2176, 1}};
constexpr ka_pal_image pme_1_0 = ka_pal_default_image(8800, pme_1_0_items);
constexpr ka_pal_image rgb_ir_2_0 = ka_pal_default_image(3576, 0, &rgb_ir_2_1);
constexpr ka_pal_image_item rgbs_grid_1_0_items[] = {ka_pal_table_item(0, rgbs_grid_1_0_0), {112, 8, 32767}, {144, 8, 2}, {180, 1, 1}};
constexpr ka_pal_image rgbs_grid_1_0 = ka_pal_default_image(192, rgbs_grid_1_0_items, 4);
constexpr ka_pal_image_item rgbs_statistics_1_0_items[] = {ka_pal_table_item(0, rgbs_statistics_1_0_0), {16, 3, 1}, ka_pal_table_item(28, rgbs_statistics_1_0_28), {112, 8, 32767}, {144, 8, 2}};
constexpr ka_pal_image rgbs_statistics_1_0 = ka_pal_default_image(200, rgbs_statistics_1_0_items, 4);
constexpr ka_pal_image_item sc_iefd_items[] = {ka_pal_table_item(4, sc_iefd_4), ka_pal_table_item(216, sc_iefd_216)};
constexpr ka_pal_image sc_iefd = ka_pal_default_image(512, sc_iefd_items);
constexpr ka_pal_image_item sc_iefd_v2_items[] = {{4, 1, 8}, {8, 1, 8}, ka_pal_table_item(44, sc_iefd_v2_44), {128, 1, 1}, ka_pal_table_item(156, sc_iefd_v2_156)};
constexpr ka_pal_image sc_iefd_v2 = ka_pal_default_image(584, sc_iefd_v2_items);
constexpr ka_pal_image_item sc_outputscaler_dp_items[] = {{4, 1, 64}, {8, 3, 32}, ka_pal_table_item(20, sc_outputscaler_dp_20), {832, 1, 2048}, ka_pal_table_item(888, sc_outputscaler_dp_888)};
constexpr ka_pal_image sc_outputscaler_dp = ka_pal_default_image(904, sc_outputscaler_dp_items);
constexpr ka_pal_image_item sc_outputscaler_dp_1_1_items[] = {{904, 1, 2}};
constexpr ka_pal_image sc_outputscaler_dp_1_1 = ka_pal_default_image(912, sc_outputscaler_dp_1_1_items, 4, &sc_outputscaler_dp);
constexpr ka_pal_image_item sc_outputscaler_ppp_items[] = {ka_pal_table_item(4, sc_outputscaler_ppp_4), {836, 4, 2016}, ka_pal_table_item(852, sc_outputscaler_ppp_852)};
constexpr ka_pal_image sc_outputscaler_ppp = ka_pal_default_image(904, sc_outputscaler_ppp_items);
constexpr ka_pal_image_item sc_outputscaler_ppp_1_1_items[] = {{904, 1, 2}};
constexpr ka_pal_image sc_outputscaler_ppp_1_1 = ka_pal_default_image(912, sc_outputscaler_ppp_1_1_items, 4, &sc_outputscaler_ppp);
constexpr ka_pal_image_item sc_ylpf_items[] = {ka_pal_table_item(8, sc_ylpf_8)};
constexpr ka_pal_image sc_ylpf = ka_pal_default_image(40, sc_ylpf_items);
constexpr ka_pal_image_item sdp_scp_items[] = {{12, 1, 1}, ka_pal_table_item(32, sdp_scp_32), ka_pal_table_item(92, sdp_scp_92), ka_pal_table_item(156, sdp_scp_156), {180, 6, 255}, ka_pal_table_item(204, sdp_scp_204)};
constexpr ka_pal_image sdp_scp = ka_pal_default_image(86296, sdp_scp_items);
constexpr ka_pal_image_item see_items[] = {{256, 1, 14}, {260, 1, 2}};
constexpr ka_pal_image see = ka_pal_default_image(264, see_items);
constexpr ka_pal_image sharpening_1_0 = ka_pal_default_image(8, 4);
constexpr ka_pal_image_item sie_vcsc1_1_items[] = {ka_pal_table_item(0, sie_vcsc1_1_0), ka_pal_table_item(56, sie_vcsc1_1_56)};
constexpr ka_pal_image sie_vcsc1_1 = ka_pal_default_image(96, sie_vcsc1_1_items, 4);
constexpr ka_pal_image_item sis_1_items[] = {{0, 1, 1}};
constexpr ka_pal_image sis_1 = ka_pal_default_image(8, sis_1_items);
constexpr ka_pal_image_item spa_sis_a_items[] = {ka_pal_table_item(0, spa_sis_a_0)};
constexpr ka_pal_image spa_sis_a = ka_pal_default_image(32, spa_sis_a_items, 4);
constexpr ka_pal_image stream2mmio = ka_pal_default_image(8);
constexpr ka_pal_image strm_crop_psa = ka_pal_default_image(24, 4);
constexpr ka_pal_image_item sve_1_0_items[] = {{72, 1, 32767}, {76, 16, 16384}, {140, 1, 1048575}, {1368, 1, 128}, {1372, 1, 128}, ka_pal_table_item(2528, sve_1_0_2528), {2560, 3, 1048575}, {2584, 1, 32}, {2600, 7, 1048575}, {2656, 1, 32}, {2684, 1, 1}, {2708, 256, 64}};
constexpr ka_pal_image sve_1_0 = ka_pal_default_image(3736, sve_1_0_items, 4);
constexpr ka_pal_image_item sve_1_1_items[] = {{3732, 1, 1}};
constexpr ka_pal_image sve_1_1 = ka_pal_default_image(3800, sve_1_1_items, 0, &sve_1_0);
constexpr ka_pal_image_item tm_app_items[] = {{4, 2049, 8192}, {8200, 1, 2}, {8204, 1, 1000}, ka_pal_table_item(8220, tm_app_8220)};
constexpr ka_pal_image tm_app = ka_pal_default_image(8328, tm_app_items);
constexpr ka_pal_image_item tnr5_2x_common_items[] = {{0, 1, 6}, ka_pal_table_item(524, tnr5_2x_common_524), {968, 17, -32767}, ka_pal_table_item(1036, tnr5_2x_common_1036), {1388, 40, -32767}, ka_pal_table_item(1548, tnr5_2x_common_1548)};
constexpr ka_pal_image tnr5_2x_common = ka_pal_default_image(1828, tnr5_2x_common_items);
constexpr ka_pal_image_item tnr5_21_items[] = {ka_pal_table_item(1828, tnr5_21_1828), ka_pal_table_item(1848, tnr5_21_1848), ka_pal_table_item(2124, tnr5_21_2124), {2160, 5, 1802}, {2180, 3, 1803}, ka_pal_table_item(2192, tnr5_21_2192)};
constexpr ka_pal_image tnr5_21 = ka_pal_default_image(2704, tnr5_21_items, 0, &tnr5_2x_common);
constexpr ka_pal_image_item tnr5_22_items[] = {ka_pal_table_item(1828, tnr5_22_1828), ka_pal_table_item(2096, tnr5_22_2096), ka_pal_table_item(2372, tnr5_22_2372), {2408, 5, 1802}, {2428, 3, 1803}, ka_pal_table_item(2440, tnr5_21_2192)};
constexpr ka_pal_image tnr5_22 = ka_pal_default_image(2952, tnr5_22_items, 0, &tnr5_2x_common);
constexpr ka_pal_image_item tnr5_25_items[] = {ka_pal_table_item(1828, tnr5_25_1828), ka_pal_table_item(2108, tnr5_25_2108)};
constexpr ka_pal_image tnr5_25 = ka_pal_default_image(2144, tnr5_25_items, 0, &tnr5_2x_common);
constexpr ka_pal_image_item tnr7_bc_1_0_items[] = {ka_pal_table_item(40, tnr7_bc_1_0_40)};
constexpr ka_pal_image tnr7_bc_1_0 = ka_pal_default_image(80, tnr7_bc_1_0_items, 4);
constexpr ka_pal_image_item tnr7_bc_1_1_items[] = {ka_pal_table_item(40, tnr7_bc_1_0_40)};
constexpr ka_pal_image tnr7_bc_1_1 = ka_pal_default_image(80, tnr7_bc_1_1_items);
constexpr ka_pal_image_item tnr7_blend_1_0_items[] = {{0, 1, 1}, {16, 1, 128}, {20, 1, 10}, ka_pal_table_item(288, tnr7_blend_1_0_288), {308, 5, 4096}, ka_pal_table_item(328, tnr7_blend_1_0_328)};
constexpr ka_pal_image tnr7_blend_1_0 = ka_pal_default_image(608, tnr7_blend_1_0_items);
constexpr ka_pal_image_item tnr7_cme_1_0_items[] = {{4, 1, 18}, {8, 1, 18}, {12, 4, 1}, ka_pal_table_item(28, tnr7_cme_1_0_28), {96, 1, 4096}, {100, 1, 4096}};
constexpr ka_pal_image tnr7_cme_1_0 = ka_pal_default_image(112, tnr7_cme_1_0_items);
constexpr ka_pal_image_item tnr7_ims_1_0_items[] = {{16, 16, 32}, {80, 16, 4095}, {272, 16, 32}, {336, 16, 4095}, {472, 1, 192}, {476, 1, 1}, ka_pal_table_item(492, tnr7_ims_1_0_492)};
constexpr ka_pal_image tnr7_ims_1_0 = ka_pal_default_image(520, tnr7_ims_1_0_items);
constexpr ka_pal_image_item tnr7_ims_1_1_items[] = {{16, 16, 32}, {80, 16, 4095}, {272, 16, 32}, {336, 16, 4095}, {468, 1, 512}};
constexpr ka_pal_image tnr7_ims_1_1 = ka_pal_default_image(488, tnr7_ims_1_1_items);
constexpr ka_pal_image_item tnr7_mc_1_0_items[] = {{0, 1, 1}};
constexpr ka_pal_image tnr7_mc_1_0 = ka_pal_default_image(24, tnr7_mc_1_0_items, 4);
constexpr ka_pal_image_item tnr7_rme_1_0_items[] = {ka_pal_table_item(0, tnr7_rme_1_0_0), {68, 4, 1}};
constexpr ka_pal_image tnr7_rme_1_0 = ka_pal_default_image(96, tnr7_rme_1_0_items, 4);
constexpr ka_pal_image_item tnr7_spatial_1_0_items[] = {ka_pal_table_item(4, tnr7_spatial_1_0_4), {24, 16, 20}, ka_pal_table_item(88, tnr7_spatial_1_0_88), {176, 3, 128}, {188, 1, 1023}};
constexpr ka_pal_image tnr7_spatial_1_0 = ka_pal_default_image(192, tnr7_spatial_1_0_items);
constexpr ka_pal_image_item tnr_6_0_items[] = {{4, 1, 2}, {56, 1, 255}, {124, 1, 255}, {144, 3, 64}, ka_pal_table_item(156, tnr_6_0_156), {316, 5, 1024}, ka_pal_table_item(336, tnr_6_0_336), {380, 5, 1024}, ka_pal_table_item(400, tnr_6_0_336), {444, 5, 1024}, ka_pal_table_item(464, tnr_6_0_336), ka_pal_table_item(528, tnr_6_0_528), {576, 1, 2}, {580, 1, 2}};
constexpr ka_pal_image tnr_6_0 = ka_pal_default_image(584, tnr_6_0_items);
constexpr ka_pal_image_item tnr_scale_1_0_items[] = {ka_pal_table_item(4, tnr_scale_1_0_4), {64, 5, 4095}};
constexpr ka_pal_image tnr_scale_1_0 = ka_pal_default_image(88, tnr_scale_1_0_items, 4);
constexpr ka_pal_image_item tvs_1_0_items[] = {ka_pal_table_item(12, tvs_1_0_12), {52, 1, 1}, {68, 1, 1}, {160, 1, 1}, {164, 1, 1}, {188, 1, 1}, {192, 1, 1}, {356, 1, 1}, {360, 1, 1}, {384, 1, 1}, {388, 1, 1}, {552, 1, 1}, {556, 1, 1}, {580, 1, 1}, {584, 1, 1}, {748, 1, 1}, {752, 1, 1}, {776, 1, 1}, {780, 1, 1}, {944, 1, 1}, {948, 1, 1}, {972, 1, 1}, {976, 1, 1}, {1140, 1, 1}, {1144, 1, 1}, {1168, 1, 1}, {1172, 1, 1}, {1336, 1, 1}, {1340, 1, 1}, {1364, 1, 1}, {1368, 1, 1}, {1532, 1, 1}, {1536, 1, 1}, {1560, 1, 1}, {1564, 1, 1}, {1728, 1, 1}, {1732, 1, 1}, {1756, 1, 1}, {1760, 1, 1}, {1924, 1, 1}, {1928, 1, 1}, {1952, 1, 1}, {1956, 1, 1}, {2120, 1, 1}, {2124, 1, 1}, {2148, 1, 1}, {2152, 1, 1}, {2316, 1, 1}, {2320, 1, 1}, {2344, 1, 1}, {2348, 1, 1}, {2452, 10, 1}, {2572, 10, 1}, {2692, 10, 1}, {2812, 10, 1}, {2972, 10, 1}, {3092, 10, 1}, {3212, 10, 1}, {3332, 10, 1}, {3492, 10, 1}, {3612, 10, 1}, {3732, 10, 1}, {3852, 10, 1}, ka_pal_table_item(4020, tvs_1_0_4020), {4084, 8, 256}, ka_pal_table_item(4116, tvs_1_0_4116), {4168, 7, 256}, {4196, 1, -256}, {4200, 30, 1}, ka_pal_table_item(4368, tvs_1_0_4368)};
constexpr ka_pal_image tvs_1_0 = ka_pal_default_image(4384, tvs_1_0_items);
constexpr ka_pal_image_item upscaler_1_0_items[] = {ka_pal_table_item(0, upscaler_1_0_0)};
constexpr ka_pal_image upscaler_1_0 = ka_pal_default_image(1080, upscaler_1_0_items);
constexpr ka_pal_image_item vcr3_items[] = {{0, 1, 1}};
constexpr ka_pal_image vcr3 = ka_pal_default_image(8, vcr3_items);
constexpr ka_pal_image_item vcr_3_1_items[] = {{0, 1, 1}, {16, 1, 2048}, {32, 1, 2048}, {48, 1, 2048}};
constexpr ka_pal_image vcr_3_1 = ka_pal_default_image(56, vcr_3_1_items, 4);
constexpr ka_pal_image_item vcsc_2_0_items[] = {ka_pal_table_item(0, vcsc_2_0_0), ka_pal_table_item(52, vcsc_2_0_52)};
constexpr ka_pal_image vcsc_2_0 = ka_pal_default_image(96, vcsc_2_0_items, 4);
constexpr ka_pal_image vertical_padding_1_0 = ka_pal_default_image(8);
constexpr ka_pal_image_item vltm_1_0_items[] = {ka_pal_table_item(4, vltm_1_0_4)};
constexpr ka_pal_image vltm_1_0 = ka_pal_default_image(80, vltm_1_0_items, 4);
constexpr ka_pal_image_item wb_1_1_items[] = {ka_pal_table_item(4, wb_1_1_4), {24, 4, 1}, ka_pal_table_item(40, wb_1_1_40)};
constexpr ka_pal_image wb_1_1 = ka_pal_default_image(104, wb_1_1_items);
constexpr ka_pal_image_item x2i_md_1_0_items[] = {{0, 1, 1}, {4, 1, 1}, ka_pal_table_item(32, x2i_md_1_0_32), ka_pal_table_item(68, x2i_md_1_0_68), {152, 3, 8}, ka_pal_table_item(164, x2i_md_1_0_164), ka_pal_table_item(1192, x2i_md_1_0_1192)};
constexpr ka_pal_image x2i_md_1_0 = ka_pal_default_image(1976, x2i_md_1_0_items);
constexpr ka_pal_image_item xnr_5_1_items[] = {ka_pal_table_item(144, xnr_5_1_144), ka_pal_table_item(368, xnr_5_1_368), ka_pal_table_item(868, xnr_5_1_868), ka_pal_table_item(996, xnr_5_1_996), {1032, 9, 1023}, ka_pal_table_item(1068, xnr_5_1_1068), {1128, 14, 1023}, ka_pal_table_item(1184, xnr_5_1_1184), {1292, 5, 1023}, ka_pal_table_item(1312, xnr_5_1_1312), {1544, 1, 8}, ka_pal_table_item(1592, xnr_5_1_1592), ka_pal_table_item(2104, xnr_5_1_2104), ka_pal_table_item(2232, xnr_5_1_996), {2268, 9, 1023}, ka_pal_table_item(2304, xnr_5_1_1068), {2364, 14, 1023}, ka_pal_table_item(2420, xnr_5_1_1184), {2528, 5, 1023}, ka_pal_table_item(2548, xnr_5_1_2548), ka_pal_table_item(2812, xnr_5_1_2812), {3108, 3, -15}, ka_pal_table_item(3120, xnr_5_1_3120), ka_pal_table_item(3324, xnr_5_1_3324), ka_pal_table_item(3452, xnr_5_1_996), {3488, 9, 1023}, ka_pal_table_item(3524, xnr_5_1_1068), {3584, 14, 1023}, ka_pal_table_item(3640, xnr_5_1_1184), {3748, 5, 1023}, ka_pal_table_item(3768, xnr_5_1_3768), ka_pal_table_item(4036, xnr_5_1_4036), ka_pal_table_item(4672, xnr_5_1_996), {4708, 9, 1023}, ka_pal_table_item(4744, xnr_5_1_1068), {4804, 14, 1023}, ka_pal_table_item(4860, xnr_5_1_1184), {4968, 5, 1023}, ka_pal_table_item(4988, xnr_5_1_4988), {5060, 5, 1023}, {5080, 5, 256}, ka_pal_table_item(5120, xnr_5_1_5120)};
constexpr ka_pal_image xnr_5_1 = ka_pal_default_image(5304, xnr_5_1_items, 4);
constexpr ka_pal_image_item xnr_5_2_items[] = {{332, 3, 314573}, {348, 3, 314573}, {1552, 3, 52429}, {1568, 3, 314573}, ka_pal_table_item(5300, xnr_5_2_5300), ka_pal_table_item(5324, xnr_5_2_5324), ka_pal_table_item(5348, xnr_5_2_5348), {5376, 1, 3}, {5388, 8, 128}, ka_pal_table_item(5420, xnr_5_2_5420)};
constexpr ka_pal_image xnr_5_2 = ka_pal_default_image(5472, xnr_5_2_items, 4, &xnr_5_1);
constexpr ka_pal_image_item xnr_dss_items[] = {{48, 10, 1}, ka_pal_table_item(88, xnr_dss_88), {124, 3, 23}, ka_pal_table_item(136, xnr_dss_136), {236, 3, 23}, ka_pal_table_item(248, xnr_dss_248), {320, 3, 23}, ka_pal_table_item(332, xnr_dss_136), {432, 3, 23}, ka_pal_table_item(444, xnr_dss_444), ka_pal_table_item(1068, xnr_dss_1068), {1228, 3, 40}, ka_pal_table_item(1240, xnr_dss_1240), {1256, 3, 37}, {1268, 3, 36}, {1280, 3, 35}, {1292, 3, 34}, {1304, 4, 33}, {1320, 1, 32}, ka_pal_table_item(1940, xnr_dss_1940)};
constexpr ka_pal_image xnr_dss = ka_pal_default_image(1952, xnr_dss_items);
// clang-format on

inline constexpr ka_pal_payload_image drc_xnr_rows[] = {
    KA_PAL_IMAGE_ROW(drc_1, default, drc_1),
    KA_PAL_IMAGE_ROW(drc_2, default, drc_2),
    KA_PAL_IMAGE_ROW(ds_dynamic, default, ds_dynamic),
    KA_PAL_IMAGE_ROW(dvsstatistics_2, default, dvsstatistics_2),
    KA_PAL_IMAGE_ROW(espa_1_0, default, espa_1_0),
    KA_PAL_IMAGE_ROW(espa_1_1, default, espa_1_1),
    KA_PAL_IMAGE_ROW(espa_isa_bayer_a, default, espa_isa_bayer_a),
    KA_PAL_IMAGE_ROW(espa_isa_ir_md, default, espa_isa_bayer_a),
    KA_PAL_IMAGE_ROW(espa_isa_sis_a, default, espa_isa_bayer_a),
    KA_PAL_IMAGE_ROW(espa_isa_sis_b, default, espa_isa_bayer_a),
    KA_PAL_IMAGE_ROW(espa_isa_wb, default, espa_isa_bayer_a),
    KA_PAL_IMAGE_ROW(espa_isa_yuv_a, default, espa_isa_yuv_a),
    KA_PAL_IMAGE_ROW(espa_isa_yuv_b, default, espa_isa_yuv_a),
    KA_PAL_IMAGE_ROW(espa_psa_1, default, espa_isa_yuv_a),
    KA_PAL_IMAGE_ROW(espa_isa_yuv_c, default, espa_isa_yuv_c),
    KA_PAL_IMAGE_ROW(espa_psa_4, default, espa_psa_4),
    KA_PAL_IMAGE_ROW(espa_psa_5, default, espa_psa_4),
    KA_PAL_IMAGE_ROW(espa_psa_c, default, espa_psa_4),
    KA_PAL_IMAGE_ROW(espa_psa_d, default, espa_psa_4),
    KA_PAL_IMAGE_ROW(espa_psa_e, default, espa_psa_4),
    KA_PAL_IMAGE_ROW(espa_psa_f, default, espa_psa_4),
    KA_PAL_IMAGE_ROW(espa_psa_g, default, espa_psa_4),
    KA_PAL_IMAGE_ROW(espa_psa_h, default, espa_psa_h),
    KA_PAL_IMAGE_ROW(exy, default, exy),
    KA_PAL_IMAGE_ROW(fr_grid_1_0, default, fr_grid_1_0),
    KA_PAL_IMAGE_ROW(gammastar_1, default, gammastar_1),
    KA_PAL_IMAGE_ROW(gdc3_1_1, default, gdc3_1_1),
    KA_PAL_IMAGE_ROW(gdc3_1, default, gdc3_1),
    KA_PAL_IMAGE_ROW(gdc3, default, gdc3),
    KA_PAL_IMAGE_ROW(gdc4_2, default, gdc4_2),
    KA_PAL_IMAGE_ROW(gdc5, default, gdc5),
    KA_PAL_IMAGE_ROW(gdc7, default, gdc7),
    KA_PAL_IMAGE_ROW(glim_2_0, default, glim_2_0),
    KA_PAL_IMAGE_ROW(gltm_2_0, default, gltm_2_0),
    KA_PAL_IMAGE_ROW(gmv_statistics_1_0, default, gmv_statistics_1_0),
    KA_PAL_IMAGE_ROW(hdr_blc_1, default, hdr_blc_1),
    KA_PAL_IMAGE_ROW(ldr_blc_1, default, hdr_blc_1),
    KA_PAL_IMAGE_ROW(hdr_pwldecomp_1, default, hdr_pwldecomp_1),
    KA_PAL_IMAGE_ROW(hdr_sqrtcomp_2, default, hdr_sqrtcomp_2),
    KA_PAL_IMAGE_ROW(hdr_wb_1, default, hdr_wb_1),
    KA_PAL_IMAGE_ROW(hdrstats_1, default, hdrstats_1),
    KA_PAL_IMAGE_ROW(input_system_drainer, default, input_system_drainer),
    KA_PAL_IMAGE_ROW(io_buffer_1_1, default, io_buffer_1_1),
    KA_PAL_IMAGE_ROW(io_buffer, default, io_buffer),
    KA_PAL_IMAGE_ROW(irs_1_0, default, irs_1_0),
    KA_PAL_IMAGE_ROW(lca_1_0, default, lca_1_0),
    KA_PAL_IMAGE_ROW(ldr_wb_1, default, ldr_wb_1),
    KA_PAL_IMAGE_ROW(linearizationdg_dss, default, linearizationdg_dss),
    KA_PAL_IMAGE_ROW(linearizationwb_dss, default, linearizationwb_dss),
    KA_PAL_IMAGE_ROW(lossycomp_1_0, default, lossycomp_1_0),
    KA_PAL_IMAGE_ROW(lossydecomp_1_0, default, lossycomp_1_0),
    KA_PAL_IMAGE_ROW(lsc_1_1, default, lsc_1_1),
    KA_PAL_IMAGE_ROW(lsc_1_2, default, lsc_1_2),
    KA_PAL_IMAGE_ROW(ltm_cd_1_0, default, ltm_cd_1_0),
    KA_PAL_IMAGE_ROW(ltm_de_gamma_1_0, default, ltm_de_gamma_1_0),
    KA_PAL_IMAGE_ROW(ltm_fd_1_0, default, ltm_fd_1_0),
    KA_PAL_IMAGE_ROW(ltm_vrt_ctrl, default, ltm_vrt_ctrl),
    KA_PAL_IMAGE_ROW(mas, default, mas),
    KA_PAL_IMAGE_ROW(mrc_1_0, default, mrc_1_0),
    KA_PAL_IMAGE_ROW(norm_lin_dss, default, norm_lin_dss),
    KA_PAL_IMAGE_ROW(nrf_6_00, default, nrf_6_00),
    KA_PAL_IMAGE_ROW(nv12reader, default, nv12reader),
    KA_PAL_IMAGE_ROW(nv12writer, default, nv12writer),
    KA_PAL_IMAGE_ROW(outputscaler_2_0, default, outputscaler_2_0),
    KA_PAL_IMAGE_ROW(packer_isa_bayer_a, default, packer_isa_bayer_a),
    KA_PAL_IMAGE_ROW(padder_bayer_a, default, padder_bayer_a),
    KA_PAL_IMAGE_ROW(padder_yuv_a, default, padder_bayer_a),
    KA_PAL_IMAGE_ROW(padder_yuv_b, default, padder_bayer_a),
    KA_PAL_IMAGE_ROW(padder_yuv_c, default, padder_bayer_a),
    KA_PAL_IMAGE_ROW(pafstatistics_1, default, pafstatistics_1),
    KA_PAL_IMAGE_ROW(pafstatistics_1_1, default, pafstatistics_1),
    KA_PAL_IMAGE_ROW(pafstatistics_1_2, default, pafstatistics_1),
    KA_PAL_IMAGE_ROW(pext_1_0, default, pext_1_0),
    KA_PAL_IMAGE_ROW(pix_crop_ir_md, default, pix_crop_ir_md),
    KA_PAL_IMAGE_ROW(pxl_crop_bayer_a, default, pix_crop_ir_md),
    KA_PAL_IMAGE_ROW(pxl_crop_psa, default, pix_crop_ir_md),
    KA_PAL_IMAGE_ROW(pxl_crop_sis_a, default, pix_crop_ir_md),
    KA_PAL_IMAGE_ROW(pxl_crop_sis_b, default, pix_crop_ir_md),
    KA_PAL_IMAGE_ROW(pxl_crop_yuv_a, default, pix_crop_ir_md),
    KA_PAL_IMAGE_ROW(pxl_crop_yuv_b, default, pix_crop_ir_md),
    KA_PAL_IMAGE_ROW(pxl_crop_yuv_c, default, pix_crop_ir_md),
    KA_PAL_IMAGE_ROW(pixelformatter, default, pixelformatter),
    KA_PAL_IMAGE_ROW(pixelformatter_b, default, pixelformatter),
    KA_PAL_IMAGE_ROW(pixelformatter_c, default, pixelformatter),
    KA_PAL_IMAGE_ROW(pixprecadapter_post_sis, default, pixprecadapter_post_sis),
    KA_PAL_IMAGE_ROW(pixprecadapter_s2v_c, default, pixprecadapter_s2v_c),
    KA_PAL_IMAGE_ROW(pixprecadapter_v2s_4, default, pixprecadapter_s2v_c),
    KA_PAL_IMAGE_ROW(pme_1_0, default, pme_1_0),
    KA_PAL_IMAGE_ROW(rgb_ir_2_0, default, rgb_ir_2_0),
    KA_PAL_IMAGE_ROW(rgbs_grid_1_0, default, rgbs_grid_1_0),
    KA_PAL_IMAGE_ROW(rgbs_statistics_1_0, default, rgbs_statistics_1_0),
    KA_PAL_IMAGE_ROW(sc_iefd, default, sc_iefd),
    KA_PAL_IMAGE_ROW(sc_iefd_v2, default, sc_iefd_v2),
    KA_PAL_IMAGE_ROW(sc_outputscaler_dp, default, sc_outputscaler_dp),
    KA_PAL_IMAGE_ROW(sc_outputscaler_dp_1_1, default, sc_outputscaler_dp_1_1),
    KA_PAL_IMAGE_ROW(sc_outputscaler_ppp, default, sc_outputscaler_ppp),
    KA_PAL_IMAGE_ROW(sc_outputscaler_ppp_1_1, default, sc_outputscaler_ppp_1_1),
    KA_PAL_IMAGE_ROW(sc_ylpf, default, sc_ylpf),
    KA_PAL_IMAGE_ROW(sdp_scp, default, sdp_scp),
    KA_PAL_IMAGE_ROW(see, default, see),
    KA_PAL_IMAGE_ROW(see2, default, see),
    KA_PAL_IMAGE_ROW(sharpening_1_0, default, sharpening_1_0),
    KA_PAL_IMAGE_ROW(sie_vcsc1_1, default, sie_vcsc1_1),
    KA_PAL_IMAGE_ROW(sis_1, default, sis_1),
    KA_PAL_IMAGE_ROW(sis_1_0_a, default, sis_1),
    KA_PAL_IMAGE_ROW(sis_1_0_b, default, sis_1),
    KA_PAL_IMAGE_ROW(spa_sis_a, default, spa_sis_a),
    KA_PAL_IMAGE_ROW(stream2mmio, default, stream2mmio),
    KA_PAL_IMAGE_ROW(stream2mmio_b, default, stream2mmio),
    KA_PAL_IMAGE_ROW(stream2mmio_c, default, stream2mmio),
    KA_PAL_IMAGE_ROW(strm_crop_psa, default, strm_crop_psa),
    KA_PAL_IMAGE_ROW(strm_crop_psa_c, default, strm_crop_psa),
    KA_PAL_IMAGE_ROW(strm_crop_psa_d, default, strm_crop_psa),
    KA_PAL_IMAGE_ROW(strm_crop_psa_e, default, strm_crop_psa),
    KA_PAL_IMAGE_ROW(strm_crop_psa_f, default, strm_crop_psa),
    KA_PAL_IMAGE_ROW(strm_crop_psa_g, default, strm_crop_psa),
    KA_PAL_IMAGE_ROW(strm_crop_psa_h, default, strm_crop_psa),
    KA_PAL_IMAGE_ROW(strm_crop_sis_a, default, strm_crop_psa),
    KA_PAL_IMAGE_ROW(strm_crop_sis_b, default, strm_crop_psa),
    KA_PAL_IMAGE_ROW(sve_1_0, default, sve_1_0),
    KA_PAL_IMAGE_ROW(sve_1_1, default, sve_1_1),
    KA_PAL_IMAGE_ROW(tm_app, default, tm_app),
    KA_PAL_IMAGE_ROW(tnr5_21, default, tnr5_21),
    KA_PAL_IMAGE_ROW(tnr5_22, default, tnr5_22),
    KA_PAL_IMAGE_ROW(tnr5_25, default, tnr5_25),
    KA_PAL_IMAGE_ROW(tnr7_bc_1_0, default, tnr7_bc_1_0),
    KA_PAL_IMAGE_ROW(tnr7_bc_1_1, default, tnr7_bc_1_1),
    KA_PAL_IMAGE_ROW(tnr7_blend_1_0, default, tnr7_blend_1_0),
    KA_PAL_IMAGE_ROW(tnr7_cme_1_0, default, tnr7_cme_1_0),
    KA_PAL_IMAGE_ROW(tnr7_ims_1_0, default, tnr7_ims_1_0),
    KA_PAL_IMAGE_ROW(tnr7_ims_1_1, default, tnr7_ims_1_1),
    KA_PAL_IMAGE_ROW(tnr7_mc_1_0, default, tnr7_mc_1_0),
    KA_PAL_IMAGE_ROW(tnr7_rme_1_0, default, tnr7_rme_1_0),
    KA_PAL_IMAGE_ROW(tnr7_spatial_1_0, default, tnr7_spatial_1_0),
    KA_PAL_IMAGE_ROW(tnr_6_0, default, tnr_6_0),
    KA_PAL_IMAGE_ROW(tnr_scale_1_0, default, tnr_scale_1_0),
    KA_PAL_IMAGE_ROW(tvs_1_0, default, tvs_1_0),
    KA_PAL_IMAGE_ROW(upscaler_1_0, default, upscaler_1_0),
    KA_PAL_IMAGE_ROW(vcr3, default, vcr3),
    KA_PAL_IMAGE_ROW(vcr_3_1, default, vcr_3_1),
    KA_PAL_IMAGE_ROW(vcsc_2_0, default, vcsc_2_0),
    KA_PAL_IMAGE_ROW(vertical_padding_1_0, default, vertical_padding_1_0),
    KA_PAL_IMAGE_ROW(vltm_1_0, default, vltm_1_0),
    KA_PAL_IMAGE_ROW(wb_1_1, default, wb_1_1),
    KA_PAL_IMAGE_ROW(wb_sis, default, wb_1_1),
    KA_PAL_IMAGE_ROW(x2i_md_1_0, default, x2i_md_1_0),
    KA_PAL_IMAGE_ROW(xnr_5_1, default, xnr_5_1),
    KA_PAL_IMAGE_ROW(xnr_5_2, default, xnr_5_2),
    KA_PAL_IMAGE_ROW(xnr_dss, default, xnr_dss),
};

} // namespace ka_pal_images
