// InitializeTransform's pin set-up over sources of chosen streams: which pins exist, which are registered with the
// use-case manager, and that a failure leaves none behind.
#include "common/RegistrySettings.h"
#include "hal/UCManager.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "mft_fakesource.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

namespace
{

const GUID kRaw0 = {0x60e13842, 0x8ecc, 0x4b71, {0xb6, 0x8c, 0xa3, 0xc7, 0xf2, 0x72, 0x46, 0xa2}};
const GUID kRaw1 = {0x888c4105, 0xb328, 0x4ed6, {0xa3, 0xca, 0x2f, 0xf4, 0xc0, 0x3a, 0x9f, 0x33}};
const GUID kRaw2 = {0x925d8788, 0xf0a5, 0x49a4, {0x91, 0xa7, 0x74, 0x71, 0x2e, 0x5c, 0x6b, 0xc6}};
const GUID kUnknown = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

class PinSetupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        DmftGlobals() = DmftProcessValues{};
    }
    void TearDown() override
    {
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        OrvexRegReset();
        g_RegistrySettingsKeyPath[0] = L'\0';
        DmftGlobals() = DmftProcessValues{};
    }
    HRESULT Initialise(CMultipinMft *mft, FakeSource *source)
    {
        ComPtr<IMFAttributes> attributes;
        MFCreateAttributes(attributes.GetAddressOf(), 1);
        attributes->SetUnknown(MF_DEVICEMFT_CONNECTED_FILTER_KSCONTROL, static_cast<IMFTransform *>(source));
        return mft->InitializeTransform(attributes.Get());
    }
};

TEST_F(PinSetupTest, PreviewStillAndThreeRawStreams)
{
    auto *source = new FakeSource(
        {{4, PIN_CATEGORY_PREVIEW}, {6, PINNAME_IMAGE}, {0, kRaw0}, {1, kRaw1}, {3, kRaw2}, {2, kRaw0}, {5, kRaw1}});
    CMultipinMft *mft = new CMultipinMft();
    mft->AddRef();
    ASSERT_EQ(S_OK, Initialise(mft, source));
    DWORD inputs = 0, outputs = 0;
    mft->GetStreamCount(&inputs, &outputs);
    EXPECT_EQ(7u, inputs);
    EXPECT_EQ(2u, outputs);
    EXPECT_EQ(5u, mft->GetRawInputPinCount());
    DWORD inIds[7] = {}, outIds[2] = {};
    ASSERT_EQ(S_OK, mft->GetStreamIDs(7, inIds, 2, outIds));
    EXPECT_EQ(0u, outIds[0]) << "preview index 0";
    EXPECT_EQ(2u, outIds[1]) << "still index 2, in input order";
    auto *manager = static_cast<zeb6_UCManager *>(mft->GetUseCaseManager());
    EXPECT_NE(nullptr, manager->GetInputPin(0));
    EXPECT_NE(nullptr, manager->GetInputPin(1));
    EXPECT_NE(nullptr, manager->GetInputPin(3));
    EXPECT_EQ(nullptr, manager->GetInputPin(2)) << "raw stream 2 is never registered";
    EXPECT_EQ(nullptr, manager->GetInputPin(5)) << "raw stream 5 only with its 3A capability";
    EXPECT_NE(0u, mft->GetPsysDeviceHandle());
    mft->Release();
    source->Release();
}

struct FailureCase
{
    const char *name;
    bool unknownCategory, refuseModule, refusePsys;
    HRESULT expected;
};

TEST_F(PinSetupTest, FailuresReleaseEveryPin)
{
    const FailureCase kCases[] = {
        {"unknown category", true, false, false, E_OUTOFMEMORY},
    };
    for (const FailureCase &c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<FakeSource::Stream> streams = {{0, PIN_CATEGORY_PREVIEW}, {1, kRaw0}};
        if (c.unknownCategory)
            streams.push_back({2, kUnknown});
        auto *source = new FakeSource(streams);
        if (c.refuseModule)
            source->driver->failing.insert({0, 4});
        source->refusePsysOpen = c.refusePsys;
        CMultipinMft *mft = new CMultipinMft();
        mft->AddRef();
        EXPECT_EQ(c.expected, Initialise(mft, source));
        EXPECT_EQ(0u, mft->GetInPinCount());
        DWORD inputs = 9, outputs = 9;
        mft->GetStreamCount(&inputs, &outputs);
        EXPECT_EQ(0u, inputs + outputs);
        if (auto *manager = static_cast<zeb6_UCManager *>(mft->GetUseCaseManager()))
        {
            EXPECT_EQ(nullptr, manager->GetInputPin(1)) << "unregistered before release";
            EXPECT_EQ(nullptr, manager->GetOutputPin(0));
        }
        mft->Release();
        source->Release();
    }
}

