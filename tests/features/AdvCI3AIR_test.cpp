// The IR companion's own operations: stream formats, ISP presets, face-priority mode and the handed-over words.
#include "features/AdvCI3AIR.h"

#include <platform/com.h>
#include <platform/mf.h>
#include <platform/mf_attributes.h>

#include <gtest/gtest.h>

namespace
{

ComPtr<IMFMediaType> VideoType(const GUID &subtype, UINT32 width, UINT32 height)
{
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (!IsEqualGUID(subtype, GUID_NULL))
        type->SetGUID(MF_MT_SUBTYPE, subtype);
    if (width != 0)
        MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height);
    return type;
}

TEST(CAdvCI3AIR, InitializeNeedsTheDriverThePersistentDataAndTheSensorRecord)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    const CAdvCISensorInfo info = {};
    const UINT32 data = 0;
    EXPECT_EQ(companion.Initialize(nullptr, &data, &info), E_POINTER);
    EXPECT_FALSE(companion.HasStatisticsBuffers());
    EXPECT_EQ(companion.GetEvent(2), nullptr);
    EXPECT_EQ(companion.GetState(), CAdvCI3AIR::kStateStopped);
    EXPECT_EQ(companion.Configure(nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(companion.GetState(), CAdvCI3AIR::kStateStopped);
}

TEST(CAdvCI3AIR, PreviewFormatsBySubtypeStreamKindAndLinearCapture)
{
    struct Case
    {
        const char *what;
        GUID category;
        GUID subtype;
        UINT32 streamKind;
        UINT32 linearCapture;
        HRESULT expected;
        UINT32 code;
    };
    const Case cases[] = {
        {"NV12 preview", PIN_CATEGORY_PREVIEW, MFVideoFormat_NV12, 0, 1, S_OK, 2},
        {"NV12 of stream kind 2 without linear capture", PIN_CATEGORY_PREVIEW, MFVideoFormat_NV12, 2, 0, S_OK, 10},
        {"NV12 of stream kind 2 with linear capture", PIN_CATEGORY_PREVIEW, MFVideoFormat_NV12, 2, 1, S_OK, 2},
        {"YUY2 preview", PIN_CATEGORY_PREVIEW, MFVideoFormat_YUY2, 2, 0, S_OK, 5},
        {"other subtype keeps the code", PIN_CATEGORY_PREVIEW, MFVideoFormat_RGB32, 0, 1, S_OK, 0},
        {"capture pin", PIN_CATEGORY_CAPTURE, MFVideoFormat_NV12, 0, 1, E_FAIL, 0},
        {"no subtype", PIN_CATEGORY_PREVIEW, GUID_NULL, 0, 1, E_FAIL, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
        companion.SetStreamKind(4, c.streamKind);
        companion.SetLinearCapture(c.linearCapture);
        ComPtr<IMFMediaType> type = VideoType(c.subtype, 1280, 720);
        EXPECT_EQ(companion.SetStreamFormat(c.category, type.Get(), 3, 1), c.expected);
        const CAdvCI3AIR::FormatSlot &slot = companion.GetFormatSlot(1);
        EXPECT_EQ(slot.code, c.code);
        EXPECT_EQ(companion.GetFormatWord(), SUCCEEDED(c.expected) ? 226u : 0u);
        EXPECT_EQ(slot.width, SUCCEEDED(c.expected) ? 1280u : 0u);
        EXPECT_EQ(slot.streamIndex, SUCCEEDED(c.expected) ? 3u : 0u);
        EXPECT_EQ(companion.GetFormatSlot(0).width, 0u) << "the primary slot is untouched";
    }
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(companion.SetStreamFormat(PIN_CATEGORY_PREVIEW, nullptr, 0, 0), E_FAIL);
}

TEST(CAdvCI3AIR, FrameFormatFollowsTheStreamKind)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    companion.SetLinearCapture(0);
    ComPtr<IMFMediaType> type = VideoType(MFVideoFormat_NV12, 640, 480);
    ASSERT_EQ(companion.SetStreamFormat(PIN_CATEGORY_PREVIEW, type.Get(), 0, 0), S_OK);
    companion.SetStreamKind(4, 2);
    companion.UpdateFrameFormat();
    EXPECT_EQ(companion.GetFormatSlot(0).code, 10u);
    companion.SetStreamKind(4, 1);
    companion.UpdateFrameFormat();
    EXPECT_EQ(companion.GetFormatSlot(0).code, 2u);
}

TEST(CAdvCI3AIR, IspPresetsMarkThePipeSlotOfTheirPipeType)
{
    struct Case
    {
        UINT32 pipeType;
        UINT32 slot;
        UINT32 nonVideo;
    };
    for (const Case &c : {Case{0, 1, 0}, Case{4, 0, 1}, Case{1, 0, 1}})
    {
        CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
        ComPtr<IMFMediaType> type = VideoType(MFVideoFormat_NV12, 1920, 1080);
        companion.UpdateISP(c.pipeType, PIN_CATEGORY_PREVIEW, type.Get(), 2, 0);
        const CAdvCI3AIR::PipeSlot &marked = companion.GetPipeSlot(c.slot);
        EXPECT_EQ(marked.updateRequests[0] + marked.updateRequests[1] + marked.updateRequests[2], 3u) << c.pipeType;
        EXPECT_EQ(marked.dvsReconfigure, 1u) << c.pipeType;
        EXPECT_EQ(companion.GetPipeSlot(1 - c.slot).dvsReconfigure, 0u) << c.pipeType;
        EXPECT_EQ(companion.GetNonVideoUpdate(), c.nonVideo) << c.pipeType;
        EXPECT_EQ(companion.GetFormatSlot(0).width, 1920u) << "the preset's type is recorded";
        EXPECT_EQ(companion.GetIspInputPublished(1), 1u) << "the results are published for the ISP";
    }
}

TEST(CAdvCI3AIR, FacePriorityOffClearsTheFaces)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(companion.GetFacePriorityMode(), 1u);
    companion.SetFacePriorityMode(2);
    EXPECT_EQ(companion.GetFacePriorityMode(), 2u);
    companion.SetFacePriorityMode(1);
    EXPECT_EQ(companion.GetFacePriorityMode(), 1u);
    EXPECT_EQ(companion.GetFaceCount(), 0u);
}

