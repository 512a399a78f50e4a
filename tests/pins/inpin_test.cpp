// Input pins: source types, delivery with decimation, the input state table and the input side of type changes.
#include "pins/inpin.h"
#include "pins/outpin.h"
#include "pins_fixture.h"

namespace
{

// A driver source offering a fixed list of types on every stream.
class FakeSource final : public IMFTransform
{
  public:
    std::vector<ComPtr<IMFMediaType>> types;
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid != IID_IUnknown && riid != IID_IMFTransform)
            return E_NOINTERFACE;
        *ppv = static_cast<IMFTransform *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++refs;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return --refs;
    }
    STDMETHODIMP GetOutputAvailableType(DWORD, DWORD index, IMFMediaType **ppType) override
    {
        if (index >= types.size())
            return MF_E_NO_MORE_TYPES;
        return types[index].CopyTo(ppType);
    }
    STDMETHODIMP GetStreamLimits(DWORD *, DWORD *, DWORD *, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetStreamCount(DWORD *, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetStreamIDs(DWORD, DWORD *, DWORD, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetAttributes(IMFAttributes **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP DeleteInputStream(DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP AddInputStreams(DWORD, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInputAvailableType(DWORD, DWORD, IMFMediaType **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetInputType(DWORD, IMFMediaType *, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetOutputType(DWORD, IMFMediaType *, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInputCurrentType(DWORD, IMFMediaType **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputCurrentType(DWORD, IMFMediaType **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInputStatus(DWORD, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputStatus(DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessInput(DWORD, IMFSample *, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER *, DWORD *) override
    {
        return E_NOTIMPL;
    }
    std::atomic<ULONG> refs{1};
};

// An output pin that counts the work it is asked for.
class CountingOutPin final : public COutPin
{
  public:
    CountingOutPin(UINT32 streamId, IPinOwner *owner) : COutPin(streamId, owner, nullptr, nullptr)
    {
    }
    HRESULT QueueOutputWork() override
    {
        ++work;
        return S_OK;
    }
    int work = 0;
};

// An input pin whose pipeline wait is short, so a time-out is seen at once.
class QuickInPin final : public CInPin
{
  public:
    using CInPin::CInPin;
    bool IsISysPin() override
    {
        return false;
    }
    DWORD StateChangeTimeout() override
    {
        return 10;
    }
};

class InPinTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        MFCreateAttributes(attributes.ReleaseAndGetAddressOf(), 2);
        attributes->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, PIN_CATEGORY_PREVIEW);
        pin = new QuickInPin(PIN_CATEGORY_PREVIEW, attributes.Get(), 0, &owner, nullptr);
        pin->AddRef();
    }
    void TearDown() override
    {
        for (CountingOutPin *out : outs)
            out->Release();
        pin->Release();
    }
    CountingOutPin *Connect(BOOL decimating)
    {
        auto *out = new CountingOutPin(static_cast<UINT32>(outs.size()), &owner);
        out->AddRef();
        out->SetDecimating(decimating);
        out->AddInputQueue(0);
        out->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 64, 32).Get());
        out->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 2);
        pin->ConnectOutputPin(out);
        outs.push_back(out);
        return out;
    }
    FakeOwner owner;
    FakeSource source;
    ComPtr<IMFAttributes> attributes;
    CInPin *pin = nullptr;
    std::vector<CountingOutPin *> outs;
};

TEST_F(InPinTest, InitLoadsTheSourceTypes)
{
    source.types = {MakeVideoType(MFVideoFormat_NV12, 1920, 1080), MakeVideoType(MFVideoFormat_YUY2, 1280, 720)};
    EXPECT_EQ(E_INVALIDARG, pin->Init(nullptr));
    ASSERT_EQ(S_OK, pin->Init(&source));
    EXPECT_EQ(2u, pin->GetGeneralTypeCount());
    EXPECT_EQ(PIN_CATEGORY_PREVIEW, pin->GetStreamCategory());
    UINT32 state = 9;
    ComPtr<IMFMediaType> preferred;
    pin->GetPreferredState(&state, preferred.ReleaseAndGetAddressOf());
    EXPECT_EQ(0u, state);
    EXPECT_EQ(source.types[0].Get(), preferred.Get());
    ASSERT_EQ(1u, owner.events.size());
    EXPECT_EQ(static_cast<MediaEventType>(METransformInputStreamStateChanged), owner.events[0].type);

    FakeSource mjpg;
    mjpg.types = {MakeVideoType(MFVideoFormat_NV12, 640, 480), MakeVideoType(MFVideoFormat_MJPG, 640, 480)};
    auto *other = new QuickInPin(PIN_CATEGORY_PREVIEW, attributes.Get(), 1, &owner, nullptr);
    other->AddRef();
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE), other->Init(&mjpg));
    EXPECT_EQ(GUID_NULL, other->GetStreamCategory());
    EXPECT_EQ(1u, mjpg.refs.load()) << "a failed Init gives the source back";
    other->Release();
}

// The first offered type of a size becomes the current and the preferred type; a size not offered (one line off
// included) is refused and leaves both.
TEST_F(InPinTest, TakeTypeOfSizeTakesTheFirstOfferedTypeOfThatSize)
{
    source.types = {MakeVideoType(MFVideoFormat_NV12, 1920, 1080), MakeVideoType(MFVideoFormat_YUY2, 1280, 720),
                    MakeVideoType(MFVideoFormat_NV12, 1280, 720)};
    ASSERT_EQ(S_OK, pin->Init(&source));
    ASSERT_EQ(S_OK, pin->TakeTypeOfSize(1280, 720));
    UINT32 state = 9;
    ComPtr<IMFMediaType> preferred, current;
    pin->GetPreferredState(&state, preferred.ReleaseAndGetAddressOf());
    ASSERT_EQ(S_OK, pin->getMediaType(current.ReleaseAndGetAddressOf()));
    EXPECT_EQ(source.types[1].Get(), preferred.Get());
    EXPECT_EQ(source.types[1].Get(), current.Get());
    EXPECT_EQ(1280u, pin->GetWidth());
    EXPECT_EQ(720u, pin->GetHeight());
    EXPECT_EQ(0u, state) << "the state is not asked for";

    for (const auto &size : {std::pair<UINT32, UINT32>{1280, 721}, {1281, 720}, {0, 0}})
    {
        EXPECT_EQ(MF_E_INVALIDMEDIATYPE, pin->TakeTypeOfSize(size.first, size.second));
        pin->GetPreferredState(&state, preferred.ReleaseAndGetAddressOf());
        EXPECT_EQ(source.types[1].Get(), preferred.Get()) << size.first << "x" << size.second;
    }
}

TEST_F(InPinTest, DeliveryDecimatesAboveThirtyFramesPerSecond)
{
    CountingOutPin *plain = Connect(FALSE);
    CountingOutPin *decimating = Connect(TRUE);
    struct Case
    {
        UINT32 rate, exempt;
        size_t plainFrames, decimatedFrames;
    } cases[] = {{60, 0, 4, 2}, {30, 0, 4, 4}, {59, 0, 4, 4}, {90, 0, 4, 1}, {60, 1, 4, 4}};
    for (const Case &c : cases)
    {
        plain->Flush();
        decimating->Flush();
        pin->SetDeliveryParameters(c.rate, c.exempt);
        const UINT32 start = pin->GetFrameCounter();
        ASSERT_EQ(0u, start % 6) << "each case starts on a frame every divisor shares";
        for (int frame = 0; frame < 4; ++frame)
            EXPECT_EQ(S_OK, pin->DeliverSample(0, MakeMemorySample(16).Get(), 0, TRUE));
        EXPECT_EQ(c.plainFrames, plain->GetQueuedCount(0)) << c.rate;
        EXPECT_EQ(c.decimatedFrames, decimating->GetQueuedCount(0)) << c.rate << " exempt " << c.exempt;
        for (int frame = 0; frame < 2; ++frame)
            pin->DeliverSample(0, nullptr, 0, TRUE);
    }
    // While the transform is not streaming, nothing moves.
    const UINT32 counter = pin->GetFrameCounter();
    plain->Flush();
    EXPECT_EQ(S_OK, pin->DeliverSample(0, MakeMemorySample(16).Get(), 0, FALSE));
    EXPECT_EQ(counter, pin->GetFrameCounter());
    EXPECT_EQ(0u, plain->GetQueuedCount(0));
}

TEST_F(InPinTest, RefusedSamplesAreGivenBackAndSofAlignDefers)
{
    CountingOutPin *open = Connect(FALSE);
    auto *closed = new CountingOutPin(9, &owner);
    closed->AddRef();
    closed->AddInputQueue(0);
    pin->ConnectOutputPin(closed);
    ComPtr<IMFSample> sample = MakeMemorySample(16);
    ASSERT_EQ(S_OK, pin->DeliverSample(0, sample.Get(), 0, TRUE));
    EXPECT_EQ(3u, RefCount(sample.Get())) << "the open pin's queue and the reference travelling with it; the closed "
                                             "pin's is dropped";
    EXPECT_EQ(1, open->work);
    owner.sofAlign = TRUE;
    pin->DeliverSample(0, sample.Get(), 0, TRUE);
    EXPECT_EQ(1, open->work);
    EXPECT_EQ(2u, owner.deferred.size());
    closed->Release();
}

TEST(InputStateTable, DisabledStaysDisabled)
{
    for (UINT32 oldState = 0; oldState < 4; ++oldState)
        for (UINT32 output = 0; output < 4; ++output)
            EXPECT_EQ(oldState == 3 ? 3u : output, InputStateAfterOutputChange(oldState, output));
}

TEST_F(InPinTest, ChangeMediaTypeAtOnceThroughThePipelineAndTimedOut)
{
    source.types = {MakeVideoType(MFVideoFormat_NV12, 1920, 1080), MakeVideoType(MFVideoFormat_NV12, 1280, 720)};
    ASSERT_EQ(S_OK, pin->Init(&source));

    // Stop with no sibling active and a stopped input: applied at once, the type taken.
    IMFMediaType *requested = MakeVideoType(MFVideoFormat_NV12, 1280, 720).Detach();
    ASSERT_EQ(S_OK, pin->ChangeMediaType(&requested, 0, 0, 0));
    EXPECT_EQ(nullptr, requested) << "the caller's reference is consumed";
    EXPECT_EQ(1280u, pin->GetWidth());
    EXPECT_EQ(0u, pin->GetState());

    // Run goes through the pipeline, which answers with the preferred state.
    owner.onStateEvent = [this](UINT32) {
        UINT32 state = 0;
        ComPtr<IMFMediaType> type;
        pin->GetPreferredState(&state, type.ReleaseAndGetAddressOf());
        pin->SetInputStreamState(type.Get(), state, 0);
    };
    requested = MakeVideoType(MFVideoFormat_NV12, 1920, 1080).Detach();
    ASSERT_EQ(S_OK, pin->ChangeMediaType(&requested, 2, 0, 0));
    EXPECT_EQ(2u, pin->GetState());
    EXPECT_EQ(1920u, pin->GetWidth());

    // A pipeline that never answers: E_FAIL, and the input is running again rather than disabled for good.
    owner.onStateEvent = nullptr;
    requested = MakeVideoType(MFVideoFormat_NV12, 1280, 720).Detach();
    EXPECT_EQ(E_FAIL, pin->ChangeMediaType(&requested, 0, 0, 0));
    EXPECT_EQ(2u, pin->GetState());

    // Run without a requested type is refused, and the state is put back.
    requested = nullptr;
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, pin->ChangeMediaType(&requested, 2, 0, 0));
    EXPECT_EQ(2u, pin->GetState());

    // A sibling still running turns a stop into run through the pipeline... but only when the input was active.
    pin->SetState(3);
    requested = nullptr;
    EXPECT_EQ(S_OK, pin->ChangeMediaType(&requested, 2, 0, 0)) << "no type: the current one";
    EXPECT_EQ(3u, pin->GetState()) << "a disabled input stays disabled";
}

// A start needs a requested type; one that is not offered still goes through the pipeline, with no type.
TEST_F(InPinTest, StartWithARequestedTypeThatIsNotOfferedGoesOnWithoutAType)
{
    source.types = {MakeVideoType(MFVideoFormat_NV12, 1920, 1080)};
    ASSERT_EQ(S_OK, pin->Init(&source));
    int events = 0;
    owner.onStateEvent = [this, &events](UINT32) {
        ++events;
        UINT32 state = 0;
        ComPtr<IMFMediaType> type;
        pin->GetPreferredState(&state, type.ReleaseAndGetAddressOf());
        pin->SetInputStreamState(type.Get(), state, 0);
    };
    struct Case
    {
        const char *name;
        bool request;
        GUID subtype;
        HRESULT expected;
        int events;
        bool preferredType;
    };
    const Case cases[] = {
        {"offered", true, MFVideoFormat_NV12, S_OK, 1, true},
        {"not offered", true, MFVideoFormat_YUY2, S_OK, 1, false},
        {"none", false, GUID_NULL, MF_E_INVALIDMEDIATYPE, 0, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        pin->SetState(0);
        events = 0;
        IMFMediaType *requested = c.request ? MakeVideoType(c.subtype, 1920, 1080).Detach() : nullptr;
        EXPECT_EQ(c.expected, pin->ChangeMediaType(&requested, 2, 0, 0));
        EXPECT_EQ(c.events, events);
        UINT32 state = 0;
        ComPtr<IMFMediaType> preferred;
        pin->GetPreferredState(&state, preferred.ReleaseAndGetAddressOf());
        if (c.expected == S_OK)
        {
            EXPECT_EQ(2u, state);
            EXPECT_EQ(c.preferredType, preferred != nullptr);
        }
    }
}

TEST(InPinTimeout, FollowsThePlatformRunMode)
{
    class Probe final : public CInPin
    {
      public:
        using CInPin::CInPin;
        bool IsISysPin() override
        {
            return false;
        }
        DWORD Timeout()
        {
            return StateChangeTimeout();
        }
    };
    FakeOwner owner;
    ComPtr<IMFAttributes> attributes;
    MFCreateAttributes(attributes.ReleaseAndGetAddressOf(), 1);
    auto *probe = new Probe(PIN_CATEGORY_PREVIEW, attributes.Get(), 0, &owner, nullptr);
    probe->AddRef();
    const std::pair<UINT32, DWORD> table[] = {{0, 20000}, {1, 200000}, {2, 2000000}};
    for (auto [mode, timeout] : table)
    {
        owner.runMode = mode;
        EXPECT_EQ(timeout, probe->Timeout());
    }
    probe->Release();
}

} // namespace
