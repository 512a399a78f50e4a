// Stream start and stop as the simulated driver's update events bring them: the running sensor mode, frame
// duration and drop rate, the capture-mode codes, and a loop that restarts without the last stream's statistics.
#include "common/timehelpers.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a_loop_controller.h"
#include "ctrl3a_test_controller.h"
#include "features/AdvCIDvs.h"
#include "features/AdvCILTMAlgo.h"
#include "ispctl/ka_isp_vyr_output.h"

#include <platform/mf_guids.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace
{
const std::string kTuningFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
const std::string kNvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";
const GUID kStreamStart = {0x0A75C21A, 0x9EA6, 0x4CF8, {0x85, 0x31, 0x25, 0x29, 0x4C, 0x19, 0x56, 0x72}};

class StreamController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using CAdvCI3A::m_binning;
    using CAdvCI3A::m_cropSize;
    using CAdvCI3A::m_lastTuningModes;
    using CAdvCI3A::m_modeOutputSize;
    using CAdvCI3A::m_sensorModeClass;
    using CAdvCI3A::m_sensorModeWord;
    using LoopControllerBase::LoopControllerBase;
    void SetCaptureMode(UINT32 mode)
    {
        m_captureMode = mode;
    }
    UINT32 CaptureModeWord() const
    {
        return m_captureMode;
    }
    float CaptureFloat() const
    {
        return m_captureFloat;
    }
    UINT32 CaptureCompanion() const
    {
        return m_captureCompanion;
    }
    void SetAePriority(UINT32 priority)
    {
        m_aePriority = priority;
    }
    void SetTorchState(UINT32 state)
    {
        m_torchState = state;
    }
    UINT32 LastIslFrame() const
    {
        return m_lastIslFrame;
    }
    // A focus region taken over from AF mode 3, with its locks and its stored rectangle.
    void SetRegion()
    {
        m_regionValid = 1;
        m_aeLocked = 1;
        m_afLockRequested = 1;
        m_aeRegionLock = 1;
        CameraControlFields &c = const_cast<CameraControlFields &>(GetCameraControls());
        c.focusLock = 1;
        c.exposureLock = 1;
        c.focusLockRequested = 1;
        c.regionPixels[2] = 960;
        c.lastRegion[0] = 1;
        m_focusModeBeforeRegion = 3;
        ApplyAfMode(4, 1);
    }
    bool RegionCleared() const
    {
        const CameraControlFields &c = GetCameraControls();
        return m_regionValid == 0 && m_aeLocked == 0 && m_afLockRequested == 0 && m_aeRegionLock == 0 &&
               c.focusLock == 0 && c.exposureLock == 0 && c.focusLockRequested == 0 && c.regionPixels[2] == 0 &&
               c.lastRegion[0] == 0;
    }
    UINT32 AfModeNow() const
    {
        return m_afMode;
    }
    HRESULT PrepareEvBracketing(UINT32 useThree) override
    {
        bracketings += useThree;
        return S_OK;
    }
    void FinishTriggerSequence() override
    {
        ++finishedSequences;
    }
    bool IsTriggerSequencerIdle() const override
    {
        return !sequencerActive;
    }
    void SetBurstIsp(UINT32 on = 1)
    {
        m_burstIspSwitch = on;
    }
    // The shading result's fresh mark as each run saw it (0xFF: no shading result).
    std::vector<UINT32> seenUpdated;
    // Whether another thread, as the 3A step's or an ISP update's would, finds the lock taken: the caller holds it.
    static bool HeldHere(CRITICAL_SECTION *lock)
    {
        BOOL free = FALSE;
        std::thread probe([&] {
            free = TryEnterCriticalSection(lock);
            if (free)
                LeaveCriticalSection(lock);
        });
        probe.join();
        return free == FALSE;
    }
    bool PipelineLockHeld()
    {
        return HeldHere(&m_pipelineLock);
    }
    bool StepLockHeld()
    {
        return HeldHere(&m_mainLock);
    }
    // As before the stream's first 3A step: no shading result held.
    void DropShadingResult()
    {
        m_ispInput.sa = nullptr;
    }
    // Whether each run's last preparation, and each format choice, came under the pipeline lock; whether each
    // shading run came under the 3A step's lock.
    bool probeLocks = false;
    std::vector<bool> preparedUnderLock, formatUnderLock, shadingUnderStepLock;
    void OnBeforeSaRun() override
    {
        if (probeLocks)
            shadingUnderStepLock.push_back(StepLockHeld());
        CAdvCI3A::OnBeforeSaRun();
    }
    void PrepareIspInput(ka_isp_vyr_input_params *input) override
    {
        seenUpdated.push_back(input->sa != nullptr ? input->sa->updated : 0xFF);
        if (probeLocks)
            preparedUnderLock.push_back(PipelineLockHeld());
        CAdvCI3A::PrepareIspInput(input);
    }
    using CAdvCI3A::SelectOutputFormatCode;
    HRESULT SelectOutputFormatCode(UINT32 useCase) override
    {
        if (probeLocks)
            formatUnderLock.push_back(PipelineLockHeld());
        return CAdvCI3A::SelectOutputFormatCode(useCase);
    }
    void SetBurstCapture(UINT32 flag)
    {
        m_burstCaptureFlag = flag;
    }
    UINT32 bracketings = 0;
    UINT32 finishedSequences = 0;
    bool sequencerActive = false;
    void SetModule(const GUID &module)
    {
        m_sensorInfo.moduleId = module;
    }
    void SetIspInputSize(UINT16 width, UINT16 height)
    {
        m_ispInputWidth = width;
        m_ispInputHeight = height;
    }
    void SetAfEnableWord(UINT32 value)
    {
        m_afEnable = value;
    }
    UINT32 AfFrameUse() const
    {
        return m_afFrameUse;
    }
    void ClearFrameRateWords()
    {
        m_highFrameRate = 0;
        m_afFrameUse = 0;
    }
    void SetExternalDescriptorWord(UINT32 useCase, UINT32 external)
    {
        m_pendingConfig[0] = useCase;
        m_pendingConfig[6] = external;
    }
};

class StreamTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    // A stream-start update with the record's words changed as given.
    void QueueStart(StreamController &controller, UINT32 rate, UINT32 kind, UINT32 hdrRequest = 0)
    {
        std::vector<BYTE> record = orvex::simcamera::Sim3AStreamConfiguration(rate);
        memcpy(record.data() + 4, &kind, sizeof(kind));
        memcpy(record.data() + 44 * 4, &hdrRequest, sizeof(hdrRequest));
        BYTE event[ORVEX_SIM3A_UPDATE_EVENT_SIZE] = {};
        memcpy(event, &kStreamStart, sizeof(kStreamStart));
        memcpy(event + 16, record.data(), record.size());
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_QUEUE_UPDATE, event, sizeof(event)), S_OK);
        controller.OnISPUpdate();
    }
    // The loop started on the controller and one frame run, so the updates have published results.
    void StartWithResults(StreamController &controller)
    {
        ASSERT_EQ(loop.Start(&controller), S_OK);
        ctrl3a_loop::LoopFrame frame;
        ASSERT_TRUE(loop.Step(&frame));
    }
    // A list of the one enabled kernel given.
    static ka_isp_vyr_run_kernel_list OneKernel(ka_isp_vyr_run_kernels *kernel, UINT32 uuid)
    {
        *kernel = {};
        kernel->kernel_uuid = uuid;
        kernel->enable = 1;
        ka_isp_vyr_run_kernel_list list = {};
        list.count = 1;
        list.run_kernels = kernel;
        return list;
    }
    UINT32 StepsToConverge(StreamController &controller, UINT32 frames)
    {
        UINT32 from = 0;
        for (UINT32 f = 1; f <= frames; ++f)
        {
            ctrl3a_loop::LoopFrame frame;
            EXPECT_TRUE(loop.Step(&frame));
            if (controller.IsAeConverged() == 0)
                from = 0;
            else if (from == 0)
                from = f;
        }
        return from;
    }
};

