// The vyr_3a_ccm kernel entry: the statistics path's white-balance gains and colour matrix in fixed point, with
// the block's fixed configuration words.
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_level_gain.h"

#include <algorithm>
#include <cstring>

namespace
{

// Fills a 70-word record in order: eight gains, twelve matrix words, the same sixteen
// configuration words twice, two single words and sixteen closing words. The white-balance input
// is required, and without it nothing is written. A null colour matrix leaves the identity, and a
// null run kernel counts as enabled.
constexpr uint32_t stats_config[16] = {5, 80, 0, 0, 38, 5, 0, 0, 0, 0, 5, 80, 0, 0, 38, 5};
// Lanes run green, column 0, column 2, green, with 128 as 1.0; the middle row splits its unit into
// 64 and 64.
constexpr int32_t identity_rows[12] = {0, 128, 0, 0, 64, 0, 0, 64, 0, 0, 128, 0};

} // namespace

int32_t ka_pal_compute_vyr_3a_ccm(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_ccm_input *wb,
                                  const ka_pal_ccm_gains_input *ccm, void *output)
{
    if (wb == nullptr || output == nullptr)
    {
        return -1;
    }
    uint32_t *words = static_cast<uint32_t *>(output);
    std::memset(output, 0, 280);
    const uint32_t gains[8] = {ka_pal_stats_gain_q8(wb->gr),
                               ka_pal_stats_gain_q8(wb->gb),
                               256,
                               ka_pal_stats_gain_q8(wb->b),
                               ka_pal_stats_gain_q8(wb->r),
                               256,
                               256,
                               256};
    std::copy(gains, gains + 8, words);
    int32_t rows[12];
    std::copy(identity_rows, identity_rows + 12, rows);
    if (ccm != nullptr)
    {
        for (int r = 0; r < 3; ++r)
        {
            const auto q = [&](int c) {
                const float i = r == c ? 1.0f : 0.0f;
                // Taking the unit off and adding it back is not neutral in float: a tiny diagonal
                // value such as 1e-9 becomes 0. The product is then truncated, so 1.5 gives 192,
                // and held to 511, just under 4.0.
                return ka_pal_trunc_to<int32_t>(((ccm->ccm_gains[3 * r + c] - i) + i) * 128.0f, -511, 511);
            };
            // The green coefficient is split evenly between the two green lanes.
            const int32_t g = q(1) / 2;
            // The halving drops the remainder: 129 gives 64 in each green lane.
            const int32_t row[4] = {g, q(0), q(2), g};
            std::copy(row, row + 4, rows + 4 * r);
        }
    }
    for (int i = 0; i < 12; ++i)
    {
        words[8 + i] = static_cast<uint32_t>(rows[i]);
    }
    std::copy(stats_config, stats_config + 16, words + 20);
    std::copy(stats_config, stats_config + 16, words + 36);
    words[52] = 1;
    words[53] = run_kernel == nullptr || run_kernel->enable != 0 ? 1u : 0u;
    const uint32_t cfg[6] = {0, 4, 6, 6, 3, 1};
    std::copy(cfg, cfg + 6, words + 54);
    std::fill(words + 60, words + 70, 6u);
    return 0;
}
