// The IR companion's 3A loop: the statistics ring it takes a frame from, the exposure it sends to the driver and
// hands to the main controller by the RGB-IR AE solution, its AE frame timing, and its frame step racing the main
// controller's configuration calls; closed on the simulated camera in its RGB-IR verification mode.
#include "ir_companion_loop.h"

#include "cipr/ka_cipr_dumpfile.h"
#include "features/AdvCIFeatures.h"
#include "tests/ctrl3a/embedded_field_table.h"
#include "tests/ctrl3a/ks_control_stub.h"

#include <gtest/gtest.h>

#include <platform/files.h>
#include <platform/mf.h>
#include <platform/mf_attributes.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
const std::string kTuningFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
const std::string kNvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";

TEST(CAdvCI3AIRRing, AFrameTakesItsOwnEntryOrElseTheNewest)
{
    struct Case
    {
        const char *what;
        UINT32 ids[8];
        UINT32 frameIndex;
        UINT32 taken;
    };
    const Case cases[] = {
        {"the indexed entry holds the frame", {8, 9, 10, 11, 4, 5, 6, 7}, 10, 2},
        {"stale indexed entry: the newest", {8, 9, 10, 3, 4, 5, 6, 7}, 11, 2},
        {"equal newest ids: the first", {1, 6, 2, 6, 0, 0, 0, 0}, 5, 1},
        {"all zero: entry 0", {0, 0, 0, 0, 0, 0, 0, 0}, 3, 0},
        {"index past the ring wraps", {16, 17, 18, 19, 20, 21, 22, 23}, 23, 7},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        KernelStatisticsInput ring[8] = {};
        for (UINT32 i = 0; i < 8; ++i)
            ring[i].frameNumber = c.ids[i];
        EXPECT_EQ(CAdvCI3AIR::SelectRingEntry(ring, c.frameIndex), &ring[c.taken]);
    }
    EXPECT_EQ(CAdvCI3AIR::SelectRingEntry(nullptr, 0), nullptr);
}

TEST(CAdvCI3AIRRing, TheExposureRecordCarriesSixWordsAndTheTimeInTenthsOfMicroseconds)
{
    ka_ulo_ae_sensor_params sensor = {};
    sensor.fine_integration_time = 11;
    sensor.coarse_integration_time = 1200;
    sensor.analog_gain_code = 128;
    sensor.digital_gain_code = 300;
    sensor.line_length = 4400;
    sensor.frame_length = 3300;
    sensor.stage_codes[0] = 0xBEEF; // beyond the six words: not sent
    BYTE record[20];
    memset(record, 0xCC, sizeof(record));
    CAdvCI3AIR::BuildExposureRecord(sensor, 12500, record);
    const UINT16 words[6] = {11, 1200, 128, 300, 4400, 3300};
    EXPECT_EQ(memcmp(record, words, sizeof(words)), 0);
    EXPECT_EQ(record[12] | record[13] | record[14] | record[15], 0);
    UINT32 time = 0;
    memcpy(&time, record + 16, sizeof(time));
    EXPECT_EQ(time, 125000u);
}

// A driver that counts the IR exposure records and fails them on request.
class ExposureDriver : public StartableDriverStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG size,
                                         ULONG *returned) override
    {
        if ((property->Flags & KSPROPERTY_TYPE_SET) != 0 && IsEqualGUID(property->Set, KSPROPSETID_OrvexSensor) &&
            property->Id == 0 && size == 20)
        {
            ++sends;
            return fail ? E_FAIL : S_OK;
        }
        return StartableDriverStub::KsProperty(property, length, data, size, returned);
    }
    UINT32 sends = 0;
    bool fail = false;
};

// The companion with its AE-result step and frame-timing step open to the test.
class OpenCompanion : public CAdvCI3AIR
{
  public:
    explicit OpenCompanion(CAdvCI3A *main) : CAdvCI3AIR(nullptr, main, nullptr, nullptr)
    {
    }
    void Bind(IKsControl *control)
    {
        m_ksControl = control;
    }
    void Result(UINT32 timeUs, INT32 iso, UINT16 coarse, ka_ulo_ae_weight_grid *grid = nullptr)
    {
        m_params = {};
        m_params.exposure_time = timeUs;
        m_params.sensitivity = iso;
        m_params.analog_gain = 1.0f;
        m_params.digital_gain = 1.0f;
        m_sensor = {};
        m_sensor.coarse_integration_time = coarse;
        m_exposure = {};
        m_exposure.exposure = &m_params;
        m_exposure.sensor_exposure = &m_sensor;
        m_result = {};
        m_result.exposures = &m_exposure;
        m_result.num_exposures = 1;
        m_result.weight_grid = grid;
        EnterCriticalSection(&m_mainLock);
        HandleAeResult(&m_result);
        LeaveCriticalSection(&m_mainLock);
    }
    UINT32 HistoryIndex() const
    {
        return m_historyIndex;
    }
    const ka_ulo_ae_weight_grid *IspWeightGrid() const
    {
        return m_ispInput.ae_weight_grid;
    }
    using CAdvCI3AIR::ApplyMainExposure;
    void Timing(UINT32 streamRate)
    {
        m_frameRate = streamRate;
        UpdateAeFrameTiming();
    }