TEST_F(StreamTest, SensorModeTimingAndWindow)
{
    struct Case
    {
        UINT32 rate, mode;
        UINT16 frameLength, blanking;
        UINT16 window[4];
        BYTE scale0;
    } const cases[] = {
        {30, 1, 3200, 3200 - 2304, {6, 384 + 6, 4084, 2292}, 255},
        // Binned: 2048 x 1152 from the 4096 x 2304 crop.
        {60, 2, 1600, 1600 - 1152, {12, 384 + 12, 4072, 2280}, 127},
    };
    for (const Case &c : cases)
    {
        StreamController controller(&loop);
        ASSERT_EQ(loop.Start(&controller), S_OK);
        loop.StopStream();
        loop.StartStream(c.rate, c.mode);
        EXPECT_EQ(controller.GetStreamState(), 0u) << c.mode;
        // The start-up's id-18 read reaches the sensor node.
        EXPECT_EQ(controller.GetSensorNodeWord(), 1u);
        const ka_ulo_ae_sensor_descriptor &d = controller.GetSensorDescriptor();
        EXPECT_FLOAT_EQ(d.pixel_clock, 422.4f);
        EXPECT_EQ(d.line_length, 4400);
        EXPECT_EQ(d.stats_line_end, c.frameLength);
        EXPECT_EQ(d.stats_line_start, c.blanking);
        EXPECT_EQ(d.coarse_integration_min, 1);
        EXPECT_EQ(d.coarse_integration_margin, 8);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(controller.GetStatisticsWindow()[i], c.window[i]) << c.mode << " word " << i;
        EXPECT_EQ(controller.GetStatisticsWindowScale()[0], c.scale0);
        EXPECT_EQ(controller.GetStreamConfiguration()[0], c.rate);
        EXPECT_EQ(controller.GetStreamConfiguration()[2], 1920u);
        EXPECT_EQ(controller.GetStreamConfiguration()[3], 1080u);
        EXPECT_EQ(controller.GetCurrentCameraConfig()[96], 1920u);
        loop.Close();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
}

// The module and the platform choose the AE descriptor's mode flag and the statistics window.
TEST_F(StreamTest, SensorModeFlagAndWindowByModuleAndPlatform)
{
    const GUID flag2 = {0xEF09E4AE, 0x37DC, 0x4AC3, {0x8E, 0xF2, 0x8A, 0xE7, 0x93, 0xFA, 0x73, 0x7E}};
    const GUID wholeA = {0xCD59E198, 0xF241, 0x4ACD, {0xBB, 0x6D, 0x16, 0xCB, 0x97, 0x7E, 0x5D, 0xDC}};
    const GUID wholeB = {0x27F71747, 0xE01C, 0x4664, {0x97, 0x62, 0x4E, 0x62, 0xAA, 0x2C, 0x84, 0x4A}};
    const GUID other = {0xEF09E4AE, 0x37DC, 0x4AC3, {0x8E, 0xF2, 0x8A, 0xE7, 0x93, 0xFA, 0x73, 0x7F}};
    struct Case
    {
        const char *name;
        GUID module;
        UINT32 platform;
        UINT16 ispWidth, ispHeight;
        UINT16 modeFlag;
        UINT16 window[4];
        BYTE scale[4];
    } const cases[] = {
        // Binned mode 2: 2048 x 1152 out of the 4096 x 2304 crop.
        {"plain", other, 0, 0, 0, 0, {12, 384 + 12, 4072, 2280}, {127, 255, 127, 255}},
        {"mode flag 2", flag2, 0, 0, 0, 2, {12, 384 + 12, 4072, 2280}, {127, 255, 127, 255}},
        {"whole frame A", wholeA, 0, 0, 0, 0, {0, 0, 2048, 1152}, {255, 255, 255, 255}},
        {"whole frame B", wholeB, 0, 0, 0, 0, {0, 0, 2048, 1152}, {255, 255, 255, 255}},
        {"platform 13", other, 13, 1920, 1080, 0, {0, 0, 1920, 1080}, {127, 255, 127, 255}},
        {"platform 14", other, 14, 1920, 1080, 0, {0, 0, 1920, 1080}, {127, 255, 127, 255}},
        {"platform 12", other, 12, 1920, 1080, 0, {12, 384 + 12, 4072, 2280}, {127, 255, 127, 255}},
        {"platform 15", other, 15, 1920, 1080, 0, {12, 384 + 12, 4072, 2280}, {127, 255, 127, 255}},
        {"platform 13, crop not known", other, 13, 0, 1080, 0, {12, 384 + 12, 4072, 2280}, {127, 255, 127, 255}},
        {"platform 13, whole-frame module", wholeA, 13, 1920, 1080, 0, {0, 0, 2048, 1152}, {255, 255, 255, 255}},
    };
    for (const Case &c : cases)
    {
        StreamController controller(&loop);
        ASSERT_EQ(loop.Start(&controller), S_OK);
        loop.StopStream();
        loop.StartStream(60, 2);
        controller.SetModule(c.module);
        controller.SetIspInputSize(c.ispWidth, c.ispHeight);
        CAdvCI3A::SetPlatformCode(c.platform);
        EXPECT_EQ(controller.ReadSensorModeData(), S_OK) << c.name;
        CAdvCI3A::SetPlatformCode(0);
        EXPECT_EQ(controller.GetSensorDescriptor().mode_value, c.modeFlag) << c.name;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(controller.GetStatisticsWindow()[i], c.window[i]) << c.name << " word " << i;
            EXPECT_EQ(controller.GetStatisticsWindowScale()[i], c.scale[i]) << c.name << " scale " << i;
        }
        loop.Close();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
}

// A record whose timing would divide by zero is refused: the start ends with the stream still stopped.
TEST_F(StreamTest, SensorModeRecordWithZeroDivisorRefused)
{
    struct Case
    {
        const char *name;
        size_t offset, size;
    } const cases[] = {{"pixel clock", 0, 4},         {"line length", 4, 2},       {"frame length", 6, 2},
                       {"horizontal binning", 28, 1}, {"vertical binning", 29, 1}, {"output width", 24, 2}};
    for (const Case &c : cases)
    {
        StreamController controller(&loop);
        ASSERT_EQ(loop.Start(&controller), S_OK);
        const ka_ulo_ae_sensor_descriptor before = controller.GetSensorDescriptor();
        loop.StopStream();
        std::vector<BYTE> record = orvex::simcamera::Sim3AModeRecord(1, 30);
        memset(record.data() + c.offset, 0, c.size);
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_MODE_RECORD, record.data(), static_cast<ULONG>(record.size())), S_OK);
        loop.StartStream(30, 1);
        EXPECT_EQ(controller.GetStreamState(), 2u) << c.name;
        EXPECT_EQ(controller.ReadSensorModeData(), E_FAIL) << c.name;
        EXPECT_EQ(memcmp(&before, &controller.GetSensorDescriptor(), sizeof(before)), 0) << c.name;
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_MODE_RECORD, nullptr, 0), S_OK);
        loop.StartStream(30, 1);
        EXPECT_EQ(controller.GetStreamState(), 0u) << c.name;
        loop.Close();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
}

TEST_F(StreamTest, FrameDurationDropRateAndCaptureValue)
{
    struct Case
    {
        UINT32 rate, kind, aePriority;
        INT32 durationUs;
        UINT32 dropRate, captureValue;
    } const cases[] = {
        {120, 0, 1, 8130, 4, 0}, {60, 0, 1, 16129, 2, 0}, {25, 0, 1, -1, 0, 0},
        {30, 0, 1, -1, 0, 0},    {0, 0, 0, 33333, 0, 0},  {24, 0, 0, 41666, 0, 0},
        {30, 2, 1, 33333, 0, 3}, {30, 3, 1, -1, 0, 2},    {30, 1, 1, -1, 0, 1},
    };
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    for (const Case &c : cases)
    {
        loop.StopStream();
        controller.SetAePriority(c.aePriority);
        controller.SetCaptureMode(c.kind);
        QueueStart(controller, c.rate, c.kind);
        EXPECT_EQ(controller.GetFrameDurationUs(), c.durationUs) << c.rate << " fps kind " << c.kind;
        EXPECT_EQ(controller.GetDropRate(), c.dropRate) << c.rate << " fps kind " << c.kind;
        EXPECT_EQ(controller.GetCaptureModeValue(), c.captureValue) << c.rate << " fps kind " << c.kind;
    }
}

// A stream start while the torch is lit (state 1) turns the flash off for a still stream, the one whose capture
// value makes the AE input's frame use 1, whatever the flash mode was; other streams and an unlit torch keep it.
TEST_F(StreamTest, ATorchLitAtAStillStreamsStartTurnsItsFlashOff)
{
    struct Case
    {
        UINT32 torch, kind, flashBefore, flashAfter;
    } const cases[] = {
        {1, 1, 0, 2}, {1, 1, 1, 2}, {1, 1, 2, 2}, {1, 0, 0, 0}, {1, 0, 1, 1},
        {1, 3, 0, 0}, {2, 1, 0, 0}, {2, 1, 1, 1}, {3, 1, 0, 0},
    };
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    for (const Case &c : cases)
    {
        loop.StopStream();
        controller.SetCaptureMode(c.kind);
        controller.SetTorchState(c.torch);
        controller.GetAeInput()->flash_mode = c.flashBefore;
        QueueStart(controller, 30, c.kind);
        EXPECT_EQ(controller.GetAeInput()->frame_use, c.kind == 1 ? 1u : c.kind == 3 ? 2u : 0u) << c.kind;
        EXPECT_EQ(controller.GetAeInput()->flash_mode, c.flashAfter)
            << "torch " << c.torch << " kind " << c.kind << " flash " << c.flashBefore;
    }
}

// A frame whose own settings are not published when a pin asks for them takes the latest published entry; before the
// stream's first 3A step that is the stream start's: the exposure its first run sent the sensor, with its 3A results.
TEST_F(StreamTest, TheStartsSettingsStandForTheFramesBeforeTheFirstStep)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    loop.StopStream();
    controller.SetCaptureMode(0);
    QueueStart(controller, 30, 0);
    BYTE sent[20] = {};
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_LAST_EXPOSURE, sent, sizeof(sent), KSPROPERTY_TYPE_GET), S_OK);
    UINT32 sentTime = 0;
    memcpy(&sentTime, sent + 16, sizeof(sentTime));
    ASSERT_NE(sentTime, 0u);
    CIspSettingsQueue &queue = controller.GetFrameSettingsQueue();
    for (const UINT32 frame : {1u, 2u})
    {
        IspFrameKey key = {};
        key.frameNumber = frame;
        IspSettingsEntry *entry = nullptr;
        bool fellBack = false;
        const UINT32 index = queue.GetEntryForFrame(&key, &entry, &fellBack);
        ASSERT_NE(index, kIspNoEntry) << frame;
        ASSERT_NE(entry, nullptr) << frame;
        EXPECT_TRUE(fellBack) << frame;
        EXPECT_EQ(entry->state, 2u) << frame;
        EXPECT_EQ(entry->frameKey.frameNumber, 0u) << frame;
        // The sensor takes the exposure in 100 ns.
        EXPECT_EQ(entry->exposureTime * 10, sentTime) << frame;
        EXPECT_GT(entry->analogGain, 0.0f) << frame;
        EXPECT_EQ(entry->runFlag, 1u) << frame;
        EXPECT_EQ(queue.ReleaseEntry(index, &entry), S_OK) << frame;
    }
}

// A timing-only update takes the record and the sensor timing and nothing else.
TEST_F(StreamTest, TimingOnlyUpdate)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    controller.SetCaptureMode(0);
    const INT32 duration = controller.GetFrameDurationUs();
    const UINT32 value = controller.GetCaptureModeValue();
    std::vector<BYTE> record = orvex::simcamera::Sim3AModeRecord(2, 60);
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_MODE_RECORD, record.data(), static_cast<ULONG>(record.size())), S_OK);
    QueueStart(controller, 60, 5);
    EXPECT_EQ(controller.GetStreamConfiguration()[0], 60u);
    EXPECT_EQ(controller.GetStreamConfiguration()[1], 5u);
    EXPECT_EQ(controller.GetSensorDescriptor().stats_line_end, 1600);
    EXPECT_EQ(controller.GetFrameDurationUs(), duration);
    EXPECT_EQ(controller.GetCaptureModeValue(), value);
    EXPECT_EQ(controller.GetDropRate(), 0u);
}

