// Raw-capture pins: each raw frame offered to the observing use cases, and the driver buffer handed back exactly
// once, after its last holder.
#include "../ctrl3a/ks_control_stub.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIExtControl.h"
#include "pins/isyspin.h"
#include "pins_fixture.h"

#include <cstring>
#include <map>
#include <vector>

namespace
{

// The transform's raw-buffer accounting as the pin sees it, with a real holder count.
class FakeBuffers final : public IIsysBufferOwner
{
  public:
    struct Return
    {
        UINT32 rawIndex;
        UINT64 key, value;
    };
    void ReturnIsysBuffer(UINT32 rawIndex, UINT64 key, UINT64 value) override
    {
        returns.push_back({rawIndex, key, value});
    }
    INT32 AddIsysBufferRef(UINT64 key) override
    {
        return ++holders[key];
    }
    INT32 ReleaseIsysBufferRef(UINT64 key) override
    {
        auto it = holders.find(key);
        if (it == holders.end())
            return 0;
        const INT32 left = --it->second;
        if (left == 0)
            holders.erase(it);
        return left;
    }
    void RunSofAlignedItems() override
    {
        ++sofRuns;
    }
    UINT32 GetStillCaptureMode() override
    {
        return 3;
    }
    // What a use case does with pipeline request 18.
    void Done(IsysFrameRecord &record)
    {
        ComPtr<IMFMediaBuffer> buffer;
        record.sample->GetBufferByIndex(0, buffer.GetAddressOf());
        buffer->Unlock();
        record.sample->Release();
        if (ReleaseIsysBufferRef(record.bufferKey) == 0)
            ReturnIsysBuffer(0, record.bufferKey, record.bufferValue);
    }
    std::vector<Return> returns;
    std::map<UINT64, INT32> holders;
    int sofRuns = 0;
};

class Observer final : public IMFTObserver
{
  public:
    explicit Observer(bool accept) : m_accept(accept)
    {
    }
    bool OnNewInput(IsysFrameRecord *pRecord) override
    {
        seenAccepted.push_back(pRecord->accepted);
        records.push_back(*pRecord);
        if (m_accept)
            pRecord->accepted = 1;
        return m_accept;
    }
    bool TriggerPipeline() override
    {
        ++triggers;
        return true;
    }
    std::vector<UINT8> seenAccepted;
    std::vector<IsysFrameRecord> records;
    int triggers = 0;

  private:
    bool m_accept;
};

ComPtr<IMFSample> RawSample(UINT64 key, UINT64 value, UINT32 sequence, DWORD length = 64 + 256)
{
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_EQ(S_OK, MFCreateSample(sample.GetAddressOf()));
    EXPECT_EQ(S_OK, MFCreateMemoryBuffer(length, buffer.GetAddressOf()));
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memset(data, 0, length);
    if (length >= 64)
    {
        std::memcpy(data + 16, &key, 8);
        std::memcpy(data + 40, &value, 8);
        std::memcpy(data + 56, &sequence, 4);
    }
    buffer->Unlock();
    buffer->SetCurrentLength(length);
    sample->AddBuffer(buffer.Get());
    return sample;
}

class ISysPinTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ComPtr<IMFAttributes> attributes;
        ASSERT_EQ(S_OK, MFCreateAttributes(attributes.GetAddressOf(), 1));
        pin = new zeb6_ISysPin(kRawCategory, attributes.Get(), 3, &owner, nullptr, &buffers);
        pin->AddRef();
    }
    void TearDown() override
    {
        pin->Release();
    }
    static constexpr GUID kRawCategory = {0x60e13842, 0x8ecc, 0x4b71, {0xb6, 0x8c, 0xa3, 0xc7, 0xf2, 0x72, 0x46, 0xa2}};
    FakeOwner owner;
    FakeBuffers buffers;
    zeb6_ISysPin *pin = nullptr;
};

