// The host's p2p command as shipped: a program group's param-in and program sections encoded from the demo
// parameter records, per kernel and in total, the registered kernels' listing, and the ISA statistics by the
// real path.
#include <string>

#include <gtest/gtest.h>

#include "run_command.h"

namespace
{
std::string Host(const std::string &arguments, int *status)
{
    return RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' " + arguments + " 2>&1", status);
}

TEST(P2pHost, MainRoadKernelsEncode)
{
    int status = 0;
    const std::string out = Host("p2p 183 fragments=3", &status);
    EXPECT_EQ(status, 0) << out;
    for (const char *line :
         {"kernel 18 KA_P2P_PSYS_KERNEL_ID_DEMOSAIC_DEMOSAIC in=48 prog=4 status=0 crc=",
          "kernel 49 KA_P2P_PSYS_KERNEL_ID_ACM_ACM in=4,856 prog=- status=0 crc=",
          "kernel 19 KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS in=4,24 prog=- status=0 crc=",
          "kernel 21 KA_P2P_PSYS_KERNEL_ID_YUV1_SPLITTER in=- prog=4 status=0 crc=", "\npg 183: kernels 32 sections "})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    const std::string padders = Host("p2p 198", &status);
    EXPECT_EQ(status, 0) << padders;
    for (const char *line : {"kernel 18 KA_P2P_PSYS_KERNEL_ID_DEMOSAIC_DEMOSAIC in=48 prog=4 status=0 crc=",
                             "kernel 151 KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A in=4 prog=0 status=0 crc=",
                             "kernel 153 KA_P2P_ISL_PS_KERNEL_PADDER_YUV_B in=4 prog=0 status=0 crc="})
        EXPECT_NE(padders.find(line), std::string::npos) << line << "\n" << padders;
}

TEST(P2pHost, FormatStagePixelFormatterAndPhaseDetectionEncode)
{
    int status = 0;
    // Group 188's fragments are the caller's: the host cuts them.
    const std::string formatter = Host("p2p 188 fragments=2", &status);
    EXPECT_EQ(status, 0) << formatter;
    for (const char *line : {"pg 188: 2 caller fragments\n",
                             "kernel 181 KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP in=20,20 prog=- status=0 crc="})
        EXPECT_NE(formatter.find(line), std::string::npos) << line << "\n" << formatter;
    const std::string video = Host("p2p 187", &status);
    EXPECT_EQ(status, 0) << video;
    for (const char *line : {"kernel 172 KA_P2P_ISL_PS_KERNEL_PDAF_V2 in=28,4,384 prog=- status=0 crc=",
                             "kernel 247 KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A in=4 prog=8 status=0 crc="})
        EXPECT_NE(video.find(line), std::string::npos) << line << "\n" << video;
}

TEST(P2pHost, FragmentsChangeOnlyThePerFragmentBytes)
{
    int status = 0;
    const std::string one = Host("p2p 183", &status);
    const std::string three = Host("p2p 183 --fragments 3", &status);
    const auto line_of = [](const std::string &out, const std::string &start) {
        const size_t at = out.find(start);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_EQ(line_of(one, "kernel 19 "), line_of(three, "kernel 19 ")) << "param-in only: no fragment in it";
    EXPECT_NE(line_of(one, "kernel 21 "), line_of(three, "kernel 21 ")) << "one splitter word per fragment";
}

TEST(P2pHost, KernelListingShowsEveryRegisteredKernel)
{
    int status = 0;
    const std::string out = Host("p2p kernels", &status);
    EXPECT_EQ(status, 0) << out;
    size_t lines = 0;
    for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 110u) << out;
    for (const char *line :
         {"\n173 KA_P2P_ISYS_KERNEL_ID_WBA_4PPC in=32 prog=- cells=-/- frag=8 uuids=32398 ops=PI,FC\n",
          "\n157 KA_P2P_ISYS_KERNEL_ID_DS_1_0_0 in=8,520* prog=16* cells=-/- frag=8 uuids=10497 ops=",
          "\n250 KA_P2P_ISA_KERNEL_ID_BLC_A in=4,32* prog=- cells=-/- frag=0 uuids=11700,46517 ops=PI\n",
          "\n190 KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS in=48 prog=12* cells=-/8,1 frag=48 uuids=33260 ops=",
          "\n279 KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C_OCROP in=- prog=12,4 cells=-/- frag=0 uuids=64756 ops=",
          "\n181 KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP in=20,20 prog=- cells=-/- frag=20 uuids=16233 ops=PI,FK\n",
          "\n187 KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2 in=- prog=- cells=-/24 frag=0 uuids=47216 ops=-\n",
          "\n247 KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A in=4 prog=8 cells=-/- frag=0 uuids=41023 ops=PI,PF\n",
          "\nregistered kernels: 109\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(P2pHost, StatisticsComeBackByTheRealPath)
{
    int status = 0;
    const std::string out = Host("p2p stats frames=2", &status);
    EXPECT_EQ(status, 0) << out;
    for (const char *line :
         {"pg 187 D65 frame 1: 2 fragment(s), grids 20x15 and 20x15, cache ", "pg 187 A frame 0: 2 fragment(s)",
          "pg 198 D65 frame 0: 1 fragment(s)", "pg 198 A frame 1: 1 fragment(s)",
          "102 RGBS grid: 20x15 cells in 1 grid(s) at 16-bit means", "\np2p stats: 101 ok, 102 ok, 103 ok\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
    size_t frames = 0;
    for (size_t at = 0; (at = out.find(" bytes, wrong cells 0 0 0\n", at)) != std::string::npos; ++at)
        ++frames;
    EXPECT_EQ(frames, 8u) << out;
}

TEST(P2pHost, NoiseReductionAndColourKernelsEncodeInThreeFragments)
{
    int status = 0;
    const std::string out = Host("p2p 187 fragments=3", &status);
    EXPECT_EQ(status, 0) << out;
    for (const char *line : {"kernel 162 KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE in=28,28 prog=4 status=0 crc=",
                             "kernel 163 KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF in=12,60 prog=4,16 status=0 crc=",
                             "kernel 164 KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF in=24,424 prog=4,16 status=0 crc=",
                             "kernel 165 KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE in=384 prog=- status=0 crc=",
                             "kernel 166 KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF in=4,28,412 prog=4,16 status=0 crc=",
                             "kernel 167 KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_MF in=384 prog=- status=0 crc=",
                             "kernel 168 KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF in=4,28,384 prog=4,16 status=0 crc=",
                             "kernel 170 KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VLF in=4,28,328 prog=4,16 status=0 crc=",
                             "kernel 128 KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0 in=44 prog=- status=0 crc=",
                             "kernel 158 KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0 in=68 prog=- status=0 crc="})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    const std::string sie = Host("p2p 198", &status);
    EXPECT_EQ(status, 0) << sie;
    for (const char *line :
         {"kernel 281 KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM in=300 prog=- status=0 crc=",
          "kernel 282 KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC in=28,20,12 prog=- status=0 crc=",
          "kernel 283 KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CCM in=24 prog=- status=0 crc=",
          "kernel 284 KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM in=4,32,772,12,1032 prog=- status=0 crc="})
        EXPECT_NE(sie.find(line), std::string::npos) << line << "\n" << sie;
}

TEST(P2pHost, BadArgumentsFail)
{
    for (const char *arguments :
         {"p2p", "p2p 999", "p2p 183 fragments=0", "p2p 183 fragments=11", "p2p x", "p2p 183 frames=2",
          "p2p kernels all", "p2p stats frames=0", "p2p stats frames=101", "p2p stats fragments=2"})
    {
        int status = 0;
        const std::string out = Host(arguments, &status);
        EXPECT_NE(status, 0) << arguments << "\n" << out;
        EXPECT_NE(out.find("p2p"), std::string::npos) << arguments << "\n" << out;
    }
}

// The tone curves, the gamma-star grid and GDC5 at terminal level: the grid's spatial section holds 18 rows of 31
// points at 44 x 31 bytes rounded up to 64, and each of the three fragments has its frame-grid entry.
TEST(P2pHost, ToneCurvesGammaStarGridAndGdc5Encode)
{
    int status = 0;
    const std::string out = Host("p2p 187 fragments=3", &status);
    EXPECT_EQ(status, 0) << out;
    for (const char *line : {"kernel 85 KA_P2P_PSYS_KERNEL_ID_GAMMASTAR in=200 prog=8 status=0 crc=",
                             "kernel 103 KA_P2P_PSYS_KERNEL_ID_GLTM in=4,0,0 prog=- status=0 crc=",
                             "kernel 104 KA_P2P_PSYS_KERNEL_ID_GLIM in=4,0,0 prog=- status=0 crc=",
                             "kernel 112 KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID in=- prog=- spatial=25344/1408 "
                             "grid=0,0,13x18;8,0,15x18;18,0,13x18 status=0 crc=",
                             "kernel 160 KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3_1 in=3076,4100,52 prog=- status=0 crc="})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    const std::string gdc = Host("p2p 189", &status);
    EXPECT_EQ(status, 0) << gdc;
    EXPECT_NE(gdc.find("kernel 159 KA_P2P_ISYS_KERNEL_ID_GDC5 in=684,12,12,12,4096,1024,148 prog=- status=0 crc="),
              std::string::npos)
        << gdc;
}
} // namespace