// A timing-only update from another sensor mode moves the timing alone: the statistics window, its scale, the
// binning, the crop and the mode words of the running mode stay. A record whose clock or lengths are 0 leaves the
// previous timing; the record copy is taken either way.
TEST_F(StreamTest, TimingOnlyUpdateLeavesTheModeGeometry)
{
    struct Case
    {
        const char *name;
        size_t offset, size; // the bytes zeroed in the mode-2 record (size 0: none)
        bool timingTaken;
    } const cases[] = {{"whole record", 0, 0, true},
                       {"zero clock", 0, 4, false},
                       {"zero line", 4, 2, false},
                       {"zero frame length", 6, 2, false},
                       {"zero binning", 28, 2, true}};
    for (const Case &c : cases)
    {
        StreamController controller(&loop);
        ASSERT_EQ(loop.Start(&controller), S_OK);
        controller.m_sensorModeClass = 7;
        const ka_ulo_ae_sensor_descriptor before = controller.GetSensorDescriptor();
        UINT16 window[4];
        BYTE scale[4];
        memcpy(window, controller.GetStatisticsWindow(), sizeof(window));
        memcpy(scale, controller.GetStatisticsWindowScale(), sizeof(scale));
        const BYTE binning[2] = {controller.m_binning[0], controller.m_binning[1]};
        const UINT32 crop[2] = {controller.m_cropSize[0], controller.m_cropSize[1]};
        const UINT32 output[2] = {controller.m_modeOutputSize[0], controller.m_modeOutputSize[1]};
        const UINT32 modeWord = controller.m_sensorModeWord;
        std::vector<BYTE> record = orvex::simcamera::Sim3AModeRecord(2, 60);
        memset(record.data() + c.offset, 0, c.size);
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_MODE_RECORD, record.data(), static_cast<ULONG>(record.size())), S_OK);
        QueueStart(controller, 60, 5);
        EXPECT_EQ(controller.GetStreamConfiguration()[0], 60u) << c.name;
        const ka_ulo_ae_sensor_descriptor &after = controller.GetSensorDescriptor();
        auto u16 = [&record](size_t at) { return static_cast<UINT32>(record[at] | (record[at + 1] << 8)); };
        if (c.timingTaken)
        {
            UINT32 clock = 0;
            memcpy(&clock, record.data(), sizeof(clock));
            EXPECT_FLOAT_EQ(after.pixel_clock, static_cast<float>(clock) / 1e6f) << c.name;
            EXPECT_EQ(after.line_length, u16(4)) << c.name;
            EXPECT_EQ(after.stats_line_end, u16(6)) << c.name;
            EXPECT_EQ(after.stats_line_start, u16(6) - u16(26)) << c.name;
            EXPECT_EQ(after.fine_integration_min, u16(8)) << c.name;
            EXPECT_EQ(after.fine_integration_margin, u16(10)) << c.name;
            EXPECT_EQ(after.coarse_integration_min, u16(12)) << c.name;
            EXPECT_EQ(after.coarse_integration_margin, u16(14)) << c.name;
            EXPECT_NE(after.stats_line_end, before.stats_line_end) << c.name;
        }
        else
            EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0) << c.name;
        EXPECT_EQ(after.mode_value, before.mode_value) << c.name;
        EXPECT_EQ(memcmp(window, controller.GetStatisticsWindow(), sizeof(window)), 0) << c.name;
        EXPECT_EQ(memcmp(scale, controller.GetStatisticsWindowScale(), sizeof(scale)), 0) << c.name;
        EXPECT_EQ(controller.m_binning[0], binning[0]) << c.name;
        EXPECT_EQ(controller.m_binning[1], binning[1]) << c.name;
        EXPECT_EQ(controller.m_cropSize[0], crop[0]) << c.name;
        EXPECT_EQ(controller.m_cropSize[1], crop[1]) << c.name;
        EXPECT_EQ(controller.m_modeOutputSize[0], output[0]) << c.name;
        EXPECT_EQ(controller.m_modeOutputSize[1], output[1]) << c.name;
        EXPECT_EQ(controller.m_sensorModeWord, modeWord) << c.name;
        EXPECT_EQ(controller.m_sensorModeClass, 7u) << c.name;
        loop.Close();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
}

// The stabilisation's rolling-shutter timing is the sensor descriptor's: after a timing-only update from mode 2
// its readout ratio follows mode 2's clock, line and frame length together.
TEST_F(StreamTest, StabilisationTimingFollowsATimingOnlyUpdate)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    CAdvCIDvs *dvs = controller.GetDvs(1);
    ASSERT_NE(dvs, nullptr);
    std::vector<BYTE> record = orvex::simcamera::Sim3AModeRecord(2, 60);
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_MODE_RECORD, record.data(), static_cast<ULONG>(record.size())), S_OK);
    QueueStart(controller, 60, 5);
    const ka_ulo_ae_sensor_descriptor &d = controller.GetSensorDescriptor();
    const UINT32 in[2] = {1920, 1200}, out[2] = {1920, 1080};
    ASSERT_EQ(controller.SetDvsStreamGeometry(1, in, out, 1, nullptr), S_OK);
    const double readout = std::trunc(1200.0 * d.line_length / d.pixel_clock);
    const double frame = std::trunc(static_cast<double>(d.stats_line_end) * d.line_length / d.pixel_clock);
    EXPECT_NEAR(dvs->GetConfiguration().readoutRatio, std::min(1.0, readout / frame), 1e-6);
}

TEST_F(StreamTest, CaptureModeRequestCodes)
{
    struct Case
    {
        INT32 code, flag;
        UINT32 word, value;
        float f;
    } const cases[] = {{1, 0, 0, 0, -1.0f}, {2, 0, 2, 3, -1.0f}, {5, 0, 2, 3, -1.0f}, {8, 0, 2, 3, -1.0f},
                       {3, 0, 1, 1, 0.0f},  {3, 1, 3, 2, -1.0f}, {6, 0, 3, 2, -1.0f}, {4, 0, 0, 0, -1.0f},
                       {7, 0, 0, 0, -1.0f}, {0, 0, 0, 0, -1.0f}, {9, 0, 0, 0, -1.0f}, {-3, 0, 0, 0, -1.0f}};
    StreamController controller(&loop);
    for (const Case &c : cases)
    {
        controller.SetCaptureModeRequest(c.code, c.flag, 7);
        EXPECT_EQ(controller.CaptureModeWord(), c.word) << c.code << "/" << c.flag;
        EXPECT_EQ(controller.GetCaptureModeValue(), c.value) << c.code << "/" << c.flag;
        EXPECT_FLOAT_EQ(controller.CaptureFloat(), c.f) << c.code << "/" << c.flag;
        EXPECT_EQ(controller.CaptureCompanion(), c.word == 1 ? 0u : 1u) << c.code << "/" << c.flag;
    }
}

// The stop empties the statistics ring, whatever it held; the next start's loop runs on its own frames and
// settles again.
TEST_F(StreamTest, StopClearsTheRingAndTheLoopRestarts)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    const UINT32 first = StepsToConverge(controller, 60);
    // Two frames handed over and not yet stepped: the stop must drop them.
    const std::vector<BYTE> statistics = loop.LastStatistics();
    for (UINT32 n = 0; n < 2; ++n)
        ASSERT_TRUE(controller.ReceiveKernelStatistics(statistics.data(), static_cast<UINT32>(statistics.size()),
                                                       1000 + n, 0, 0, 1));
    loop.StopStream();
    EXPECT_EQ(controller.GetStreamState(), 2u);
    EXPECT_EQ(controller.GetPendingStatistics(), 0u);
    EXPECT_EQ(controller.GetStatisticsReadIndex(), 0u);
    EXPECT_EQ(controller.GetStatisticsWriteIndex(), 0u);
    EXPECT_EQ(controller.TakePendingFrameCount(), 0u);
    for (UINT32 slot = 0; slot < kStatisticsSlots; ++slot)
        for (UINT32 b = 0; b < kStatisticsBuffersPerSlot; ++b)
            EXPECT_EQ(controller.GetStatisticsSlot(slot).sizes[b], 0u) << slot << "/" << b;
    EXPECT_EQ(controller.GetFrameCounter(), 0xFFFFFFFFu);
    // The exposure history starts before its first entry: the next result recorded is entry 0.
    EXPECT_EQ(controller.GetExposureHistoryIndex(), 0xFFFFFFFFu);

    for (UINT32 rate : {60u, 30u})
    {
        loop.StartStream(rate, rate == 60 ? 2 : 1);
        EXPECT_EQ(controller.GetStreamState(), 0u);
        ctrl3a_loop::LoopFrame frame;
        ASSERT_TRUE(loop.Step(&frame));
        EXPECT_EQ(controller.GetCurrentFrameId(), loop.Frame()) << "the first frame after the start is its own";
        EXPECT_EQ(controller.GetFrameCounter(), 0u);
        EXPECT_NE(StepsToConverge(controller, 60), 0u) << rate << " fps";
        loop.StopStream();
    }
    printf("frames to converge at the first start: %u\n", first);
    EXPECT_NE(first, 0u);
}
} // namespace

