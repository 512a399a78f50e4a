// What the transform decides of the still pipeline with every output state change.
#include "hal/UCManager.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "pins/gfxdevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class ConfigMft : public CMultipinMft
{
  public:
    using CMultipinMft::DecideStillPipeline;
    using CMultipinMft::m_sensorMatchFlags;
    using CMultipinMft::m_sensorMode;
};

void SetWord(BYTE *record, size_t offset, UINT32 value)
{
    std::memcpy(record + offset, &value, sizeof(value));
}
} // namespace

// The GPU still-TNR flag follows the adapter's qualification and the sensor mode, not whether a Direct3D device
// happens to exist; the one sensor-match profile never has it.
TEST(StreamConfig, GpuStillTnrFollowsTheQualification)
{
    struct
    {
        UINT32 qualification, modeWord, match;
        BYTE flag;
    } cases[] = {
        {CGfxDevice::kStateSupported, 1, 0, 1},   {CGfxDevice::kStateUnsupportedDevice, 1, 0, 0},
        {CGfxDevice::kStateOtherVendor, 1, 0, 0}, {CGfxDevice::kStateSupported, 0, 0, 0},
        {CGfxDevice::kStateSupported, 1, 1, 0},
    };
    BYTE *platform = DmftGlobals().platform.bytes;
    UINT32 saved = 0;
    std::memcpy(&saved, platform + 88, sizeof(saved));
    for (const auto &c : cases)
    {
        ConfigMft *mft = new ConfigMft();
        mft->AddRef();
        SetWord(platform, 88, c.qualification);
        SetWord(mft->m_sensorMode, 12, c.modeWord);
        mft->m_sensorMatchFlags = c.match;
        const StillPipelineFlags flags = mft->DecideStillPipeline();
        EXPECT_EQ(c.flag, flags.gpuStillTnr) << c.qualification << " " << c.modeWord << " " << c.match;
        mft->Release();
    }
    SetWord(platform, 88, saved);
}
