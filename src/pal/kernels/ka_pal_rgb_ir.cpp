// The configuration tables of the RGB-IR pattern classes, the tabulated IR curves and the IR-model lookup.
#include "pal/kernels/ka_pal_rgb_ir.h"

#include "pal/fixed/ka_pal_image_tables.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cstring>

namespace ka_pal_rgb_ir
{
namespace
{

// clang-format off
// One row per pattern class, in the order of pattern_class.
struct class_row
{
    int32_t input_cfa[16];
    int32_t ir_mode;
    int32_t ir_layout;
    int32_t subsampling_shift;
};
constexpr class_row class_rows[] = {
    {{1, 0, 1, 0, 2, 1, 2, 1, 1, 0, 1, 0, 2, 1, 2, 1}, -1, -1, 2},
    {{3, 0, 3, 0, 2, 1, 2, 1, 3, 0, 3, 0, 2, 1, 2, 1}, 2, 0, 1},
    {{1, 3, 1, 3, 0, 1, 2, 1, 1, 3, 1, 3, 2, 1, 0, 1}, 2, 1, 1},
};
constexpr int32_t output_cfa[4] = {1, 0, 2, 1};

// The 4x4 class interpolates the cells of colour channels 0 and 2 with the wider table.
constexpr bool wide_cell[16] = {false, false, false, false, true, false, true, false,
                                false, false, false, false, true, false, true, false};

constexpr int32_t taps_t3[25] = {-1, -1, -1, -1, -1, -1, 0, 1, 0, -1, -1, 1, 2, 1, -1, -1, 0, 1, 0, -1, -1, -1, -1, -1, -1};
constexpr int32_t taps_td[25] = {-1, -1, 0, -1, -1, -1, 1, 2, 1, -1, 0, 2, 2, 2, 0, -1, 1, 2, 1, -1, -1, -1, 0, -1, -1};
constexpr int32_t taps_k1[9] = {1, -1, 1, -1, 3, -1, 1, -1, 1};
constexpr int32_t taps_k4[9] = {1, 2, -1, 2, -1, 2, -1, 2, -1};
// Cells whose 3x3 table in the 4x4 class is K4 (the others keep K1).
constexpr bool k4_cell[16] = {false, true, false, true, true, false, true, false,
                              false, true, false, true, true, false, true, false};

// Auxiliary records A: [class][group][record] -> record kind (0 = all zero).
constexpr int32_t aux_a_kinds[4][16] = {
    {},
    {-1, -1, -1, 1, 1, -1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, -1, 1, 1, -1},
    {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 1, 1},
};
constexpr int32_t aux_a_diagonal[16] = {-2, 0, 0, -2, 0, 2, 2, 0};
constexpr uint8_t aux_a_layout[3][2][4] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}},
    {{1, 1, 0, 0}, {1, 1, 0, 0}},
    {{2, 3, 4, 0}, {3, 2, 0, 4}},
};

// Auxiliary records B, one per input cell: kinds RA, RB, RC, RD (index 1..4, 0 = all zero).
constexpr int32_t aux_b_records[5][12] = {
    {},
    {0, 0, 0, 2, 2, 0, 2, 2, 4, 0, 4, 0},
    {0, -1, 0, 1, 2, -1, 2, 1, 2, 2, 4, 0},
    {-1, 0, -1, 2, 1, 0, 1, 2, 4, 0, 2, 2},
    {-1, -1, -1, 1, 1, -1, 1, 1, 2, 2, 2, 2},
};
constexpr uint8_t aux_b_layout[3][4] = {
    {0, 0, 0, 0},
    {1, 2, 3, 4}, // rows of cells: RA RB RA RB, then RC RD RC RD
    {2, 1, 4, 3}, // RB RA RB RA, then RD RC RD RC
};