namespace
{
// The pre-GDC update writes nothing before the stream's first 3A results (the caller learns it); after them it
// writes the parameter buffer the ISP-control layer sizes for the list, and refuses a buffer too small for it.
TEST_F(StreamTest, PregdcUpdateAfterTheFirstResults)
{
    StreamController controller(&loop);
    ASSERT_EQ(controller.Initialize(loop.Driver()), S_OK);
    ka_isp_vyr_run_kernels kernels[2] = {};
    kernels[0].kernel_uuid = 61356;
    kernels[0].enable = 1;
    kernels[1].kernel_uuid = 54605;
    kernels[1].enable = 1;
    ka_isp_vyr_run_kernel_list list = {};
    list.count = 2;
    list.run_kernels = kernels;
    std::vector<BYTE> buffer(1u << 20, 0xA5);
    UINT32 size = static_cast<UINT32>(buffer.size());
    controller.SetExternalStatisticsDescriptor(1); // the update waits for the frame's results first
    EXPECT_FALSE(controller.UpdateISPConfigPregdc(buffer.data(), &size, 0, 1, 0, &list));
    EXPECT_EQ(size, buffer.size());
    EXPECT_EQ(buffer[0], 0xA5) << "nothing written";
    controller.SetExternalStatisticsDescriptor(0);

    loop.Attach(&controller);
    loop.StartStream(30, 1);
    ctrl3a_loop::LoopFrame frame;
    ASSERT_TRUE(loop.Step(&frame));
    const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&list));
    ASSERT_GT(needed, 0u);
    UINT32 small = needed - 1;
    EXPECT_FALSE(controller.UpdateISPConfigPregdc(buffer.data(), &small, 0, 1, 0, &list));
    EXPECT_EQ(small, needed - 1);
    size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(controller.UpdateISPConfigPregdc(buffer.data(), &size, 0, 1, 0, &list));
    EXPECT_EQ(size, needed);
    EXPECT_EQ(kernels[0].metadata[0], 0) << "the video road keeps its noise-reduction kernels whole";
    // A still update: the split noise-reduction kernels are marked.
    size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(controller.UpdateISPConfigPregdc(buffer.data(), &size, 2, 1, 0, &list));
    EXPECT_EQ(size, needed);
    EXPECT_EQ(kernels[0].metadata[0], 1);
    EXPECT_EQ(kernels[1].metadata[0], 1);
}

// The input-system and post-GDC groups: each update starts its configuration's output afresh only after a stream
// setup change; the video denoiser hears of the change once, with the frame it starts from; a still runs without it.
TEST_F(StreamTest, IslAndPostgdcUpdatesFollowTheStreamSetup)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ctrl3a_loop::LoopFrame frame;
    ASSERT_TRUE(loop.Step(&frame));
    ka_isp_vyr_run_kernels kernels[2] = {};
    kernels[0].kernel_uuid = 11700;
    kernels[0].enable = 1;
    kernels[1].kernel_uuid = 64565;
    kernels[1].enable = 1;
    ka_isp_vyr_run_kernel_list list = {};
    list.count = 2;
    list.run_kernels = kernels;
    const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&list));
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> buffer(1u << 20);
    enum
    {
        ISL = 0,
        POSTGDC = 2
    };

    UINT32 size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(controller.UpdateISPConfigIsl(buffer.data(), &size, 0, 5, 0, &list));
    EXPECT_EQ(size, needed);
    EXPECT_EQ(controller.GetIspUpdateFlags(0)[ISL], 0u);
    EXPECT_EQ(controller.GetIspUpdateFlags(0)[POSTGDC], 1u);
    EXPECT_EQ(controller.LastIslFrame(), 5u);
    // A still update does not move the last input-system frame.
    size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(controller.UpdateISPConfigIsl(buffer.data(), &size, 2, 6, 0, &list));
    EXPECT_EQ(controller.LastIslFrame(), 5u);

    // A new video setup: every group of the video configuration starts afresh, the denoiser is reset once.
    EXPECT_EQ(controller.UpdateISP(4, &PINNAME_VIDEO_PREVIEW, nullptr, 0, 0), E_POINTER);
    EXPECT_EQ(controller.GetIspUpdateFlags(0)[ISL], 1u);
    for (UINT32 f : {7u, 8u})
    {
        size = static_cast<UINT32>(buffer.size());
        EXPECT_TRUE(controller.UpdateISPConfigPostgdc(buffer.data(), &size, 0, f, 0, &list));
        EXPECT_EQ(size, needed);
        EXPECT_EQ(kernels[1].metadata[0], f == 7 ? 1 : 0) << f;
        EXPECT_EQ(kernels[1].metadata[1], static_cast<INT32>(f + 1)) << f;
        EXPECT_EQ(kernels[1].enable, 1);
    }
    EXPECT_EQ(controller.GetIspUpdateFlags(0)[POSTGDC], 0u);
    size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(controller.UpdateISPConfigPostgdc(buffer.data(), &size, 2, 9, 0, &list));
    EXPECT_EQ(kernels[1].enable, 0);
    EXPECT_EQ(kernels[1].metadata[1], 2) << "a still configuration's denoiser writes the alternative format";
    EXPECT_EQ(kernels[0].metadata[1], 0);
}
} // namespace

namespace
{
TEST(KernelRanges, GroupsOfSmallLists)
{
    constexpr UINT32 A = 11700, WB = 32398, B = 54605, GDC = 41165, GDC4 = 55837, C = 64565;
    struct Case
    {
        std::vector<UINT32> uuids;
        UINT32 group;
        UINT32 first, count;
    } const cases[] = {
        {{A, WB, B, GDC, C}, CAdvCI3A::KERNELS_ISL, 0, 1},
        {{A, WB, B, GDC, C}, CAdvCI3A::KERNELS_ISL_PREGDC, 0, 3},
        {{A, WB, B, GDC, C}, CAdvCI3A::KERNELS_PREGDC, 1, 2},
        {{A, WB, B, GDC, C}, CAdvCI3A::KERNELS_POSTGDC, 3, 2},
        // Other GDC generations end the pre-GDC part too.
        {{A, WB, B, GDC4, C}, CAdvCI3A::KERNELS_PREGDC, 1, 2},
        // No white balance: the input-system part is the whole list, the pre-GDC part empty.
        {{A, B, GDC, C}, CAdvCI3A::KERNELS_ISL, 0, 4},
        {{A, B, GDC, C}, CAdvCI3A::KERNELS_PREGDC, 4, 0},
        // No GDC: the pre-GDC parts run to the end, the post-GDC part is empty.
        {{A, WB, B}, CAdvCI3A::KERNELS_ISL_PREGDC, 0, 3},
        {{A, WB, B}, CAdvCI3A::KERNELS_PREGDC, 1, 2},
        {{A, WB, B}, CAdvCI3A::KERNELS_POSTGDC, 3, 0},
        // A GDC before the white balance: the pre-GDC part still starts at the white balance.
        {{GDC, WB, B}, CAdvCI3A::KERNELS_PREGDC, 1, 2},
        {{GDC, WB, B}, CAdvCI3A::KERNELS_ISL_PREGDC, 0, 0},
        {{}, CAdvCI3A::KERNELS_POSTGDC, 0, 0},
        {{A, WB}, 7, 0, 0},
    };
    for (const Case &c : cases)
    {
        std::vector<ka_isp_vyr_run_kernels> entries(c.uuids.size());
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].kernel_uuid = c.uuids[i];
        ka_isp_vyr_run_kernel_list list = {};
        list.count = static_cast<UINT32>(entries.size());
        list.run_kernels = entries.data();
        list.tuning_bank = 9;
        const ka_isp_vyr_run_kernel_list range = CAdvCI3A::KernelRange(list, c.group);
        EXPECT_EQ(range.count, c.count) << "group " << c.group << " of " << entries.size();
        if (c.count != 0)
        {
            EXPECT_EQ(range.run_kernels, entries.data() + c.first) << "group " << c.group;
            EXPECT_EQ(range.tuning_bank, 9u);
        }
        const ka_isp_vyr_run_kernels *gdc = CAdvCI3ABase::FindGdcKernel(&list);
        const auto at = std::find(c.uuids.begin(), c.uuids.end(), GDC);
        EXPECT_EQ(gdc, at == c.uuids.end() ? nullptr : entries.data() + (at - c.uuids.begin()));
    }
    EXPECT_EQ(CAdvCI3ABase::FindGdcKernel(nullptr), nullptr);
}
} // namespace

namespace
{
// Each start sends the tuning file's first driver-table list; a start out of capture mode 1 with a region set
// drops the region and its locks and tells the driver.
TEST_F(StreamTest, StartSendsTuningListAndDropsTheRegion)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ULONG listBytes = 0;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_TUNING_LIST, &listBytes, sizeof(listBytes), KSPROPERTY_TYPE_GET), S_OK);
    // Count and the two entries after the table's separator: the table's first list.
    EXPECT_EQ(listBytes, 4u + 2 * 8);
    // The start-up sent the table's second list: the three entries before the separator.
    ULONG startupBytes = 0;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_TUNING_LIST13, &startupBytes, sizeof(startupBytes), KSPROPERTY_TYPE_GET), S_OK);
    EXPECT_EQ(startupBytes, 4u + 3 * 8);

    struct Case
    {
        UINT32 captureMode, kind;
        bool cleared;
    } const cases[] = {{1, 0, true}, {1, 2, true}, {1, 1, false}, {0, 0, false}, {2, 0, false}};
    for (const Case &c : cases)
    {
        loop.StopStream();
        controller.SetCaptureMode(c.captureMode);
        controller.SetRegion();
        ULONG before = 0, after = 0;
        loop.Knob(ORVEX_SIM3A_ECHOES, &before, sizeof(before), KSPROPERTY_TYPE_GET);
        QueueStart(controller, 30, c.kind);
        loop.Knob(ORVEX_SIM3A_ECHOES, &after, sizeof(after), KSPROPERTY_TYPE_GET);
        EXPECT_EQ(controller.RegionCleared(), c.cleared) << c.captureMode << "/" << c.kind;
        // Focus goes back to the mode the region took over.
        EXPECT_EQ(controller.AfModeNow(), c.cleared ? 3u : 4u) << c.captureMode << "/" << c.kind;
        EXPECT_EQ(after - before, c.cleared ? 1u : 0u) << c.captureMode << "/" << c.kind;
    }
}

// A use case other than 4 with the external-descriptor word takes the stream record's descriptor until the stop;
// use case 4 never does.
TEST_F(StreamTest, ExternalStatisticsDescriptorUntilTheStop)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    struct Case
    {
        UINT32 useCase, external;
        bool taken;
    } const cases[] = {{2, 1, true}, {4, 1, false}, {2, 0, false}};
    for (const Case &c : cases)
    {
        loop.StopStream();
        controller.SetExternalDescriptorWord(c.useCase, c.external);
        std::vector<BYTE> record = orvex::simcamera::Sim3AStreamConfiguration(30);
        const UINT64 address = 0x1234567800ull;
        memcpy(record.data() + 208, &address, sizeof(address));
        BYTE event[ORVEX_SIM3A_UPDATE_EVENT_SIZE] = {};
        memcpy(event, &kStreamStart, sizeof(kStreamStart));
        memcpy(event + 16, record.data(), record.size());
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_QUEUE_UPDATE, event, sizeof(event)), S_OK);
        controller.OnISPUpdate();
        EXPECT_EQ(controller.GetStreamState(), 0u);
        EXPECT_EQ(controller.GetExternalStatisticsDescriptor(), c.taken ? address : 0u) << c.useCase;
        loop.StopStream();
        EXPECT_EQ(controller.GetExternalStatisticsDescriptor(), 0u) << c.useCase;
    }
}
} // namespace