  private:
    ka_ulo_ae_exposure_params m_params = {};
    ka_ulo_ae_sensor_params m_sensor = {};
    ka_ulo_ae_exposure_result m_exposure = {};
    ka_ulo_ae_results m_result = {};
};

CAdvCISensorInfo PlainRecord()
{
    return ctrl3a_loop::SimModuleRecord(kTuningFolder);
}

// The companion initialised on the module's tuning (the record given, or the module's own) with its library handle.
void InitializeOnTheModule(CAdvCI3AIR &companion, IKsControl *driver, const CAdvCISensorInfo &record = PlainRecord())
{
    static const UINT32 persistent = 0;
    ASSERT_EQ(companion.Initialize(driver, &persistent, &record), S_OK);
    ASSERT_TRUE(companion.HasUloHandle());
}

// What reaches the main controller for each RGB-IR AE solution; a stop always gives both back to its AE.
TEST(CAdvCI3AIRExposure, TheSolutionChoosesWhatTheMainControllerFollows)
{
    struct Case
    {
        UINT32 solution;
        INT32 iso;      // -1: no manual ISO
        INT32 exposure; // -1: no manual exposure time
    };
    const Case cases[] = {{0, 400, 20000}, {1, -1, -1}, {2, 400, -1}, {3, -1, 20000}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "solution " << c.solution);
        const CAdvCISensorInfo record = PlainRecord();
        CAdvCI3A main(nullptr, &record, nullptr, nullptr);
        ExposureDriver driver;
        OpenCompanion companion(&main);
        companion.Bind(&driver);
        companion.SetRgbIrAeSolution(c.solution);
        companion.Result(20000, 400, 1000);
        // Collected under the companion's lock, applied only after it.
        EXPECT_EQ(main.GetAeInput()->manual_iso, nullptr);
        companion.ApplyMainExposure();
        const ka_ulo_ae_input *ae = main.GetAeInput();
        EXPECT_EQ(ae->manual_iso != nullptr ? *ae->manual_iso : -1, c.iso);
        EXPECT_EQ(ae->manual_exposure_time_us != nullptr ? *ae->manual_exposure_time_us : -1, c.exposure);
        EXPECT_EQ(driver.sends, 1u);
        EXPECT_EQ(companion.GetLoopCounters().lastIso, 400);
        main.SetManualIsoAndExposure(100, 1000);
        companion.Stop();
        EXPECT_EQ(ae->manual_iso, nullptr);
        EXPECT_EQ(ae->manual_exposure_time_us, nullptr);
    }
}

// An unchanged sensor exposure goes to the driver again only when the main controller follows the IR one.
TEST(CAdvCI3AIRExposure, AnUnchangedExposureIsResentOnlyWithASolution)
{
    for (UINT32 solution = 0; solution < 4; ++solution)
    {
        SCOPED_TRACE(testing::Message() << "solution " << solution);
        const CAdvCISensorInfo record = PlainRecord();
        CAdvCI3A main(nullptr, &record, nullptr, nullptr);
        ExposureDriver driver;
        OpenCompanion companion(&main);
        companion.Bind(&driver);
        companion.SetRgbIrAeSolution(solution);
        companion.Result(20000, 400, 1000);
        const UINT32 depth = companion.GetSensorPipelineDepth();
        const UINT32 first = companion.HistoryIndex();
        companion.Result(20000, 400, 1000);
        EXPECT_EQ(driver.sends, solution == 0 ? 1u : 2u);
        // Sent or not, it is the exposure the sensor takes the next frames with: it takes its history entry, so
        // the history keeps one entry a frame.
        EXPECT_EQ(companion.HistoryIndex(), (first + 1) % depth);
        companion.Result(20000, 400, 1001);
        EXPECT_EQ(driver.sends, solution == 0 ? 2u : 3u) << "a changed exposure is always sent";
        EXPECT_EQ(companion.HistoryIndex(), (first + 2) % depth);
    }
}

// A refused exposure is not the sensor's: it goes neither into the history nor to the main controller.
TEST(CAdvCI3AIRExposure, ARefusedExposureChangesNothing)
{
    const CAdvCISensorInfo record = PlainRecord();
    CAdvCI3A main(nullptr, &record, nullptr, nullptr);
    ExposureDriver driver;
    OpenCompanion companion(&main);
    companion.Bind(&driver);
    companion.SetRgbIrAeSolution(0);
    companion.Result(10000, 200, 500);
    companion.ApplyMainExposure();
    const UINT32 index = companion.HistoryIndex();
    driver.fail = true;
    companion.Result(30000, 800, 1500);
    companion.ApplyMainExposure();
    EXPECT_EQ(driver.sends, 2u);
    EXPECT_EQ(companion.HistoryIndex(), index);
    const CAdvCI3AIR::IrLoopCounters counters = companion.GetLoopCounters();
    EXPECT_EQ(counters.exposureSendFailures, 1u);
    EXPECT_EQ(counters.lastExposureUs, 10000u);
    ASSERT_NE(main.GetAeInput()->manual_iso, nullptr);
    EXPECT_EQ(*main.GetAeInput()->manual_iso, 200);
    EXPECT_EQ(*main.GetAeInput()->manual_exposure_time_us, 10000);
    // The driver takes it again: so does everything else.
    driver.fail = false;
    companion.Result(30000, 800, 1500);
    companion.ApplyMainExposure();
    EXPECT_NE(companion.HistoryIndex(), index);
    EXPECT_EQ(*main.GetAeInput()->manual_iso, 800);
}