TEST(CAdvCI3AIR, AeInputTakesOnlyPositiveManualValues)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    ka_ulo_ae_input source = {};
    const INT16 iso = 640, noIso = 0;
    const INT32 exposure = 33000, noExposure = -1;
    source.operation_mode = 3;
    source.manual_iso = &iso;
    source.manual_exposure_time_us = &exposure;
    companion.SyncAeInput(&source);
    ASSERT_NE(companion.GetIrAeInput().manual_iso, nullptr);
    EXPECT_NE(companion.GetIrAeInput().manual_iso, &iso) << "the companion keeps its own copy";
    EXPECT_EQ(*companion.GetIrAeInput().manual_iso, 640);
    EXPECT_EQ(*companion.GetIrAeInput().manual_exposure_time_us, 33000);
    EXPECT_EQ(companion.GetIrAeInput().operation_mode, 3u);
    source.manual_iso = &noIso;
    source.manual_exposure_time_us = &noExposure;
    companion.SyncAeInput(&source);
    EXPECT_EQ(companion.GetIrAeInput().manual_iso, nullptr);
    EXPECT_EQ(companion.GetIrAeInput().manual_exposure_time_us, nullptr);
    companion.SyncAeInput(nullptr);
}

TEST(CAdvCI3AIR, TransformWordsAreKept)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    const UINT32 words[4] = {4, 10, 3, 7};
    companion.SetPsysDumpControls(words);
    companion.SetPsysDumpControls(nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(companion.GetPsysDumpControls()[i], words[i]);
    companion.SetPsysDevice(0x1234);
    EXPECT_EQ(companion.GetPsysDevice(), 0x1234u);
    companion.SetRgbIrAeSolution(5);
    EXPECT_EQ(companion.GetRgbIrAeSolution(), 0u) << "solutions of 4 and more are ignored";
    companion.SetRgbIrAeSolution(3);
    EXPECT_EQ(companion.GetRgbIrAeSolution(), 3u);
}

} // namespace