namespace
{
int g_hdrStarts = 0;
bool g_hdrEnabled = false;

// A capture stream asking for HDR starts the HDR capture from the start's 3A run, with the exposure held for it.
TEST_F(StreamTest, CaptureStreamStartsTheHdrCapture)
{
    static const AdvCIHdrQueries queries = {
        [](const CAdvCIHDR *) { return g_hdrEnabled; },
        [](const CAdvCIHDR *) { return false; },
        [](CAdvCIHDR *) {
            ++g_hdrStarts;
            return S_OK;
        },
        [](CAdvCIHDR *) {},
        [](CAdvCIULL *) {},
        [](const CAdvCIULL *) { return false; },
        [](CAdvCIULL *) { return S_OK; },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    SetAdvCIHdrQueries(&queries);
    struct Case
    {
        bool enabled;
        UINT32 kind, request;
        int starts;
    } const cases[] = {{true, 1, 1, 1}, {true, 1, 0, 0}, {true, 0, 1, 0}, {false, 1, 1, 0}};
    for (const Case &c : cases)
    {
        g_hdrStarts = 0;
        g_hdrEnabled = c.enabled;
        loop.StopStream();
        controller.SetCaptureMode(c.kind);
        QueueStart(controller, 30, c.kind, c.request);
        EXPECT_EQ(g_hdrStarts, c.starts) << c.enabled << " kind " << c.kind << " request " << c.request;
        EXPECT_EQ(controller.GetStreamState(), 0u);
        EXPECT_EQ(controller.GetExposureHold(), 0u);
    }
    RegisterAdvCIFeatures();
}
} // namespace

namespace
{
int g_ullArms = 0;
bool g_ullCanStart = false;
bool g_hdrOn = false;

// A capture stream's start arms the low-light capture when it may start, after HDR, which prepares its bracket.
TEST_F(StreamTest, CaptureStreamArmsTheLowLightCapture)
{
    static const AdvCIHdrQueries queries = {
        [](const CAdvCIHDR *) { return g_hdrOn; },
        [](const CAdvCIHDR *) { return false; },
        [](CAdvCIHDR *) { return S_OK; },
        [](CAdvCIHDR *) {},
        [](CAdvCIULL *) {},
        [](const CAdvCIULL *) { return g_ullCanStart; },
        [](CAdvCIULL *) {
            ++g_ullArms;
            return S_OK;
        },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    SetAdvCIHdrQueries(&queries);
    struct Case
    {
        bool hdr, canStart;
        UINT32 kind, request;
        int arms;
        UINT32 bracketings;
    } const cases[] = {{false, true, 1, 0, 1, 0}, {false, false, 1, 0, 0, 0}, {false, true, 0, 0, 0, 0},
                       {true, true, 1, 1, 0, 1},  {true, true, 1, 0, 1, 0},   {false, true, 2, 0, 0, 0}};
    for (const Case &c : cases)
    {
        g_ullArms = 0;
        g_hdrOn = c.hdr;
        g_ullCanStart = c.canStart;
        controller.bracketings = 0;
        loop.StopStream();
        controller.SetCaptureMode(c.kind);
        QueueStart(controller, 30, c.kind, c.request);
        EXPECT_EQ(g_ullArms, c.arms) << c.hdr << c.canStart << " kind " << c.kind << " request " << c.request;
        EXPECT_EQ(controller.bracketings, c.bracketings) << c.hdr << c.canStart << " kind " << c.kind;
        EXPECT_EQ(controller.GetStreamState(), 0u);
    }
    RegisterAdvCIFeatures();
}

// The real low-light object arms only with mode bit 0 set; its capture word then keeps the start from arming again.
TEST_F(StreamTest, LowLightObjectArmsWithItsModeFlag)
{
    CAdvCIULL ull(nullptr, nullptr, nullptr);
    EXPECT_FALSE(ull.CanStart());
    EXPECT_EQ(ull.ArmCapture(), E_FAIL);
    EXPECT_EQ(ull.GetCaptureWord(), 0u);
    EXPECT_EQ(ull.SetModeFlags(1, nullptr), S_OK);
    EXPECT_TRUE(ull.CanStart());
    EXPECT_EQ(ull.ArmCapture(), S_OK);
    EXPECT_EQ(ull.GetCaptureWord(), 1u);
    ull.EndCapture();
    EXPECT_EQ(ull.GetCaptureWord(), 0u);
}

// A start in a running focus-before-capture sequence ends it; an idle sequencer is left alone.
TEST_F(StreamTest, StartEndsTheTriggerSequence)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    for (const bool active : {false, true})
    {
        controller.finishedSequences = 0;
        controller.sequencerActive = active;
        loop.StopStream();
        QueueStart(controller, 30, 0);
        EXPECT_EQ(controller.finishedSequences, active ? 1u : 0u);
    }
    controller.sequencerActive = false;
}

// The start hands the current configuration's geometry to every kernel set; the sensor blocks only when the
// driver's id-20 block reports one; the video setup's preset ISP configuration copies it for the face regions.
// The stream start marks a fast stream for AF only while AF is enabled, and a stream that follows a still stream
// gives AF back to the focus-available word first: a camera without focus never gets the fast AF frame use, and a
// still that left AF off does not leave the next preview without it.
TEST_F(StreamTest, HighFrameRateFollowsTheAfEnableWord)
{
    struct Case
    {
        UINT32 focusAvailable, afEnable, captureMode, kind, rate, sixth;
        UINT32 highFrameRate, afFrameUse, afEnableAfter;
    } const cases[] = {
        {1, 1, 0, 0, 60, 2, 1, 7, 1}, // fast stream, AF on
        {1, 1, 0, 0, 31, 2, 1, 7, 1}, // one step above 30
        {1, 1, 0, 0, 30, 2, 0, 0, 1}, // on the limit
        {1, 1, 0, 0, 60, 1, 0, 0, 1}, // a sensor block below 2 leaves the words
        {0, 0, 0, 0, 60, 2, 0, 0, 0}, // no focus: AF is not enabled
        {1, 0, 1, 0, 60, 2, 1, 7, 1}, // after a still stream AF comes back, then counts
        {0, 1, 1, 0, 60, 2, 0, 0, 0}, // ... to the focus-available word, here none
        {1, 0, 1, 1, 60, 2, 0, 0, 0}, // a still stream after a still stream keeps the word
    };
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    for (const Case &c : cases)
    {
        loop.StopStream();
        UINT32 block[7] = {1, 2, 3, 4, 0, c.sixth, 0};
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_SENSOR_BLOCK, block, sizeof(block)), S_OK);
        controller.SetFocusAvailability(c.focusAvailable);
        controller.SetAfEnableWord(c.afEnable);
        controller.ClearFrameRateWords();
        controller.SetCaptureMode(c.captureMode);
        QueueStart(controller, c.rate, c.kind);
        const std::string at = std::to_string(c.rate) + " fps, mode " + std::to_string(c.captureMode) + " kind " +
                               std::to_string(c.kind) + " focus " + std::to_string(c.focusAvailable);
        EXPECT_EQ(controller.GetHighFrameRate(), c.highFrameRate) << at;
        EXPECT_EQ(controller.AfFrameUse(), c.afFrameUse) << at;
        EXPECT_EQ(controller.GetAfEnable(), c.afEnableAfter) << at;
    }
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_SENSOR_BLOCK, nullptr, 0), S_OK);
}

TEST_F(StreamTest, StartHandsTheGeometryToEveryKernelSet)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    UINT32 config[kSim3ACameraConfigSize / 4] = {};
    for (UINT32 w = 60; w < 120; ++w)
        config[w] = w;
    struct Case
    {
        UINT32 sixth, third, fourth;
    } const cases[] = {{0, 5, 6}, {2, 1920, 1080}};
    for (const Case &c : cases)
    {
        loop.StopStream();
        controller.SetPendingCameraConfig(reinterpret_cast<const BYTE *>(config));
        UINT32 block[7] = {1, 2, c.third, c.fourth, 0, c.sixth, 0};
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_SENSOR_BLOCK, block, sizeof(block)), S_OK);
        QueueStart(controller, 30, 0);
        for (UINT32 i = 0; i < kKernelSetCount; ++i)
        {
            const CKernelSet *set = controller.GetKernelSet(i);
            ASSERT_NE(set, nullptr);
            const CKernelSet::StreamGeometry &g = set->GetStreamGeometry();
            const UINT32 frame[12] = {64, 65, 90, 92, 91, 93, 96, 97, 0, 0, 0, 0};
            const UINT32 sizeB[12] = {96, 97, 0, 0, 0, 0, 98, 99, 0, 0, 0, 0};
            const UINT32 crop[12] = {112 + 100 + 101, 103 + 102 + 113, 100, 102, 101, 103};
            const UINT32 scaled[12] = {114 + 104 + 105, 115 + 107 + 106, 104, 106, 105, 107};
            EXPECT_EQ(memcmp(g.frame[0], frame, sizeof(frame)), 0) << i;
            EXPECT_EQ(memcmp(g.frame[1], frame, sizeof(frame)), 0) << i;
            EXPECT_EQ(g.size[0][6], 96u);
            EXPECT_EQ(g.size[0][7], 97u);
            EXPECT_EQ(memcmp(g.size[1], sizeB, sizeof(sizeB)), 0) << i;
            EXPECT_EQ(memcmp(g.crop, crop, sizeof(crop)), 0) << i;
            EXPECT_EQ(memcmp(g.scaledCrop, scaled, sizeof(scaled)), 0) << i;
            for (const auto &sensor : g.sensor)
            {
                EXPECT_EQ(sensor[6], c.sixth != 0 ? c.third : 0u) << i;
                EXPECT_EQ(sensor[7], c.sixth != 0 ? c.fourth : 0u) << i;
                EXPECT_EQ(sensor[5], 0u) << i;
            }
            EXPECT_EQ(set->GetMode(), 1u) << i; // the controller owns its statistics descriptor
        }
    }
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_SENSOR_BLOCK, nullptr, 0), S_OK);

    // Only the video setup (pipe kind 4) refreshes the face regions' copy.
    config[64] = 4096;
    controller.SetPendingCameraConfig(reinterpret_cast<const BYTE *>(config));
    controller.UpdateISP(1, &PINNAME_VIDEO_PREVIEW, nullptr, 0, 0);
    EXPECT_EQ(controller.GetFaceGeometry().frame[0][0], 0u);
    controller.UpdateISP(4, &PINNAME_VIDEO_PREVIEW, nullptr, 0, 0);
    EXPECT_EQ(controller.GetFaceGeometry().frame[0][0], 4096u);
    EXPECT_EQ(controller.GetFaceGeometry().crop[0], 112u + 100 + 101);
}
} // namespace

