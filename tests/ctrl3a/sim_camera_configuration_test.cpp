// The simulated camera's configuration words as the stream steps read them: the intrinsics record's crop offset is
// the sensor mode's crop of the pixel array, the stream geometry's frame block carries the mode's output size and
// crop margins, and the ISP crops nothing of its input.
#include "ctrl3a_loop_controller.h"

#include "sim/camera/sim_camera_3a.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using orvex::simcamera::Sim3ACameraConfiguration;
using orvex::simcamera::Sim3AModeRecord;

class ConfigController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
};

UINT32 U16(const std::vector<BYTE> &r, size_t at)
{
    return static_cast<UINT32>(r[at]) | static_cast<UINT32>(r[at + 1]) << 8;
}

// What the driver's id-7 record of the mode says: the crop's first and last column and row, and the output size.
struct ModeSays
{
    UINT32 left, top, right, bottom, width, height;
};

ModeSays Says(UINT32 mode)
{
    const std::vector<BYTE> r = Sim3AModeRecord(mode, 30);
    return {U16(r, 16), U16(r, 18), 4095 - U16(r, 20), 3071 - U16(r, 22), U16(r, 24), U16(r, 26)};
}
} // namespace

TEST(SimCameraConfiguration, IntrinsicsCropIsTheSensorModesCrop)
{
    for (UINT32 mode : {1u, 2u})
        for (UINT32 kind : {0u, 1u, 2u})
        {
            const ModeSays m = Says(mode);
            ConfigController controller;
            const std::vector<BYTE> config = Sim3ACameraConfiguration(mode);
            controller.SetPendingCameraConfig(config.data());
            controller.ConfigureStreamIntrinsics(kind, false);
            const ka_intrinsics_mode &g = controller.GetIntrinsicsRecord(kind)->geometry;
            EXPECT_EQ(g.offset_x, m.left) << "mode " << mode << " kind " << kind;
            EXPECT_EQ(g.offset_y, m.top) << "mode " << mode << " kind " << kind;
            // The ISP's input is the preview's size already: no scale.
            EXPECT_EQ(g.scale_x_denominator, 255) << "mode " << mode << " kind " << kind;
            EXPECT_EQ(g.scale_y_denominator, 255) << "mode " << mode << " kind " << kind;
        }
}

TEST(SimCameraConfiguration, FrameBlockCarriesTheModesSizeAndMargins)
{
    for (UINT32 mode : {1u, 2u})
    {
        const ModeSays m = Says(mode);
        const std::vector<BYTE> config = Sim3ACameraConfiguration(mode);
        CKernelSet::StreamGeometry geometry;
        CAdvCI3A::BuildStreamGeometry(reinterpret_cast<const UINT32 *>(config.data()), &geometry);
        const UINT32 frame[8] = {m.width, m.height, m.left, m.top, m.right, m.bottom, 1920, 1080};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(geometry.frame[0][i], frame[i]) << "mode " << mode << " word " << i;
        // Nothing cropped inside the ISP: each crop block's size is the size it crops.
        EXPECT_EQ(geometry.crop[0], 1920u) << mode;
        EXPECT_EQ(geometry.crop[1], 1080u) << mode;
        EXPECT_EQ(geometry.scaledCrop[0], 1920u) << mode;
        EXPECT_EQ(geometry.scaledCrop[1], 1080u) << mode;
        EXPECT_EQ(geometry.size[1][6], 1920u) << mode;
        EXPECT_EQ(geometry.size[1][7], 1080u) << mode;
    }
}
