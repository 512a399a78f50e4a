// What the use-case manager's transition and the HAL pipelines ask of the transform on the simulated camera: the
// stream request it fills, the driver's stream-settings methods, the graph provider, the driver settings it keeps
// and the owner callback's answers.
#include "ctrl3a/AdvCI3A.h"
#include "hal/GraphConfigManager.h"
#include "hal/HalCallback.h"
#include "mft_simfixture.h"
#include "p2p/ka_p2p.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

TEST_F(SimInitTest, TheStreamRequestCarriesTheTransformsPart)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    auto request = std::make_unique<StreamRequest>();
    std::memset(request.get(), 0xA5, sizeof(*request));
    m_mft->FillStreamRequest(request.get());
    EXPECT_EQ(0u, request->useCaseFlags) << "the manager sets the use-case flags";
    EXPECT_EQ(0u, request->driverSettings.useCaseId) << "the request starts zeroed";
    EXPECT_EQ(DmftGlobals().streamingToGenMode, request->transformValue);
    EXPECT_EQ(10u, request->rawBitsPerSample);
    EXPECT_EQ(static_cast<uint32_t>(PORT_CLASS_NONE), request->auxiliaryPort);
    EXPECT_NE(0u, request->psysDevice);
    EXPECT_EQ(static_cast<IStreamConfigProvider *>(m_mft->GetGraphConfigManager()), request->provider);
    EXPECT_EQ(static_cast<void *>(m_mft), request->ownerContext);
    EXPECT_EQ(&CMultipinMft::OnHalCallback, request->ownerCallback);
    ASSERT_NE(nullptr, request->parentWorkQueueId);
    EXPECT_EQ(m_mft->GetWorkQueueId(), *request->parentWorkQueueId);
}

// The still options follow the still kind the 3A controller is set up for, each kind on its own and one past it.
TEST_F(SimInitTest, TheStreamRequestsStillOptionsFollowTheStillKind)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CAdvCI3A *ci3a = m_mft->Get3AController();
    ASSERT_NE(nullptr, ci3a);
    struct Case
    {
        UINT32 kind;
        uint8_t burst, withoutTnr;
    };
    for (const Case &c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 1, 0}, Case{3, 0, 0}, Case{4, 0, 1}, Case{5, 0, 0}})
    {
        SCOPED_TRACE(c.kind);
        ci3a->SetStillKind(c.kind);
        auto request = std::make_unique<StreamRequest>();
        m_mft->FillStreamRequest(request.get());
        EXPECT_EQ(c.burst, request->burst);
        EXPECT_EQ(c.withoutTnr, request->stillWithoutTnr);
        EXPECT_EQ(0u, request->stillTnr7Path) << "the graph's sinks decide the still TNR7 path";
        EXPECT_EQ(1u, request->tnr7Video) << "preset";
    }
    ci3a->SetStillKind(0);
}

// Methods 3 and 4 of the stream-settings set reach the driver with the block; other ids are the driver's to refuse.
TEST_F(SimInitTest, StreamSettingsGoToTheDriversMethods)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    auto block = std::make_unique<DriverStreamSettings>();
    std::memset(block.get(), 0, sizeof(*block));
    EXPECT_EQ(S_OK, m_mft->SendStreamSettings(kDriverStreamSettingsMethodBefore, block.get()));
    EXPECT_EQ(S_OK, m_mft->SendStreamSettings(kDriverStreamSettingsMethodAfter, block.get()));
    EXPECT_TRUE(FAILED(m_mft->SendStreamSettings(5, block.get())));
    EXPECT_EQ(E_POINTER, m_mft->SendStreamSettings(kDriverStreamSettingsMethodBefore, nullptr));
}

TEST_F(SimInitTest, TheTransitionFindsTheProviderAndTheControllers)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    EXPECT_NE(nullptr, m_mft->WaitForConfigProvider(10000));
    EXPECT_EQ(static_cast<IStreamConfigProvider *>(m_mft->GetGraphConfigManager()),
              m_mft->WaitForConfigProvider(10000));
    EXPECT_EQ(m_mft->Extension()->Get3AControl(), m_mft->Get3AController());
    EXPECT_EQ(m_mft->Extension(), m_mft->GetExtControl());
    EXPECT_EQ(0u, m_mft->GetOutputStreamState(0)) << "no stream runs yet";
    EXPECT_EQ(0u, m_mft->GetOutputStreamState(9)) << "no such stream";
}

