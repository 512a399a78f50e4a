// Media-type codes and default strides.
#include "encoding/mfutils.h"

#include <gtest/gtest.h>

namespace
{

ComPtr<IMFMediaType> Type(REFGUID major, REFGUID subtype, UINT32 width = 0, UINT32 height = 0)
{
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(S_OK, MFCreateMediaType(type.ReleaseAndGetAddressOf()));
    type->SetGUID(MF_MT_MAJOR_TYPE, major);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    if (width != 0)
        type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    return type;
}

TEST(MediaTypeToFrameFormat, MapsTheListedSubtypes)
{
    struct Case
    {
        GUID major;
        GUID subtype;
        BOOL variant;
        UINT32 code;
    } cases[] = {
        {MFMediaType_Video, MFVideoFormat_NV12, FALSE, 4},
        {MFMediaType_Video, MFVideoFormat_KANV, TRUE, 4},
        {MFMediaType_Video, MFVideoFormat_KANV, FALSE, 17},
        {MFMediaType_Video, MFVideoFormat_YV12, FALSE, 3},
        {MFMediaType_Video, MFVideoFormat_YUY2, FALSE, 6},
        {MFMediaType_Video, MFVideoFormat_UYVY, FALSE, 8},
        {MFMediaType_Video, OrvexSubtypeFromFourcc(MAKEFOURCC('B', 'G', '1', '0')), FALSE, 9},
        {MFMediaType_Video, OrvexSubtypeFromFourcc(MAKEFOURCC('G', 'B', '0', '8')), FALSE, 16},
        {MFMediaType_Video, MFVideoFormat_P010, FALSE, 20},
        {MFMediaType_Video, MFVideoFormat_H264, FALSE, 22},
        {MFMediaType_Video, MFVideoFormat_HEVC, FALSE, 23},
        {MFMediaType_Image, MFImageFormat_JPEG, FALSE, 7},
        {MFMediaType_Video, MFImageFormat_JPEG, FALSE, 0},
        {MFMediaType_Video, MFVideoFormat_MJPG, FALSE, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.code, MediaTypeToFrameFormat(Type(c.major, c.subtype).Get(), c.variant));
    EXPECT_EQ(0u, MediaTypeToFrameFormat(nullptr, TRUE));
    ComPtr<IMFMediaType> bare;
    ASSERT_EQ(S_OK, MFCreateMediaType(bare.ReleaseAndGetAddressOf()));
    EXPECT_EQ(0u, MediaTypeToFrameFormat(bare.Get(), TRUE));
}

TEST(GetMediaTypeDefaultStride, ComputesAndStoresAMissingStride)
{
    ComPtr<IMFMediaType> nv12 = Type(MFMediaType_Video, MFVideoFormat_NV12, 1920, 1080);
    LONG stride = 0;
    ASSERT_EQ(S_OK, GetMediaTypeDefaultStride(nv12.Get(), &stride));
    EXPECT_EQ(1920, stride);
    UINT32 stored = 0;
    ASSERT_EQ(S_OK, nv12->GetUINT32(MF_MT_DEFAULT_STRIDE, &stored));
    EXPECT_EQ(1920u, stored);

    ComPtr<IMFMediaType> yuy2 = Type(MFMediaType_Video, MFVideoFormat_YUY2, 1280, 720);
    ASSERT_EQ(S_OK, GetMediaTypeDefaultStride(yuy2.Get(), &stride));
    EXPECT_EQ(2560, stride);

    ComPtr<IMFMediaType> bottomUp = Type(MFMediaType_Video, MFVideoFormat_RGB32, 64, 2);
    bottomUp->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(-256));
    ASSERT_EQ(S_OK, GetMediaTypeDefaultStride(bottomUp.Get(), &stride));
    EXPECT_EQ(-256, stride);

    ComPtr<IMFMediaType> noSize = Type(MFMediaType_Video, MFVideoFormat_NV12);
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, GetMediaTypeDefaultStride(noSize.Get(), &stride));
}

} // namespace