// A driver that answers the sensor's exposure pipeline depth with a word of its own, or refuses the question.
// An applied IR AE result weighs every cell of the AE statistics alike, on the history's copy of its grid: the
// library's own grid is left as it gave it.
TEST(CAdvCI3AIRExposure, TheAeStatisticsWeighEveryCellAlike)
{
    ExposureDriver driver;
    OpenCompanion companion(nullptr);
    companion.Bind(&driver);
    uint8_t weights[3 * 2] = {7, 0, 9, 3, 250, 5};
    ka_ulo_ae_weight_grid grid = {3, 2, weights};
    companion.Result(10000, 100, 40, &grid);
    const ka_ulo_ae_weight_grid *taken = companion.IspWeightGrid();
    ASSERT_NE(taken, nullptr);
    ASSERT_NE(taken, &grid);
    ASSERT_EQ(taken->width, 3);
    ASSERT_EQ(taken->height, 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(taken->weights[i], 1) << i;
    EXPECT_EQ(weights[0], 7) << "the library's grid stays its own";
}

class DepthDriver : public StartableDriverStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG size,
                                         ULONG *returned) override
    {
        if ((property->Flags & KSPROPERTY_TYPE_GET) != 0 && IsEqualGUID(property->Set, KSPROPSETID_OrvexSensor) &&
            property->Id == kSensorPropertyPipelineDepth)
        {
            ++asked;
            if (refuse || size < sizeof(word))
                return E_NOTIMPL;
            memcpy(data, &word, sizeof(word));
            *returned = sizeof(word);
            return S_OK;
        }
        return StartableDriverStub::KsProperty(property, length, data, size, returned);
    }
    UINT32 word = 0;
    bool refuse = false;
    UINT32 asked = 0;
};

// The companion's exposure history is as deep as the driver says the sensor's exposure pipeline is, as the main
// controller's: a history a frame deeper than the sensor takes every frame's statistics as exposed with the
// exposure of the frame before.
TEST(CAdvCI3AIRExposure, TheHistoryIsAsDeepAsTheSensorsPipeline)
{
    struct Case
    {
        const char *what;
        UINT32 word;
        bool refuse;
        UINT32 depth;
    };
    const Case cases[] = {
        {"three frames", 3u << 16, false, 3},
        {"four frames", 4u << 16, false, 4},
        {"any other answer is three", 5u << 16, false, 3},
        {"no answer keeps four", 0, true, 4},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        DepthDriver driver;
        driver.word = c.word;
        driver.refuse = c.refuse;
        CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
        const CAdvCISensorInfo info = {};
        const UINT32 data = 0;
        EXPECT_EQ(companion.Initialize(&driver, &data, &info), S_OK);
        EXPECT_EQ(driver.asked, 1u);
        EXPECT_EQ(companion.GetSensorPipelineDepth(), c.depth);
        EXPECT_EQ(driver.asked, 1u) << "the answer is kept";
    }
}

TEST(CAdvCI3AIRExposure, FrameTimingFollowsTheStreamAndTheFixedRate)
{
    struct Case
    {
        UINT32 streamRate;
        UINT32 limit; // 0xFFFFFFFF: none
    };
    for (const Case &c : {Case{0, 0xFFFFFFFF}, Case{30, 0xFFFFFFFF}, Case{31, 32258}, Case{60, 16129}, Case{120, 8130}})
    {
        OpenCompanion companion(nullptr);
        companion.Timing(c.streamRate);
        EXPECT_EQ(companion.GetAeFrameTimeLimit(), c.limit) << c.streamRate;
        EXPECT_EQ(companion.GetAeLimits()[1], c.limit == 0xFFFFFFFF ? 0 : static_cast<INT32>(c.limit));
    }
    OpenCompanion companion(nullptr);
    companion.Timing(30);
    EXPECT_EQ(companion.GetAeLimits()[2], 0) << "no fixed rate: the frame timing is left alone";
    EXPECT_EQ(companion.GetAeLimits()[3], 0);
    companion.SetFixedFrameRate(30);
    companion.Timing(30);
    EXPECT_EQ(companion.GetAeLimits()[2], 33333);
    EXPECT_EQ(companion.GetAeLimits()[3], 500000);
    companion.SetFixedFrameRate(0);
    companion.Timing(30);
    EXPECT_EQ(companion.GetAeLimits()[2], 33333) << "a rate of 0 leaves what was set";
}

// The companion built on the module's tuning, with its embedded-data state and statistics step open to the test.
class EmbeddedCompanion : public OpenCompanion
{
  public:
    EmbeddedCompanion() : OpenCompanion(nullptr)
    {
    }
    // The decoder the companion decodes with from now on (and frees).
    void InstallDecoder(ka_embedded_data_decoder *decoder)
    {
        std::swap(m_embeddedDecoder, decoder);
        if (decoder != nullptr)
            ka_embedded_data_decoder_deinit(decoder);
    }
    void GiveEmbeddedData(UINT32 present, void *descriptor)
    {
        m_embeddedDataValid = present;
        m_sharedBufferEntry = descriptor;
    }
    void SetLineOffset(UINT64 offset)
    {
        m_embeddedLineOffset = offset;
    }
    HRESULT Statistics()
    {
        EnterCriticalSection(&m_mainLock);
        const HRESULT hr = SetStatistics();
        LeaveCriticalSection(&m_mainLock);
        return hr;
    }
    // The exposure-history entry the frame's statistics are taken with.
    const ExposureHistoryEntry &Taken()
    {
        return m_exposureHistory[(m_historyIndex + 2) % GetSensorPipelineDepth()];
    }
};