// The driver settings the transition completed are kept and passed on; the raw frame's size follows them.
TEST_F(SimInitTest, AppliedStreamSettingsSizeTheRawFrame)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CallbackParams size{};
    size.type = HAL_REQUEST_INPUT_SIZE;
    EXPECT_EQ(0u, CMultipinMft::OnHalCallback(m_mft, &size) & 0xFF) << "no settings yet";
    EXPECT_FALSE(m_mft->ApplyStreamSettings(nullptr, nullptr, 0, nullptr, 2, 1));
    auto block = std::make_unique<DriverStreamSettings>();
    std::memset(block.get(), 0, sizeof(*block));
    block->useCaseId = 1;
    block->sensorOutput = {4096, 3072};
    const UINT32 applied = m_mft->GetStreamConfigsApplied();
    EXPECT_TRUE(m_mft->ApplyStreamSettings(block.get(), nullptr, 0, nullptr, 2, 1));
    EXPECT_EQ(applied + 1, m_mft->GetStreamConfigsApplied());
    EXPECT_EQ(1u, CMultipinMft::OnHalCallback(m_mft, &size) & 0xFF);
    EXPECT_EQ(4096u * 2 * 3072, size.Parametersize);
}

TEST_F(SimInitTest, TheOwnerCallbackRefusesWhatItCannotRead)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CallbackParams params{};
    params.type = HAL_REQUEST_INPUT_NOTICE;
    EXPECT_EQ(0u, CMultipinMft::OnHalCallback(nullptr, &params));
    EXPECT_EQ(0u, CMultipinMft::OnHalCallback(m_mft, nullptr));
    // The last type (the auxiliary output, queued on the preview pin) and one past it.
    m_mft->SetRequest24OutputStreamId(0);
    params.type = HAL_REQUEST_TYPE_COUNT - 1;
    params.buffer = 0x1000;
    params.Parametersize = 3;
    EXPECT_EQ(1u, CMultipinMft::OnHalCallback(m_mft, &params) & 0xFF);
    params.type = HAL_REQUEST_TYPE_COUNT;
    EXPECT_EQ(0u, CMultipinMft::OnHalCallback(m_mft, &params));
    // A parameter request without a block to fill, and statistics without a buffer.
    for (const uint32_t type : {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_BAYER_PARAMETERS, HAL_REQUEST_STATISTICS})
    {
        CallbackParams empty{};
        empty.type = type;
        EXPECT_EQ(0u, CMultipinMft::OnHalCallback(m_mft, &empty) & 0xFF) << "type " << type;
    }
}

// A finished frame's record comes back whole in the longer frame-done message; the transform counts it.
TEST_F(SimInitTest, FrameDoneHandsTheRawRecordBack)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    const UINT32 before = m_mft->GetHalFramesDone();
    HalFrameDoneParams done{};
    done.type = HAL_REQUEST_FRAME_DONE;
    done.record.sequence = 41;
    EXPECT_EQ(1u, CMultipinMft::OnHalCallback(m_mft, reinterpret_cast<CallbackParams *>(&done)) & 0xFF);
    EXPECT_EQ(before + 1, m_mft->GetHalFramesDone());
    EXPECT_EQ(41u, m_mft->GetLastHalFrameSequence());
}

// A frame its pipeline ended without its work (a device or stage error) is counted dropped; its raw buffer comes
// back all the same, and the next frame is an ordinary one.
TEST_F(SimInitTest, ADroppedFrameIsCountedAndItsRawBufferComesBack)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    const struct
    {
        uint32_t value;
        uint32_t dropped;
    } cases[] = {{HAL_FRAME_DONE_DROPPED, 1}, {0, 0}, {HAL_FRAME_DONE_DROPPED | 2, 1}, {2, 0}};
    uint32_t sequence = 100;
    for (const auto &c : cases)
    {
        ComPtr<IMFSample> sample;
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, MFCreateSample(sample.GetAddressOf()));
        ASSERT_EQ(S_OK, MFCreateMemoryBuffer(64, buffer.GetAddressOf()));
        ASSERT_EQ(S_OK, sample->AddBuffer(buffer.Get()));
        BYTE *data = nullptr;
        ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, nullptr));
        const UINT64 key = 0x5000 + sequence;
        m_mft->GetIsysRefMap().AddRef(key);
        const UINT32 done = m_mft->GetHalFramesDone(), dropped = m_mft->GetHalFramesDropped();
        HalFrameDoneParams params{};
        params.type = HAL_REQUEST_FRAME_DONE;
        params.value = c.value;
        params.record.sequence = ++sequence;
        params.record.bufferKey = key;
        params.record.sample = sample.Get();
        sample->AddRef(); // the record's reference, given back by the transform
        EXPECT_EQ(1u, CMultipinMft::OnHalCallback(m_mft, reinterpret_cast<CallbackParams *>(&params)) & 0xFF);
        EXPECT_EQ(done + 1, m_mft->GetHalFramesDone());
        EXPECT_EQ(dropped + c.dropped, m_mft->GetHalFramesDropped()) << c.value;
        EXPECT_EQ(0u, m_mft->GetIsysRefMap().Size()) << "the raw buffer's last holder is gone";
        sample->AddRef();
        EXPECT_EQ(1u, sample->Release()) << "the record's reference went back";
        EXPECT_EQ(S_OK, buffer->Lock(&data, nullptr, nullptr)) << "the record's lock went back";
        buffer->Unlock();
    }
}

