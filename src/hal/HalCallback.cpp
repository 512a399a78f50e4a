#include "hal/HalCallback.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr uint32_t kIsaGroup[] = {0xB94730, 0xBB4730, 0xC64730, 0xC74730};
constexpr uint32_t kFrontGroup[] = {0x744730, 0x7A4730, 0x884730, 0x894730,  0x8C4730,          0x8F4730,
                                    0x904730, 0x944730, 0x964730, 0x9C4730,  0xA84730,          0xAE4730,
                                    0xB64730, 0xB74730, 0xC24730, 0x3EC4730, HAL_STAGE_DUMMY_PG};
constexpr uint32_t kBayerGroup[] = {0x724730, 0x764730, 0x804730, 0x814730, 0x844730, 0x854730, 0x974730, 0xA24730,
                                    0xA94730, 0xAC4730, 0xAD4730, 0xBD4730, 0xC14730, 0xC44730, 0xC54730, 0x3F04730};
// The parameter-request rows of the front and line-buffer stages.
constexpr uint32_t kFrontRequestRow[] = {0x744730, 0x7A4730, 0x884730, 0x8C4730, 0x8F4730,  0x904730,          0x944730,
                                         0x964730, 0xA84730, 0xB64730, 0xB74730, 0x3EC4730, HAL_STAGE_DUMMY_PG};
constexpr uint32_t kIsaRequestRow[] = {0xB94730, 0xC64730, 0xC74730};
constexpr uint32_t kLineBufferRequestRow[] = {0x894730, 0x9C4730, 0xAE4730, 0xBB4730, 0xC24730};

template <size_t N> bool In(const uint32_t (&list)[N], uint32_t uid)
{
    return std::find(std::begin(list), std::end(list), uid) != std::end(list);
}

int32_t PalBlockOf(uint32_t uid)
{
    if (uid == 0xC74730)
        return HAL_PAL_BLOCK_ISA199;
    if (In(kIsaGroup, uid))
        return HAL_PAL_BLOCK_ISA;
    if (In(kFrontGroup, uid))
        return HAL_PAL_BLOCK_FRONT;
    if (In(kBayerGroup, uid))
        return HAL_PAL_BLOCK_BAYER;
    if (uid == HAL_STAGE_PLEXA)
        return HAL_PAL_BLOCK_PLEXA;
    return -1;
}
} // namespace

bool HalIsIsaGroupStage(uint32_t uid)
{
    return In(kIsaGroup, uid);
}

bool HalIsFrontGroupStage(uint32_t uid)
{
    return In(kFrontGroup, uid);
}

bool HalIsBayerGroupStage(uint32_t uid)
{
    return In(kBayerGroup, uid);
}

HalStageKind HalGetStageKind(uint32_t uid)
{
    const int32_t block = PalBlockOf(uid);
    if (In(kFrontRequestRow, uid))
        return {HAL_REQUEST_FRONT_PARAMETERS, 1, block};
    if (In(kBayerGroup, uid))
        return {HAL_REQUEST_BAYER_PARAMETERS, 2, block};
    if (In(kIsaRequestRow, uid))
        return {HAL_REQUEST_ISA_PARAMETERS, 3, block};
    if (In(kLineBufferRequestRow, uid))
        return {HAL_REQUEST_ISA_LB_PARAMETERS, 0, block};
    if (uid == HAL_STAGE_PLEXA)
        return {HAL_REQUEST_PLEXA_PARAMETERS, -1, block};
    return {HAL_REQUEST_FRONT_PARAMETERS, -1, block};
}