// With the stream's embedded-data switch on and the frame's embedded data there, the statistics go with the
// exposure the sensor wrote into the frame; a line that does not decode, or a frame without embedded data, keeps
// the history's.
TEST(CAdvCI3AIRExposure, TheFramesEmbeddedDataGiveItsExposure)
{
    StartableDriverStub driver;
    EmbeddedCompanion companion;
    ASSERT_NO_FATAL_FAILURE(InitializeOnTheModule(companion, &driver));
    UINT32 params[kIrStreamParamsSize / 4] = {30};
    params[46] = 1; // the stream's embedded-data switch
    companion.Configure(reinterpret_cast<const BYTE *>(params), sizeof(params));
    companion.Result(10000, 200, 500);

    CoarseEmbeddedLine frame;
    ka_embedded_data_decoder *decoder = frame.NewDecoder();
    ASSERT_NE(decoder, nullptr);
    EmbeddedDataDescriptor &descriptor = frame.descriptor;
    companion.SetLineOffset(CoarseEmbeddedLine::kLineOffset);
    companion.InstallDecoder(decoder);
    companion.GiveEmbeddedData(1, &descriptor);
    companion.Statistics();
    EXPECT_EQ(companion.Taken().sensor[0].coarse_integration_time, 0x1234);
    EXPECT_EQ(companion.GetLoopCounters().embeddedExposures, 1u);

    // A frame without embedded data, and one whose line has another size: the history's exposure.
    for (const UINT32 size : {64u, 96u})
    {
        descriptor.lineSize = size;
        companion.GiveEmbeddedData(size == 64 ? 0 : 1, &descriptor);
        companion.Result(12000, 300, 700);
        companion.Statistics();
        EXPECT_NE(companion.Taken().sensor[0].coarse_integration_time, 0x1234) << size;
    }
    EXPECT_EQ(companion.GetLoopCounters().embeddedExposures, 1u);
}

// The companion built on the module's tuning, with its AE and AWB switches and its iteration open to the test.
class SwitchedCompanion : public OpenCompanion
{
  public:
    SwitchedCompanion() : OpenCompanion(nullptr)
    {
    }
    void Switch(UINT32 ae, UINT32 awb, UINT32 keep)
    {
        m_aeEnabled = ae;
        m_awbEnabled = awb;
        m_keepAwbResult = keep;
    }
    void Run(bool force)
    {
        EnterCriticalSection(&m_mainLock);
        RunUlo(force);
        LeaveCriticalSection(&m_mainLock);
    }
    // A white balance no AWB run gives, to see whether a run replaced it.
    void MarkWhiteBalance()
    {
        m_awbResult = {};
        m_awbResult.cct = kMark;
    }
    UINT32 WhiteBalanceTemperature() const
    {
        return m_awbResult.cct;
    }
    static constexpr UINT32 kMark = 1234;
};

// The AE runs when its switch is on or the run is forced (the stream start's); the AWB runs when its switch is on,
// and its result becomes the white balance only while the keep switch is on.
TEST(CAdvCI3AIRExposure, TheAeAndAwbSwitchesChooseWhatTheIterationRuns)
{
    ExposureDriver driver;
    SwitchedCompanion companion;
    ASSERT_NO_FATAL_FAILURE(InitializeOnTheModule(companion, &driver));
    companion.SetRgbIrAeSolution(1); // every AE result is sent
    UINT32 params[kIrStreamParamsSize / 4] = {30};
    companion.Configure(reinterpret_cast<const BYTE *>(params), sizeof(params));
    struct AeCase
    {
        UINT32 ae;
        bool force;
        UINT32 sent;
    };
    for (const AeCase &c : {AeCase{1, false, 1}, AeCase{0, false, 0}, AeCase{0, true, 1}, AeCase{1, true, 1}})
    {
        SCOPED_TRACE(testing::Message() << "AE " << c.ae << " forced " << c.force);
        companion.Switch(c.ae, 1, 1);
        const UINT32 before = driver.sends;
        companion.Run(c.force);
        EXPECT_EQ(driver.sends - before, c.sent);
    }
    struct AwbCase
    {
        UINT32 awb, keep;
        bool taken;
    };
    for (const AwbCase &c : {AwbCase{1, 1, true}, AwbCase{1, 0, false}, AwbCase{0, 1, false}})
    {
        SCOPED_TRACE(testing::Message() << "AWB " << c.awb << " keep " << c.keep);
        companion.Switch(1, c.awb, c.keep);
        companion.MarkWhiteBalance();
        companion.Run(false);
        EXPECT_EQ(companion.WhiteBalanceTemperature() != SwitchedCompanion::kMark, c.taken);
    }
}