TEST_F(ISysPinTest, UnobservedFramesGoBackAtOnceUnderTheStreamIndex)
{
    EXPECT_TRUE(pin->IsISysPin());
    ComPtr<IMFSample> sample = RawSample(0x1000, 0x77, 5);
    pin->Notify(sample.Get());
    ASSERT_EQ(1u, buffers.returns.size());
    EXPECT_EQ(3u, buffers.returns[0].rawIndex);
    EXPECT_EQ(0x1000u, buffers.returns[0].key);
    EXPECT_EQ(0x77u, buffers.returns[0].value);
    EXPECT_TRUE(buffers.holders.empty()) << "the map is not touched";
}

TEST_F(ISysPinTest, TwoObserversTheBufferReturnsOnceAfterTheLastHolder)
{
    Observer first(true), second(false);
    pin->Attach(&first);
    pin->Attach(&second);
    ComPtr<IMFSample> sample = RawSample(0x2000, 0x99, 8);
    pin->Notify(sample.Get());
    ASSERT_EQ(1u, first.records.size());
    ASSERT_EQ(1u, second.records.size());
    EXPECT_EQ(0, first.seenAccepted[0]);
    EXPECT_EQ(1, second.seenAccepted[0]) << "the second sees the first's acceptance";
    EXPECT_EQ(8u, first.records[0].sequence);
    EXPECT_EQ(3u, first.records[0].captureMode);
    EXPECT_EQ(0u, first.records[0].inputSlot);
    EXPECT_EQ(1, first.triggers);
    EXPECT_EQ(0, second.triggers);
    EXPECT_EQ(2, buffers.holders[0x2000]) << "one holder per observer, the notification's own dropped";
    EXPECT_TRUE(buffers.returns.empty());

    buffers.Done(first.records[0]);
    EXPECT_TRUE(buffers.returns.empty()) << "another holder remains";
    buffers.Done(second.records[0]);
    ASSERT_EQ(1u, buffers.returns.size());
    EXPECT_EQ(0u, buffers.returns[0].rawIndex);
    EXPECT_EQ(0x99u, buffers.returns[0].value);
}

TEST_F(ISysPinTest, ShortBuffersAreDroppedAndDetachedObserversSeeNothing)
{
    Observer observer(true);
    pin->Attach(&observer);
    ComPtr<IMFSample> shortSample = RawSample(0, 0, 0, 40);
    pin->Notify(shortSample.Get());
    EXPECT_TRUE(observer.records.empty());
    EXPECT_TRUE(buffers.returns.empty()) << "a buffer without descriptor names nothing to return";
    pin->Attach(&observer);
    pin->Detach(&observer);
    EXPECT_EQ(0u, pin->GetObserverCount()) << "every entry of the observer goes";
}

TEST_F(ISysPinTest, MoreAcceptingObserversThanTheListHoldsAreAllTriggered)
{
    std::vector<std::unique_ptr<Observer>> observers;
    for (int i = 0; i < 9; ++i)
    {
        observers.push_back(std::make_unique<Observer>(true));
        pin->Attach(observers.back().get());
    }
    ComPtr<IMFSample> sample = RawSample(0x3000, 1, 2);
    pin->Notify(sample.Get());
    for (auto &observer : observers)
    {
        EXPECT_EQ(1, observer->triggers);
        buffers.Done(observer->records[0]);
    }
    EXPECT_EQ(1u, buffers.returns.size());
}

TEST_F(ISysPinTest, StreamFiveFillsTheSecondInputSlot)
{
    ComPtr<IMFAttributes> attributes;
    ASSERT_EQ(S_OK, MFCreateAttributes(attributes.GetAddressOf(), 1));
    auto *pdaf = new zeb6_ISysPin(kRawCategory, attributes.Get(), 5, &owner, nullptr, &buffers);
    pdaf->AddRef();
    Observer observer(false);
    pdaf->Attach(&observer);
    ComPtr<IMFSample> sample = RawSample(0x4000, 1, 1);
    pdaf->Notify(sample.Get());
    ASSERT_EQ(1u, observer.records.size());
    EXPECT_EQ(1u, observer.records[0].inputSlot);
    buffers.Done(observer.records[0]);
    pdaf->Release();
}

