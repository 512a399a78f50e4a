// The simulated camera's RGB-IR verification mode: the IR image beside each colour statistics frame, and the two
// exposure streams told apart by the readout they follow, each applied with the sensor delay.
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/simcamera.h"

#include <platform/module.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class SimRgbIrTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(nullptr, m_module);
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(m_module, "OrvexSimCameraCreateSource"));
        ASSERT_NE(nullptr, create);
        ASSERT_EQ(S_OK, create(source.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, source.As(&control));
    }
    std::vector<BYTE> last; // the last rendered statistics
    void TearDown() override
    {
        control = nullptr;
        source = nullptr;
        FreeLibrary(m_module);
    }
    HRESULT Knob(ULONG id, ULONG flags, void *data, ULONG size, ULONG *returned = nullptr)
    {
        KSPROPERTY property{ORVEX_SIMCAMERA_3A_PROPSET, id, flags};
        ULONG count = 0;
        return control->KsProperty(&property, sizeof(property), data, size, returned != nullptr ? returned : &count);
    }
    HRESULT SetMode(ULONG on)
    {
        return Knob(ORVEX_SIM3A_RGBIR_MODE, KSPROPERTY_TYPE_SET, &on, sizeof(on));
    }
    HRESULT Render(ULONG id)
    {
        std::vector<BYTE> &buffer = last;
        buffer.assign(kSim3AStatisticsSize, 0);
        ULONG returned = 0;
        const HRESULT hr = Knob(id, KSPROPERTY_TYPE_GET, buffer.data(), static_cast<ULONG>(buffer.size()), &returned);
        if (SUCCEEDED(hr))
        {
            EXPECT_EQ(returned, kSim3AStatisticsSize);
        }
        return hr;
    }
    // One frame: the colour statistics, then the IR image's.
    void Frame()
    {
        ASSERT_EQ(Render(ORVEX_SIM3A_RENDER), S_OK);
        ASSERT_EQ(Render(ORVEX_SIM3A_RENDER_IR), S_OK);
    }
    // An exposure record on the sensor set's id 0: exposure time in microseconds, analog code 0.
    HRESULT SendExposure(UINT32 us)
    {
        BYTE record[kSim3AExposureRecordSize] = {};
        const UINT32 time = us * 10;
        memcpy(record + 16, &time, sizeof(time));
        static const GUID kSensorSet = {0x7DDC061D, 0xC83E, 0x463B, {0xBD, 0xD8, 0x35, 0xFE, 0xB9, 0x21, 0xA2, 0x5A}};
        KSPROPERTY property{kSensorSet, 0, KSPROPERTY_TYPE_SET};
        ULONG returned = 0;
        return control->KsProperty(&property, sizeof(property), record, sizeof(record), &returned);
    }
    // The mean level of the last rendered statistics' colour-grid cells (column, row) to (column + 1, row + 1): the
    // four 16-bit channel means of its record 102.
    double GridLevel(UINT32 column, UINT32 row) const
    {
        constexpr size_t kPlaneCells = 6912;
        size_t at = 0;
        for (UINT32 tag = 0, size = 0; at + 8 <= last.size(); at += size)
        {
            memcpy(&tag, last.data() + at, sizeof(tag));
            memcpy(&size, last.data() + at + 4, sizeof(size));
            if (tag == 102 || size < 8)
                break;
        }
        UINT32 tag = 0, width = 0;
        if (at + 16 <= last.size())
        {
            memcpy(&tag, last.data() + at, sizeof(tag));
            memcpy(&width, last.data() + at + 8, sizeof(width));
        }
        EXPECT_EQ(tag, 102u);
        if (tag != 102u)
            return 0.0;
        double sum = 0;
        for (UINT32 r = row; r < row + 2; ++r)
            for (UINT32 c = column; c < column + 2; ++c)
                for (size_t p = 0; p < 4; ++p)
                {
                    UINT32 v = 0;
                    memcpy(&v, last.data() + at + 16 + 4 * (p * kPlaneCells + static_cast<size_t>(r) * width + c), 4);
                    sum += v;
                }
        return sum / 16.0;
    }
    Sim3AFrameInfo Info(ULONG id, UINT32 frame)
    {
        KSP_NODE node{};
        node.Property = {ORVEX_SIMCAMERA_3A_PROPSET, id, KSPROPERTY_TYPE_GET};
        node.NodeId = frame;
        Sim3AFrameInfo info{};
        ULONG returned = 0;
        EXPECT_EQ(control->KsProperty(&node.Property, sizeof(node), &info, sizeof(info), &returned), S_OK) << frame;
        return info;
    }
    ULONG Word(ULONG id)
    {
        ULONG value = 0xFFFFFFFF;
        EXPECT_EQ(Knob(id, KSPROPERTY_TYPE_GET, &value, sizeof(value)), S_OK);
        return value;
    }
    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> source;
    ComPtr<IKsControl> control;
};