// A capture configuration that changes the tuning records makes again only what the changed records feed: a new
// 3A tuning record is set on the kept library handle, a new characterisation record makes everything again, and
// a configuration that selects the same records makes nothing.
TEST(CAdvCI3AIRExposure, NewCaptureSettingsRebuildWhatTheChangedRecordsFeed)
{
    StartableDriverStub driver;
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(InitializeOnTheModule(companion, &driver));
    struct Step
    {
        const char *what;
        UINT32 useCase, rate, subMode, flag;
        UINT32 handles, tuningSets, contextSets;
    };
    const Step steps[] = {
        {"a new 3A tuning record", 2, 30, 0, 0, 0, 1, 0},
        {"the same records", 2, 30, 0, 0, 0, 0, 0},
        {"a new characterisation record", 6, 60, 2, 1, 1, 0, 1},
    };
    for (const Step &s : steps)
    {
        SCOPED_TRACE(s.what);
        std::vector<UINT32> config(CAMERA_CONFIG_WORDS, 0);
        config[CAMERA_CONFIG_USE_CASE] = s.useCase;
        config[CAMERA_CONFIG_FRAME_RATE] = s.rate;
        config[CAMERA_CONFIG_WIDTH] = 1920;
        config[CAMERA_CONFIG_HEIGHT] = 1080;
        config[CAMERA_CONFIG_SUB_MODE] = s.subMode;
        config[CAMERA_CONFIG_FLAG] = s.flag;
        const CAdvCI3AIR::IrLoopCounters before = companion.GetLoopCounters();
        companion.ApplyCaptureSettings(reinterpret_cast<const BYTE *>(config.data()), PINNAME_VIDEO_PREVIEW, 0, nullptr,
                                       0, 0, 1);
        const CAdvCI3AIR::IrLoopCounters after = companion.GetLoopCounters();
        EXPECT_EQ(after.libraryHandles - before.libraryHandles, s.handles);
        EXPECT_EQ(after.tuningSets - before.tuningSets, s.tuningSets);
        EXPECT_EQ(after.ispContextSets - before.ispContextSets, s.contextSets);
        EXPECT_TRUE(companion.HasUloHandle());
    }
}

// The closed loop on the simulated camera in its RGB-IR verification mode.
class IrLoopTest : public testing::Test
{
  protected:
    void Start(DWORD solution)
    {
        ir_loop::WriteRgbIrSettings(solution);
        RegisterAdvCIFeatures();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
        ASSERT_EQ(ir_loop::SetRgbIrMode(loop, true), S_OK);
        record = ir_loop::SubstituteSensorRecord(kTuningFolder);
        controller = std::make_unique<CAdvCI3A>(nullptr, &record, nullptr, nullptr);
        ASSERT_EQ(ir_loop::StartRgbIrStream(loop, controller.get()), S_OK);
        companion = controller->GetIrCompanion();
        ASSERT_NE(companion, nullptr);
        ASSERT_TRUE(companion->HasUloHandle());
        ASSERT_EQ(companion->GetState(), CAdvCI3AIR::kStateRunning);
    }
    void TearDown() override
    {
        loop.Close();
        controller.reset();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        OrvexRegReset();
        g_RegistrySettingsKeyPath[0] = L'\0';
    }
    // The IR statistics the camera renders for the next colour frames.
    void RenderIrStatistics(UINT32 frames, std::vector<std::vector<BYTE>> *rendered)
    {
        for (UINT32 f = 0; f < frames; ++f)
        {
            ctrl3a_loop::LoopFrame colour;
            ASSERT_TRUE(loop.Step(&colour));
            std::vector<BYTE> statistics(kSim3AStatisticsSize);
            ULONG returned = 0;
            ASSERT_EQ(loop.Knob(ORVEX_SIM3A_RENDER_IR, statistics.data(), static_cast<ULONG>(statistics.size()),
                                KSPROPERTY_TYPE_GET, &returned),
                      S_OK);
            statistics.resize(returned);
            rendered->push_back(std::move(statistics));
        }
    }
    bool Frame(ir_loop::IrFrame *ir)
    {
        ctrl3a_loop::LoopFrame colour;
        return loop.Step(&colour) && ir_loop::StepIr(loop, *companion, &buffer, ir);
    }
    ctrl3a_loop::SimCameraLoop loop;
    CAdvCISensorInfo record = {};
    std::unique_ptr<CAdvCI3A> controller;
    CAdvCI3AIR *companion = nullptr;
    std::vector<BYTE> buffer;
    ir_loop::IrFrame irFrame;
};

TEST_F(IrLoopTest, TheIrExposureConvergesOnTheIrImageWithTheSensorDelay)
{
    Start(2);
    ir_loop::IrFrame ir;
    std::vector<Sim3AFrameInfo> frames;
    for (UINT32 f = 0; f < 90; ++f)
    {
        ASSERT_TRUE(Frame(&ir)) << f;
        frames.push_back(ir.sim);
    }
    const CAdvCI3AIR::IrLoopCounters counters = companion->GetLoopCounters();
    EXPECT_GT(counters.statisticsSet, 80u);
    EXPECT_GT(counters.exposureSends, 0u);
    EXPECT_EQ(counters.exposureSendFailures, 0u);
    EXPECT_EQ(counters.converged, 1u);
    // The stream start's record comes before any readout, so the camera gives it to the colour image; every
    // later one reached the IR image.
    EXPECT_EQ(loop.Word(ORVEX_SIM3A_IR_EXPOSURES) + 1, counters.exposureSends);
    // The IR image runs at the exposure the companion last sent, two frames after it was sent.
    EXPECT_NEAR(frames.back().exposureUs, static_cast<float>(counters.lastExposureUs), 1.0f);
    EXPECT_NE(frames.front().exposureUs, frames.back().exposureUs) << "the IR exposure moved";
    // Solution 2: the main controller's manual ISO is the IR one, its exposure time its own.
    const ka_ulo_ae_input *main = controller->GetAeInput();
    ASSERT_NE(main->manual_iso, nullptr);
    EXPECT_EQ(*main->manual_iso, counters.lastIso);
    EXPECT_EQ(main->manual_exposure_time_us, nullptr);
    EXPECT_GT(counters.mainUpdates, 0u);
    loop.StopStream();
    EXPECT_EQ(companion->GetState(), CAdvCI3AIR::kStateStopped);
    EXPECT_EQ(main->manual_iso, nullptr);
}

