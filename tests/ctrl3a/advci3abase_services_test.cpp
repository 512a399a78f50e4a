/*
 * Exercises the services of CAdvCI3ABase through a subclass that opens its protected state and
 * counts its virtual calls, with stub drivers behind IKsControl. A test puts frames, tables or
 * settings into the controller, makes the call, and compares the results with what the stub
 * counted or recorded. The cases cover AE history, gain tables, embedded data, stabilisation and
 * tone-mapping objects, published ISP input and the capture-state word. The object table and some
 * settings are process-wide, so the tests that change them put them back before they end.
 */
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"

#include "cipr/ka_cipr_memory.h"
#include "common/RegistrySettings.h"
#include "features/AdvCIFeatures.h"
#include "features/AdvCILTMAlgo.h"
#include "sim/tuningfiles/sim_tuningfiles.h"
#include "ulo/tuning/ka_cmc.h"

#include "ctrl3a_test_support.h"

#include <platform/crt.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
// The driver as the embedded-data services see it: the layout property (id 11) and the descriptor method (5).
class EmbeddedDriver final : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG length,
                                         ULONG *returned) override
    {
        // Counted before the request is checked, so refused requests show up in the count as well.
        ++propertyCalls;
        if (!IsEqualGUID(property->Set, KSPROPSETID_OrvexSensor) || property->Id != kSensorPropertyEmbeddedLayout ||
            length != kEmbeddedLayoutAnswerSize)
            return E_INVALIDARG;
        if (FAILED(layoutResult))
            return layoutResult;
        // Word 1 holds the layout count and the words after it are zero, which is why layouts that
        // come from the driver are expected as {0, 0}.
        UINT32 answer[16] = {7, layoutCount};
        memcpy(data, answer, sizeof(answer));
        *returned = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG length, ULONG *returned) override
    {
        ++methodCalls;
        if (!IsEqualGUID(method->Set, KSMETHODSETID_OrvexDriver) || method->Id != kDriverMethodEmbeddedData ||
            length != kEmbeddedDataAnswerSize)
            return E_INVALIDARG;
        // The ring's address is returned as a 64-bit value at offset 32. While descriptors is null
        // the call still succeeds with an address of 0, and the controller has to treat that as
        // having no ring.
        const UINT64 base = reinterpret_cast<uintptr_t>(descriptors);
        memcpy(static_cast<BYTE *>(data) + 32, &base, sizeof(base));
        *returned = length;
        return S_OK;
    }
    HRESULT layoutResult = S_OK;
    UINT32 layoutCount = 2;
    BYTE *descriptors = nullptr;
    int propertyCalls = 0;
    int methodCalls = 0;
};

// Gives the tests access to protected members and replaces the virtual calls that they count.
// Control, characterisation and statistics are set afterwards, only where a test needs them.
class ServicesController : public CAdvCI3ABase
{
  public:
    explicit ServicesController(const CAdvCISensorInfo *info = nullptr) : CAdvCI3ABase(nullptr, info, nullptr)
    {
    }
    ~ServicesController() override
    {
        // The characterisation data belongs to the test and may lie on its stack, so the pointer
        // is cleared before the base destructor runs.
        m_cmc = nullptr;
    }
    HANDLE GetEvent(UINT32) override
    {
        return nullptr;
    }
    void Bind(IKsControl *control)
    {
        m_ksControl = control;
    }
    void SetCmc(ka_cmc *cmc)
    {
        m_cmc = cmc;
    }
    void SetEmbeddedSwitch(UINT32 on)
    {
        m_currentConfig[kCameraConfigEmbeddedWord] = on;
    }
    void SetFrame(UINT32 frame)
    {
        // The reset comes first because the frame number is written into the statistics input that
        // it prepares.
        ASSERT_EQ(ResetStatisticsInput(), S_OK);
        m_statsInput->frameNumber = frame;
    }
    void SetCurrentIspInput(float gain)
    {
        m_ispInput.isp_digital_gain = gain;
    }
    // Counts the call without going to a driver. The test of the real request names the base class
    // explicitly to get past this override.
    HRESULT SendCaptureModeProperty() override
    {
        ++captureModeSends;
        return S_OK;
    }
    void SetIrPath(UINT8 flag, UINT32 valid, INT32 index)
    {
        m_irPathFlag = flag;
        m_irPathValid = valid;
        m_irIndex = index;
    }
    int captureModeSends = 0;
    // Counts and then forwards, so the history ring moves just as it does without the override.
    void RecordAeResult(const ka_ulo_ae_results *result) override
    {
        ++recorded;
        CAdvCI3ABase::RecordAeResult(result);
    }
    UINT32 HistoryIndex() const
    {
        return m_historyIndex;
    }
    const ka_ulo_ae_exposure_params *CurrentExposureParams() const
    {
        return m_currentExposureParams;
    }
    UINT64 AeResultWord() const
    {
        return m_aeResultWord;
    }
    int recorded = 0;
};