TEST_F(SimRgbIrTest, TheIrImageIsThereOnlyInTheModeAndOncePerColourFrame)
{
    EXPECT_EQ(Word(ORVEX_SIM3A_RGBIR_MODE), 0u);
    ASSERT_EQ(Render(ORVEX_SIM3A_RENDER), S_OK);
    EXPECT_EQ(Render(ORVEX_SIM3A_RENDER_IR), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(SetMode(2), E_INVALIDARG);
    ASSERT_EQ(SetMode(1), S_OK);
    EXPECT_EQ(Word(ORVEX_SIM3A_RGBIR_MODE), 1u);
    EXPECT_EQ(Render(ORVEX_SIM3A_RENDER_IR), S_OK) << "the IR image of the colour frame before the switch";
    EXPECT_EQ(Render(ORVEX_SIM3A_RENDER_IR), HRESULT_FROM_WIN32(ERROR_INVALID_STATE)) << "a second one";
    std::vector<BYTE> small(kSim3AStatisticsSize - 1);
    ULONG returned = 0;
    ASSERT_EQ(Render(ORVEX_SIM3A_RENDER), S_OK);
    EXPECT_EQ(
        Knob(ORVEX_SIM3A_RENDER_IR, KSPROPERTY_TYPE_GET, small.data(), static_cast<ULONG>(small.size()), &returned),
        HRESULT_FROM_WIN32(ERROR_MORE_DATA));
    EXPECT_EQ(returned, kSim3AStatisticsSize);
    EXPECT_EQ(Render(ORVEX_SIM3A_RENDER_IR), S_OK) << "the refused read started no image";
    EXPECT_EQ(Info(ORVEX_SIM3A_IR_FRAME_INFO, 2).frame, 2u) << "the IR image counts with the colour frames";
}

TEST_F(SimRgbIrTest, EachImageTakesTheExposureSentAfterItsReadoutWithTheDelay)
{
    ASSERT_EQ(SetMode(1), S_OK);
    Frame();                                     // frame 1
    ASSERT_EQ(SendExposure(12000), S_OK);        // after the IR readout: the IR image's
    Frame();                                     // frame 2
    ASSERT_EQ(Render(ORVEX_SIM3A_RENDER), S_OK); // colour frame 3
    ASSERT_EQ(SendExposure(25000), S_OK);        // after the colour readout: the colour image's
    ASSERT_EQ(Render(ORVEX_SIM3A_RENDER_IR), S_OK);
    for (UINT32 f = 0; f < 3; ++f)
        Frame(); // frames 4 to 6
    const float before = Info(ORVEX_SIM3A_IR_FRAME_INFO, 1).exposureUs;
    struct Row
    {
        UINT32 frame;
        float ir, colour;
    };
    for (const Row &r : {Row{2, before, before}, Row{3, 12000, before}, Row{4, 12000, before}, Row{5, 12000, 25000},
                         Row{6, 12000, 25000}})
    {
        EXPECT_FLOAT_EQ(Info(ORVEX_SIM3A_IR_FRAME_INFO, r.frame).exposureUs, r.ir) << "IR frame " << r.frame;
        EXPECT_FLOAT_EQ(Info(ORVEX_SIM3A_FRAME_INFO, r.frame).exposureUs, r.colour) << "colour frame " << r.frame;
    }
    EXPECT_EQ(Word(ORVEX_SIM3A_IR_EXPOSURES), 1u);

    // A longer sensor delay holds for the IR image too: sent after IR frame 6, in effect from frame 9.
    ULONG delay = 3;
    ASSERT_EQ(Knob(ORVEX_SIM3A_EXPOSURE_DELAY, KSPROPERTY_TYPE_SET, &delay, sizeof(delay)), S_OK);
    ASSERT_EQ(SendExposure(8000), S_OK);
    for (UINT32 f = 0; f < 3; ++f)
        Frame(); // frames 7 to 9
    EXPECT_FLOAT_EQ(Info(ORVEX_SIM3A_IR_FRAME_INFO, 8).exposureUs, 12000);
    EXPECT_FLOAT_EQ(Info(ORVEX_SIM3A_IR_FRAME_INFO, 9).exposureUs, 8000);
    EXPECT_FLOAT_EQ(Info(ORVEX_SIM3A_FRAME_INFO, 9).exposureUs, 25000);

    // Out of the mode every record is the colour image's.
    ASSERT_EQ(SetMode(0), S_OK);
    ASSERT_EQ(SendExposure(5000), S_OK);
    EXPECT_EQ(Word(ORVEX_SIM3A_IR_EXPOSURES), 2u);
}

TEST_F(SimRgbIrTest, TheIrImageSeesTheSceneUnderItsIlluminatorInGrey)
{
    ASSERT_EQ(SetMode(1), S_OK);
    ASSERT_EQ(SendExposure(10000), S_OK); // before any readout: the colour image's
    Frame();
    ASSERT_EQ(SendExposure(10000), S_OK); // the IR image's
    for (UINT32 f = 0; f < 3; ++f)
        Frame();
    const Sim3AFrameInfo colour = Info(ORVEX_SIM3A_FRAME_INFO, 4), ir = Info(ORVEX_SIM3A_IR_FRAME_INFO, 4);
    ASSERT_FLOAT_EQ(colour.exposureUs, ir.exposureUs);
    ASSERT_GT(colour.mean, 0.0f);
    EXPECT_GT(ir.mean, 0.0f);
    EXPECT_NEAR(ir.mean / colour.mean, ::sim::kRgbIrSceneShare, 0.1f);
}
// The imaging unit's colour grid counts as shading-corrected, so it measures behind the correction of the module's
// calibrated shading: a flat field reads as flat in its corners as in its centre, for the colour frame and the IR
// image alike (measured with the shading left in, the corners read a quarter darker).
TEST_F(SimRgbIrTest, TheStatisticsGridOfAFlatFieldIsFlatBehindTheShadingCorrection)
{
    const char scene[] = "flat";
    ASSERT_EQ(Knob(ORVEX_SIM3A_SCENE_NAME, KSPROPERTY_TYPE_SET, const_cast<char *>(scene), sizeof(scene) - 1), S_OK);
    ASSERT_EQ(SetMode(1), S_OK);
    ASSERT_EQ(SendExposure(20000), S_OK);
    Frame();
    ASSERT_EQ(SendExposure(20000), S_OK);
    for (UINT32 f = 0; f < 3; ++f)
        Frame();
    for (const ULONG image : {ULONG{ORVEX_SIM3A_RENDER}, ULONG{ORVEX_SIM3A_RENDER_IR}})
    {
        ASSERT_EQ(Render(image), S_OK);
        const double centre = GridLevel(kSim3AGridWidth / 2 - 1, kSim3AGridHeight / 2 - 1);
        ASSERT_GT(centre, 1000.0) << image;
        const double corners[] = {GridLevel(0, 0), GridLevel(kSim3AGridWidth - 2, 0),
                                  GridLevel(0, kSim3AGridHeight - 2),
                                  GridLevel(kSim3AGridWidth - 2, kSim3AGridHeight - 2)};
        for (const double corner : corners)
            EXPECT_NEAR(corner / centre, 1.0, 0.05) << image << ": corner " << corner << ", centre " << centre;
    }
}
} // namespace