// Every descriptor word read lands in its own record field; without per-frame metadata those fields stay 0.
TEST_F(ISysPinTest, DescriptorWordsLandInTheirRecordFields)
{
    Observer observer(false);
    pin->Attach(&observer);
    ComPtr<IMFSample> sample = RawSample(0x5000, 0x55, 42);
    {
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, sample->GetBufferByIndex(0, buffer.GetAddressOf()));
        BYTE *data = nullptr;
        buffer->Lock(&data, nullptr, nullptr);
        const UINT64 value0 = 0x0102030405060708ull, value8 = 0x1112131415161718ull, value48 = 1ull << 63;
        const UINT32 word24 = 0x24242424u, word32 = 0x32323232u, between = 0xDEADBEEFu;
        std::memcpy(data + 0, &value0, 8);
        std::memcpy(data + 8, &value8, 8);
        std::memcpy(data + 24, &word24, 4);
        std::memcpy(data + 28, &between, 4);
        std::memcpy(data + 32, &word32, 4);
        std::memcpy(data + 36, &between, 4);
        std::memcpy(data + 48, &value48, 8);
        buffer->Unlock();
    }
    pin->Notify(sample.Get());
    ASSERT_EQ(1u, observer.records.size());
    IsysFrameRecord &r = observer.records[0];
    EXPECT_EQ(0x0102030405060708ull, r.descriptorValue0);
    EXPECT_EQ(0x1112131415161718ull, r.descriptorValue8);
    EXPECT_EQ(0x5000u, r.bufferKey);
    EXPECT_EQ(0x24242424u, r.descriptorWord24);
    EXPECT_EQ(0x32323232u, r.descriptorWord32);
    EXPECT_EQ(0x55u, r.bufferValue);
    EXPECT_EQ(42u, r.sequence);
    EXPECT_EQ(1, r.descriptor48Flag) << "only the top bit of bytes 48-55 is set";
    EXPECT_EQ(sample.Get(), r.sample);
    EXPECT_EQ(0u, r.itemValue16);
    EXPECT_EQ(0u, r.itemValue24);
    EXPECT_EQ(0, r.item12Flag);
    EXPECT_EQ(0u, r.itemWord32);
    EXPECT_EQ(0u, r.itemWord40);
    EXPECT_EQ(3u, r.captureMode) << "the capture mode is set without metadata too";
    buffers.Done(r);
}

// The first buffer must hold the whole 64-byte descriptor.
TEST_F(ISysPinTest, DescriptorSizeLimit)
{
    const struct
    {
        DWORD length;
        bool delivered;
    } cases[] = {{64, true}, {63, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.length);
        Observer observer(true);
        pin->Attach(&observer);
        ComPtr<IMFSample> sample = RawSample(0x6000, 1, 1, c.length);
        pin->Notify(sample.Get());
        EXPECT_EQ(c.delivered ? 1u : 0u, observer.records.size());
        for (IsysFrameRecord &r : observer.records)
            buffers.Done(r);
        pin->Detach(&observer);
    }
}

TEST_F(ISysPinTest, SetStateAlreadyPreferredNeitherAsksNorWaits)
{
    EXPECT_EQ(0u, pin->SetState(0));
    EXPECT_TRUE(owner.events.empty());
}