// The colour channel of each cell per colour-order code, for finding a channel's grid index; -1 marks IR.
constexpr int8_t B = -1;
constexpr int8_t bayer_lookup[16] = {2, 1, 2, 1, 1, 0, 1, 0, 2, 1, 2, 1, 1, 0, 1, 0};
constexpr int8_t lookup_2x2[8][16] = {
    {1, 0, 1, 0, 2, B, 2, B, 1, 0, 1, 0, 2, B, 2, B},
    {B, 0, B, 0, 2, 1, 2, 1, B, 0, B, 0, 2, 1, 2, 1},
    {0, 1, 0, 1, B, 2, B, 2, 0, 1, 0, 1, B, 2, B, 2},
    {0, B, 0, B, 1, 2, 1, 2, 0, B, 0, B, 1, 2, 1, 2},
    {2, 1, 2, 1, B, 0, B, 0, 2, 1, 2, 1, B, 0, B, 0},
    {2, B, 2, B, 1, 0, 1, 0, 2, B, 2, B, 1, 0, 1, 0},
    {1, 2, 1, 2, 0, B, 0, B, 1, 2, 1, 2, 0, B, 0, B},
    {B, 2, B, 2, 0, 1, 0, 1, B, 2, B, 2, 0, 1, 0, 1},
};
constexpr int8_t lookup_4x4[8][16] = {
    {2, 1, 0, 1, 1, B, 1, B, 0, 1, 2, 1, 1, B, 1, B},
    {1, 0, 1, 2, B, 1, B, 1, 1, 2, 1, 0, B, 1, B, 1},
    {0, 1, 2, 1, 1, B, 1, B, 2, 1, 0, 1, 1, B, 1, B},
    {1, 2, 1, 0, B, 1, B, 1, 1, 0, 1, 2, B, 1, B, 1},
    {1, B, 1, B, 0, 1, 2, 1, 1, B, 1, B, 2, 1, 0, 1},
    {B, 1, B, 1, 1, 2, 1, 0, B, 1, B, 1, 1, 0, 1, 2},
    {1, B, 1, B, 2, 1, 0, 1, 1, B, 1, B, 0, 1, 2, 1},
    {B, 1, B, 1, 1, 0, 1, 2, B, 1, B, 1, 1, 2, 1, 0},
};

