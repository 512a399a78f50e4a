// The vyr_ccm kernel entry: the YUV-to-RGB matrix in Q11 as the inverse of the RGB-to-YUV matrix of the luma
// coefficients, each output row scaled by the ratio of the two white-balance gain sets; a fixed matrix for the
// line-interleaved HDR mode.
#include "graph/gqmz_rundesc.h"
#include "imath/ka_ulo_numeric.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t dol_matrix[9] = {2048, 1, 3077, 2048, -699, -1567, 2048, 3586, 2};
constexpr int32_t identity_matrix[9] = {2048, 0, 0, 0, 2048, 0, 0, 0, 2048};

float determinant(const float m[9])
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

} // namespace

int32_t ka_pal_compute_vyr_ccm(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_luma_coefs_input *luma,
                               const ka_pal_ccm_gains_input *ccm, const ka_pal_vyr_ccm_input *bypass,
                               const ka_pal_wb_gains_input *second, const ka_pal_wb_gains_ccm_input *first,
                               const ka_pal_dol_input *dol, void *output)
{
    if (luma == nullptr || ccm == nullptr || bypass == nullptr || second == nullptr || first == nullptr ||
        output == nullptr)
    {
        return -1;
    }
    int32_t *words = static_cast<int32_t *>(output);
    words[0] = run_kernel != nullptr && run_kernel->enable == 0 ? 1 : bypass->bypass;
    words[1] = words[2] = words[3] = 0;
    int32_t *matrix = words + 4;
    if (dol != nullptr && dol->enable != 0)
    {
        std::copy(dol_matrix, dol_matrix + 9, matrix);
        return 0;
    }
    const float gains[4] = {second->gr, second->r, second->b, second->gb};
    float rgb2yuv[9];
    ka_pal_block_utils::calc_linear_rgb2yuv_coefs(static_cast<uint32_t>(luma->mode), luma->luma_coefs, gains,
                                                  ccm->ccm_gains, rgb2yuv);
    // A matrix without an inverse (no luma weight at all, say) leaves the data as it is.
    if (!(std::fabs(determinant(rgb2yuv)) >= 1e-6f))
    {
        std::copy(identity_matrix, identity_matrix + 9, matrix);
        return 0;
    }
    float inverse[9];
    ka_ulo_matrix3_inverse(rgb2yuv, inverse);
    const float ratio[3] = {first->r / second->r, (first->gr / second->gr + first->gb / second->gb) / 2.0f,
                            first->b / second->b};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            matrix[3 * r + c] = ka_pal_round_to<int32_t>(inverse[3 * r + c] * ratio[r] * 2048.0f, -16383, 16383);
        }
    }
    return 0;
}
