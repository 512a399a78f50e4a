#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ABase.h"

#include "common/timehelpers.h"
#include "sim/tuningfiles/sim_tuningfiles.h"

#include "ks_control_stub.h"

#include <platform/crt.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The driver as the base sees it: the pipeline-depth property and the method-10 exchange.
class FakeDriver final : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG length,
                                         ULONG *returned) override
    {
        ++propertyCalls;
        if (!IsEqualGUID(property->Set, KSPROPSETID_OrvexSensor) || property->Id != kSensorPropertyPipelineDepth ||
            length != 4)
            return E_INVALIDARG;
        if (FAILED(depthResult))
            return depthResult;
        memcpy(data, &depthValue, 4);
        *returned = 4;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG length, ULONG *returned) override
    {
        if (!IsEqualGUID(method->Set, KSMETHODSETID_OrvexDriver) || method->Id != kDriverMethod10)
            return E_INVALIDARG;
        lengths.push_back(length);
        if (length < kMethod10HeaderSize + payload || answerMoreDataAlways)
        {
            *returned = kMethod10HeaderSize + payload;
            return kHresultMoreData;
        }
        memset(static_cast<BYTE *>(data) + kMethod10HeaderSize, 0x5A, payload);
        if (claimedSize != 0)
            memcpy(static_cast<BYTE *>(data) + 12, &claimedSize, 4);
        *returned = length;
        return S_OK;
    }
    HRESULT depthResult = S_OK;
    UINT32 depthValue = 0;
    int propertyCalls = 0;
    UINT32 payload = 0;
    bool answerMoreDataAlways = false;
    UINT32 claimedSize = 0; // a size word the driver writes into its answer
    std::vector<ULONG> lengths;
};

class TestController : public CAdvCI3ABase
{
  public:
    explicit TestController(const CAdvCISensorInfo *info = nullptr) : CAdvCI3ABase(nullptr, info, nullptr)
    {
    }
    void Bind(IKsControl *control, UINT32 cachedDepth)
    {
        m_ksControl = control;
        m_sensorPipelineDepth = cachedDepth;
    }
    HANDLE GetEvent(UINT32) override
    {
        return nullptr;
    }
    void SetAeMode(UINT32 mode)
    {
        m_controlState.aeMode = mode;
    }
};

