// The GPU TNR session without its libraries (the default here): it is not reported open, the parameter items go
// nowhere and the pin learns that no TNR ran.
#include "features/AdvCITnr7us.h"
#include "library_folder.h"
#include "media_samples.h"

#include <gtest/gtest.h>

#include <platform/com.h>
#include <platform/mf.h>

#include <cstring>

namespace
{
TEST(AdvCITnr7us, WithoutTheImagingCoreLibraryNoSessionOpens)
{
    HRESULT constructed = E_FAIL;
    CAdvCITnr7us tnr(&constructed);
    EXPECT_EQ(constructed, S_OK);
    int owner = 0;
    EXPECT_EQ(tnr.createTnr7usSessionbySlvo(&owner), 0u);
    EXPECT_FALSE(tnr.IsActive());
    EXPECT_FALSE(tnr.IsSessionBound());
    // Twice in a row: still nothing to open.
    EXPECT_EQ(tnr.createTnr7usSessionbySlvo(&owner), 0u);
    EXPECT_EQ(tnr.Closetnr7usbySluvo(0), S_OK);
    EXPECT_EQ(tnr.Closetnr7usbySluvo(1), S_OK);
    EXPECT_FALSE(tnr.IsActive());
}

TEST(AdvCITnr7us, ParametersAndSurfacesWithoutASession)
{
    CAdvCITnr7us tnr;
    double record[85] = {};
    static_assert(sizeof(record) == kTnr7usRecordBytes);
    EXPECT_EQ(tnr.SetPalData(nullptr), E_FAIL);
    EXPECT_EQ(tnr.SetPalData(record), S_OK);
    EXPECT_EQ(tnr.SetSourceSurfaces(nullptr, nullptr), E_POINTER);
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                device.GetAddressOf(), nullptr, nullptr),
              S_OK);
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = 64;
    desc.Height = 32;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    ComPtr<ID3D11Texture2D> in, out;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, in.GetAddressOf()), S_OK);
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, out.GetAddressOf()), S_OK);
    EXPECT_EQ(tnr.SetSourceSurfaces(in.Get(), nullptr), E_POINTER);
    // No TNR ran: the pin is told so and delivers the still itself.
    EXPECT_EQ(tnr.SetSourceSurfaces(in.Get(), out.Get()), S_FALSE);
    EXPECT_EQ(tnr.SetDeviceHandle(device.Get()), S_OK);
}

TEST(AdvCITnr7us, TheGpuInstanceNeedsADeviceAndItsLibrary)
{
    CAdvCITnr7us tnr;
    EXPECT_EQ(tnr.createTnr7usQvdinstance(nullptr), 0u);
    int device = 0;
    EXPECT_EQ(tnr.createTnr7usQvdinstance(&device), 0u);
    EXPECT_FALSE(tnr.IsActive());
    EXPECT_EQ(tnr.destroytnr7(0), S_OK);
    EXPECT_EQ(tnr.destroytnr7(1), S_OK);
}

using features_test::VideoType;

struct MediaTypeCase
{
    const char *label;
    GUID category;
    GUID subtype;
    bool withSize;
    HRESULT result;
    UINT32 width;
};

TEST(AdvCITnr7us, OnlyTheRecordStreamSetsTheSize)
{
    const MediaTypeCase cases[] = {
        {"photo stream", PINNAME_IMAGE, MFVideoFormat_NV12, true, S_OK, 0},
        {"record NV12", PINNAME_VIDEO_CAPTURE, MFVideoFormat_NV12, true, S_OK, 1920},
        {"record without a size", PINNAME_VIDEO_CAPTURE, MFVideoFormat_NV12, false, S_FALSE, 0},
        {"record YUY2", PINNAME_VIDEO_CAPTURE, MFVideoFormat_YUY2, true, E_INVALIDARG, 1920},
    };
    for (const MediaTypeCase &c : cases)
    {
        CAdvCITnr7us tnr;
        EXPECT_EQ(tnr.UpdateMediaType(c.category, VideoType(c.subtype, 1920, 1080, c.withSize).Get()), c.result)
            << c.label;
        EXPECT_EQ(tnr.GetWidth(), c.width) << c.label;
    }
    CAdvCITnr7us tnr;
    EXPECT_EQ(tnr.UpdateMediaType(PINNAME_VIDEO_CAPTURE, nullptr), E_POINTER);
}
} // namespace

// ---- with the recording stand-ins of the two libraries ----

