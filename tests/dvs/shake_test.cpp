// The library on the simulated shaking camera: the correction it hands out, applied to the true camera path.
#include "dvs_fixture.h"

#include "tools/orvexcam/dvs_shake.h"

using namespace dvs_test;

namespace
{
void SetSmoothing(ka_dvs_state *s, void *context)
{
    s->smoothing_method = *static_cast<uint32_t *>(context);
}

void ExpectSound(const DvsShakeResult &r)
{
    printf("input %.3f/%.3f residual %.3f/%.3f lag %.1f\n", r.input_rms[0], r.input_rms[1], r.residual_rms[0],
           r.residual_rms[1], r.max_lag);
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(r.border_violations, 0u);
    EXPECT_EQ(r.non_finite, 0u);
    EXPECT_GT(r.input, 1.0);
    // The stabilised path follows the pan within the room the envelope leaves.
    EXPECT_LT(r.max_lag, double(1152 - 960));
}

TEST(DvsShake, TranslationUseCase)
{
    DvsShakeOptions o;
    o.use_case = 3;
    o.roll = false;
    o.planar = true;
    o.gaps = false; // a frame without matches leaves a step no later frame can take back
    const DvsShakeResult r = RunDvsShake(o);
    ExpectSound(r);
    EXPECT_LE(r.ratio, 0.1) << r.residual << " of " << r.input;
}

TEST(DvsShake, RotationAndTranslationUseCase)
{
    DvsShakeOptions o;
    o.use_case = 4;
    o.from_frame = 60;
    o.gaps = false;
    const DvsShakeResult r = RunDvsShake(o);
    ExpectSound(r);
    EXPECT_LE(r.ratio, 0.5) << r.residual << " of " << r.input;
}

TEST(DvsShake, GyroscopeUseCaseForEverySmoothingMethod)
{
    for (uint32_t method : {0u, 1u, 2u, 3u})
    {
        DvsShakeOptions o;
        o.use_case = 10;
        o.prepare = SetSmoothing;
        o.context = &method;
        o.gaps = false;
        const DvsShakeResult r = RunDvsShake(o);
        ExpectSound(r);
        EXPECT_LT(r.residual, r.input) << "method " << method;
    }
}

TEST(DvsShake, FramesWithoutMatchesOrSamplesStaySound)
{
    for (uint32_t use_case : {3u, 4u, 10u})
    {
        DvsShakeOptions o;
        o.use_case = use_case;
        o.frames = 120;
        ExpectSound(RunDvsShake(o));
    }
}
} // namespace

namespace
{
// The gyroscope path fed from the HID sensor service: the simulated device's gyroscope reports the camera's
// samples, the service's gyro sensor keeps them, and the library is stabilised as well as straight from the camera.
TEST(DvsShake, GyroscopePathFromTheHidSensorService)
{
    DvsShakeOptions o;
    o.use_case = 10;
    o.gaps = false;
    const DvsShakeResult direct = RunDvsShake(o);
    o.hid = true;
    const DvsShakeResult hid = RunDvsShake(o);
    ASSERT_TRUE(hid.hid_sensor);
    ExpectSound(hid);
    EXPECT_LT(hid.ratio, 1.0);
    // The first frame's window reaches back to the start of the clock: of its 203 samples the ring keeps the
    // latest 100; every later frame's samples all reach the library.
    EXPECT_EQ(direct.gyro_samples - hid.gyro_samples, 103u);
    EXPECT_NEAR(hid.residual, direct.residual, 0.05 * direct.residual + 0.01);
}
} // namespace
