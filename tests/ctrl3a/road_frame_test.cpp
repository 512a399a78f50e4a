// Each road's frame on the sensor's array: the shading adaptor and the ISP-control input of a road get where that
// road reads the array, so the module's shading table is cut from the calibration under that road's crop.
#include "ctrl3a/AdvCI3ABase.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr uint32_t kShadingKernel = 16882;
constexpr uint32_t kOtherKernel = 5144;

class RoadController : public CAdvCI3ABase
{
  public:
    RoadController() : CAdvCI3ABase(nullptr, nullptr, nullptr)
    {
    }
    HANDLE GetEvent(UINT32) override
    {
        return nullptr;
    }
    void GiveGraphFrame(const ulo_sensor_frame_params &frame)
    {
        m_graphSensorFrame = frame;
        m_graphSensorFrameValid = true;
    }
    void GiveStillShading(const ulo_sensor_frame_params &frame)
    {
        std::memset(m_stillShadingFrame, 0, sizeof(m_stillShadingFrame));
        std::memcpy(m_stillShadingFrame, &frame, sizeof(frame));
        m_stillShadingValid = true;
    }
    const ka_ulo_sa_output *StillShading() const
    {
        return &m_stillShading;
    }
    const RoadFrame &Road(UINT32 index) const
    {
        return m_roadFrames[index];
    }
    void Place(UINT32 index, const ka_isp_vyr_run_kernel_list *list, ka_isp_vyr_input_params *input)
    {
        PlaceRoadFrame(index, list, input);
    }
};

// The whole 4096 x 3072 array, as the sensor mode of the still and the 30 fps video reads it, unscaled.
constexpr ulo_sensor_frame_params kWholeArray = {0, 0, 4096, 3072, 1, 1, 1, 1};

ka_isp_vyr_resolution_info History(int32_t top, int32_t bottom, int32_t left = 0, int32_t right = 0)
{
    ka_isp_vyr_resolution_info h = {};
    h.input_width = 4096;
    h.input_height = 3072;
    h.input_crop = {left, top, right, bottom};
    h.output_width = 4096 - left - right;
    h.output_height = 3072 - top - bottom;
    return h;
}

bool SameFrame(const ulo_sensor_frame_params &a, const ulo_sensor_frame_params &b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
} // namespace

