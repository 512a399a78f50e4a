// What the main 3A controller hands on through the feature tables: the infrared stream's format mode and the
// format refresh reach the IR companion, and the video stream's stabilisation activity reaches the video
// stream's stabilisation object; on the simulated camera.
#include "ir_companion_loop.h"
#include "media_samples.h"
#include "tests/ctrl3a/ctrl3a_test_controller.h"

#include "features/AdvCI3AIR.h"
#include "features/AdvCIDvs.h"
#include "features/AdvCIFeatures.h"

#include <gtest/gtest.h>
#include <platform/mf.h>
#include <platform/mf_attributes.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string kTuningFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
const std::string kNvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";

class ForwardsTest : public testing::Test
{
  protected:
    void TearDown() override
    {
        loop.Close();
        controller.reset();
        RestoreRegistry();
    }
    ctrl3a_loop::SimCameraLoop loop;
    CAdvCISensorInfo record = {};
    std::unique_ptr<CAdvCI3A> controller;
};

// The infrared stream's format mode (stream kind 4) is the companion's stream kind, and the controller's format
// refresh refreshes the companion's slots by it: mode 2 turns its NV12 slot into the alternative code, mode 1
// back. The other kinds stay the controller's own.
TEST_F(ForwardsTest, TheInfraredFormatModeAndRefreshReachTheCompanion)
{
    ir_loop::WriteRgbIrSettings(0);
    RegisterAdvCIFeatures();
    std::string why;
    ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    ASSERT_EQ(ir_loop::SetRgbIrMode(loop, true), S_OK);
    record = ir_loop::SubstituteSensorRecord(kTuningFolder);
    controller = std::make_unique<CAdvCI3A>(nullptr, &record, nullptr, nullptr);
    ASSERT_EQ(ir_loop::StartRgbIrStream(loop, controller.get()), S_OK);
    CAdvCI3AIR *companion = controller->GetIrCompanion();
    ASSERT_NE(companion, nullptr);
    companion->SetLinearCapture(0);
    ComPtr<IMFMediaType> type = features_test::VideoType(MFVideoFormat_NV12, 640, 480);
    ASSERT_EQ(companion->SetStreamFormat(PIN_CATEGORY_PREVIEW, type.Get(), 0, 0), S_OK);
    ASSERT_EQ(companion->GetFormatSlot(0).code, 2u);
    struct Step
    {
        UINT32 kind, mode, code;
    } const steps[] = {{4, 2, 10}, {4, 1, 2}, {3, 2, 2}, {0, 2, 2}, {4, 2, 10}};
    for (const Step &step : steps)
    {
        controller->SetStreamFormatMode(step.kind, step.mode);
        controller->UpdateFrameFormat();
        EXPECT_EQ(companion->GetFormatSlot(0).code, step.code) << "kind " << step.kind << " mode " << step.mode;
    }
}

// The video stream's stabilisation object stabilises while the controller's DVS activity holds: use case 2 or 5,
// below 60 frames per second, stabilisation switched on.
TEST_F(ForwardsTest, TheVideoStabilisationObjectFollowsTheDvsActivity)
{
    RegisterAdvCIFeatures();
    std::string why;
    ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    record = ctrl3a_loop::SimModuleRecord(kTuningFolder);
    controller = std::make_unique<CAdvCI3A>(nullptr, &record, nullptr, nullptr);
    ASSERT_EQ(controller->Initialize(loop.Driver()), S_OK);
    loop.Attach(controller.get());
    CAdvCIDvs *dvs = controller->GetDvs(0);
    ASSERT_NE(dvs, nullptr);
    ASSERT_EQ(dvs->GetStabilisationEnabled(), 0u);
    ComPtr<IMFMediaType> nv12 = features_test::VideoType(MFVideoFormat_NV12, 1920, 1080);
    struct Row
    {
        UINT32 useCase, rate, stabilise, active;
    } const rows[] = {
        {2, 30, 1, 1}, {5, 59, 1, 1}, {5, 60, 1, 0}, {2, 30, 1, 1}, {3, 30, 1, 0}, {5, 30, 0, 0}, {5, 30, 1, 1},
    };
    for (const Row &row : rows)
    {
        std::vector<BYTE> config = orvex::simcamera::Sim3ACameraConfiguration(1);
        memcpy(config.data(), &row.useCase, sizeof(row.useCase));
        controller->SetPendingCameraConfig(config.data());
        controller->SetCurrentFrameRate(row.rate);
        controller->SetDvsEnabled(row.stabilise);
        EXPECT_EQ(controller->UpdateISP(9, &PINNAME_VIDEO_PREVIEW, nv12.Get(), 3, 0), S_OK);
        EXPECT_EQ(controller->GetDvsActive(), row.active) << "use case " << row.useCase << " at " << row.rate;
        EXPECT_EQ(dvs->GetStabilisationEnabled(), row.active) << "use case " << row.useCase << " at " << row.rate;
    }
}
} // namespace