// The tabulated IR curves, row r for IRmodelBase 105 + 5r.
constexpr int32_t ir_base_curve_x[60][12] = {
    {0, 230, 435, 870, 1126, 1382, 1638, 1894, 2406, 2918, 3507, 4096},
    {0, 224, 422, 839, 1088, 1337, 1586, 1835, 2329, 2832, 3414, 4096},
    {0, 217, 409, 809, 1049, 1292, 1533, 1776, 2252, 2746, 3320, 4096},
    {0, 211, 397, 778, 1011, 1248, 1481, 1717, 2176, 2661, 3227, 4096},
    {0, 204, 384, 747, 972, 1203, 1428, 1659, 2099, 2575, 3133, 4096},
    {0, 198, 371, 716, 934, 1158, 1376, 1600, 2022, 2489, 3040, 4096},
    {0, 192, 358, 686, 896, 1113, 1323, 1541, 1945, 2404, 2946, 4096},
    {0, 185, 345, 655, 857, 1068, 1271, 1482, 1868, 2318, 2853, 4096},
    {0, 179, 333, 624, 819, 1024, 1218, 1423, 1792, 2232, 2759, 4096},
    {0, 172, 320, 594, 780, 979, 1166, 1364, 1715, 2146, 2666, 4096},
    {0, 166, 307, 563, 742, 934, 1114, 1306, 1638, 2060, 2572, 4096},
    {0, 160, 294, 532, 704, 889, 1061, 1247, 1561, 1975, 2479, 4096},
    {0, 153, 281, 502, 665, 844, 1009, 1188, 1484, 1889, 2386, 4096},
    {0, 147, 269, 471, 627, 800, 956, 1129, 1408, 1803, 2292, 4096},
    {0, 140, 256, 440, 588, 755, 904, 1070, 1331, 1718, 2199, 4096},
    {0, 134, 243, 410, 550, 710, 851, 1011, 1254, 1632, 2105, 4096},
    {0, 128, 230, 379, 512, 665, 799, 952, 1177, 1546, 2012, 4096},
    {0, 121, 217, 348, 473, 620, 746, 894, 1100, 1460, 1918, 4096},
    {0, 115, 205, 317, 435, 576, 694, 835, 1024, 1374, 1825, 4096},
    {0, 108, 192, 287, 396, 531, 641, 776, 947, 1289, 1731, 4096},
    {0, 102, 179, 256, 358, 486, 589, 717, 870, 1203, 1638, 4096},
    {0, 98, 175, 252, 352, 478, 581, 707, 858, 1187, 1618, 4096},
    {0, 94, 171, 248, 346, 470, 573, 697, 846, 1171, 1599, 4096},
    {0, 90, 167, 244, 340, 462, 565, 687, 835, 1156, 1579, 4096},
    {0, 86, 163, 240, 335, 455, 557, 678, 823, 1140, 1559, 4096},
    {0, 82, 159, 236, 329, 447, 549, 668, 811, 1124, 1540, 4096},
    {0, 78, 155, 232, 323, 439, 541, 658, 799, 1108, 1520, 4096},
    {0, 75, 152, 229, 317, 431, 534, 648, 788, 1093, 1500, 4096},
    {0, 71, 148, 225, 311, 423, 526, 638, 776, 1077, 1480, 4096},
    {0, 67, 144, 221, 305, 415, 518, 628, 764, 1061, 1461, 4096},
    {0, 63, 140, 217, 300, 408, 510, 619, 752, 1045, 1441, 4096},
    {0, 59, 136, 213, 294, 400, 502, 609, 741, 1030, 1421, 4096},
    {0, 55, 132, 209, 288, 392, 494, 599, 729, 1014, 1402, 4096},
    {0, 51, 128, 205, 282, 384, 486, 589, 717, 998, 1382, 4096},
    {0, 51, 124, 201, 278, 377, 479, 582, 710, 983, 1367, 4096},
    {0, 51, 121, 198, 275, 369, 471, 574, 702, 969, 1353, 4096},
    {0, 51, 117, 194, 271, 362, 464, 567, 695, 954, 1338, 4096},
    {0, 51, 113, 190, 267, 355, 457, 560, 688, 940, 1324, 4096},
    {0, 51, 109, 186, 263, 348, 450, 553, 681, 925, 1309, 4096},
    {0, 51, 106, 183, 260, 340, 442, 545, 673, 911, 1295, 4096},
    {0, 51, 102, 179, 256, 333, 435, 538, 666, 896, 1280, 4096},
    {0, 51, 102, 179, 255, 332, 431, 534, 661, 889, 1271, 4096},
    {0, 51, 102, 179, 253, 330, 427, 530, 655, 883, 1261, 4096},
    {0, 51, 102, 179, 252, 329, 423, 526, 650, 876, 1252, 4096},
    {0, 51, 102, 179, 251, 328, 419, 522, 644, 869, 1242, 4096},
    {0, 51, 102, 179, 249, 326, 415, 518, 639, 862, 1233, 4096},
    {0, 51, 102, 179, 248, 325, 411, 514, 633, 856, 1223, 4096},
    {0, 51, 102, 179, 246, 323, 407, 510, 628, 849, 1214, 4096},
    {0, 51, 102, 179, 245, 322, 403, 506, 623, 842, 1205, 4096},
    {0, 51, 102, 179, 244, 321, 399, 502, 617, 835, 1195, 4096},
    {0, 51, 102, 179, 242, 319, 394, 497, 612, 829, 1186, 4096},
    {0, 51, 102, 179, 241, 318, 390, 493, 606, 822, 1176, 4096},
    {0, 51, 102, 179, 240, 317, 386, 489, 601, 815, 1167, 4096},
    {0, 51, 102, 179, 238, 315, 382, 485, 596, 808, 1158, 4096},
    {0, 51, 102, 179, 237, 314, 378, 481, 590, 802, 1148, 4096},
    {0, 51, 102, 179, 235, 312, 374, 477, 585, 795, 1139, 4096},
    {0, 51, 102, 179, 234, 311, 370, 473, 579, 788, 1129, 4096},
    {0, 51, 102, 179, 233, 310, 366, 469, 574, 781, 1120, 4096},
    {0, 51, 102, 179, 231, 308, 362, 465, 568, 775, 1110, 4096},
    {0, 51, 102, 179, 230, 307, 358, 461, 563, 768, 1101, 4096},
};
constexpr int32_t ir_base_curve_a[60][11] = {
    {-49, -47, -44, -41, -39, -37, -36, -33, -30, -27, -24},
    {-79, -69, -62, -55, -48, -43, -40, -35, -31, -26, -23},
    {-108, -92, -80, -68, -58, -50, -44, -38, -31, -26, -22},
    {-138, -114, -97, -82, -67, -56, -48, -40, -32, -25, -21},
    {-167, -137, -115, -95, -76, -62, -52, -42, -32, -25, -19},
    {-197, -159, -133, -109, -86, -68, -56, -45, -33, -24, -18},
    {-227, -181, -150, -123, -95, -74, -61, -47, -34, -23, -17},
    {-256, -204, -168, -136, -104, -81, -65, -49, -34, -23, -16},
    {-286, -226, -186, -150, -114, -87, -69, -52, -35, -22, -15},
    {-315, -249, -204, -163, -123, -93, -73, -54, -35, -22, -14},
    {-345, -271, -222, -177, -132, -100, -77, -56, -36, -21, -12},
    {-375, -293, -239, -191, -142, -106, -81, -59, -37, -20, -11},
    {-404, -316, -257, -204, -151, -112, -85, -61, -37, -20, -10},
    {-434, -338, -275, -218, -161, -118, -89, -64, -38, -19, -9},
    {-463, -361, -292, -231, -170, -124, -93, -66, -38, -19, -8},
    {-493, -383, -310, -245, -179, -131, -98, -68, -39, -18, -7},
    {-523, -405, -328, -259, -189, -137, -102, -71, -40, -17, -6},
    {-552, -428, -346, -272, -198, -143, -106, -73, -40, -17, -4},
    {-582, -450, -364, -286, -207, -150, -110, -75, -41, -16, -3},
    {-611, -473, -381, -299, -217, -156, -114, -78, -41, -16, -2},
    {-641, -495, -399, -313, -226, -162, -118, -80, -42, -15, -1},
    {-663, -512, -409, -319, -230, -164, -119, -80, -42, -15, -1},
    {-685, -529, -420, -326, -235, -166, -119, -80, -41, -14, -1},
    {-707, -547, -430, -332, -239, -168, -120, -80, -41, -14, -1},
    {-729, -564, -441, -339, -244, -171, -120, -81, -41, -14, -1},
    {-751, -581, -451, -345, -248, -173, -121, -81, -40, -13, -1},
    {-773, -598, -461, -351, -252, -175, -122, -81, -40, -13, -1},
    {-794, -616, -472, -358, -257, -177, -122, -81, -40, -13, 0},
    {-816, -633, -482, -364, -261, -179, -123, -81, -40, -13, 0},
    {-838, -650, -492, -370, -265, -181, -124, -81, -39, -12, 0},
    {-860, -667, -503, -377, -270, -184, -124, -82, -39, -12, 0},
    {-882, -685, -513, -383, -274, -186, -125, -82, -39, -12, 0},
    {-904, -702, -524, -390, -279, -188, -125, -82, -38, -11, 0},
    {-926, -719, -534, -396, -283, -190, -126, -82, -38, -11, 0},
    {-941, -734, -546, -403, -288, -194, -128, -82, -38, -11, 0},
    {-955, -748, -559, -409, -293, -198, -129, -83, -39, -11, 0},
    {-970, -763, -571, -416, -298, -202, -131, -83, -39, -11, 0},
    {-984, -778, -583, -423, -302, -205, -133, -83, -39, -11, 0},
    {-999, -793, -595, -430, -307, -209, -135, -83, -39, -11, 0},
    {-1013, -807, -608, -436, -312, -213, -136, -84, -40, -11, 0},
    {-1028, -822, -620, -443, -317, -217, -138, -84, -40, -11, 0},
    {-1039, -828, -622, -445, -318, -218, -139, -84, -40, -11, 0},
    {-1051, -835, -625, -446, -319, -219, -140, -85, -40, -11, 0},
    {-1062, -841, -627, -448, -320, -220, -141, -85, -40, -11, 0},
    {-1074, -847, -629, -449, -320, -221, -142, -85, -40, -11, 0},
    {-1085, -854, -632, -451, -321, -222, -143, -86, -40, -11, 0},
    {-1097, -860, -634, -452, -322, -223, -144, -86, -40, -11, 0},
    {-1108, -867, -637, -454, -323, -224, -145, -86, -40, -11, 0},
    {-1119, -873, -639, -455, -324, -225, -146, -87, -40, -11, 0},
    {-1131, -879, -641, -457, -325, -226, -147, -87, -40, -11, 0},
    {-1142, -886, -644, -458, -325, -227, -147, -87, -41, -10, 0},
    {-1154, -892, -646, -460, -326, -228, -148, -87, -41, -10, 0},
    {-1165, -898, -648, -461, -327, -229, -149, -88, -41, -10, 0},
    {-1176, -905, -651, -463, -328, -230, -150, -88, -41, -10, 0},
    {-1188, -911, -653, -464, -329, -231, -151, -88, -41, -10, 0},
    {-1199, -918, -656, -466, -330, -232, -152, -89, -41, -10, 0},
    {-1211, -924, -658, -467, -330, -233, -153, -89, -41, -10, 0},
    {-1222, -930, -660, -469, -331, -234, -154, -89, -41, -10, 0},
    {-1234, -937, -663, -470, -332, -235, -155, -90, -41, -10, 0},
    {-1245, -943, -665, -472, -333, -236, -156, -90, -41, -10, 0},
};
constexpr int32_t ir_base_curve_b[60][11] = {
    {256, 245, 236, 217, 207, 197, 187, 178, 162, 147, 131},
    {256, 242, 232, 212, 201, 190, 180, 171, 155, 140, 125},
    {256, 240, 228, 208, 196, 184, 173, 164, 148, 133, 118},
    {256, 237, 224, 203, 190, 177, 166, 156, 141, 126, 112},
    {256, 234, 220, 199, 184, 171, 159, 149, 134, 119, 105},
    {256, 232, 216, 194, 179, 164, 152, 142, 127, 112, 99},
    {256, 229, 212, 189, 173, 157, 146, 135, 120, 106, 93},
    {256, 226, 208, 185, 167, 151, 139, 128, 113, 99, 86},
    {256, 224, 204, 180, 162, 144, 132, 120, 106, 92, 80},
    {256, 221, 200, 176, 156, 138, 125, 113, 99, 85, 73},
    {256, 218, 196, 171, 150, 131, 118, 106, 92, 78, 67},
    {256, 216, 191, 166, 145, 124, 111, 99, 85, 71, 61},
    {256, 213, 187, 162, 139, 118, 104, 92, 78, 64, 54},
    {256, 211, 183, 157, 134, 111, 97, 84, 71, 57, 48},
    {256, 208, 179, 153, 128, 105, 90, 77, 64, 50, 41},
    {256, 205, 175, 148, 122, 98, 84, 70, 57, 44, 35},
    {256, 203, 171, 143, 117, 91, 77, 63, 50, 37, 29},
    {256, 200, 167, 139, 111, 85, 70, 56, 43, 30, 22},
    {256, 197, 163, 134, 105, 78, 63, 48, 36, 23, 16},
    {256, 195, 159, 130, 100, 72, 56, 41, 29, 16, 9},
    {256, 192, 155, 125, 94, 65, 49, 34, 22, 9, 3},
    {256, 193, 155, 124, 93, 64, 48, 33, 22, 9, 3},
    {256, 195, 155, 124, 93, 64, 47, 33, 21, 8, 3},
    {256, 196, 155, 123, 92, 63, 47, 32, 21, 8, 3},
    {256, 198, 155, 122, 92, 63, 46, 32, 20, 8, 2},
    {256, 199, 155, 122, 91, 62, 45, 31, 20, 7, 2},
    {256, 200, 155, 121, 90, 62, 44, 30, 19, 7, 2},
    {256, 202, 156, 120, 90, 61, 44, 30, 19, 7, 2},
    {256, 203, 156, 119, 89, 61, 43, 29, 18, 7, 2},
    {256, 204, 156, 119, 88, 60, 42, 28, 18, 6, 2},
    {256, 206, 156, 118, 88, 60, 41, 28, 17, 6, 1},
    {256, 207, 156, 117, 87, 59, 41, 27, 17, 6, 1},
    {256, 209, 156, 117, 87, 59, 40, 27, 16, 5, 1},
    {256, 210, 156, 116, 86, 58, 39, 26, 16, 5, 1},
    {256, 209, 157, 116, 86, 58, 39, 26, 16, 5, 1},
    {256, 209, 158, 116, 85, 59, 39, 26, 15, 5, 1},
    {256, 208, 159, 116, 85, 59, 39, 26, 15, 5, 1},
    {256, 207, 161, 117, 85, 59, 38, 25, 15, 5, 1},
    {256, 206, 162, 117, 85, 59, 38, 25, 15, 5, 1},
    {256, 206, 163, 117, 84, 60, 38, 25, 14, 5, 1},
    {256, 205, 164, 117, 84, 60, 38, 25, 14, 5, 1},
    {256, 204, 163, 116, 83, 59, 38, 25, 14, 5, 1},
    {256, 204, 162, 115, 83, 59, 38, 25, 14, 5, 1},
    {256, 203, 161, 114, 82, 58, 38, 24, 14, 5, 1},
    {256, 203, 160, 113, 82, 58, 38, 24, 14, 5, 1},
    {256, 202, 160, 112, 81, 57, 38, 24, 13, 5, 1},
    {256, 202, 159, 111, 81, 57, 38, 24, 13, 5, 1},
    {256, 201, 158, 110, 80, 56, 38, 24, 13, 5, 1},
    {256, 200, 157, 109, 80, 55, 38, 23, 13, 5, 1},
    {256, 200, 156, 108, 79, 55, 38, 23, 13, 5, 1},
    {256, 199, 155, 106, 79, 54, 37, 23, 13, 4, 1},
    {256, 199, 154, 105, 78, 54, 37, 23, 13, 4, 1},
    {256, 198, 153, 104, 78, 53, 37, 22, 13, 4, 1},
    {256, 197, 152, 103, 77, 52, 37, 22, 13, 4, 1},
    {256, 197, 151, 102, 77, 52, 37, 22, 13, 4, 1},
    {256, 196, 151, 101, 76, 51, 37, 22, 12, 4, 1},
    {256, 196, 150, 100, 76, 51, 37, 22, 12, 4, 1},
    {256, 195, 149, 99, 75, 50, 37, 21, 12, 4, 1},
    {256, 195, 148, 98, 75, 50, 37, 21, 12, 4, 1},
    {256, 194, 147, 97, 74, 49, 37, 21, 12, 4, 1},
};
// clang-format on