namespace
{
using features_test::BesideLibraries;

struct RecorderLog
{
    UINT32 versionQueries;
    UINT32 featureQueries;
    UINT32 sessionsCreated;
    UINT32 sessionsClosed;
    UINT32 setData;
    UINT32 executes;
    UINT32 lastKey;
    UINT32 instances;
    char keys[32][64];
    BYTE options[24];
    UINT32 executeKeysOk;
};

RecorderLog *Log(const char *library)
{
    HMODULE module = GetModuleHandleA(library);
    auto get = module != nullptr ? reinterpret_cast<RecorderLog *(*)()>(GetProcAddress(module, "orvexic_recorder_log"))
                                 : nullptr;
    return get != nullptr ? get() : nullptr;
}

TEST(AdvCITnr7us, WithTheRecordingLibraries)
{
    if (BesideLibraries())
        GTEST_SKIP() << "runs the copy beside the libraries";
    features_test::RunBesideLibraries({{ORVEX_IC_RECORDER, "orvexic.so"}, {ORVEX_IC_RECORDER, "tnr7_qvd.so"}},
                                      "TnrPresent.*");
    features_test::RunBesideLibraries({{ORVEX_IC_RECORDER_NOEXEC, "orvexic.so"}}, "TnrMissingName.*");
}

#define REQUIRE_LIBRARIES()                                                                                            \
    if (!BesideLibraries())                                                                                            \
    GTEST_SKIP() << "runs only beside the stand-in libraries"

TEST(TnrPresent, OpeningTwiceKeepsTheModuleAndTheKey)
{
    REQUIRE_LIBRARIES();
    CAdvCITnr7us tnr;
    const UINT_PTR owner = 0x123456789ABCull;
    ASSERT_EQ(tnr.createTnr7usSessionbySlvo(reinterpret_cast<const void *>(owner)), 1u);
    EXPECT_TRUE(tnr.IsActive());
    EXPECT_EQ(tnr.GetSessionKey(), 0x56789ABCu);
    const HMODULE first = GetModuleHandleA("orvexic.dll");
    ASSERT_NE(first, nullptr);
    RecorderLog *log = Log("orvexic.dll");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->versionQueries, 1u);
    EXPECT_EQ(log->featureQueries, 2u); // the length, then the text
    EXPECT_EQ(log->sessionsCreated, 1u);
    const BYTE options[24] = {1, 1};
    EXPECT_EQ(std::memcmp(log->options, options, sizeof(options)), 0);
    ASSERT_EQ(tnr.createTnr7usSessionbySlvo(reinterpret_cast<const void *>(owner)), 1u);
    EXPECT_EQ(GetModuleHandleA("orvexic.dll"), first);
    EXPECT_EQ(log->versionQueries, 2u);
    EXPECT_EQ(log->sessionsCreated, 2u);
    // A close of 0 leaves the open session alone.
    EXPECT_EQ(tnr.Closetnr7usbySluvo(0), S_OK);
    EXPECT_EQ(log->sessionsClosed, 0u);
    EXPECT_TRUE(tnr.IsActive());
    EXPECT_EQ(tnr.Closetnr7usbySluvo(1), S_OK);
    EXPECT_EQ(log->sessionsClosed, 1u);
    EXPECT_FALSE(tnr.IsActive());
}

TEST(TnrPresent, TwentyItemsWithTheCentreXBeforeY)
{
    REQUIRE_LIBRARIES();
    CAdvCITnr7us tnr;
    ASSERT_EQ(tnr.createTnr7usSessionbySlvo(&tnr), 1u);
    RecorderLog *log = Log("orvexic.dll");
    ASSERT_NE(log, nullptr);
    const UINT32 before = log->setData;
    double record[85] = {};
    ASSERT_EQ(tnr.SetPalData(record), S_OK);
    EXPECT_EQ(log->setData - before, 20u);
    EXPECT_STREQ(log->keys[before + 0], "tnr7us/pal:is_first_frame");
    EXPECT_STREQ(log->keys[before + 16], "tnr7us/pal:frame_center_x");
    EXPECT_STREQ(log->keys[before + 17], "tnr7us/pal:frame_center_y");
    EXPECT_STREQ(log->keys[before + 19], "tnr7us/pal:max_recursive_similarity");
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                device.GetAddressOf(), nullptr, nullptr),
              S_OK);
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = 64;
    desc.Height = 32;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    ComPtr<ID3D11Texture2D> in, out;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, in.GetAddressOf()), S_OK);
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, out.GetAddressOf()), S_OK);
    EXPECT_EQ(tnr.SetSourceSurfaces(in.Get(), out.Get()), S_OK);
    EXPECT_EQ(log->executes, 1u);
    EXPECT_EQ(log->executeKeysOk, 1u);
}

TEST(TnrPresent, TheGpuInstanceIsCreatedAndDestroyed)
{
    REQUIRE_LIBRARIES();
    CAdvCITnr7us tnr;
    int device = 0;
    ASSERT_EQ(tnr.createTnr7usQvdinstance(&device), 1u);
    EXPECT_TRUE(tnr.IsActive());
    RecorderLog *log = Log("tnr7_qvd.dll");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->instances, 1u);
    // A destroy of 0 leaves the instance alone.
    EXPECT_EQ(tnr.destroytnr7(0), S_OK);
    EXPECT_EQ(log->instances, 1u);
    EXPECT_TRUE(tnr.IsActive());
    EXPECT_EQ(tnr.destroytnr7(1), S_OK);
    EXPECT_EQ(log->instances, 0u);
    EXPECT_FALSE(tnr.IsActive());
}

TEST(TnrMissingName, ARequiredNameMissingLeavesTheSessionClosed)
{
    REQUIRE_LIBRARIES();
    CAdvCITnr7us tnr;
    EXPECT_EQ(tnr.createTnr7usSessionbySlvo(&tnr), 0u);
    EXPECT_FALSE(tnr.IsActive());
    EXPECT_FALSE(tnr.IsSessionBound());
    // The binding gave the module up.
    EXPECT_EQ(GetModuleHandleA("orvexic.dll"), nullptr);
    double record[85] = {};
    EXPECT_EQ(tnr.SetPalData(record), S_OK);
}
} // namespace