// Start and stop ask the pipeline for the state (once per new state); the pin reports the state the pipeline set,
// never the one it asked for.
TEST_F(ISysPinTest, StartAndStopAskThePipeline)
{
    ASSERT_EQ(S_OK, pin->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, kRawCategory));
    UINT32 applied = 0;
    owner.onStateEvent = [&](UINT32) { pin->SetInputStreamState(nullptr, applied, 0); };
    CISysPin *raw = pin;
    applied = 2;
    raw->Start();
    ASSERT_EQ(1u, owner.events.size());
    EXPECT_EQ(static_cast<MediaEventType>(605), owner.events[0].type);
    EXPECT_EQ(3u, owner.events[0].streamId);
    EXPECT_EQ(2u, pin->GetState());
    raw->Start();
    EXPECT_EQ(1u, owner.events.size()) << "already preferred: no second request";
    applied = 0;
    raw->Stop();
    ASSERT_EQ(2u, owner.events.size());
    EXPECT_EQ(0u, pin->GetState());
    EXPECT_EQ(0u, pin->SetState(0)) << "stop is the preferred state now";
    EXPECT_EQ(2u, owner.events.size());
}

// The metadata fields of the record come from the driver's per-frame item; an item too short to hold them leaves
// all of them 0 and the frame still goes out with its capture mode.
TEST_F(ISysPinTest, MetadataItemFieldsAndTheirSizeLimit)
{
    const struct
    {
        UINT32 size;
        bool read;
    } cases[] = {{48, true}, {47, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.size);
        Observer observer(true);
        pin->Attach(&observer);
        ComPtr<IMFSample> sample = RawSample(0x7000, 2, 9);
        std::vector<BYTE> item(48, 0);
        const UINT32 id = FRAME_METADATA_ITEM_ID, flags = 4, word32 = 0x3232, word40 = 0x4040;
        const UINT64 value16 = 0x1616161616ull, value24 = 0x2424242424ull;
        std::memcpy(&item[0], &id, 4);
        std::memcpy(&item[4], &c.size, 4);
        std::memcpy(&item[12], &flags, 4);
        std::memcpy(&item[16], &value16, 8);
        std::memcpy(&item[24], &value24, 8);
        std::memcpy(&item[32], &word32, 4);
        std::memcpy(&item[40], &word40, 4);
        item.resize(c.size);
        ComPtr<IMFAttributes> metadata;
        ASSERT_EQ(S_OK, MFCreateAttributes(metadata.GetAddressOf(), 1));
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, MFCreateMemoryBuffer(48, buffer.GetAddressOf()));
        BYTE *data = nullptr;
        buffer->Lock(&data, nullptr, nullptr);
        std::memcpy(data, item.data(), item.size());
        buffer->Unlock();
        buffer->SetCurrentLength(static_cast<DWORD>(item.size()));
        metadata->SetUnknown(MF_CAPTURE_METADATA_FRAME_RAWSTREAM, buffer.Get());
        sample->SetUnknown(MFSampleExtension_CaptureMetadata, metadata.Get());

        pin->Notify(sample.Get());
        ASSERT_EQ(1u, observer.records.size());
        const IsysFrameRecord &r = observer.records[0];
        EXPECT_EQ(c.read ? value16 : 0u, r.itemValue16);
        EXPECT_EQ(c.read ? value24 : 0u, r.itemValue24);
        EXPECT_EQ(c.read ? 1 : 0, r.item12Flag);
        EXPECT_EQ(c.read ? word32 : 0u, r.itemWord32);
        EXPECT_EQ(c.read ? word40 : 0u, r.itemWord40);
        EXPECT_EQ(3u, r.captureMode);
        EXPECT_EQ(1, observer.triggers);
        EXPECT_EQ(1, buffers.holders[0x7000]) << "the observer's holder only";
        buffers.Done(observer.records[0]);
        pin->Detach(&observer);
    }
}