constexpr int32_t default_base = 271;

const int8_t *lookup_of(const ka_cmc_color_filter_record *color_filter, bool has_2x2)
{
    if (color_filter == nullptr)
    {
        return bayer_lookup;
    }
    const uint32_t code = color_filter->color_order;
    if (has_2x2 && code >= 4 && code <= 11)
    {
        return lookup_2x2[code - 4];
    }
    if (code >= 256 && code <= 263)
    {
        return lookup_4x4[code - 256];
    }
    return bayer_lookup;
}

void write_default_curve(ir_curve *curve)
{
    // The default curve is the one of the default record: x from 0, then the rest of x, a and b in a row.
    static_assert(sizeof(ka_pal_images::rgb_ir_2_1_2384) == sizeof(ir_curve) - sizeof(int32_t));
    curve->x[0] = 0;
    std::memcpy(&curve->x[1], ka_pal_images::rgb_ir_2_1_2384, sizeof(ka_pal_images::rgb_ir_2_1_2384));
}

} // namespace

pattern_class class_of(const ka_cmc_color_filter_record *color_filter, bool has_2x2)
{
    if (color_filter == nullptr)
    {
        return pattern_class::bayer;
    }
    const uint32_t code = color_filter->color_order;
    if (has_2x2 && code >= 4 && code <= 11)
    {
        return pattern_class::rgb_ir_2x2;
    }
    return code >= 256 && code <= 263 ? pattern_class::rgb_ir_4x4 : pattern_class::bayer;
}