// The companion's ISP-control contexts are the base's kinds of its updates: the whole pipeline's and the four
// program-group ones (ISL, PREGDC, POSTGDC, ISL+PREGDC); it has no burst or GPU TNR contexts.
TEST_F(IrLoopTest, TheIspContextsAreTheKindsOfTheCompanionsUpdates)
{
    Start(1);
    const struct
    {
        UINT32 kind;
        bool made;
    } kinds[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, true}, {5, true}, {6, true}, {7, false}};
    for (const auto &k : kinds)
        EXPECT_EQ(companion->GetIspContext(k.kind) != nullptr, k.made) << "context kind " << k.kind;
}

// Every IR frame's iteration goes on past AE and AWB: a tone curve, the scene detection on the frame's
// statistics, the colour and shading adaptors (their results and the tone curve published for the ISP) and the
// maker note serialised into the frame-settings entry; the stream start's forced run does the same once.
TEST_F(IrLoopTest, EachIrFrameRunsToneCurveSceneColourShadingAndMakerNote)
{
    Start(1);
    const CAdvCI3AIR::IrLoopCounters started = companion->GetLoopCounters();
    EXPECT_EQ(started.toneCurves, 1u);
    EXPECT_EQ(started.colourRuns, 1u);
    EXPECT_EQ(started.makerNotes, 1u);
    EXPECT_EQ(started.sceneRuns, 0u) << "no statistics before the first frame";
    ir_loop::IrFrame ir;
    for (UINT32 f = 0; f < 20; ++f)
        ASSERT_TRUE(Frame(&ir)) << f;
    const CAdvCI3AIR::IrLoopCounters c = companion->GetLoopCounters();
    ASSERT_GT(c.framesRun, 15u);
    EXPECT_EQ(c.toneCurves, c.framesRun + 1);
    EXPECT_EQ(c.colourRuns, c.framesRun + 1);
    EXPECT_EQ(c.makerNotes, c.framesRun + 1);
    EXPECT_EQ(c.sceneRuns, c.framesRun);
    EXPECT_EQ(c.embeddedExposures, 0u) << "the stream carries no embedded data";
    ka_isp_vyr_input_params published = {};
    UINT32 valid = 0;
    companion->GetPublishedIspInput(&published, &valid);
    EXPECT_EQ(valid, 1u);
    EXPECT_NE(published.pa, nullptr);
    EXPECT_NE(published.sa, nullptr);
    EXPECT_NE(published.gbce, nullptr);
    EXPECT_NE(published.awb, nullptr);
}

// What an IR frame's settings entry tells the pins: the stream's frame rate with the run flag set, no zoom, the
// exposure time and aperture of the exposure the frame went with, and its maker note.
TEST_F(IrLoopTest, TheIrFrameSettingsEntryCarriesRateZoomAndTheFramesExposure)
{
    Start(1);
    ir_loop::IrFrame ir;
    for (UINT32 f = 0; f < 12; ++f)
        ASSERT_TRUE(Frame(&ir)) << f;
    CIspSettingsQueue &queue = companion->GetFrameSettingsQueue();
    const IspSettingsEntry *latest = queue.EntryAt(queue.GetLatestIndex());
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->frameRate, 30u);
    EXPECT_EQ(latest->runFlag, 1u);
    EXPECT_EQ(latest->zoomFactor, 1.0f);
    const UINT32 depth = companion->GetSensorPipelineDepth();
    const ExposureHistoryEntry &taken =
        companion->GetExposureHistoryEntry((companion->GetExposureHistoryIndex() + 2) % depth);
    EXPECT_NE(latest->exposureTime, 0u);
    EXPECT_EQ(latest->exposureTime, taken.params[0].exposure_time);
    EXPECT_EQ(latest->aeResultValue, taken.params[0].aperture);
    EXPECT_GT(latest->makerNoteSize, 0u);
}

// The main controller's configuration calls (AE-input changes under its lock, which reach the companion, its
// manual ISO and exposure, its fixed frame rate) race the companion's frame steps, which set the main
// controller's ISO and exposure from the IR AE: 2,000 IR frames must finish without the two waiting for each
// other. The IR statistics are eight rendered frames handed over again and again.
// A companion that counts the entries its frame steps push into the exposure history.
class CountingCompanion : public OpenCompanion
{
  public:
    CountingCompanion() : OpenCompanion(nullptr)
    {
    }
    void RecordAeResult(const ka_ulo_ae_results *result) override
    {
        ++pushes;
        OpenCompanion::RecordAeResult(result);
    }
    UINT32 pushes = 0;
};