// Packs a table entry: the bit pattern of the gain in the low half and the trigger count in the
// high half. Gain 2.0 with count 5 becomes 0x0000000540000000.
UINT64 Entry(float gain, UINT32 count)
{
    UINT32 bits;
    memcpy(&bits, &gain, 4);
    return static_cast<UINT64>(bits) | (static_cast<UINT64>(count) << 32);
}

// Copies the float's bit pattern instead of converting its value: 6.0f gives 0x40C00000 and not 6.
UINT32 Bits(float value)
{
    UINT32 bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// The base's AE-result step records the result once per sensor frame since the last statistics frame (at least
// once); a jump of the frame number past one pass of the four-entry ring records only what lands differently.
TEST(CAdvCI3ABaseServices, AeResultRecordedOncePerFrameSinceTheLastStatistics)
{
    // The steps share one controller, so each count depends on the frame before it. From 4 to 7
    // there are 3 recordings, and a repeated 3 still gives 1. A long jump is cut to one pass plus
    // the remainder: 1000 frames give 4 and 1001 give 5, so the index ends where the full number
    // of recordings would have left it.
    const struct
    {
        UINT32 frame;
        int recorded;
    } steps[] = {{3, 3}, {3, 1}, {4, 1}, {7, 3}, {11, 4}, {16, 5}, {1016, 4}, {2017, 5}};
    ServicesController controller;
    ka_ulo_ae_exposure_params params = {};
    params.exposure_time = 2500;
    ka_ulo_ae_sensor_params sensor = {};
    ka_ulo_ae_exposure_result exposure = {};
    exposure.exposure = &params;
    exposure.sensor_exposure = &sensor;
    ka_ulo_ae_results result = {};
    result.exposures = &exposure;
    result.num_exposures = 1;
    ka_ulo_ae_weight_grid grid = {};
    result.weight_grid = &grid;
    // A null result must be ignored without a recording.
    controller.OnAeResult(nullptr);
    EXPECT_EQ(controller.recorded, 0);
    // The start index is read from the controller, so the test depends only on how far the index
    // moves. Frame 3 moves it by 4 + 1 + 1 = 6, which is 2 modulo 4.
    UINT32 index = controller.HistoryIndex();
    bool first = true;
    for (const auto &step : steps)
    {
        controller.SetFrame(step.frame);
        controller.recorded = 0;
        controller.OnAeResult(&result);
        EXPECT_EQ(controller.recorded, step.recorded) << "frame " << step.frame;
        // The first recording fills the whole ring (four entries); each later one moves the index by one.
        index = (index + static_cast<UINT32>(step.recorded) + (first ? 3u : 0u)) % 4;
        first = false;
        EXPECT_EQ(controller.HistoryIndex(), index) << "frame " << step.frame;
        ASSERT_NE(controller.CurrentExposureParams(), nullptr);
        EXPECT_EQ(controller.CurrentExposureParams()->exposure_time, 2500u);
        // The word holds the address of the caller's weight grid.
        EXPECT_EQ(controller.AeResultWord(), reinterpret_cast<uintptr_t>(&grid));
    }
}

TEST(CAdvCI3ABaseServices, Tnr7StillTriggerTable)
{
    ka_cmc cmc = {};
    ka_cmc_side_data table = {};
    // The threshold is stored as the bit pattern of a float, and a word of 0 means that there is
    // none.
    table.value = Bits(6.0f);
    table.count = 3;
    table.values[0] = Entry(2.0f, 5);
    table.values[1] = Entry(4.0f, 9);
    table.values[2] = Entry(16.0f, 15);
    ServicesController controller;
    // The entry with the nearest gain wins, and a tie goes to the lower one. 3.0 lies midway
    // between 2 and 4 and gives 5, while 3.5 gives 9; 10.0 lies midway between 4 and 16 and gives
    // 9, while 10.5 gives 15. Gains outside the table take the entry at that end.
    struct Case
    {
        float gain;
        UINT32 count;
    } cases[] = {{3.0f, 5}, {3.5f, 9}, {1.0f, 5}, {10.0f, 9}, {10.5f, 15}, {100.0f, 15}};
    EXPECT_EQ(controller.GetStillTnr7usTriggerCount(3.0f), 0u); // no characterisation
    float threshold = -1.0f;
    EXPECT_EQ(controller.GetTnr7Threshold(&threshold), E_FAIL);
    controller.SetCmc(&cmc);
    EXPECT_EQ(controller.GetStillTnr7usTriggerCount(3.0f), 0u); // no table
    cmc.side_data = &table;
    for (const Case &c : cases)
        EXPECT_EQ(controller.GetStillTnr7usTriggerCount(c.gain), c.count) << c.gain;
    ASSERT_EQ(controller.GetTnr7Threshold(&threshold), S_OK);
    EXPECT_EQ(threshold, 6.0f);
    table.value = 0;
    EXPECT_EQ(controller.GetTnr7Threshold(&threshold), E_FAIL);
    // A failed query leaves the caller's value as it was.
    EXPECT_EQ(threshold, 6.0f);
    // The entries are still in place, but a count of 0 makes the table empty.
    table.count = 0;
    EXPECT_EQ(controller.GetStillTnr7usTriggerCount(3.0f), 0u);
}

TEST(CAdvCI3ABaseServices, Tnr7TableOfTheSimulatedThresholdRecord)
{
    std::vector<uint8_t> ulob = sim::BuildSimTuningUlob(0, 0);
    const ka_binary_data threshold{ulob.data(), static_cast<uint32_t>(ulob.size())};
    // Allocated with the library's allocator because the structure is handed to
    // ka_cmc_parser_deinit at the end.
    ka_cmc *cmc = static_cast<ka_cmc *>(KA_CIPR_CALLOC(1, sizeof(ka_cmc)));
    ASSERT_NE(cmc, nullptr);
    ka_cmc_read_side_data(&threshold, cmc);
    ServicesController controller;
    controller.SetCmc(cmc);
    float value = 0.0f;
    ASSERT_EQ(controller.GetTnr7Threshold(&value), S_OK);
    EXPECT_EQ(value, sim::kSimTnr7Threshold);
    // The offset moves the gain off the stored value while the same entry stays nearest, so an
    // exact comparison would not be enough to find it.
    for (const sim::SimTnr7Entry &entry : sim::kSimTnr7Entries)
        EXPECT_EQ(controller.GetStillTnr7usTriggerCount(entry.gain + 0.25f), entry.triggerCount) << entry.gain;
    // The controller drops its pointer before the structure is torn down.
    controller.SetCmc(nullptr);
    ka_cmc_parser_deinit(cmc);
}

// Modules whose layout is known without asking the driver. The cases below refer to them by index,
// so the order matters.
const GUID kLayoutModules[] = {
    {0x012395E3, 0x6D6D, 0x43EB, {0xBE, 0xAA, 0x7A, 0xE5, 0xEC, 0x4B, 0xC9, 0xD8}},
    {0xD5B24B01, 0xFF44, 0x4F5D, {0x92, 0xEA, 0x62, 0x2A, 0x44, 0xC3, 0x56, 0x6A}},
    {0x713E22A4, 0xE6FB, 0x4549, {0xBF, 0x3D, 0x09, 0x02, 0xA9, 0x06, 0x8B, 0x06}},
    {0x3FE0F1ED, 0xD0D7, 0xAA01, {0xD9, 0x29, 0xF7, 0x8E, 0xAD, 0x78, 0x92, 0x80}},
};

TEST(CAdvCI3ABaseServices, EmbeddedDataLayoutByModuleAndFromTheDriver)
{
    // With the embedded switch off, the result is 0 and there is no layout, even for a listed
    // module. With it on, a listed module takes its fixed pair and the driver is not asked; any
    // other module costs one request. A failing driver or a refused count still gives a result of
    // 1, but with count -1. 0x80000000 would be negative as a signed number, so the upper limit
    // has to hold for it as an unsigned one.
    struct Case
    {
        int module; // index into kLayoutModules, -1 for another module
        UINT32 embedded;
        HRESULT driver;
        UINT32 driverCount;
        UINT32 result;
        INT32 count;
        UINT32 layout[2];
        int driverCalls;
    } cases[] = {
        {0, 1, S_OK, 2, 1, 2, {23, 0}, 0},
        {1, 1, S_OK, 2, 1, 2, {233, 59}, 0},
        {2, 1, S_OK, 2, 1, 2, {1, 1}, 0},
        {3, 1, S_OK, 2, 1, 2, {1, 0}, 0},
        {0, 0, S_OK, 2, 0, -1, {}, 0},
        {-1, 0, S_OK, 2, 0, -1, {}, 0},
        {-1, 1, S_OK, 2, 1, 2, {0, 0}, 1},
        {-1, 1, S_OK, 1, 1, 1, {0, 0}, 1},
        {-1, 1, E_FAIL, 2, 1, -1, {}, 1},
        // A count past the two-word table is refused.
        {-1, 1, S_OK, 3, 1, -1, {}, 1},
        {-1, 1, S_OK, 0x80000000u, 1, -1, {}, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(&c - cases);
        CAdvCISensorInfo info = {};
        if (c.module >= 0)
            info.moduleId = kLayoutModules[c.module];
        ServicesController controller(&info);
        EmbeddedDriver driver;
        driver.layoutResult = c.driver;
        driver.layoutCount = c.driverCount;
        controller.Bind(&driver);
        controller.SetEmbeddedSwitch(c.embedded);
        EXPECT_EQ(controller.SelectEmbeddedDataLayout(), c.result);
        EXPECT_EQ(controller.GetEmbeddedLayoutCount(), c.count);
        EXPECT_EQ(driver.propertyCalls, c.driverCalls);
        // A count of -1 goes with a null layout pointer, so callers have to check one of them
        // before reading.
        if (c.count < 0)
            EXPECT_EQ(controller.GetEmbeddedLayout(), nullptr);
        else
        {
            ASSERT_NE(controller.GetEmbeddedLayout(), nullptr);
            EXPECT_EQ(controller.GetEmbeddedLayout()[0], c.layout[0]);
            EXPECT_EQ(controller.GetEmbeddedLayout()[1], c.layout[1]);
        }
    }
}

// The descriptor is chosen by the low two bits of the statistics frame number: frames 0, 1, 6, 11
// and 12 give records 0, 1, 2, 3 and 0.
TEST(CAdvCI3ABaseServices, EmbeddedDataDescriptorRing)
{
    BYTE descriptors[4 * kEmbeddedDescriptorSize] = {};
    EmbeddedDriver driver;
    ServicesController controller;
    EXPECT_EQ(controller.GetEmbeddedDataInfo(), E_FAIL); // no driver
    controller.Bind(&driver);
    EXPECT_EQ(controller.GetEmbeddedDataInfo(), E_FAIL); // the driver has no descriptors
    driver.descriptors = descriptors;
    for (UINT32 frame : {0u, 1u, 6u, 11u, 12u})
    {
        controller.SetFrame(frame);
        ASSERT_EQ(controller.GetEmbeddedDataInfo(), S_OK);
        EXPECT_EQ(controller.GetEmbeddedDataDescriptor(), descriptors + kEmbeddedDescriptorSize * (frame & 3)) << frame;
    }
    // The ring's address is asked for once.
    EXPECT_EQ(driver.methodCalls, 2);
}

// The block of a frame is the one its ring record (frame mod 4) designates, read after the ring is refreshed.
TEST(CAdvCI3ABaseServices, EmbeddedDataBlockOfAFrame)
{
    BYTE blocks[4][kEmbeddedBlockSize] = {};
    // Each block gets its own fill value, 0xA0 to 0xA3, so the bytes that come back tell which
    // block was read.
    for (UINT32 i = 0; i < 4; ++i)
        memset(blocks[i], 0xA0 + i, sizeof(blocks[i]));
    EmbeddedDataDescriptor ring[4] = {};
    for (UINT32 i = 0; i < 3; ++i) // the fourth record designates nothing
        ring[i].lineAddress = reinterpret_cast<uintptr_t>(blocks[i]);
    EmbeddedDriver driver;
    ServicesController controller;
    BYTE block[kEmbeddedBlockSize] = {};
    EXPECT_EQ(controller.GetEmbeddedDataBlock(0, block), E_FAIL); // no driver
    controller.Bind(&driver);
    EXPECT_EQ(controller.GetEmbeddedDataBlock(0, block), E_FAIL); // the driver has no ring
    // The driver has no ring yet, so E_POINTER instead of E_FAIL shows that the buffer is checked
    // first.
    EXPECT_EQ(controller.GetEmbeddedDataBlock(0, nullptr), E_POINTER);
    driver.descriptors = reinterpret_cast<BYTE *>(ring);
    // Frame 5 uses record 1 and reads 0xA1, and frame 8 wraps round to record 0. Frame 7 uses
    // record 3, whose address is 0, and fails.
    struct
    {
        UINT32 frame;
        HRESULT hr;
        BYTE value;
    } const cases[] = {{0, S_OK, 0xA0}, {5, S_OK, 0xA1}, {6, S_OK, 0xA2}, {7, E_FAIL, 0}, {8, S_OK, 0xA0}};
    for (const auto &c : cases)
    {
        // Zeroed for each case, so that the failing frame also shows that the buffer was not
        // written.
        memset(block, 0, sizeof(block));
        controller.SetFrame(c.frame + 1); // the refresh follows the statistics, the block the caller's frame
        ASSERT_EQ(controller.GetEmbeddedDataBlock(c.frame, block), c.hr) << c.frame;
        // The two indices are independent: for frame 5 the current descriptor is record 2, from
        // statistics frame 6, while the block comes from record 1.
        EXPECT_EQ(controller.GetEmbeddedDataDescriptor(),
                  driver.descriptors + kEmbeddedDescriptorSize * ((c.frame + 1) & 3))
            << c.frame;
        for (BYTE b : block)
            ASSERT_EQ(b, c.value) << c.frame;
    }
}

TEST(CAdvCI3ABaseServices, StabilisationAndToneMappingObjects)
{
    // Has to come first, because the objects are made through the registered table and creation
    // fails without one.
    RegisterAdvCIFeatures();
    std::vector<uint8_t> ulob = sim::BuildSimTuningUlob(0, 0);
    const ka_binary_data tuning{ulob.data(), static_cast<uint32_t>(ulob.size())};
    EmbeddedDriver driver;
    ServicesController controller;
    controller.Bind(&driver);
    ASSERT_EQ(controller.CreateDvsObjects(&tuning, nullptr), S_OK);
    for (UINT32 kind = 0; kind < kDvsStreamKinds; ++kind)
    {
        CAdvCIDvs *dvs = controller.GetDvs(kind);
        ASSERT_NE(dvs, nullptr) << kind;
        EXPECT_NE(dvs->GetState(), nullptr);
        EXPECT_EQ(dvs->GetControl(), &driver);
        // Only kind 0 runs outside the secondary mode.
        EXPECT_EQ(dvs->GetSecondaryMode(), kind >= 1 ? 1u : 0u) << kind;
    }
    ASSERT_EQ(controller.CreateLtmObjects(&tuning, nullptr), S_OK);
    CLTMAlgo *video = controller.GetLtmForStream(0);
    ASSERT_NE(video, nullptr);
    EXPECT_NE(video->GetState(), nullptr);
    // Kinds 1 to 4 all have an object, and it is never the one of stream 0. Kinds outside 0 to 4
    // give null and do not fall back to one of the two.
    for (INT32 kind : {1, 2, 3, 4})
    {
        EXPECT_NE(controller.GetLtmForStream(kind), nullptr);
        EXPECT_NE(controller.GetLtmForStream(kind), video);
    }
    EXPECT_EQ(controller.GetLtmForStream(5), nullptr);
    EXPECT_EQ(controller.GetLtmForStream(-1), nullptr);
    controller.DestroyDvsObjects();
    controller.DestroyLtmObjects();
    for (UINT32 kind = 0; kind < kDvsStreamKinds; ++kind)
        EXPECT_EQ(controller.GetDvs(kind), nullptr);
    EXPECT_EQ(controller.GetLtmForStream(0), nullptr);
    // Objects left to the destructor are given back with the controller.
    ASSERT_EQ(controller.CreateLtmObjects(nullptr, nullptr), S_OK);
    ASSERT_EQ(controller.CreateDvsObjects(&tuning, nullptr), S_OK);
}

// Creators that fail where a test asks; the objects they make are counted.
struct FailingCreators
{
    // Zero-based number of the creation call that returns null. The default of -1 never matches,
    // since calls starts at 0.
    static inline int failCreateAt = -1;
    // Zero-based number of the object whose initialisation fails after it was created.
    static inline int failInitAt = -1;
    static inline int calls = 0;
    // Objects made and not yet destroyed; a failed creation does not raise it.
    static inline int live = 0;
    // All objects handed out are the address of this one byte. That works only because no function
    // in this table looks behind the pointer.
    static inline BYTE object = 0;
    static CAdvCIDvs *CreateDvs(IKsControl *)
    {
        // The attempt is counted even when it fails, so calls numbers the attempts and not the
        // objects.
        if (calls++ == failCreateAt)
            return nullptr;
        ++live;
        return reinterpret_cast<CAdvCIDvs *>(&object);
    }
    static HRESULT InitDvs(CAdvCIDvs *, const ka_binary_data *, const ka_cmc *)
    {
        // Initialisation follows the creation of the same object, so calls - 1 is that object's
        // number. A failure here leaves the object counted as live.
        return calls - 1 == failInitAt ? E_FAIL : S_OK;
    }
    static void SetMode(CAdvCIDvs *, UINT32)
    {
    }
    static void DestroyDvs(CAdvCIDvs *)
    {
        --live;
    }
    static CLTMAlgo *CreateLtm()
    {
        if (calls++ == failCreateAt)
            return nullptr;
        ++live;
        return reinterpret_cast<CLTMAlgo *>(&object);
    }
    static HRESULT InitLtm(CLTMAlgo *, const ka_binary_data *, ka_mkn *)
    {
        return calls - 1 == failInitAt ? E_FAIL : S_OK;
    }
    static void DestroyLtm(CLTMAlgo *)
    {
        --live;
    }
};

TEST(CAdvCI3ABaseServices, FailedCreationsEndAtOnceAndKeepWhatWasMade)
{
    // Static, because the table is registered by address and is used until it is replaced.
    static const AdvCIBaseObjectTable failing = {FailingCreators::CreateDvs,
                                                 FailingCreators::InitDvs,
                                                 FailingCreators::SetMode,
                                                 FailingCreators::DestroyDvs,
                                                 FailingCreators::CreateLtm,
                                                 FailingCreators::InitLtm,
                                                 FailingCreators::DestroyLtm,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr};
    // Failing creation 2 leaves objects 0 and 1, so two are made; failing initialisation 3 leaves
    // four, as the object that failed is kept too. Without a failure there are five stabilisation
    // and two tone-mapping objects. A failed creation is E_FAIL for the first kind and
    // E_OUTOFMEMORY for the second.
    struct Case
    {
        bool dvs;
        int failCreateAt;
        int failInitAt;
        HRESULT hr;
        int made; // objects made before the failure ended the call
    } cases[] = {
        {true, 2, -1, E_FAIL, 2},         {true, -1, 3, E_FAIL, 4},  {true, -1, -1, S_OK, 5},
        {false, 1, -1, E_OUTOFMEMORY, 1}, {false, -1, 0, E_FAIL, 1}, {false, -1, -1, S_OK, 2},
    };
    SetAdvCIBaseObjectTable(&failing);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(&c - cases);
        FailingCreators::failCreateAt = c.failCreateAt;
        FailingCreators::failInitAt = c.failInitAt;
        FailingCreators::calls = 0;
        FailingCreators::live = 0;
        {
            // The inner block ends the controller's life, so that the count after it covers what
            // its destructor gives back.
            ServicesController controller;
            EXPECT_EQ(c.dvs ? controller.CreateDvsObjects(nullptr, nullptr)
                            : controller.CreateLtmObjects(nullptr, nullptr),
                      c.hr);
            EXPECT_EQ(FailingCreators::live, c.made);
        }
        EXPECT_EQ(FailingCreators::live, 0); // given back with the controller
    }
    // With no table at all, the error codes are the same as for a failed creation.
    SetAdvCIBaseObjectTable(nullptr);
    ServicesController controller;
    EXPECT_EQ(controller.CreateDvsObjects(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(controller.CreateLtmObjects(nullptr, nullptr), E_OUTOFMEMORY);
    // Puts the real creators back for the tests that run afterwards.
    RegisterAdvCIFeatures();
}

// The argument of ApplyISPResult becomes the valid word of the published input, which starts as 1.
// The capture mode is sent on both calls, whatever the argument is.
TEST(CAdvCI3ABaseServices, ApplyIspResultPublishesReleasesAndSendsTheCaptureMode)
{
    ServicesController controller;
    PublishedIspInput published = {};
    controller.GetPublishedIspInput(&published);
    EXPECT_EQ(published.valid, 1u);
    controller.SetCurrentIspInput(2.5f);
    // Reset beforehand, so that the signalled state found below can only come from ApplyISPResult.
    // The wait uses a timeout of 0 and therefore just polls.
    controller.ResetResultsReadyEvent();
    controller.ApplyISPResult(0);
    controller.GetPublishedIspInput(&published);
    EXPECT_EQ(published.valid, 0u);
    EXPECT_EQ(published.input.isp_digital_gain, 2.5f);
    EXPECT_EQ(WaitForSingleObject(controller.GetResultsReadyEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(controller.captureModeSends, 1);
    controller.ApplyISPResult(1);
    controller.GetPublishedIspInput(&published);
    EXPECT_EQ(published.valid, 1u);
    EXPECT_EQ(controller.captureModeSends, 2);
}

class BaseSettingsTest : public DeviceSettingsTest
{
  protected:
    // The reload makes the stored value visible to later reads; a controller or static that has
    // already read the setting keeps its old value.
    void SetAndReload(const WCHAR *name, DWORD value)
    {
        Set(name, value);
        Reload();
    }
};

TEST_F(BaseSettingsTest, IspInputCallRateFromTheDeviceSettings)
{
    // The interval is stored in milliseconds and published multiplied by 1000: 40 becomes 40000.
    // The largest case, 65535, gives 65535000, which still fits in an INT32.
    struct Case
    {
        DWORD mode;
        DWORD intervalMs;
        UINT32 callRateMode;
        INT32 interval;
    } cases[] = {{0, 0, 0, 0}, {1, 40, 1, 40000}, {2, 65535, 2, 65535000}};
    for (const Case &c : cases)
    {
        SetAndReload(L"RudCallRateMode", c.mode);
        SetAndReload(L"RudCallRateIntervalMs", c.intervalMs);
        // Built after the settings are in place, because the published input already holds them
        // right after construction.
        ServicesController controller;
        PublishedIspInput published = {};
        controller.GetPublishedIspInput(&published);
        EXPECT_EQ(published.valid, 1u);
        EXPECT_EQ(published.input.call_rate_mode, c.callRateMode) << c.mode;
        EXPECT_EQ(published.input.call_rate_interval, c.interval) << c.intervalMs;
    }
}

TEST_F(BaseSettingsTest, ProcessWideLtmSwitch)
{
    ServicesController controller;
    controller.ReadLtmSetting();
    EXPECT_EQ(CAdvCI3ABase::GetLtmSwitch(), 1u); // on when absent
    SetAndReload(L"EnableLTM", 0);
    // A second instance reads the setting, and the static getter shows its value: the switch is
    // shared and the last read wins.
    ServicesController other;
    other.ReadLtmSetting();
    EXPECT_EQ(CAdvCI3ABase::GetLtmSwitch(), 0u);
    SetAndReload(L"EnableLTM", 1);
    controller.ReadLtmSetting();
    EXPECT_EQ(CAdvCI3ABase::GetLtmSwitch(), 1u);
}

TEST_F(BaseSettingsTest, PhotoSequenceReadiness)
{
    // With setting 1, kinds 7 and 0 are ready in mode 4, while kinds 6, 8 and 9, mode 5 or a set
    // capture word prevent it. Setting 2 also needs the sequence enable, and with setting 0 that
    // enable does not help.
    struct Case
    {
        UINT8 kind;
        UINT8 mode;
        DWORD setting;
        UINT32 captureWord; // index + 1 of a set capture word, 0 for none
        UINT32 sequence;
        bool ready;
    } cases[] = {
        {7, 4, 1, 0, 0, true},  {7, 5, 1, 0, 0, false}, {6, 4, 1, 0, 0, false}, {8, 4, 1, 0, 0, false},
        {9, 4, 1, 0, 0, false}, {0, 4, 1, 0, 0, true},  {7, 4, 1, 1, 0, false}, {7, 4, 1, 3, 0, false},
        {7, 4, 2, 0, 0, false}, {7, 4, 2, 0, 1, true},  {7, 4, 0, 0, 1, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(&c - cases);
        SetAndReload(L"EnableStillCopyFromVideo", c.setting);
        // The setting is held in a static, so it has to be read again after every change and
        // before readiness is queried.
        CAdvCI3A::ReadStillCopyFromVideoSetting();
        CAdvCISensorInfo info = {};
        info.cameraKind = c.kind;
        info.sensorClass = c.mode;
        CAdvCI3A controller(nullptr, &info, nullptr, nullptr);
        if (c.captureWord != 0)
            controller.SetPhotoCaptureWord(c.captureWord - 1, 1);
        controller.SetPhotoSequenceEnable(c.sequence);
        EXPECT_EQ(controller.IsPhotoSequenceReady(), c.ready);
    }
    // Puts the static back to 0, since it would otherwise outlast this test.
    SetAndReload(L"EnableStillCopyFromVideo", 0);
    CAdvCI3A::ReadStillCopyFromVideoSetting();
}

TEST(CAdvCI3ABaseServices, SmallHelpers)
{
    ServicesController controller;
    // The flag is reported only while the valid word is set; otherwise the getter returns 0 even
    // though the flag is 1.
    controller.SetIrPath(1, 0, 3);
    EXPECT_EQ(controller.GetIrPathFlag(), 0); // not valid
    controller.SetIrPath(1, 1, 3);
    EXPECT_EQ(controller.GetIrPathFlag(), 1);
    controller.ResetIrBlock();
    EXPECT_EQ(controller.GetIrPathFlag(), 0);
    EXPECT_EQ(controller.GetIrIndex(), -1);

    // Codes 2 to 5 map to the code minus 1, 0 and 1 both map to 0, and anything above 5 maps to 1.
    const UINT32 codes[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 1}, {0xFFFFFFFF, 1}};
    for (const auto &c : codes)
        EXPECT_EQ(CAdvCI3ABase::MapControlCode(c[0]), c[1]) << c[0];

    // Words 6 and 7 are copied and the other eight are added: word 0 becomes 10 + 1 = 11, but word
    // 6 becomes 70 and not 80.
    const UINT32 from[10] = {1, 2, 3, 4, 5, 6, 70, 80, 9, 10};
    UINT32 to[10] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    CAdvCI3ABase::AddExposureCounters(from, to);
    const UINT32 expected[10] = {11, 12, 13, 14, 15, 16, 70, 80, 19, 20};
    EXPECT_EQ(memcmp(to, expected, sizeof(to)), 0);

    // The process id in the name keeps test runs that overlap out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("orvex_ctrl3a_file_" + std::to_string(static_cast<unsigned long>(GetCurrentProcessId())));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "whole.bin").string();
    {
        // The stream lives in its own block, so the file is flushed and closed before it is read.
        std::ofstream out(path, std::ios::binary);
        out << "0123456789";
    }
    char buffer[16] = {};
    EXPECT_EQ(CAdvCI3ABase::ReadWholeFile(path.c_str(), buffer, sizeof(buffer)), 10u);
    EXPECT_EQ(memcmp(buffer, "0123456789", 10), 0);
    // A file of 10 bytes is not read in part into 9; the result is 0, the same as for an absent
    // file.
    EXPECT_EQ(CAdvCI3ABase::ReadWholeFile(path.c_str(), buffer, 9), 0u); // larger than the buffer
    EXPECT_EQ(CAdvCI3ABase::ReadWholeFile((folder / "absent.bin").string().c_str(), buffer, sizeof(buffer)), 0u);
    std::filesystem::remove_all(folder);
}
// The capture-state word reaches the driver from the base itself, so every controller on it sends it (the IR
// companion has no override): words 0 to 3 as they are, anything past 3 as 0, always a 4-byte read of id 0.
class CaptureStateDriver final : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG length, ULONG *) override
    {
        sets.push_back(property->Set);
        ids.push_back(property->Id);
        flags.push_back(property->Flags);
        lengths.push_back(length);
        // Copies the word out of the request, because the caller's buffer need not outlive the
        // call.
        UINT32 value = 0;
        memcpy(&value, data, sizeof(value));
        values.push_back(value);
        return answer;
    }
    HRESULT answer = S_OK;
    std::vector<GUID> sets;
    std::vector<ULONG> ids, flags, lengths;
    std::vector<UINT32> values;
};

TEST(CAdvCI3ABaseServices, CaptureStateWordIsSentByTheBase)
{
    static const GUID kCaptureStateSet = {0x662549C3, 0x226C, 0x4158, {0xB8, 0xBD, 0x13, 0xF7, 0x67, 0x94, 0x72, 0x7E}};
    ServicesController controller;
    // The qualified name bypasses the counting override and runs the base's own request.
    EXPECT_EQ(controller.CAdvCI3ABase::SendCaptureModeProperty(), E_POINTER) << "no driver";
    CaptureStateDriver driver;
    controller.Bind(&driver);
    const UINT32 cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {7, 0}, {0xFFFFFFFF, 0}};
    for (const auto &c : cases)
    {
        controller.SetCaptureStateWord(c[0]);
        EXPECT_EQ(controller.CAdvCI3ABase::SendCaptureModeProperty(), S_OK) << c[0];
        // Guards the calls to back() below, which are undefined on an empty vector.
        ASSERT_FALSE(driver.values.empty());
        EXPECT_EQ(driver.values.back(), c[1]) << c[0];
        EXPECT_TRUE(IsEqualGUID(driver.sets.back(), kCaptureStateSet));
        EXPECT_EQ(driver.ids.back(), 0u);
        // By its flags the request is a read, yet the word travels to the driver in the data
        // buffer.
        EXPECT_EQ(driver.flags.back(), static_cast<ULONG>(KSPROPERTY_TYPE_GET));
        EXPECT_EQ(driver.lengths.back(), 4u);
    }
    // The driver's failure code is passed on unchanged.
    driver.answer = E_FAIL;
    EXPECT_EQ(controller.CAdvCI3ABase::SendCaptureModeProperty(), E_FAIL) << "the driver's answer";
}
} // namespace