int32_t ceil_log2(int32_t n)
{
    int32_t log = 0;
    while (log < 31 && (int64_t{1} << log) < n)
    {
        ++log;
    }
    return log;
}

int32_t norm_recip(int32_t size)
{
    // 64-bit product: the next power of two of a size above 32768 times 32768 leaves the 32-bit range.
    const int64_t scaled = (int64_t{1} << ceil_log2(size)) * 32768;
    const auto value = static_cast<int64_t>(static_cast<float>(scaled) / static_cast<float>(size));
    return value < 2 ? 1 : static_cast<int32_t>(std::min<int64_t>(value, 65536));
}

template <size_t Taps> void write_geometry(const ka_isp_vyr_resolution_info &res, common_params<Taps> *p)
{
    p->input_height = res.input_height;
    p->input_width = res.input_width;
    p->output_height = res.output_height;
    p->output_width = res.output_width;
    p->crop_top = res.input_crop.top;
    p->crop_left = res.input_crop.left;
    p->log2_ratio_vertical = ceil_log2(res.input_height / res.output_height);
    p->log2_ratio_horizontal = ceil_log2(res.input_width / res.output_width);
    p->norm_recip_height = norm_recip(res.input_height);
    p->norm_recip_width = norm_recip(res.input_width);
}

template <size_t Taps> void write_configuration(pattern_class cls, common_params<Taps> *p)
{
    const auto c = static_cast<size_t>(cls);
    const class_row &row = class_rows[c];
    std::copy(std::begin(row.input_cfa), std::end(row.input_cfa), p->input_cfa);
    std::copy(std::begin(output_cfa), std::end(output_cfa), p->output_cfa);
    p->subsampled_height = p->output_height >> row.subsampling_shift;
    p->subsampled_width = p->output_width >> row.subsampling_shift;
    p->ir_mode = row.ir_mode;
    p->ir_layout = row.ir_layout;
    for (size_t g = 0; g < 2; ++g)
    {
        for (size_t r = 0; r < 4; ++r)
        {
            const uint8_t kind = aux_a_layout[c][g][r];
            const int32_t *values = kind == 4 ? aux_a_diagonal : aux_a_kinds[kind];
            std::copy_n(values, 16, p->aux_records_a[g][r]);
        }
    }
    for (size_t cell = 0; cell < 16; ++cell)
    {
        // Rows of the period alternate the first and the second pair of record kinds.
        const size_t pair = (cell / 4) % 2;
        const uint8_t kind = aux_b_layout[c][2 * pair + cell % 2];
        std::copy_n(aux_b_records[kind], 12, p->aux_records_b[cell]);
    }
    p->flags_a[0] = 1;
    p->flags_a[1] = 1;
    p->flag_b = 1;
}