namespace
{
// A still input-system run sees the shading result marked fresh and leaves its mark as it was; a video run sees it
// unchanged.
TEST_F(StreamTest, StillRunsMarkTheShadingResultFresh)
{
    StreamController controller(&loop);
    StartWithResults(controller);
    ka_isp_vyr_run_kernels kernel;
    ka_isp_vyr_run_kernel_list list = OneKernel(&kernel, 11700);
    std::vector<BYTE> buffer(1u << 20);
    ka_isp_vyr_input_params input = {};
    UINT32 valid = 0;
    controller.GetPublishedIspInput(&input, &valid);
    ASSERT_NE(input.sa, nullptr);
    const uint8_t before = input.sa->updated;
    struct Case
    {
        INT32 mode;
        UINT32 seen;
    } const cases[] = {{2, 1}, {3, 1}, {5, 1}, {0, before}};
    for (const Case &c : cases)
    {
        controller.seenUpdated.clear();
        UINT32 size = static_cast<UINT32>(buffer.size());
        EXPECT_TRUE(controller.UpdateISPConfigIsl(buffer.data(), &size, c.mode, 3, 0, &list)) << c.mode;
        ASSERT_EQ(controller.seenUpdated.size(), 1u) << c.mode;
        EXPECT_EQ(controller.seenUpdated[0], c.seen) << c.mode;
        EXPECT_EQ(input.sa->updated, before) << c.mode;
    }
}

// The 3A step rewrites the white balance, tone curve and colour and shading results under the pipeline lock, in
// place: every run that reads them through the published input holds that lock, a still's input-system run and the
// burst ISP's as the video's, so none reads a result while the next step rewrites it.
TEST_F(StreamTest, IspRunsReadThe3AResultsUnderThePipelineLock)
{
    StreamController controller(&loop);
    controller.SetBurstIsp();
    StartWithResults(controller);
    ka_isp_vyr_run_kernels kernel;
    ka_isp_vyr_run_kernel_list list = OneKernel(&kernel, 11700);
    std::vector<BYTE> buffer(1u << 20);
    controller.probeLocks = true;
    struct Case
    {
        const char *group;
        INT32 mode;
    } const cases[] = {{"isl", 0}, {"isl", 1}, {"isl", 2}, {"isl", 3}, {"isl", 5}, {"postgdc", 0}, {"postgdc", 2}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.group) + " mode " + std::to_string(c.mode));
        controller.preparedUnderLock.clear();
        controller.formatUnderLock.clear();
        UINT32 size = static_cast<UINT32>(buffer.size());
        const bool isl = c.group[0] == 'i';
        EXPECT_TRUE(isl ? controller.UpdateISPConfigIsl(buffer.data(), &size, c.mode, 3, 0, &list)
                        : controller.UpdateISPConfigPostgdc(buffer.data(), &size, c.mode, 3, 0, &list));
        ASSERT_EQ(controller.preparedUnderLock.size(), 1u);
        EXPECT_TRUE(controller.preparedUnderLock[0]);
        ASSERT_EQ(controller.formatUnderLock.size(), 1u);
        EXPECT_TRUE(controller.formatUnderLock[0]);
    }
    controller.formatUnderLock.clear();
    UINT32 size = static_cast<UINT32>(buffer.size());
    UINT32 kind = 99;
    EXPECT_TRUE(controller.UpdatePlexaConfig(buffer.data(), &size, &kind, 2, 3, nullptr));
    ASSERT_EQ(controller.formatUnderLock.size(), 1u);
    EXPECT_TRUE(controller.formatUnderLock[0]) << "the burst ISP's run";
    controller.probeLocks = false;
    // Between the updates the probe finds the lock free: it tells a held lock from a free one.
    EXPECT_FALSE(controller.PipelineLockHeld());
}

// The pipeline's stage threads update the groups while the 3A steps go on: each frame a still's and a video's
// input-system update, the post-GDC one and the burst ISP's run beside the frame's step, which rewrites the results
// they read. Every update writes its buffer, and the race build sees each read and write of those results.
TEST_F(StreamTest, IspUpdatesRunBesideThe3ASteps)
{
    StreamController controller(&loop);
    controller.SetBurstIsp();
    StartWithResults(controller);
    constexpr UINT32 kFrames = 24;
    std::mutex lock;
    std::condition_variable frameBegun;
    UINT32 begun = 0;
    bool stepped = false;
    UINT32 updates = 0, written = 0;
    std::thread stage([&] {
        ka_isp_vyr_run_kernels kernel;
        ka_isp_vyr_run_kernel_list list = OneKernel(&kernel, 11700);
        std::vector<BYTE> buffer(1u << 20);
        for (UINT32 seen = 0;;)
        {
            {
                std::unique_lock<std::mutex> hold(lock);
                frameBegun.wait(hold, [&] { return begun > seen || stepped; });
                if (begun == seen)
                    return;
                seen = begun;
            }
            for (UINT32 k = 0; k < 4; ++k)
            {
                UINT32 size = static_cast<UINT32>(buffer.size());
                UINT32 kind = 0;
                bool ok = false;
                if (k == 0 || k == 1)
                    ok = controller.UpdateISPConfigIsl(buffer.data(), &size, k == 0 ? 2 : 0, seen, 0, &list);
                else if (k == 2)
                    ok = controller.UpdateISPConfigPostgdc(buffer.data(), &size, 0, seen, 0, &list);
                else
                    ok = controller.UpdatePlexaConfig(buffer.data(), &size, &kind, 2, seen, nullptr);
                ++updates;
                written += ok && size != 0 && size <= buffer.size() ? 1 : 0;
            }
        }
    });
    UINT32 steps = 0;
    for (UINT32 f = 0; f < kFrames; ++f)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            ++begun;
        }
        frameBegun.notify_one();
        ctrl3a_loop::LoopFrame frame;
        steps += loop.Step(&frame) ? 1 : 0;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stepped = true;
    }
    frameBegun.notify_one();
    stage.join();
    EXPECT_EQ(steps, kFrames);
    // The stage thread takes each frame it sees begin; a frame that began while it updated is taken with the next.
    EXPECT_GE(updates, 4u);
    EXPECT_EQ(updates % 4, 0u);
    EXPECT_EQ(written, updates);
}

// The pipeline's set-up seeds the shading result on the transform's thread, where a use case set up beside a
// running stream meets that stream's 3A step: the seed runs under the step's lock, and only once.
TEST_F(StreamTest, TheShadingSeedRunsUnderThe3AStepsLockOnce)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    controller.DropShadingResult();
    controller.probeLocks = true;
    controller.SeedShadingResult();
    ASSERT_EQ(controller.shadingUnderStepLock.size(), 1u);
    EXPECT_TRUE(controller.shadingUnderStepLock[0]);
    ka_isp_vyr_input_params input = {};
    UINT32 valid = 0;
    controller.GetPublishedIspInput(&input, &valid);
    EXPECT_NE(input.sa, nullptr) << "the seed is published";
    controller.SeedShadingResult();
    EXPECT_EQ(controller.shadingUnderStepLock.size(), 1u) << "a held result is not seeded again";
    // A 3A step's own shading run holds its lock as well.
    ctrl3a_loop::LoopFrame frame;
    ASSERT_TRUE(loop.Step(&frame));
    ASSERT_GE(controller.shadingUnderStepLock.size(), 2u);
    EXPECT_TRUE(controller.shadingUnderStepLock.back());
    controller.probeLocks = false;
    EXPECT_FALSE(controller.StepLockHeld()) << "the probe tells a free lock";
}

// The program-group updates belong to the controllers' base: the transform and the companion controllers call them
// through it, and a controller that gates one (the instrumented one) is reached through the base as well.
class GatedIslController : public StreamController
{
  public:
    using StreamController::StreamController;
    bool UpdateISPConfigIsl(BYTE *, UINT32 *, INT32, UINT32, UINT32, ka_isp_vyr_run_kernel_list *,
                            GQMZ::IGcQueryProvider *, LtmRequest *) override
    {
        ++gated;
        return false;
    }
    UINT32 gated = 0;
};

TEST_F(StreamTest, ProgramGroupUpdatesAnswerThroughTheBase)
{
    StreamController controller(&loop);
    controller.SetBurstIsp();
    StartWithResults(controller);
    CAdvCI3ABase *base = &controller;
    ka_isp_vyr_run_kernels kernel;
    ka_isp_vyr_run_kernel_list list = OneKernel(&kernel, 11700);
    const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&list));
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> buffer(1u << 20);
    UINT32 size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(base->UpdateISPConfigIsl(buffer.data(), &size, 0, 3, 0, &list));
    EXPECT_EQ(size, needed);
    size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(base->UpdateISPConfigPregdc(buffer.data(), &size, 0, 3, 0, &list));
    EXPECT_EQ(size, needed);
    size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(base->UpdateISPConfigPostgdc(buffer.data(), &size, 0, 3, 0, &list));
    EXPECT_EQ(size, needed);
    size = static_cast<UINT32>(buffer.size());
    UINT32 kind = 99;
    EXPECT_TRUE(base->UpdatePlexaConfig(buffer.data(), &size, &kind, 2, 3, nullptr));
    EXPECT_GT(size, 0u);
    EXPECT_EQ(kind, 0u);

    GatedIslController gated(&loop);
    StartWithResults(gated);
    base = &gated;
    size = static_cast<UINT32>(buffer.size());
    EXPECT_FALSE(base->UpdateISPConfigIsl(buffer.data(), &size, 0, 3, 0, &list));
    EXPECT_EQ(gated.gated, 1u);
    EXPECT_TRUE(base->UpdateISPConfigPregdc(buffer.data(), &size, 0, 3, 0, &list)) << "only the gated slot is gated";
}