// A PSYS device that does not open is no initialisation failure: the pins stand, the transform has no device
// (its stream starts are refused later) and the use-case manager keeps its pins.
TEST_F(PinSetupTest, APsysDeviceThatDoesNotOpenLeavesThePinsStanding)
{
    auto *source = new FakeSource({{0, PIN_CATEGORY_PREVIEW}, {1, kRaw0}});
    source->refusePsysOpen = true;
    CMultipinMft *mft = new CMultipinMft();
    mft->AddRef();
    EXPECT_EQ(S_OK, Initialise(mft, source));
    EXPECT_EQ(0u, mft->GetPsysDeviceHandle());
    EXPECT_EQ(2u, mft->GetInPinCount());
    DWORD inputs = 0, outputs = 0;
    mft->GetStreamCount(&inputs, &outputs);
    EXPECT_EQ(2u, inputs);
    EXPECT_EQ(1u, outputs);
    auto *manager = static_cast<zeb6_UCManager *>(mft->GetUseCaseManager());
    ASSERT_NE(nullptr, manager);
    EXPECT_NE(nullptr, manager->GetInputPin(1));
    EXPECT_NE(nullptr, manager->GetOutputPin(0));
    mft->Release();
    source->Release();
}

TEST_F(PinSetupTest, NoStreamsStillOpensThePsysDevice)
{
    auto *source = new FakeSource({});
    CMultipinMft *mft = new CMultipinMft();
    mft->AddRef();
    EXPECT_EQ(S_OK, Initialise(mft, source));
    EXPECT_NE(0u, mft->GetPsysDeviceHandle());
    DWORD inputs = 9, outputs = 9;
    mft->GetStreamCount(&inputs, &outputs);
    EXPECT_EQ(0u, inputs + outputs);
    mft->Release();
    source->Release();
}

TEST_F(PinSetupTest, FrameRateEntriesAreCapped)
{
    auto *source = new FakeSource({});
    std::vector<BYTE> &table = source->driver->records[{0, 23}];
    const UINT32 count = 40;
    std::memcpy(table.data() + 4, &count, 4);
    CMultipinMft *mft = new CMultipinMft();
    mft->AddRef();
    EXPECT_EQ(S_OK, Initialise(mft, source));
    EXPECT_EQ(1u, mft->GetFrameRateTableValid());
    EXPECT_EQ(6u, mft->GetFrameRateEntryCount());
    mft->Release();
    source->Release();
}

} // namespace

// The driver's frame-rate table replaces the infrared stream's requested rate with the first entry of its size
// among the entries its count gives (at most six); the answer is the rate from before, 0 when nothing was replaced,
// and that answer is what the 3A controller is given.
TEST_F(PinSetupTest, FrameRateOverrideAnswersTheRateBeforeIt)
{
    struct Case
    {
        const char *name;
        UINT32 count, internalId, width, height;
        UINT32 before, rate;
    } const cases[] = {
        {"first entry", 6, 4, 1920, 1080, 30, 15},
        {"first of two entries of a size", 6, 4, 1280, 720, 30, 20},
        {"last of six", 6, 4, 640, 480, 30, 10},
        {"sixth entry beyond a count of five", 5, 4, 640, 480, 0, 30},
        {"a count past six searches six", 40, 4, 640, 480, 30, 10},
        {"size not listed", 6, 4, 800, 600, 0, 30},
        {"width alone does not match", 6, 4, 1920, 720, 0, 30},
        {"another stream", 6, 0, 1920, 1080, 0, 30},
        {"no entries", 0, 4, 1920, 1080, 0, 30},
    };
    const UINT32 entries[6][3] = {{1920, 1080, 15}, {1280, 720, 20}, {1280, 720, 25},
                                  {320, 240, 5},    {3840, 2160, 7}, {640, 480, 10}};
    for (const Case &c : cases)
    {
        auto *source = new FakeSource({});
        std::vector<BYTE> &table = source->driver->records[{0, 23}];
        std::memcpy(table.data() + 4, &c.count, 4);
        for (UINT32 i = 0; i < 6; ++i)
            std::memcpy(table.data() + 8 + 36 * i, entries[i], sizeof(entries[i]));
        CMultipinMft *mft = new CMultipinMft();
        mft->AddRef();
        ASSERT_EQ(S_OK, Initialise(mft, source)) << c.name;
        FrameFormatInfo requested{};
        requested.width = c.width;
        requested.height = c.height;
        requested.frameRate = 30;
        EXPECT_EQ(c.before, mft->ApplyFrameRateOverride(c.internalId, &requested)) << c.name;
        EXPECT_EQ(c.rate, requested.frameRate) << c.name;
        mft->Release();
        source->Release();
    }
}