void write_taps_5x5(pattern_class cls, params_5x5 *p)
{
    for (size_t cell = 0; cell < 16; ++cell)
    {
        const bool wide = cls == pattern_class::rgb_ir_4x4 && wide_cell[cell];
        std::copy_n(wide ? taps_td : taps_t3, 25, p->interp_taps[cell]);
        p->interp_shift[cell] = wide ? 5 : 4;
    }
}

void write_taps_3x3(pattern_class cls, params_3x3 *p)
{
    const bool four = cls == pattern_class::rgb_ir_4x4;
    for (size_t cell = 0; cell < 16; ++cell)
    {
        std::copy_n(four && k4_cell[cell] ? taps_k4 : taps_k1, 9, p->interp_taps[cell]);
        p->interp_shift[cell] = four && wide_cell[cell] ? 5 : 4;
    }
}

template <size_t Taps> void write_default_curves(common_params<Taps> *p)
{
    for (ir_curve &curve : p->curve)
    {
        write_default_curve(&curve);
    }
}

template <size_t Taps>
void write_ir_model(const model_input &input, const ka_cmc_color_filter_record *color_filter, bool has_2x2,
                    model_rules rules, common_params<Taps> *p)
{
    const int8_t *lookup = lookup_of(color_filter, has_2x2);
    const auto limit = [&](int32_t value, int32_t hi) { return rules.clamp ? std::clamp(value, 0, hi) : value; };
    for (int32_t c = 0; c < 3; ++c)
    {
        for (size_t cell = 0; cell < 16; ++cell)
        {
            const int32_t g = input.grid_indices[cell];
            if (lookup[cell] != c || g < 0 || g > 15)
            {
                continue;
            }
            p->ir_sigma[c] = limit(input.sigma[g], 16384);
            p->ir_offset[c] = limit(input.offset[g], 256);
            p->ir_height[c] = limit(input.height[g], 255);
            p->ir_width[c] = limit(input.width[g], 255);
            p->ir_max[c] = limit(input.max[g], 256);
            if (rules.base_curve_rows && input.base[g] != default_base)
            {
                const auto r = static_cast<size_t>((std::clamp(input.base[g], 105, 400) - 105) / 5);
                ir_curve &curve = p->curve[c];
                std::copy_n(ir_base_curve_x[r], 12, curve.x);
                std::copy_n(ir_base_curve_a[r], 11, curve.a);
                std::copy_n(ir_base_curve_b[r], 11, curve.b);
            }
            break;
        }
    }
    for (size_t c = 0; c < 3; ++c)
    {
        p->ir_sigma_recip[c] = 65536u / static_cast<uint32_t>(std::max(p->ir_sigma[c], 1));
    }
}

template void write_geometry(const ka_isp_vyr_resolution_info &, params_5x5 *);
template void write_geometry(const ka_isp_vyr_resolution_info &, params_3x3 *);
template void write_configuration(pattern_class, params_5x5 *);
template void write_configuration(pattern_class, params_3x3 *);
template void write_default_curves(params_5x5 *);
template void write_default_curves(params_3x3 *);
template void write_ir_model(const model_input &, const ka_cmc_color_filter_record *, bool, model_rules, params_5x5 *);
template void write_ir_model(const model_input &, const ka_cmc_color_filter_record *, bool, model_rules, params_3x3 *);

} // namespace ka_pal_rgb_ir
