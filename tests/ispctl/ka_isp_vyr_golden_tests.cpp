// A fixed frame of 3A results through the ISP-control run over the simulated module's tuning and
// characterisation: the input records in their order, each at the size the parameter layer accepts, byte for byte
// as the reviewed golden stream. ORVEX_UPDATE_GOLDEN=1 rewrites the stream.
#include "isp_run_util.h"

#include "pal/ka_pal_context.h"
#include "ulo/tuning/ka_cmc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

using namespace isp_run;

namespace
{

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kGolden = std::string(ORVEX_SOURCE_DIR) + "/tests/ispctl/data/isp_run_golden.bin";

TEST(IspGolden, FixedResultsGiveTheGoldenInputRecords)
{
    std::vector<uint8_t> tuning_bytes = ReadFile(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob");
    ASSERT_FALSE(tuning_bytes.empty());
    ka_binary_data tuning{tuning_bytes.data(), static_cast<uint32_t>(tuning_bytes.size())};
    ka_cmc *cmc = ka_cmc_parser_init(&tuning, nullptr);
    ASSERT_NE(cmc, nullptr);
    {
        ContextPtr context = FakeContext(&tuning, cmc);
        ASSERT_NE(context, nullptr);
        Frame frame;
        ka_isp_vyr_resolution_info rh{};
        rh.input_width = 4000;
        rh.input_height = 3000;
        rh.output_width = 2000;
        rh.output_height = 1500;
        // The video stream's kernels, carrying the video tuning record id as the 3A controller's kernel sets do.
        std::vector<ka_isp_vyr_run_kernels> kernels = {{60001, 54605, 1, nullptr, &rh, {}, {}, 0, {}},
                                                       {60001, 17897, 1, nullptr, &rh, {}, {}, 0, {}},
                                                       {60001, 47865, 1, nullptr, &rh, {}, {}, 0, {}}};
        ka_isp_vyr_run_kernel_list list{3, kernels.data(), 0, nullptr};
        frame.params.run_kernels = &list;
        const float extra[] = {1.0f};
        ka_isp_vyr_extra_conditions conditions{1, extra};
        frame.params.extra_conditions = &conditions;
        frame.params.hdr_black_levels[0] = frame.params.hdr_black_levels[1] = 256;
        const int32_t yuv[9] = {6966, 23436, 2366, -3754, -12629, 16383, 16383, -14881, -1502};
        frame.params.rgb_to_yuv = yuv;
        std::vector<uint8_t> buffer(8192);
        ka_binary_data descriptor{buffer.data(), 8192};
        ASSERT_EQ(ka_isp_vyr_run(context.get(), &frame.params, &descriptor), ka_err_none);

        const auto records = Records(context->input_buffer, context->input_used);
        std::vector<uint32_t> ids;
        for (const auto &[id, size] : records)
            ids.push_back(id);
        // 57916: the statistics circle of the module's statistics-mask record.
        const std::vector<uint32_t> generated = {34710, 25130, 12936, 8767,  4787,  33093, 45196, 45582,
                                                 43060, 35527, 33507, 43173, 39047, 32569, 30009, 57916,
                                                 13749, 12967, 28030, 20593, 34135, 5291};
        ASSERT_GT(ids.size(), generated.size());
        EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.begin() + generated.size()), generated);

        // Each at the size the parameter layer accepts for its id.
        ka_pal_handle *real = ka_pal_create();
        ASSERT_NE(real, nullptr);
        ka_pal_context *pal = ka_pal_get_context(real);
        uint32_t at = 0;
        for (const auto &[id, size] : records)
        {
            EXPECT_EQ(ka_pal_set_input(pal, static_cast<int32_t>(id), static_cast<int32_t>(size - 8),
                                       context->input_buffer + at + 8),
                      0u)
                << id << " at " << size;
            at += size;
        }
        ka_pal_destroy(real);

        const std::vector<uint8_t> stream(context->input_buffer, context->input_buffer + context->input_used);
        if (const char *update = std::getenv("ORVEX_UPDATE_GOLDEN"); update != nullptr && update[0] == '1')
        {
            std::ofstream out(kGolden, std::ios::binary);
            out.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
        }
        const std::vector<uint8_t> golden = ReadFile(kGolden);
        ASSERT_EQ(golden.size(), stream.size());
        EXPECT_TRUE(golden == stream);
    }
    ka_cmc_parser_deinit(cmc);
}

} // namespace