// The burst ISP's one kernel: refused without a camera configuration or with a buffer too small; otherwise the
// buffer the ISP-control layer sizes for it, with the still kind handed back.
TEST_F(StreamTest, BurstIspUpdateRunsItsOneKernel)
{
    StreamController idle(&loop);
    std::vector<BYTE> buffer(1u << 20, 0xA5);
    UINT32 size = static_cast<UINT32>(buffer.size());
    EXPECT_FALSE(idle.UpdatePlexaConfig(buffer.data(), &size, nullptr, 2, 1, nullptr));

    StreamController controller(&loop);
    controller.SetBurstIsp();
    StartWithResults(controller);
    ka_isp_vyr_run_kernels plexa;
    ka_isp_vyr_run_kernel_list list = OneKernel(&plexa, 11827);
    const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&list));
    ASSERT_GT(needed, 0u);
    // The simulated module's tuning is a container: its threshold record's first word comes back.
    ASSERT_TRUE(controller.IsTuningContainerActive());
    const ka_binary_data *record = controller.GetTuning()->GetThresholdRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_GE(record->size, 8u);
    UINT64 first = 0;
    memcpy(&first, record->data, sizeof(first));
    struct Case
    {
        UINT32 capacity;
        INT32 mode;
        UINT32 stillKind;
        bool written;
    } const cases[] = {{needed - 1, 2, 0, false}, {needed, 2, 3, true}, {1u << 20, 0, 1, true}};
    for (const Case &c : cases)
    {
        controller.SetStillKind(c.stillKind);
        size = c.capacity;
        UINT32 kind = 99;
        UINT64 threshold = 99;
        EXPECT_EQ(controller.UpdatePlexaConfig(buffer.data(), &size, &kind, c.mode, 1, &threshold), c.written)
            << c.capacity;
        EXPECT_EQ(size, c.written ? needed : c.capacity);
        EXPECT_EQ(kind, c.written ? c.stillKind : 99u);
        EXPECT_EQ(threshold, c.written ? first : 99u);
    }
}
} // namespace

namespace
{
// The tone-mapping ring as the ISP updates use it: each frame's result copied in, taken in order and freed by its
// frame only; five results fill it, and asking for a newer frame releases the results of dropped ones.
TEST(LtmResultRing, FramesTakeAndFreeTheirOwnResults)
{
    CLTMAlgo ltm;
    ASSERT_EQ(ltm.Init(nullptr, nullptr), S_OK);
    LtmResultRecord got = {};
    EXPECT_EQ(ltm.GetResult(&got, 0, 1), E_FAIL) << "no latest result yet";
    static const UINT32 kFrames[6] = {100, 101, 102, 103, 104, 105};
    for (UINT32 f = 0; f < CLTMAlgo::kResultSlots; ++f)
        EXPECT_TRUE(ltm.PushResult(10 + f, {&kFrames[f], nullptr, 4}));
    EXPECT_FALSE(ltm.PushResult(20, {&kFrames[5], nullptr, 4})) << "the ring is full";
    EXPECT_EQ(ltm.GetRingCount(), CLTMAlgo::kResultSlots);
    EXPECT_EQ(ltm.GetResult(&got, 1, 9), E_FAIL) << "older than the current slot's frame";
    ltm.ReleaseResult(11);
    EXPECT_EQ(ltm.GetRingCount(), CLTMAlgo::kResultSlots) << "not the current slot's frame";
    EXPECT_EQ(ltm.GetResult(&got, 1, 10), S_OK);
    EXPECT_EQ(*static_cast<const UINT32 *>(got.result), 100u);
    ltm.ReleaseResult(10);
    EXPECT_EQ(ltm.GetRingCount(), CLTMAlgo::kResultSlots - 1);
    EXPECT_EQ(ltm.GetResult(&got, 1, 12), S_OK) << "frame 11 was dropped: its result goes";
    EXPECT_EQ(*static_cast<const UINT32 *>(got.result), 102u);
    EXPECT_EQ(ltm.GetRingCount(), CLTMAlgo::kResultSlots - 2);
    EXPECT_TRUE(ltm.PushResult(20, {&kFrames[5], nullptr, 4}));
    ltm.ResetResults();
    EXPECT_EQ(ltm.GetRingCount(), 0u);
    EXPECT_EQ(ltm.GetResult(&got, 1, 12), E_FAIL);
}

// A still input-system update with a still tone-mapping request takes the frame's result, frees its slot and takes
// one from the caller's pending counter; during a burst capture it leaves the result and the counter alone. The
// pre-GDC group heeds a request only with the burst ISP on, the post-GDC group never.
TEST_F(StreamTest, IspUpdatesTakeTheirToneMappingResults)
{
    StreamController controller(&loop);
    StartWithResults(controller);
    RegisterAdvCIBaseObjects();
    ASSERT_EQ(controller.CreateLtmObjects(nullptr, nullptr), S_OK);
    CLTMAlgo *still = controller.GetLtmForStream(2);
    ASSERT_NE(still, nullptr);
    static std::vector<BYTE> table(ka_isp_vyr_ltm_results_size);
    ka_isp_vyr_run_kernels kernel;
    ka_isp_vyr_run_kernel_list list = OneKernel(&kernel, 11700);
    std::vector<BYTE> buffer(1u << 20);
    enum Group
    {
        ISL,
        PREGDC,
        POSTGDC
    };
    struct Case
    {
        Group group;
        UINT32 burstIsp, burstCapture;
        LONG pendingAfter;
        bool released;
    } const cases[] = {
        {ISL, 0, 0, 0, true},    {ISL, 0, 1, 1, false},     {PREGDC, 0, 0, 1, false},
        {PREGDC, 1, 0, 0, true}, {POSTGDC, 1, 0, 1, false},
    };
    for (const Case &c : cases)
    {
        still->ResetResults();
        ASSERT_TRUE(still->PushResult(7, {table.data(), nullptr, 4}));
        controller.SetBurstCapture(c.burstCapture);
        controller.SetBurstIsp(c.burstIsp);
        LONG pending = 1;
        LtmRequest request = {2, &pending};
        UINT32 size = static_cast<UINT32>(buffer.size());
        bool ok = false;
        if (c.group == ISL)
            ok = controller.UpdateISPConfigIsl(buffer.data(), &size, 2, 7, 0, &list, nullptr, &request);
        else if (c.group == PREGDC)
            ok = controller.UpdateISPConfigPregdc(buffer.data(), &size, 2, 7, 0, &list, nullptr, &request);
        else
            ok = controller.UpdateISPConfigPostgdc(buffer.data(), &size, 2, 7, 0, &list, nullptr);
        EXPECT_TRUE(ok) << c.group;
        EXPECT_EQ(pending, c.pendingAfter) << c.group << " burst ISP " << c.burstIsp << " capture " << c.burstCapture;
        LtmResultRecord got = {};
        EXPECT_EQ(still->GetResult(&got, 1, 7), c.released ? E_FAIL : S_OK) << c.group << " " << c.burstCapture;
    }
    controller.SetBurstCapture(0);

    // No tone-mapping object for the video: the update runs without a result.
    LONG pending = 1;
    LtmRequest request = {1, &pending};
    UINT32 size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(controller.UpdateISPConfigIsl(buffer.data(), &size, 0, 8, 0, &list, nullptr, &request));
    EXPECT_EQ(pending, 1);
}
} // namespace

namespace
{
// Without the graph's lists each group runs its range of the mode's kernel set, as the kernel set holds it: the
// written size is the ISP-control layer's for that range and the video denoiser is not edited.
TEST_F(StreamTest, GroupsRunTheirKernelSetRangesWithoutTheGraph)
{
    WriteTestSetting(L"EnableGC", 0, false);
    StreamController controller(&loop);
    StartWithResults(controller);
    CKernelSet *set = controller.GetKernelSet(0);
    ASSERT_NE(set, nullptr);
    ka_isp_vyr_run_kernel_list whole = {};
    whole.count = static_cast<uint32_t>(set->GetKernelCount());
    whole.run_kernels = set->GetKernels();
    ASSERT_GT(whole.count, 0u);
    std::vector<BYTE> buffer(4u << 20);
    enum Group
    {
        ISL,
        PREGDC,
        POSTGDC,
        ISL_PREGDC
    };
    struct Case
    {
        Group group;
        UINT32 range;
    } const cases[] = {{ISL, CAdvCI3A::KERNELS_ISL},
                       {PREGDC, CAdvCI3A::KERNELS_PREGDC},
                       {POSTGDC, CAdvCI3A::KERNELS_POSTGDC},
                       {ISL_PREGDC, CAdvCI3A::KERNELS_ISL_PREGDC}};
    UINT32 ran = 0;
    for (const Case &c : cases)
    {
        ka_isp_vyr_run_kernel_list range = CAdvCI3A::KernelRange(whole, c.range);
        if (range.count == 0)
            continue;
        ++ran;
        const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&range));
        UINT32 size = static_cast<UINT32>(buffer.size());
        bool ok = false;
        if (c.group == ISL)
            ok = controller.UpdateISPConfigIsl(buffer.data(), &size, 0, 4, 0, nullptr);
        else if (c.group == PREGDC)
            ok = controller.UpdateISPConfigPregdc(buffer.data(), &size, 0, 4, 0, nullptr);
        else if (c.group == POSTGDC)
            ok = controller.UpdateISPConfigPostgdc(buffer.data(), &size, 0, 4, 0, nullptr);
        else
            ok = controller.UpdateISPConfigIslPregdc(buffer.data(), &size, 0, 4, nullptr);
        EXPECT_TRUE(ok) << c.group;
        EXPECT_EQ(size, needed) << c.group;
    }
    EXPECT_EQ(ran, 4u) << "the video kernel set has every range";
    if (ka_isp_vyr_run_kernels *tnr = set->FindKernel(64565))
    {
        EXPECT_EQ(tnr->metadata[1], 0) << "the kernel set's denoiser is not edited";
    }
}
} // namespace

