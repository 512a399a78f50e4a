// The phase-detection block on the simulated camera's loop: the controller reads record 105 by the mode the module's
// characterisation gives, and the decoded shifts follow where the lens stands against where the scene is sharp.
#include "ctrl3a_loop_controller.h"

#include <gtest/gtest.h>

namespace
{
using ctrl3a_loop::LoopControllerBase;
using ctrl3a_loop::LoopFrame;

class PdafLoopTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    HRESULT Records(ULONG on)
    {
        return loop.Knob(ORVEX_SIM3A_PDAF_RECORDS, &on, sizeof(on));
    }
    HRESULT Lens(LONG position)
    {
        KSPROPERTY_CAMERACONTROL_S focus{};
        focus.Property.Set = PROPSETID_VIDCAP_CAMERACONTROL;
        focus.Property.Id = KSPROPERTY_CAMERACONTROL_FOCUS;
        focus.Property.Flags = KSPROPERTY_TYPE_SET;
        focus.Flags = KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL;
        focus.Value = position;
        ULONG returned = 0;
        return loop.Driver()->KsProperty(&focus.Property, sizeof(focus), &focus, sizeof(focus), &returned);
    }
    LoopControllerBase controller{&loop};
};

TEST_F(PdafLoopTest, TheBlockIsReadOnEveryFrameByTheModulesMode)
{
    ASSERT_EQ(loop.Start(&controller), S_OK);
    EXPECT_GE(controller.GetPdafMode(), 2u) << "the module's characterisation carries its phase pixels";
    LoopFrame frame;
    ASSERT_TRUE(loop.Step(&frame));
    EXPECT_EQ(controller.GetDecodedPdafGrid(), nullptr) << "no record 105 in the statistics";

    ASSERT_EQ(Records(1), S_OK);
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(loop.Step(&frame));
        const ka_ulo_af_pdaf_grid *grid = controller.GetDecodedPdafGrid();
        ASSERT_NE(grid, nullptr) << "frame " << i;
        EXPECT_EQ(grid->width, 16u);
        EXPECT_EQ(grid->height, 12u);
    }
    ASSERT_EQ(Records(0), S_OK);
    ASSERT_TRUE(loop.Step(&frame));
    EXPECT_EQ(controller.GetDecodedPdafGrid(), nullptr);
    EXPECT_TRUE(loop.Step(&frame)) << "the loop goes on without the record";
}

// The scene is sharp at lens position 500; each frame's centre cell decodes to the lens positions left to focus,
// whichever side of focus the lens stands (the controller's AF moves it on from where a manual focus put it).
TEST_F(PdafLoopTest, ShiftsAreTheDefocusOfTheFramesLens)
{
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ASSERT_EQ(Records(1), S_OK);
    bool nearer = false, farther = false;
    for (const LONG position : {100, 500, 900})
    {
        ASSERT_EQ(Lens(position), S_OK);
        for (int i = 0; i < 3; ++i)
        {
            LoopFrame frame;
            ASSERT_TRUE(loop.Step(&frame));
            const ka_ulo_af_pdaf_grid *grid = controller.GetDecodedPdafGrid();
            ASSERT_NE(grid, nullptr);
            const INT32 shift = grid->shifts[static_cast<size_t>(grid->height / 2) * grid->width + grid->width / 2];
            const INT32 defocus = 500 - frame.sim.lensPosition;
            EXPECT_NEAR(shift, defocus, 12) << "lens at " << frame.sim.lensPosition;
            nearer |= defocus > 100;
            farther |= defocus < -100;
        }
    }
    EXPECT_TRUE(nearer && farther) << "the lens stood on both sides of focus";
}

TEST_F(PdafLoopTest, TheKnobTakesAWord)
{
    EXPECT_EQ(loop.Knob(ORVEX_SIM3A_PDAF_RECORDS, nullptr, 0), E_INVALIDARG);
    ULONG on = 1;
    EXPECT_EQ(loop.Knob(ORVEX_SIM3A_PDAF_RECORDS, &on, sizeof(on), KSPROPERTY_TYPE_GET), E_INVALIDARG);
}
} // namespace