TEST(CAdvCI3ABase, KaErrToHResult)
{
    struct Case
    {
        ka_err err;
        HRESULT hr;
    } cases[] = {
        {0, S_OK},
        {2, E_FAIL},
        {4, E_OUTOFMEMORY},
        {8, static_cast<HRESULT>(0x80040108)},
        {16, static_cast<HRESULT>(0x80040110)},
        {32, E_INVALIDARG},
        {1, E_UNEXPECTED},
        {64, E_UNEXPECTED},
        {128, E_UNEXPECTED},
        {-1, E_UNEXPECTED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KaErrToHResult(c.err), c.hr) << c.err;
}

TEST(CAdvCI3ABase, ConstructionValues)
{
    struct Case
    {
        const char *module;
        const char *sensor;
        UINT32 exposures;
    } cases[] = {{"MDSVE", "SIMS4K", 2}, {"SVE", "SIMS4K", 2}, {"SVE2", "SIMS4K", 1}, {"QHWX9001", "SIMS4K", 1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.module);
        CAdvCISensorInfo info = {};
        strcpy_s(info.moduleString, sizeof(info.moduleString), c.module);
        strcpy_s(info.sensorName, sizeof(info.sensorName), c.sensor);
        TestController controller(&info);
        EXPECT_EQ(controller.GetMaxExposures(), c.exposures);
        EXPECT_EQ(controller.GetExposureHistoryEntry(0).result.num_exposures, c.exposures);
    }
    TestController controller;
    EXPECT_EQ(controller.GetSensorPipelineDepth(), 4u);
    for (UINT32 slot = 0; slot < kStatisticsSlots; ++slot)
        for (UINT32 buffer = 0; buffer < kStatisticsBuffersPerSlot; ++buffer)
            ASSERT_NE(controller.GetStatisticsBuffer(slot, buffer), nullptr);
    EXPECT_EQ(controller.GetStatisticsBuffer(kStatisticsBufferSize - 1, 0), nullptr);
    EXPECT_EQ(controller.GetStatisticsBuffer(7, 3)[kStatisticsBufferSize - 1], 0);
    EXPECT_EQ(WaitForSingleObject(controller.GetResultsReadyEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Kernel sets in the order video, video, still, still, still, still, video.
    const bool video[kKernelSetCount] = {true, true, false, false, false, false, true};
    for (UINT32 i = 0; i < kKernelSetCount; ++i)
        EXPECT_EQ(dynamic_cast<CVideoPipeKernelSet *>(controller.GetKernelSet(i)) != nullptr, video[i]) << i;
    EXPECT_EQ(controller.GetKernelSet(kKernelSetCount), nullptr);
    EXPECT_EQ(*controller.ResetAndGetWord(), 0u);
    EXPECT_EQ(controller.ControllerOperation30(), E_NOTIMPL);
    EXPECT_EQ(controller.ControllerQuery31(), 0xFFFFFFFFu);
    EXPECT_EQ(controller.GetIrPathFlag(), 0);
    EXPECT_EQ(controller.GetLtmForStream(3), nullptr);
}

TEST(CAdvCI3ABase, PipelineDepthFromTheDriver)
{
    struct Case
    {
        HRESULT hr;
        UINT32 value;
        UINT32 depth;
    } cases[] = {{S_OK, 4u << 16, 4}, {S_OK, 3u << 16, 3}, {S_OK, 4, 3}, {E_FAIL, 0, 4}};
    for (const Case &c : cases)
    {
        FakeDriver driver;
        driver.depthResult = c.hr;
        driver.depthValue = c.value;
        TestController controller;
        controller.Bind(&driver, 0);
        EXPECT_EQ(controller.GetSensorPipelineDepth(), c.depth);
        EXPECT_EQ(controller.GetSensorPipelineDepth(), c.depth);
        EXPECT_EQ(driver.propertyCalls, 1); // cached after the first answer
    }
}

struct AeResult
{
    ka_ulo_ae_exposure_params params[2] = {};
    ka_ulo_ae_sensor_params sensor[2] = {};
    ka_ulo_ae_exposure_result exposures[2] = {};
    uint8_t weights[12] = {};
    ka_ulo_ae_weight_grid grid = {4, 3, weights};
    ka_ulo_ae_flash flash = {2, 50};
    ka_ulo_ae_results result = {};
    explicit AeResult(UINT32 time, UINT32 count = 1)
    {
        for (UINT32 i = 0; i < 2; ++i)
        {
            params[i].exposure_time = time + i;
            sensor[i].coarse_integration_time = static_cast<uint16_t>(time + i);
            exposures[i] = {i, &params[i], &sensor[i], 0.5f, 1, 1, nullptr};
        }
        memset(weights, static_cast<int>(time), sizeof(weights));
        result.exposures = exposures;
        result.num_exposures = count;
        result.weight_grid = &grid;
        result.flashes = &flash;
    }
};

TEST(CAdvCI3ABase, FirstAeResultFillsTheWholeHistory)
{
    struct Case
    {
        UINT32 depthValue;
        UINT32 depth;
        UINT32 indexAfterFirst;
    } cases[] = {{3u << 16, 3, 0}, {4u << 16, 4, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.depth);
        FakeDriver driver;
        driver.depthValue = c.depthValue;
        TestController controller;
        controller.Bind(&driver, 0);
        controller.SetAeMode(7);
        AeResult first(100);
        controller.RecordAeResult(&first.result);
        // Depth 3 writes 1, 2, 0; depth 4 writes 1, 2, 3, 0: every used entry holds the first result.
        EXPECT_EQ(controller.GetExposureHistoryIndex(), c.indexAfterFirst);
        for (UINT32 i = 0; i < c.depth; ++i)
        {
            const ExposureHistoryEntry &e = controller.GetExposureHistoryEntry(i);
            EXPECT_EQ(e.params[0].exposure_time, 100u) << i;
            EXPECT_EQ(e.state.aeMode, 7u);
            EXPECT_EQ(e.result.exposures[0].exposure, &e.params[0]);
            ASSERT_NE(e.grids[0].weights, nullptr);
            EXPECT_NE(e.grids[0].weights, first.weights);
            EXPECT_EQ(e.grids[0].weights[11], 100);
            EXPECT_EQ(e.flash.power, 50);
        }
        if (c.depth == 3)
        {
            EXPECT_EQ(controller.GetExposureHistoryEntry(3).params[0].exposure_time, 0u);
        }
        AeResult second(200, 2);
        controller.RecordAeResult(&second.result);
        EXPECT_EQ(controller.GetExposureHistoryIndex(), 1u);
        EXPECT_EQ(controller.GetExposureHistoryEntry(1).params[1].exposure_time, 201u);
        EXPECT_EQ(controller.GetExposureHistoryEntry(1).sensor[1].coarse_integration_time, 201);
        EXPECT_EQ(controller.GetExposureHistoryEntry(0).params[0].exposure_time, 100u);
        EXPECT_EQ(controller.GetExposureHistoryEntry(2).params[0].exposure_time, 100u);

        AeResult many(250, 10);
        controller.RecordAeResult(&many.result);
        EXPECT_EQ(controller.GetExposureHistoryEntry(2).result.num_exposures, 2u);

        controller.FreeExposureHistory();
        EXPECT_EQ(controller.GetExposureHistoryIndex(), 0u);
        EXPECT_EQ(controller.GetExposureHistoryEntry(1).grids[0].weights, nullptr);
        AeResult third(300);
        controller.RecordAeResult(&third.result);
        EXPECT_EQ(controller.GetExposureHistoryEntry(2).params[0].exposure_time, 300u);
    }
    TestController controller;
    controller.RecordAeResult(nullptr);
    ka_ulo_ae_results empty = {};
    controller.RecordAeResult(&empty);
    EXPECT_EQ(controller.GetExposureHistoryIndex(), 0u);
}

TEST(CAdvCI3ABase, SensorSettingsResetForgetsEveryEntrysExposure)
{
    FakeDriver driver;
    driver.depthValue = 4u << 16;
    TestController controller;
    controller.Bind(&driver, 0);
    AeResult first(100, 2);
    first.exposures[0].converged = 1;
    controller.RecordAeResult(&first.result);
    AeResult second(200, 2);
    controller.RecordAeResult(&second.result);
    ASSERT_EQ(controller.GetExposureHistoryIndex(), 1u);

    controller.ResetSensorSettingsHistory();
    EXPECT_EQ(controller.GetExposureHistoryIndex(), 0u);
    for (UINT32 i = 0; i < kExposureHistoryEntries; ++i)
    {
        SCOPED_TRACE(i);
        const ExposureHistoryEntry &e = controller.GetExposureHistoryEntry(i);
        for (UINT32 x = 0; x < kExposureHistoryExposures; ++x)
        {
            EXPECT_EQ(e.params[x].exposure_time, 0u) << x;
            EXPECT_EQ(e.sensor[x].coarse_integration_time, 0) << x;
            EXPECT_EQ(e.exposures[x].converged, 0u) << x;
            EXPECT_EQ(e.exposures[x].exposure, &e.params[x]);
            EXPECT_EQ(e.exposures[x].sensor_exposure, &e.sensor[x]);
        }
        EXPECT_EQ(e.flash.power, 0);
        EXPECT_EQ(e.result.num_flashes, 0u);
        EXPECT_EQ(e.result.exposures, e.exposures);
        EXPECT_EQ(e.result.flashes, &e.flash);
    }
    // First use again: the next result fills the whole pipeline, ending on entry 0.
    AeResult third(300);
    controller.RecordAeResult(&third.result);
    EXPECT_EQ(controller.GetExposureHistoryIndex(), 0u);
    for (UINT32 i = 0; i < 4; ++i)
        EXPECT_EQ(controller.GetExposureHistoryEntry(i).params[0].exposure_time, 300u) << i;
}

TEST(CAdvCI3ABase, CopySensorExposureCopiesTheSixFields)
{
    const ka_ulo_ae_sensor_params source = {1, 2, 3, 4, 5, 6, {7, 8, 9, 10}};
    ka_ulo_ae_sensor_params destination = {};
    CAdvCI3ABase::CopySensorExposure(&source, &destination);
    EXPECT_EQ(destination.fine_integration_time, 1);
    EXPECT_EQ(destination.frame_length, 6);
    EXPECT_EQ(destination.stage_codes[0], 0);
    CAdvCI3ABase::CopySensorExposure(nullptr, &destination);
    CAdvCI3ABase::CopySensorExposure(&source, nullptr);
}

TEST(CAdvCI3ABase, Method10SizeWordNeverExceedsTheBuffer)
{
    FakeDriver driver;
    driver.payload = 64;
    driver.claimedSize = 1u << 20;
    TestController controller;
    controller.Bind(&driver, 4);
    BYTE *buffer = controller.ReadKsMethod10();
    ASSERT_NE(buffer, nullptr);
    UINT32 size;
    memcpy(&size, buffer + 12, 4);
    EXPECT_EQ(size, 64u) << "held to the payload the buffer holds";
    // The next exchange hands the driver the buffer's real length, not the claimed one.
    ASSERT_EQ(controller.ReadKsMethod10(), buffer);
    EXPECT_EQ(driver.lengths.back(), kMethod10HeaderSize + 64);
}

TEST(CAdvCI3ABase, Method10AsksOnceForMoreData)
{
    {
        FakeDriver driver;
        driver.payload = 100;
        TestController controller;
        controller.Bind(&driver, 4);
        BYTE *buffer = controller.ReadKsMethod10();
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(driver.lengths.size(), 2u);
        EXPECT_EQ(driver.lengths[0], kMethod10HeaderSize);
        EXPECT_EQ(driver.lengths[1], kMethod10HeaderSize + 100);
        UINT32 size;
        memcpy(&size, buffer + 12, 4);
        EXPECT_EQ(size, 100u);
        BYTE *payload;
        memcpy(&payload, buffer + 16, sizeof(payload));
        EXPECT_EQ(payload, buffer + kMethod10HeaderSize);
        EXPECT_EQ(payload[99], 0x5A);
        // The buffer now fits: the next exchange needs one call.
        EXPECT_EQ(controller.ReadKsMethod10(), buffer);
        EXPECT_EQ(driver.lengths.size(), 3u);
    }
    {
        FakeDriver driver;
        driver.payload = kMethod10MaxPayload + 1;
        TestController controller;
        controller.Bind(&driver, 4);
        EXPECT_EQ(controller.ReadKsMethod10(), nullptr);
        EXPECT_EQ(driver.lengths.size(), 1u);
    }
    {
        FakeDriver driver;
        driver.payload = 8;
        driver.answerMoreDataAlways = true;
        TestController controller;
        controller.Bind(&driver, 4);
        EXPECT_EQ(controller.ReadKsMethod10(), nullptr);
        EXPECT_EQ(driver.lengths.size(), 2u);
    }
}

TEST(CAdvCI3ABase, TheTransformsControllerDerivesFromTheBase)
{
    CAdvCI3A controller;
    CAdvCI3ABase *base = &controller;
    EXPECT_FALSE(base->IsSpecialCameraKind());
    base->SetDeviceOrientation(90);
    EXPECT_EQ(controller.GetOrientation(), 90u);
    EXPECT_EQ(base->GetMaxExposures(), 1u);
}

// A controller with no driver control reads its camera configuration as the defaults instead of calling through
// a null driver.
TEST(CAdvCI3ABase, CameraConfigurationWithoutADriverKeepsTheDefaults)
{
    CAdvCI3A controller;
    EXPECT_EQ(controller.ReadCameraConfiguration(), S_OK);
    EXPECT_EQ(controller.GetSensorPipelineDepthWord(), 4u);
}

TEST(CommonTime, GetTimeSecondsAdvances)
{
    const double a = GetTimeSeconds();
    Sleep(2);
    const double b = GetTimeSeconds();
    EXPECT_GT(a, 0.0);
    EXPECT_GT(b, a);
}
} // namespace

namespace
{
TEST(CAdvCI3ABase, GainIndexesFromTheGainList)
{
    ka_ulo_ae_exposure_params params = {};
    params.stages[0] = {2, 1.0f};
    params.stages[1] = {7, 1.0f};
    params.stages[2] = {0, 1.0f};
    params.stages[3] = {3, 1.0f};
    params.num_stages = 3;
    UINT32 out[4] = {9, 9, 9, 9};
    ASSERT_TRUE(CAdvCI3ABase::ParserCMCGainIndex(&params, out));
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(out[1], 9u); // no stage of kind 1
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[3], 9u); // past the count
    params.num_stages = 1000;
    ASSERT_TRUE(CAdvCI3ABase::ParserCMCGainIndex(&params, out));
    EXPECT_EQ(out[3], 3u);
    EXPECT_FALSE(CAdvCI3ABase::ParserCMCGainIndex(nullptr, out));
    EXPECT_FALSE(CAdvCI3ABase::ParserCMCGainIndex(&params, nullptr));
}

TEST(CAdvCI3ABase, SmallServices)
{
    TestController controller;
    for (UINT32 value : {1u, 2u, 3u})
    {
        controller.StoreRgbIrAeSolution(value);
        EXPECT_TRUE(controller.IsRgbIrAeSolutionSet()) << value;
    }
    controller.StoreRgbIrAeSolution(4); // refused: the last stored value stays
    EXPECT_TRUE(controller.IsRgbIrAeSolutionSet());
    controller.StoreRgbIrAeSolution(0);
    EXPECT_FALSE(controller.IsRgbIrAeSolutionSet());
    EXPECT_EQ(controller.GetCameraStateWord(), 0u);

    std::vector<uint8_t> ulob = sim::BuildSimTuningUlob(1, 0);
    ka_binary_data blob{ulob.data(), static_cast<uint32_t>(ulob.size())};
    ASSERT_EQ(controller.ReadFaceControlTuning(&blob), S_OK);
    EXPECT_EQ(controller.GetFaceControlTuning()->values[0], 11);
    EXPECT_EQ(controller.ReadFaceControlTuning(nullptr), E_FAIL);
    EXPECT_EQ(controller.GetFaceControlTuning()->values[2], 30);
}
} // namespace