namespace
{
// Each run is stamped with the process's running time in microseconds: the call record that heads the buffer
// carries it.
TEST_F(StreamTest, UpdatesStampTheirRunWithTheRunningTime)
{
    StreamController controller(&loop);
    controller.SetBurstIsp();
    StartWithResults(controller);
    ka_isp_vyr_run_kernels kernel;
    ka_isp_vyr_run_kernel_list list = OneKernel(&kernel, 11700);
    std::vector<BYTE> buffer(1u << 20);
    const struct
    {
        const char *name;
        std::function<bool(UINT32 *)> update;
    } cases[] = {
        {"ISL", [&](UINT32 *size) { return controller.UpdateISPConfigIsl(buffer.data(), size, 2, 5, 0, &list); }},
        {"PREGDC", [&](UINT32 *size) { return controller.UpdateISPConfigPregdc(buffer.data(), size, 2, 5, 0, &list); }},
        {"POSTGDC",
         [&](UINT32 *size) { return controller.UpdateISPConfigPostgdc(buffer.data(), size, 2, 5, 0, &list); }},
        {"burst ISP",
         [&](UINT32 *size) { return controller.UpdatePlexaConfig(buffer.data(), size, nullptr, 2, 5, nullptr); }},
    };
    for (const auto &c : cases)
    {
        UINT32 size = static_cast<UINT32>(buffer.size());
        const UINT64 before = static_cast<UINT64>(GetTimeSeconds() * 1000000.0);
        ASSERT_TRUE(c.update(&size)) << c.name;
        const UINT64 after = static_cast<UINT64>(GetTimeSeconds() * 1000000.0);
        ASSERT_GE(size, 32u) << c.name;
        UINT64 stamp = 0;
        memcpy(&stamp, buffer.data() + 24, sizeof(stamp));
        EXPECT_GE(stamp, before) << c.name;
        EXPECT_LE(stamp, after) << c.name;
    }
}

// Under the tuning container the kernel sets' lists run with tuning mode 0, while each group's context is
// reconfigured for the tuning mode its caller gave.
TEST_F(StreamTest, KernelSetGroupsReconfigureForTheCallersTuningMode)
{
    WriteTestSetting(L"EnableGC", 0, false);
    StreamController controller(&loop);
    StartWithResults(controller);
    ASSERT_TRUE(controller.IsTuningContainerActive());
    std::vector<BYTE> buffer(4u << 20);
    const struct
    {
        const char *name;
        UINT32 context;
        std::function<bool(UINT32 *, UINT32)> update;
    } cases[] = {
        {"ISL", 3,
         [&](UINT32 *size, UINT32 mode) {
             return controller.UpdateISPConfigIsl(buffer.data(), size, 0, 4, mode, nullptr);
         }},
        {"PREGDC", 4,
         [&](UINT32 *size, UINT32 mode) {
             return controller.UpdateISPConfigPregdc(buffer.data(), size, 0, 4, mode, nullptr);
         }},
        {"POSTGDC", 5,
         [&](UINT32 *size, UINT32 mode) {
             return controller.UpdateISPConfigPostgdc(buffer.data(), size, 0, 4, mode, nullptr);
         }},
    };
    for (const auto &c : cases)
        for (UINT32 mode : {7u, 9u})
        {
            UINT32 size = static_cast<UINT32>(buffer.size());
            EXPECT_TRUE(c.update(&size, mode)) << c.name;
            EXPECT_EQ(controller.m_lastTuningModes[c.context], mode) << c.name;
        }
}
} // namespace

namespace
{
// With the call-rate mode that runs only on changed inputs, a second update of unchanged inputs is answered "not
// changed" by the ISP-control layer: the buffer keeps what the first run wrote, and the update succeeds with its
// size.
TEST_F(StreamTest, UnchangedInputsKeepTheBufferAndSucceed)
{
    WriteTestSetting(L"RudCallRateMode", 2, false);
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ctrl3a_loop::LoopFrame frame;
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE(loop.Step(&frame));
    using Update = std::function<bool(BYTE *, UINT32 *, UINT32, ka_isp_vyr_run_kernel_list *)>;
    const struct
    {
        const char *name;
        UINT32 uuid;
        Update update;
    } cases[] = {
        {"ISL", 11700,
         [&](BYTE *b, UINT32 *size, UINT32 f, ka_isp_vyr_run_kernel_list *l) {
             return controller.UpdateISPConfigIsl(b, size, 0, f, 0, l);
         }},
        {"PREGDC", 54605,
         [&](BYTE *b, UINT32 *size, UINT32 f, ka_isp_vyr_run_kernel_list *l) {
             return controller.UpdateISPConfigPregdc(b, size, 0, f, 0, l);
         }},
        {"POSTGDC", 11700,
         [&](BYTE *b, UINT32 *size, UINT32 f, ka_isp_vyr_run_kernel_list *l) {
             return controller.UpdateISPConfigPostgdc(b, size, 0, f, 0, l);
         }},
    };
    for (const auto &c : cases)
    {
        ka_isp_vyr_run_kernels kernels[1] = {};
        kernels[0].kernel_uuid = c.uuid;
        kernels[0].enable = 1;
        ka_isp_vyr_run_kernel_list list = {};
        list.count = 1;
        list.run_kernels = kernels;
        const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&list));
        std::vector<BYTE> buffer(1u << 20);
        for (UINT32 k = 0; k < 3; ++k)
        {
            UINT32 size = static_cast<UINT32>(buffer.size());
            const std::vector<BYTE> before(buffer.begin(), buffer.begin() + needed);
            EXPECT_TRUE(c.update(buffer.data(), &size, 81 + k, &list)) << c.name << " run " << k;
            EXPECT_EQ(size, needed) << c.name << " run " << k;
            if (k > 0)
            {
                EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + needed), before)
                    << c.name << ": an unchanged run leaves the buffer";
            }
        }
    }
}
} // namespace

namespace
{
DEFINE_GUID(kUpdateProcAmp, 0x23771DF9, 0xB93E, 0x43EA, 0xAB, 0x8F, 0xBA, 0xAB, 0xB7, 0x7E, 0xF5, 0x33);
DEFINE_GUID(kUpdateCameraControl, 0xD536BC48, 0x918A, 0x43B6, 0xB0, 0xE1, 0x43, 0x8E, 0x91, 0x13, 0x15, 0x03);
DEFINE_GUID(kUpdateHdrMode, 0x78DD1F73, 0x9316, 0x4536, 0xBF, 0xB2, 0xD7, 0x63, 0x35, 0x4D, 0x96, 0x8E);

// The driver's processing-amplifier, camera-control and HDR update events reach their handlers: a brightness
// request sets the brightness, a zoom request the window size, an HDR request the HDR still mode.
TEST_F(StreamTest, DriverUpdateEventsReachTheirHandlers)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    struct Case
    {
        const char *name;
        GUID event;
        GUID set; // GUID_NULL: the payload is one word
        UINT32 id, value;
        std::function<UINT32()> read;
        UINT32 expected;
    };
    const Case cases[] = {
        {"brightness", kUpdateProcAmp, PROPSETID_VIDCAP_VIDEOPROCAMP, 0, 77,
         [&] { return static_cast<UINT32>(controller.GetCameraControls().brightness); }, 77},
        {"zoom to half", kUpdateCameraControl, PROPSETID_VIDCAP_CAMERACONTROL, 3, 33,
         [&] { return static_cast<UINT32>(controller.GetDigitalWindow()[2] * 1000.0f); }, 500},
        {"HDR on", kUpdateHdrMode, GUID_NULL, 0, 1, [&] { return controller.GetHdrMode(); }, 1},
        {"HDR off", kUpdateHdrMode, GUID_NULL, 0, 0, [&] { return controller.GetHdrMode(); }, 0},
    };
    for (const Case &c : cases)
    {
        BYTE event[ORVEX_SIM3A_UPDATE_EVENT_SIZE] = {};
        memcpy(event, &c.event, sizeof(c.event));
        BYTE *payload = event + 16;
        if (c.set == GUID_NULL)
            memcpy(payload, &c.value, sizeof(c.value));
        else
        {
            const UINT32 flags = 2;
            memcpy(payload, &c.set, sizeof(c.set));
            memcpy(payload + 16, &c.id, sizeof(c.id));
            memcpy(payload + 20, &flags, sizeof(flags));
            memcpy(payload + 24, &c.value, sizeof(c.value));
            memcpy(payload + 28, &flags, sizeof(flags));
        }
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_QUEUE_UPDATE, event, sizeof(event)), S_OK);
        controller.OnISPUpdate();
        EXPECT_EQ(c.read(), c.expected) << c.name;
    }
}
} // namespace

namespace
{
// The sensor-mode read clears the mode class before it asks: a failed or refused read leaves class 0 (no
// one-frame statistics delay), a good one the driver's class.
TEST_F(StreamTest, SensorModeReadClearsTheModeClassFirst)
{
    StreamController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    const struct
    {
        const char *name;
        HRESULT failure; // S_OK: the read succeeds
        bool ok;
    } cases[] = {{"read fails", E_FAIL, false},
                 {"not supported", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), false},
                 {"read succeeds", S_OK, true}};
    const UINT32 driverClass = [&] {
        controller.m_sensorModeClass = 0;
        EXPECT_EQ(controller.ReadSensorModeData(), S_OK);
        return controller.m_sensorModeClass;
    }();
    for (const auto &c : cases)
    {
        Sim3AFailure failure = {c.failure != S_OK ? KSPROPSETID_OrvexSensor : GUID_NULL, 7, c.failure};
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_FAIL, &failure, sizeof(failure)), S_OK);
        controller.m_sensorModeClass = 4;
        EXPECT_EQ(SUCCEEDED(controller.ReadSensorModeData()), c.ok) << c.name;
        EXPECT_EQ(controller.m_sensorModeClass, c.ok ? driverClass : 0u) << c.name;
    }
    Sim3AFailure none = {};
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_FAIL, &none, sizeof(none)), S_OK);
}
} // namespace