TEST_F(SimInitTest, TheRawPinsStrideIsTwoBytesASample)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    UINT32 stride = 0;
    // The raw pin runs an offered sensor mode; a size the driver does not offer is refused.
    auto *raw = dynamic_cast<IMFTSubject *>(m_mft->FindInPin(3));
    ASSERT_NE(nullptr, raw);
    EXPECT_TRUE(m_mft->SetRawPinMediaType(raw, 2048, 1152, &stride));
    EXPECT_EQ(4096u, stride);
    UINT64 size = 0;
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, m_mft->FindInPin(3)->getMediaType(type.GetAddressOf()));
    type->GetUINT64(MF_MT_FRAME_SIZE, &size);
    EXPECT_EQ((2048ull << 32) | 1152, size);
    stride = 0;
    EXPECT_FALSE(m_mft->SetRawPinMediaType(raw, 2048, 1153, &stride));
    EXPECT_EQ(0u, stride);
    struct NotAPin final : IMFTSubject
    {
        void Attach(IMFTObserver *) override
        {
        }
        void Detach(IMFTObserver *) override
        {
        }
        void Notify(IMFSample *) override
        {
        }
        void Start() override
        {
        }
        void Stop() override
        {
        }
    } other;
    EXPECT_FALSE(m_mft->SetRawPinMediaType(&other, 4096, 3072, &stride));
    EXPECT_FALSE(m_mft->SetRawPinMediaType(nullptr, 4096, 3072, &stride));
}

} // namespace

// The statistics notice carries the pipe controller's decode; a notice without one, or whose blocks are malformed,
// is skipped (counted) and nothing of it is stored; a good one is stored once.
TEST_F(SimInitTest, StatisticsNoticesWithoutAGoodDecodeAreSkipped)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    // One AE block of 64 bytes behind its tag and size.
    std::vector<BYTE> block(kStatisticsRecordHeader + 64);
    const UINT32 tag = STATS_TAG_AE;
    std::memcpy(block.data(), &tag, sizeof(tag));
    auto setSize = [&](UINT32 size) { std::memcpy(block.data() + 4, &size, sizeof(size)); };
    ka_p2p_decode_cache_output decode = {block.data(), static_cast<uint32_t>(block.size())};
    CallbackParams notice{};
    notice.type = HAL_REQUEST_STATISTICS;
    notice.buffer = reinterpret_cast<uintptr_t>(&decode);
    const struct
    {
        const char *what;
        bool withDecode;
        bool withData;
        UINT32 recordSize;
        bool taken;
    } cases[] = {
        {"no decode", false, true, 72, false},
        {"a decode without its data", true, false, 72, false},
        {"a block one byte past the decode", true, true, 73, false},
        {"a block shorter than its header", true, true, kStatisticsRecordHeader - 1, false},
        {"a block of the decode's size", true, true, 72, true},
    };
    UINT32 frame = 10;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        setSize(c.recordSize);
        decode.data = c.withData ? block.data() : nullptr;
        notice.buffer = c.withDecode ? reinterpret_cast<uintptr_t>(&decode) : 0;
        notice.Parametersize = ++frame;
        const UINT32 skipped = m_mft->GetHalStatisticsSkipped(), pending = controller->GetPendingStatistics();
        EXPECT_EQ(c.taken ? 1u : 0u, CMultipinMft::OnHalCallback(m_mft, &notice) & 0xFF);
        EXPECT_EQ(skipped + (c.taken ? 0u : 1u), m_mft->GetHalStatisticsSkipped());
        EXPECT_EQ(pending + (c.taken ? 1u : 0u), controller->GetPendingStatistics());
    }
    // The same frame's statistics again are not stored twice.
    const UINT32 pending = controller->GetPendingStatistics();
    CMultipinMft::OnHalCallback(m_mft, &notice);
    EXPECT_EQ(pending, controller->GetPendingStatistics());
}