// With start-of-frame alignment on, an observed raw frame releases the deferred output work; an unobserved one
// goes back before that step.
TEST_F(ISysPinTest, SofAlignedWorkRunsOnObservedFramesOnly)
{
    owner.sofAlign = TRUE;
    ComPtr<IMFSample> unobserved = RawSample(0x8000, 1, 1);
    pin->Notify(unobserved.Get());
    EXPECT_EQ(0, buffers.sofRuns);
    Observer observer(false);
    pin->Attach(&observer);
    ComPtr<IMFSample> observed = RawSample(0x8001, 1, 2);
    pin->Notify(observed.Get());
    EXPECT_EQ(1, buffers.sofRuns);
    owner.sofAlign = FALSE;
    ComPtr<IMFSample> plain = RawSample(0x8002, 1, 3);
    pin->Notify(plain.Get());
    EXPECT_EQ(1, buffers.sofRuns);
    for (IsysFrameRecord &r : observer.records)
        buffers.Done(r);
}

} // namespace

namespace
{

ComPtr<IMFMediaType> RawType(const GUID &subtype, UINT32 width, UINT32 height)
{
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.GetAddressOf());
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    type->SetUINT64(MF_MT_FRAME_RATE, (30ull << 32) | 1);
    return type;
}

// A raw type reaches the 3A controller and the pin's frame record; a type the pin cannot describe fails the call.
TEST(ISysPinInputState, TypeGoesToThe3AControllerAndTheFrameRecord)
{
    StartableDriverStub driver;
    ComPtr<IAdvCIExtControl> control;
    BYTE module[1212] = {};
    BYTE mode[64] = {};
    ASSERT_LE(S_OK, CreateAdvCIExtControl(control.GetAddressOf(), &driver, nullptr, module, mode, nullptr));
    auto *extension = static_cast<CAdvCIExtControl *>(control.Get());
    CAdvCI3A *controller = extension->Get3AControl();
    ASSERT_NE(nullptr, controller);

    static constexpr GUID kRawCategory = {0x60e13842, 0x8ecc, 0x4b71, {0xb6, 0x8c, 0xa3, 0xc7, 0xf2, 0x72, 0x46, 0xa2}};
    ComPtr<IMFAttributes> attributes;
    ASSERT_EQ(S_OK, MFCreateAttributes(attributes.GetAddressOf(), 1));
    attributes->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, kRawCategory);
    FakeOwner owner;
    FakeBuffers buffers;
    auto *pin = new zeb6_ISysPin(kRawCategory, attributes.Get(), 3, &owner, extension, &buffers);
    pin->AddRef();

    auto raw = RawType(MFImageFormat_ISYSStrure, 1000, 750);
    EXPECT_EQ(S_OK, pin->SetInputStreamState(raw.Get(), 2, 0));
    EXPECT_EQ(2u, pin->GetState()) << "the state the pipeline applied is the pin's current state";
    ASSERT_EQ(1u, controller->GetMediaTypeChangeCount());
    const CAdvCI3A::MediaTypeChange change = controller->GetLastMediaTypeChange();
    EXPECT_EQ(kRawCategory, change.category);
    EXPECT_EQ(1000u, change.width);
    EXPECT_EQ(750u, change.height);
    EXPECT_EQ(MFImageFormat_ISYSStrure, change.subtype);
    EXPECT_EQ(2u, change.state);
    EXPECT_EQ(0, change.flag);
    EXPECT_EQ(0, std::memcmp(pin->GetFrameInfo().formatTag, "bV0K", 4));
    EXPECT_EQ(1000u, pin->GetFrameInfo().width);
    EXPECT_EQ(750u, pin->GetFrameInfo().height);
    EXPECT_EQ(2048u, pin->GetFrameInfo().stride);

    // No type: only the state moves, the controller hears nothing.
    EXPECT_EQ(S_OK, pin->SetInputStreamState(nullptr, 0, 0));
    EXPECT_EQ(0u, pin->GetState());
    EXPECT_EQ(1u, controller->GetMediaTypeChangeCount());

    auto unknown = RawType(MFVideoFormat_MJPG, 640, 480);
    EXPECT_EQ(static_cast<HRESULT>(0x8007065E), pin->SetInputStreamState(unknown.Get(), 2, 0));
    EXPECT_EQ(1000u, pin->GetFrameInfo().width);
    pin->Release();
}

} // namespace