// A frame whose AE statistics are not valid carries the exposure in effect over once; a module whose record says
// its frames repeat an exposure (the repeat-exposure byte 0) carries it over once more on every frame, whatever the
// statistics.
TEST_F(IrLoopTest, TheModulesRepeatByteRepeatsTheExposureOnEveryFrame)
{
    Start(1);
    std::vector<std::vector<BYTE>> rendered;
    ASSERT_NO_FATAL_FAILURE(RenderIrStatistics(4, &rendered));
    struct Case
    {
        UINT8 repeatByte;
        UINT32 pushesPerFrame;
    };
    for (const Case &c : {Case{0, 2}, Case{1, 1}, Case{2, 1}})
    {
        SCOPED_TRACE(static_cast<int>(c.repeatByte));
        CAdvCISensorInfo info = PlainRecord();
        info.repeatExposureSource = c.repeatByte;
        StartableDriverStub driver;
        CountingCompanion counting;
        ASSERT_NO_FATAL_FAILURE(InitializeOnTheModule(counting, &driver, info));
        UINT32 params[kIrStreamParamsSize / 4] = {30};
        counting.Configure(reinterpret_cast<const BYTE *>(params), sizeof(params));
        ASSERT_EQ(counting.GetState(), CAdvCI3AIR::kStateRunning);
        counting.pushes = 0;
        UINT32 steps = 0;
        for (UINT32 f = 0; f < rendered.size(); ++f)
        {
            const std::vector<BYTE> &statistics = rendered[f];
            // Flag 0: the AE cannot use these statistics.
            ASSERT_TRUE(counting.ReceiveKernelStatistics(statistics.data(), static_cast<UINT32>(statistics.size()),
                                                         10 + f, (10 + f) * kSim3AFrameTime100ns, 0, 1));
            for (UINT32 n = counting.TakePendingFrameCount(); n > 0; --n)
            {
                counting.PrepareFrame();
                counting.OnNewFrameReady();
                ++steps;
            }
        }
        ASSERT_EQ(steps, rendered.size());
        EXPECT_EQ(counting.GetLoopCounters().framesRun, 0u) << "no 3A on statistics the AE cannot use";
        EXPECT_EQ(counting.pushes, c.pushesPerFrame * steps);
    }
}

