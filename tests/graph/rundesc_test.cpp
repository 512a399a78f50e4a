#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "graph/gqmz_rudutils.h"
#include "graph/gqmz_rundesc.h"
#include "graph_test_util.h"

using namespace GQMZ;
using graph_test::CaptureLog;

// The ISP layers read the descriptor by these offsets.
static_assert(sizeof(ka_isp_vyr_run_kernels) == 80);
static_assert(offsetof(ka_isp_vyr_run_kernels, stream_id) == 0);
static_assert(offsetof(ka_isp_vyr_run_kernels, kernel_uuid) == 4);
static_assert(offsetof(ka_isp_vyr_run_kernels, enable) == 8);
static_assert(offsetof(ka_isp_vyr_run_kernels, resolution_info) == 16);
static_assert(offsetof(ka_isp_vyr_run_kernels, resolution_history) == 24);
static_assert(offsetof(ka_isp_vyr_run_kernels, bpp_info) == 48);
static_assert(offsetof(ka_isp_vyr_run_kernels, resolution_info_count) == 56);
static_assert(offsetof(ka_isp_vyr_run_kernels, system_api.data) == 64);
static_assert(offsetof(ka_isp_vyr_run_kernels, system_api.size) == 72);
static_assert(sizeof(ka_isp_vyr_resolution_info) == 12 * sizeof(int32_t));
static_assert(offsetof(ka_isp_vyr_resolution_info, input_crop.left) == 8);
static_assert(offsetof(ka_isp_vyr_resolution_info, input_crop.bottom) == 20);
static_assert(offsetof(ka_isp_vyr_resolution_info, output_width) == 24);
static_assert(offsetof(ka_isp_vyr_resolution_info, output_height) == 28);
static_assert(offsetof(ka_isp_vyr_resolution_info, output_crop.left) == 32);
static_assert(offsetof(ka_isp_vyr_resolution_info, output_crop.bottom) == 44);

TEST(RunKernels, ResolutionRecordText)
{
    ka_isp_vyr_resolution_info info{1920, 1080, {8, 4, 8, 4}, 1904, 1072, {0, 0, 0, 2}};
    EXPECT_EQ("(iw: 1920 ih: 1080 (l: 8, t: 4, r: 8, b: 4),ow: 1904, oh: 1072 (l: 0, t: 0, r: 0, b: 2)",
              VyrRudUtils::resInfoToString(&info));
    ka_isp_vyr_resolution_info zero{};
    EXPECT_EQ("(iw: 0 ih: 0 (l: 0, t: 0, r: 0, b: 0),ow: 0, oh: 0 (l: 0, t: 0, r: 0, b: 0)",
              VyrRudUtils::resInfoToString(&zero));
    ka_isp_vyr_resolution_info widest{INT32_MIN, INT32_MIN, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
                                      INT32_MIN, INT32_MIN, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}};
    EXPECT_GE(255u, VyrRudUtils::resInfoToString(&widest).size());
    EXPECT_NE(std::string::npos, VyrRudUtils::resInfoToString(&widest).find("b: -2147483648)"));
}

TEST(RunKernels, DumpListsEveryEntry)
{
    ka_isp_vyr_resolution_info infos[2] = {{64, 48, {}, 32, 24, {}}, {32, 24, {}, 16, 12, {}}};
    ka_isp_vyr_resolution_info history{4208, 3120, {8, 8, 8, 8}, 64, 48, {}};
    ka_isp_vyr_run_kernels kernels[3] = {};
    kernels[0] = {2, 5131, 3, &infos[0], &history, {1, 2, 3, 4}, {10, 8}, 2, {nullptr, 0}};
    kernels[1] = {2, 777, 1, &infos[1], &history, {}, {}, 0, {nullptr, 0}};

    std::string log = CaptureLog([&] { VyrRudUtils::dumpRunKernels(kernels, 3); });
    EXPECT_NE(std::string::npos, log.find("kernel_uuid: 5131 [NOT SUPPORTED (3)]"));
    EXPECT_NE(std::string::npos, log.find("stream_id 2"));
    EXPECT_NE(std::string::npos, log.find("metadata: (1 2 3 4)"));
    EXPECT_NE(std::string::npos, log.find("res_info[0]: (iw: 64 ih: 48"));
    EXPECT_NE(std::string::npos, log.find("res_info[1]: (iw: 32 ih: 24"));
    EXPECT_NE(std::string::npos, log.find("resolution_history:(iw: 4208 ih: 3120 (l: 8"));
    EXPECT_NE(std::string::npos, log.find("bpp_info in:10 out:8"));
    EXPECT_NE(std::string::npos, log.find("kernel_uuid: 777 [ENABLED (1)]"));
    EXPECT_NE(std::string::npos, log.find("res_info: (iw: 32 ih: 24"));
    // The spare entry.
    EXPECT_NE(std::string::npos, log.find("kernel_uuid: 0 [BYPASS (0)]"));
    EXPECT_NE(std::string::npos, log.find("res info: NULL"));
    EXPECT_NE(std::string::npos, log.find("res history: NULL"));

    size_t separators = 0;
    for (size_t at = log.find(std::string(55, '-')); at != std::string::npos;
         at = log.find(std::string(55, '-'), at + 1))
        ++separators;
    EXPECT_EQ(2u, separators);
    EXPECT_EQ(std::string::npos, log.find(std::string(56, '-')));

    log = CaptureLog([&] { VyrRudUtils::dumpRunKernel(&kernels[1]); });
    EXPECT_NE(std::string::npos, log.find("res_info: (iw: 32"));
    EXPECT_EQ(std::string::npos, log.find("res_info["));
    EXPECT_STREQ("DISABLED", VyrRudUtils::kernelStateName(2));
    EXPECT_STREQ("NOT SUPPORTED", VyrRudUtils::kernelStateName(-1));
    EXPECT_EQ("", CaptureLog([] { VyrRudUtils::dumpRunKernels(nullptr, 4); }));
}