TEST(RoadFrame, TheRoadsCropOnTheArrayFromItsShadingKernelsHistory)
{
    struct Case
    {
        const char *name;
        ka_isp_vyr_resolution_info history;
        ulo_sensor_frame_params sensor;
        bool placed;
        ulo_sensor_frame_params road;
    } cases[] = {
        {"the video road's feeder cuts the 16:9 band",
         History(384, 384),
         kWholeArray,
         true,
         {0, 384, 4096, 2304, 1, 1, 1, 1}},
        {"the still road reads the whole array", History(0, 0), kWholeArray, true, kWholeArray},
        {"a binned mode keeps the sensor's scaling",
         History(384, 384),
         {0, 384, 4096, 2304, 1, 2, 1, 2},
         true,
         {0, 384, 4096, 2304, 1, 2, 1, 2}},
        {"a side crop", History(0, 0, 512, 512), kWholeArray, true, {512, 0, 3072, 3072, 1, 1, 1, 1}},
        {"one row left", History(1535, 1536), kWholeArray, true, {0, 1535, 4096, 1, 1, 1, 1, 1}},
        {"no row left", History(1536, 1536), kWholeArray, false, {}},
        {"a negative crop", History(-1, 0), kWholeArray, false, {}},
        {"a crop past the frame", History(0, 3073), kWholeArray, false, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ulo_sensor_frame_params road = {9, 9, 9, 9, 9, 9, 9, 9};
        const ulo_sensor_frame_params before = road;
        ASSERT_EQ(c.placed, CAdvCI3ABase::RoadFrameOnArray(c.sensor, &c.history, &road));
        EXPECT_TRUE(SameFrame(c.placed ? c.road : before, road));
    }
    ulo_sensor_frame_params road = {};
    EXPECT_FALSE(CAdvCI3ABase::RoadFrameOnArray(kWholeArray, nullptr, &road));
}

// The record's fields are 16 bits: a frame that ends on the last value a field holds is placed, one past is not.
TEST(RoadFrame, AFrameEndsWithinTheRecordsFields)
{
    struct Case
    {
        int32_t width, left;
        bool placed;
    } cases[] = {
        {65535, 0, true},
        {65536, 0, false},
        {65535, 1, true},
        {65536, 1, false},
    };
    for (const Case &c : cases)
    {
        ka_isp_vyr_resolution_info h = History(0, 0);
        h.input_width = c.width;
        h.input_crop.left = c.left;
        ulo_sensor_frame_params road = {};
        EXPECT_EQ(c.placed, CAdvCI3ABase::RoadFrameOnArray(kWholeArray, &h, &road)) << c.width << " " << c.left;
    }
}

TEST(RoadFrame, EachRoadsRunGetsItsOwnFrameAndTheStillItsOwnTable)
{
    ka_isp_vyr_resolution_info band = History(384, 384), whole = History(0, 0);
    ka_isp_vyr_run_kernels videoKernels[2] = {}, stillKernels[2] = {};
    videoKernels[0].kernel_uuid = stillKernels[0].kernel_uuid = kOtherKernel;
    videoKernels[1].kernel_uuid = stillKernels[1].kernel_uuid = kShadingKernel;
    for (ka_isp_vyr_run_kernels *k : {&videoKernels[0], &videoKernels[1], &stillKernels[0], &stillKernels[1]})
        k->enable = KA_ISP_VYR_KERNEL_ENABLED;
    videoKernels[0].resolution_history = &whole; // the feeder sees the whole array before its crop
    videoKernels[1].resolution_history = &band;
    stillKernels[0].resolution_history = stillKernels[1].resolution_history = &whole;
    ka_isp_vyr_run_kernel_list video = {}, still = {};
    video.run_kernels = videoKernels;
    video.count = 2;
    still.run_kernels = stillKernels;
    still.count = 2;
    const ka_ulo_sa_output published = {};

    RoadController controller;
    // Without the graph's sensor frame parameters a run's input stays as it was.
    ka_isp_vyr_input_params input = {};
    input.sa = &published;
    controller.Place(0, &video, &input);
    EXPECT_EQ(nullptr, input.sensor_frame);
    EXPECT_EQ(&published, input.sa);
    EXPECT_FALSE(controller.Road(0).valid);

    controller.GiveGraphFrame(kWholeArray);
    controller.Place(0, &video, &input);
    ASSERT_NE(nullptr, input.sensor_frame);
    EXPECT_EQ(0, input.sensor_frame->x);
    EXPECT_EQ(384, input.sensor_frame->y);
    EXPECT_EQ(4096, input.sensor_frame->width);
    EXPECT_EQ(2304, input.sensor_frame->height);
    ASSERT_TRUE(controller.Road(0).valid);
    const ulo_sensor_frame_params bandFrame = {0, 384, 4096, 2304, 1, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(controller.Road(0).params, &bandFrame, sizeof(bandFrame)));
    // The adaptor compares 16 bytes: the record's 12 and zeros.
    for (size_t i = sizeof(bandFrame); i < sizeof(controller.Road(0).params); ++i)
        EXPECT_EQ(0, controller.Road(0).params[i]);
    EXPECT_EQ(&published, input.sa); // the video keeps the published table

    // The still road without a table of its own keeps the published one; with one made for its frame it takes it;
    // one made for another frame is not its.
    input = {};
    input.sa = &published;
    controller.Place(1, &still, &input);
    ASSERT_NE(nullptr, input.sensor_frame);
    EXPECT_EQ(0, input.sensor_frame->y);
    EXPECT_EQ(3072, input.sensor_frame->height);
    EXPECT_EQ(0, std::memcmp(controller.Road(1).params, &kWholeArray, sizeof(kWholeArray)));
    EXPECT_EQ(&published, input.sa);
    controller.GiveStillShading(bandFrame);
    controller.Place(1, &still, &input);
    EXPECT_EQ(&published, input.sa);
    controller.GiveStillShading(kWholeArray);
    controller.Place(1, &still, &input);
    EXPECT_EQ(controller.StillShading(), input.sa);
    // A video run never takes the still's table, and a run without a shading result gets none.
    input = {};
    input.sa = &published;
    controller.Place(0, &video, &input);
    EXPECT_EQ(&published, input.sa);
    input = {};
    controller.Place(1, &still, &input);
    EXPECT_EQ(nullptr, input.sa);
}

TEST(RoadFrame, AListWithoutAnEnabledShadingKernelPlacesNothing)
{
    ka_isp_vyr_resolution_info band = History(384, 384);
    ka_isp_vyr_run_kernels kernels[1] = {};
    kernels[0].resolution_history = &band;
    ka_isp_vyr_run_kernel_list list = {};
    list.run_kernels = kernels;
    list.count = 1;
    struct Case
    {
        const char *name;
        uint32_t uuid;
        int32_t enable;
    } cases[] = {
        {"another kernel", kOtherKernel, KA_ISP_VYR_KERNEL_ENABLED},
        {"a disabled shading kernel", kShadingKernel, KA_ISP_VYR_KERNEL_DISABLED},
        {"a bypassed shading kernel", kShadingKernel, KA_ISP_VYR_KERNEL_BYPASS},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        RoadController controller;
        controller.GiveGraphFrame(kWholeArray);
        kernels[0].kernel_uuid = c.uuid;
        kernels[0].enable = c.enable;
        ka_isp_vyr_input_params input = {};
        controller.Place(0, &list, &input);
        EXPECT_EQ(nullptr, input.sensor_frame);
        EXPECT_FALSE(controller.Road(0).valid);
    }
}