TEST_F(IrLoopTest, MainConfigurationAndCompanionFramesOnThreadsDoNotDeadlock)
{
    Start(0);
    std::vector<std::vector<BYTE>> rendered;
    ASSERT_NO_FATAL_FAILURE(RenderIrStatistics(8, &rendered));
    std::atomic<bool> done{false};
    std::atomic<UINT32> mainCalls{0};
    auto mainThread = std::async(std::launch::async, [&] {
        INT32 i = 0;
        while (!done.load())
        {
            UINT32 pending = 0;
            controller->SetExposureTime(0x1, 10000 + (i % 7) * 1000, &pending);
            controller->SetManualIsoAndExposure(-1, -1);
            controller->SyncIrAeInput();
            controller->SetStreamFrameRate(i % 2 == 0 ? 30 : 0);
            ++mainCalls;
            ++i;
        }
    });
    auto irThread = std::async(std::launch::async, [&] {
        UINT32 frames = 0;
        for (UINT32 f = 0; f < 2000; ++f)
        {
            const std::vector<BYTE> &statistics = rendered[f % rendered.size()];
            const UINT32 frame = 100 + f;
            companion->ReceiveKernelStatistics(statistics.data(), static_cast<UINT32>(statistics.size()), frame,
                                               frame * kSim3AFrameTime100ns, 1, 1);
            for (UINT32 n = companion->TakePendingFrameCount(); n > 0; --n)
            {
                companion->PrepareFrame();
                companion->OnNewFrameReady();
            }
            ++frames;
        }
        done = true;
        return frames;
    });
    const bool finished = irThread.wait_for(std::chrono::seconds(200)) == std::future_status::ready;
    ASSERT_TRUE(finished) << "the frame steps hang";
    ASSERT_EQ(mainThread.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the main calls hang";
    EXPECT_EQ(irThread.get(), 2000u);
    EXPECT_GT(mainCalls.load(), 0u);
    const CAdvCI3AIR::IrLoopCounters counters = companion->GetLoopCounters();
    EXPECT_EQ(counters.framesRun, 2000u + 0u) << "every frame ran its 3A";
    EXPECT_GT(counters.mainUpdates, 0u) << "the IR exposure reached the main controller";
}
// The main controller's exposure region of interest is the IR AE's one face too.
TEST_F(IrLoopTest, AnExposureRegionReachesTheIrAeAsOneFace)
{
    Start(1);
    std::vector<BYTE> block(16 + 56, 0);
    const UINT32 size = static_cast<UINT32>(block.size()), count = 1, exposureControl = 12;
    const UINT32 rect[4] = {0x20000000u, 0x20000000u, 0x60000000u, 0x60000000u};
    memcpy(block.data(), &size, sizeof(size));
    memcpy(block.data() + 4, &count, sizeof(count));
    memcpy(block.data() + 16, &exposureControl, sizeof(exposureControl));
    memcpy(block.data() + 32, rect, sizeof(rect));
    UINT32 handled = 0;
    ASSERT_EQ(controller->HandleExtendedControl(block.data(), size, 2, &handled), S_OK);
    ASSERT_EQ(companion->GetFaceInput().count, 1);
    UINT32 width = 0, height = 0;
    companion->GetPipeSensorSize(&width, &height);
    ASSERT_NE(width, 0u);
    const FaceMakerNoteEntry &face = companion->GetFaceMakerNote().faces[0];
    EXPECT_EQ(face.scaled[0], (width + 2) / 4) << "a quarter in";
    EXPECT_EQ(face.scaled[2], (3 * width + 2) / 4) << "three quarters in";
    EXPECT_EQ(face.field8, 90u);
}

// A live-tuning reload chooses its records on the running camera configuration while the transform's IR presets
// and the main controller's configuration rewrite it under the companion's locks: every reload stands on the new
// tuning, the presets all go through and the companion keeps running. Either side hanging is a failure.
// The colour and tone-curve results the ISP updates read belong to the 3A library: a reload destroys the library
// that made them, and no ISP update may read them after it; the next frame's run gives new ones.
TEST_F(IrLoopTest, AReloadLeavesTheIspUpdatesNoResultsOfTheOldLibrary)
{
    Start(0);
    const fs::path root = fs::temp_directory_path() / ("orvex_ir_results_" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path folder = root / "c" / "ProgramData" / "Orvex" / "Camera" / "LiveTuning";
    fs::create_directories(root / "c");
    OrvexSetSysRoot(root.c_str());
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\x"));
    fs::copy_file(kTuningFolder + "SIMS4K_QHWX9001_companion.cpf", folder / "live-tuning.cpf");
    fs::copy_file(kTuningFolder + "SIMS4K_QHWX9001_companion.ulob", folder / "live-tuning.ulob");
    ir_loop::IrFrame ir;
    for (UINT32 f = 0; f < 4; ++f)
        ASSERT_TRUE(Frame(&ir)) << f;
    ka_isp_vyr_input_params input = {};
    UINT32 valid = 0;
    companion->GetPublishedIspInput(&input, &valid);
    ASSERT_NE(input.pa, nullptr) << "the frames ran the colour step";
    ASSERT_EQ(companion->ReloadTuning(1), S_OK);
    companion->GetPublishedIspInput(&input, &valid);
    EXPECT_EQ(input.pa, nullptr);
    EXPECT_EQ(input.gbce, nullptr);
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 1280, 720);
    companion->UpdateISP(4, PIN_CATEGORY_PREVIEW, type.Get(), 0, 0);
    companion->GetPublishedIspInput(&input, &valid);
    EXPECT_EQ(input.pa, nullptr) << "an ISP update publishes what the controller holds";
    EXPECT_EQ(input.gbce, nullptr);
    ASSERT_TRUE(Frame(&ir));
    companion->GetPublishedIspInput(&input, &valid);
    EXPECT_NE(input.pa, nullptr) << "the new library's run";
    OrvexSetSysRoot(nullptr);
    fs::remove_all(root);
}

TEST_F(IrLoopTest, ReloadsAndPresetsOnThreadsBothComplete)
{
    Start(0);
    const fs::path root = fs::temp_directory_path() / ("orvex_ir_reload_" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path folder = root / "c" / "ProgramData" / "Orvex" / "Camera" / "LiveTuning";
    fs::create_directories(root / "c");
    OrvexSetSysRoot(root.c_str());
    // The live-tuning folder as the service makes it: only its own folders give files to read.
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\x"));
    fs::copy_file(kTuningFolder + "SIMS4K_QHWX9001_companion.cpf", folder / "live-tuning.cpf");
    fs::copy_file(kTuningFolder + "SIMS4K_QHWX9001_companion.ulob", folder / "live-tuning.ulob");
    ASSERT_EQ(companion->ReloadTuning(1), S_OK) << "the live-tuning file reloads";
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 1280, 720);
    constexpr UINT32 kReloads = 20;
    std::atomic<bool> done{false};
    auto presets = std::async(std::launch::async, [&] {
        std::vector<BYTE> config(CAMERA_CONFIG_WORDS * 4, 0);
        UINT32 n = 0;
        while (!done.load() || n == 0)
        {
            const UINT32 width = n % 2 == 0 ? 1920 : 1280, height = n % 2 == 0 ? 1080 : 720;
            std::memcpy(config.data() + 4 * 64, &width, 4);
            std::memcpy(config.data() + 4 * 65, &height, 4);
            companion->SetPendingCameraConfig(config.data());
            companion->UpdateISP(4, PIN_CATEGORY_PREVIEW, type.Get(), 0, 0);
            ++n;
        }
        return n;
    });
    auto reloads = std::async(std::launch::async, [&] {
        UINT32 ok = 0;
        for (UINT32 k = 0; k < kReloads; ++k)
            ok += companion->ReloadTuning(1) == S_OK ? 1 : 0;
        done = true;
        return ok;
    });
    const bool reloaded = reloads.wait_for(std::chrono::seconds(200)) == std::future_status::ready;
    done = true;
    ASSERT_EQ(presets.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the presets hang";
    ASSERT_TRUE(reloaded) << "the reloads hang";
    EXPECT_EQ(reloads.get(), kReloads);
    EXPECT_GT(presets.get(), 0u);
    EXPECT_TRUE(companion->HasUloHandle());
    EXPECT_NE(companion->GetTuningContainer(), nullptr);
    EXPECT_EQ(companion->GetState(), CAdvCI3AIR::kStateRunning);
    OrvexSetSysRoot(nullptr);
    fs::remove_all(root);
}
} // namespace
