#include "pal_context_fixture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>
#include <vector>

namespace
{

class SveTest : public PalContextTest
{
};

TEST_F(SveTest, Sve11WritesTheFixedWordsOnly)
{
    std::vector<uint8_t> defaults(3800, 0xA5);
    ka_pal_set_output_defaults_sve_1_0(defaults.data());
    // The fixed words, with the trailing bytes left as the buffer held them.
    EXPECT_EQ(defaults[3731 - 3], 64);
    EXPECT_EQ(std::vector<uint8_t>(defaults.begin() + 3732, defaults.end()), std::vector<uint8_t>(68, 0xA5));
    int32_t word = 0;
    std::memcpy(&word, defaults.data() + 72, sizeof(word));
    EXPECT_EQ(word, 32767);

    ka_isp_vyr_run_kernels rk{};
    rk.kernel_uuid = 53103;
    for (const ka_isp_vyr_run_kernels *descriptor :
         {static_cast<const ka_isp_vyr_run_kernels *>(&rk), static_cast<const ka_isp_vyr_run_kernels *>(nullptr)})
    {
        std::vector<uint8_t> payload(3800, 0xA5);
        EXPECT_EQ(ka_pal_compute_sve_1_1(descriptor, &context_->wb_gains, nullptr, &context_->shading_table,
                                         &context_->sve, nullptr, nullptr, payload.data()),
                  0);
        EXPECT_EQ(payload, defaults);
    }
    EXPECT_EQ(ka_pal_compute_sve_1_1(&rk, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

} // namespace
