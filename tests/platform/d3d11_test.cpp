// Direct3D 11 stand-in: textures, copies, maps in flight, surface buffers and the device manager.
#include <platform/fault_injection.h>
#include <platform/mf.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <ctime>
#include <vector>

namespace
{

// Passing no context is fine: the creation call then gets null for it. ReleaseAndGetAddressOf lets
// a caller hand in a pointer that already holds a context. The checks are EXPECT because gtest's
// ASSERT needs a void function, so after a failed creation the caller gets a null device back.
ComPtr<ID3D11Device> MakeDevice(ComPtr<ID3D11DeviceContext> *context = nullptr)
{
    ComPtr<ID3D11Device> device;
    D3D_FEATURE_LEVEL level{};
    EXPECT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT,
                                      nullptr, 0, D3D11_SDK_VERSION, &device, &level,
                                      context != nullptr ? context->ReleaseAndGetAddressOf() : nullptr));
    // A null list of levels is answered with 11_1, whereas a list is answered from its own
    // entries, as CreateDeviceChecksArguments shows with 11_0.
    EXPECT_EQ(D3D_FEATURE_LEVEL_11_1, level);
    return device;
}

// One mip level and one array slice mean that subresource 0 is the whole texture, which the Map
// and copy calls below rely on. Fields not set here stay zero from the braces. The access flags
// come before the bind flags and both are UINT, so swapped arguments still compile.
D3D11_TEXTURE2D_DESC Desc(UINT width, UINT height, DXGI_FORMAT format, D3D11_USAGE usage, UINT cpu, UINT bind)
{
    D3D11_TEXTURE2D_DESC d{};
    d.Width = width;
    d.Height = height;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = format;
    d.SampleDesc.Count = 1;
    d.Usage = usage;
    d.CPUAccessFlags = cpu;
    d.BindFlags = bind;
    return d;
}

TEST(D3D11, CreateDeviceChecksArguments)
{
    ComPtr<ID3D11Device> device;
    // A list that offers nothing but 10_0 is refused as unsupported rather than answered with a
    // higher level than was asked for.
    const D3D_FEATURE_LEVEL only10[] = {D3D_FEATURE_LEVEL_10_0};
    EXPECT_EQ(DXGI_ERROR_UNSUPPORTED, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, only10, 1,
                                                        D3D11_SDK_VERSION, &device, nullptr, nullptr));
    // Direct3D 11 takes the driver type UNKNOWN only together with an explicit adapter; here the
    // adapter is null, so the arguments contradict each other.
    EXPECT_EQ(E_INVALIDARG, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                                              D3D11_SDK_VERSION, &device, nullptr, nullptr));
    // 10_0 comes first in the list, yet 11_0 is reported, so the choice is not simply the first
    // entry. This agrees with the refusal above of a list holding 10_0 alone.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_11_0};
    D3D_FEATURE_LEVEL level{};
    EXPECT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                                      &device, &level, nullptr));
    EXPECT_EQ(D3D_FEATURE_LEVEL_11_0, level);
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(&context);
    ComPtr<ID3D11Device> back;
    // The context must lead back to the very interface pointer the creation returned, since the
    // raw pointers are compared.
    context->GetDevice(&back);
    EXPECT_EQ(device.Get(), back.Get());
}

// A removal armed for device creation fails every creation while armed; one armed for something else leaves it.
TEST(D3D11, ARemovedGraphicsDeviceMakesNoDevice)
{
    // The number after @ picks the matching event the fault hits and the name after the colon
    // limits it to one call. Each case makes a single device, so @2 waits for a second creation
    // that does not come and the result is S_OK.
    const struct
    {
        const char *armed;
        HRESULT result;
    } cases[] = {{"d3d-removed@1:D3D11CreateDevice", DXGI_ERROR_DEVICE_REMOVED},
                 {"d3d-removed@1:CreateTexture2D", S_OK},
                 {"d3d-removed@2:D3D11CreateDevice", S_OK}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.armed);
        ASSERT_EQ(S_OK, OrvexFaultArmText(c.armed));
        ComPtr<ID3D11Device> device;
        EXPECT_EQ(c.result, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                              D3D11_SDK_VERSION, &device, nullptr, nullptr));
        EXPECT_EQ(c.result == S_OK, device != nullptr);
        // Arming takes no device, so the fault is not tied to the one just made. Clearing it here
        // keeps it from reaching the next case or a later test.
        OrvexFaultClear();
    }
}

TEST(D3D11, TexturesHaveAPitchLargerThanTheRow)
{
    ComPtr<ID3D11Device> device = MakeDevice();
    // rowBytes is the picture data of one row and rows counts the rows of all planes. NV12 at
    // 1920x1080 has 1080 luma rows and 540 chroma rows, 1620 in all, of 1920 bytes each. YUY2
    // takes two bytes a pixel, so 1280 pixels are 2560 bytes; B8G8R8A8 takes four, so 64 pixels
    // are 256.
    struct Case
    {
        DXGI_FORMAT format;
        UINT width, height, rowBytes, rows;
    } cases[] = {
        {DXGI_FORMAT_NV12, 1920, 1080, 1920, 1620},
        {DXGI_FORMAT_YUY2, 1280, 720, 2560, 720},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 64, 4, 256, 4},
    };
    for (const Case &c : cases)
    {
        ComPtr<ID3D11Texture2D> texture;
        D3D11_TEXTURE2D_DESC d = Desc(c.width, c.height, c.format, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_RENDER_TARGET);
        ASSERT_EQ(S_OK, device->CreateTexture2D(&d, nullptr, &texture));
        BYTE *data = nullptr;
        UINT pitch = 0, size = 0;
        ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(texture.Get(), &data, &pitch, &size));
        // The pitch must be strictly greater. Code that steps by the row's own bytes then lands in
        // padding from the second row on, so whatever walks this memory has to use the pitch.
        EXPECT_GT(pitch, c.rowBytes) << c.format;
        // Every row counts with its full pitch, the last one and the chroma rows included.
        EXPECT_EQ(pitch * c.rows, size);
    }
    // Odd NV12 sizes, a staging texture without CPU access and a DEFAULT one with it are refused.
    D3D11_TEXTURE2D_DESC bad[] = {Desc(1921, 1080, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, 0, 0),
                                  Desc(64, 63, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, 0, 0),
                                  Desc(64, 64, DXGI_FORMAT_NV12, D3D11_USAGE_STAGING, 0, 0),
                                  Desc(64, 64, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, D3D11_CPU_ACCESS_READ, 0),
                                  Desc(64, 64, DXGI_FORMAT_UNKNOWN, D3D11_USAGE_DEFAULT, 0, 0)};
    // The last entry, with an unknown format, is refused too. Each pass uses a fresh pointer, and
    // a refused creation has to leave it null.
    for (const D3D11_TEXTURE2D_DESC &d : bad)
    {
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(E_INVALIDARG, device->CreateTexture2D(&d, nullptr, &texture));
        EXPECT_EQ(nullptr, texture.Get());
    }
}

TEST(D3D11, CopyThenMapWaitsForTheCopy)
{
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<ID3D11Device> device = MakeDevice(&context);
    // A 64x32 NV12 picture is 32 luma rows and 16 chroma rows of 64 bytes, hence 48 rows. The fill
    // steps by 7 modulo 256, so successive rows start with 0, 192, 128 and 64, and a copy that is
    // one row off fails the comparison below.
    std::vector<BYTE> init(64 * 48);
    for (size_t i = 0; i < init.size(); ++i)
        init[i] = static_cast<BYTE>(i * 7);
    // The initial data is packed at 64 bytes a row while the texture's pitch is larger, so
    // creation has to copy it row by row. The slice pitch of 0 has no meaning for a 2D texture.
    D3D11_SUBRESOURCE_DATA data{init.data(), 64, 0};
    D3D11_TEXTURE2D_DESC d = Desc(64, 32, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_SHADER_RESOURCE);
    ComPtr<ID3D11Texture2D> gpu;
    ASSERT_EQ(S_OK, device->CreateTexture2D(&d, &data, &gpu));
    D3D11_TEXTURE2D_DESC s = Desc(64, 32, DXGI_FORMAT_NV12, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ, 0);
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_EQ(S_OK, device->CreateTexture2D(&s, nullptr, &staging));

    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Map goes by the access flags of creation: the DEFAULT texture has none, and the staging one
    // was made for reading only, so mapping it for writing is refused.
    EXPECT_EQ(E_INVALIDARG, context->Map(gpu.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    EXPECT_EQ(E_INVALIDARG, context->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped));

    // The latency is counted in polls that do not wait: with 2, the first two Maps after the copy
    // answer that it is still drawing and the third succeeds. A refused poll leaves the texture
    // unmapped, which is why the same call can simply be repeated.
    OrvexD3D11SetCopyLatency(device.Get(), 2);
    context->CopyResource(staging.Get(), gpu.Get());
    EXPECT_EQ(DXGI_ERROR_WAS_STILL_DRAWING,
              context->Map(staging.Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped));
    EXPECT_EQ(DXGI_ERROR_WAS_STILL_DRAWING,
              context->Map(staging.Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped));
    ASSERT_EQ(S_OK, context->Map(staging.Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped));
    EXPECT_GT(mapped.RowPitch, 64u);
    // This refused call is given the same struct the loop below reads, so that loop relies on the
    // failure leaving pData and RowPitch as the successful Map set them.
    EXPECT_EQ(E_INVALIDARG, context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)) << "mapped twice";
    for (UINT row = 0; row < 48; ++row)
        ASSERT_EQ(0, std::memcmp(static_cast<BYTE *>(mapped.pData) + row * mapped.RowPitch, &init[row * 64], 64));
    // The texture must be unmapped before it is mapped again further down; a second Map while it
    // is mapped is refused, as just shown.
    context->Unmap(staging.Get(), 0);

    // A plain Map waits for a copy in flight.
    context->CopyResource(staging.Get(), gpu.Get());
    EXPECT_EQ(S_OK, context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    context->Unmap(staging.Get(), 0);
}

// Both access flags are set, so the textures differ from one another only in size and format,
// which is what the storage tests vary. A failed creation is reported and returns null.
ComPtr<ID3D11Texture2D> MakeStaging(ID3D11Device *device, UINT width, UINT height, DXGI_FORMAT format)
{
    ComPtr<ID3D11Texture2D> texture;
    const D3D11_TEXTURE2D_DESC d =
        Desc(width, height, format, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0);
    EXPECT_EQ(S_OK, device->CreateTexture2D(&d, nullptr, &texture));
    return texture;
}

// Returns a borrowed pointer into the texture's storage. It holds no reference, so it serves only
// while the texture lives; afterwards the device may hand the same block to another texture. The
// pitch is read only because the call reports it.
BYTE *MemoryOf(ID3D11Texture2D *texture, UINT *size)
{
    BYTE *data = nullptr;
    UINT pitch = 0;
    EXPECT_EQ(S_OK, OrvexD3D11GetTextureMemory(texture, &data, &pitch, size));
    return data;
}

// A staging texture made for one copy and released leaves its storage with the device: the next staging texture
// of the same size gets it, zeroed as new storage is; other sizes and GPU textures get storage of their own.
TEST(D3D11, AReleasedStagingTexturesStorageServesTheNextOfItsSizeZeroed)
{
    ComPtr<ID3D11Device> device = MakeDevice();
    ComPtr<ID3D11Texture2D> first = MakeStaging(device.Get(), 64, 32, DXGI_FORMAT_NV12);
    UINT size = 0;
    BYTE *storage = MemoryOf(first.Get(), &size);
    // Filling the block, padding included, with a value other than zero is what gives the zero
    // check below its meaning: bytes left over from the first texture would show as 0xAB.
    std::memset(storage, 0xAB, size);
    EXPECT_EQ(0u, OrvexD3D11GetKeptStagingCount(device.Get()));
    // Dropping the last reference moves the block from the texture to the device's kept list, so
    // the count goes from 0 to 1.
    first = nullptr;
    EXPECT_EQ(1u, OrvexD3D11GetKeptStagingCount(device.Get()));

    ComPtr<ID3D11Texture2D> second = MakeStaging(device.Get(), 64, 32, DXGI_FORMAT_NV12);
    UINT secondSize = 0;
    BYTE *reused = MemoryOf(second.Get(), &secondSize);
    // The same address proves the reuse. The block leaves the kept list when it is taken, so the
    // count falls back to 0 while the second texture holds it.
    EXPECT_EQ(storage, reused);
    ASSERT_EQ(size, secondSize);
    EXPECT_EQ(0u, OrvexD3D11GetKeptStagingCount(device.Get()));
    EXPECT_EQ(std::vector<BYTE>(size, 0), std::vector<BYTE>(reused, reused + size));

    second = nullptr;
    // The height stays even, as NV12 requires. 34 luma rows and 17 chroma rows make 51 rows
    // against the kept block's 48, so the kept block is passed over and stays in the list.
    ComPtr<ID3D11Texture2D> other = MakeStaging(device.Get(), 64, 34, DXGI_FORMAT_NV12);
    EXPECT_EQ(1u, OrvexD3D11GetKeptStagingCount(device.Get())) << "a size of its own";
    ComPtr<ID3D11Texture2D> gpu;
    const D3D11_TEXTURE2D_DESC d = Desc(64, 32, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_RENDER_TARGET);
    ASSERT_EQ(S_OK, device->CreateTexture2D(&d, nullptr, &gpu));
    // The kept block is still allocated at this point, so storage newly made for the GPU texture
    // cannot share its address by chance.
    EXPECT_NE(storage, MemoryOf(gpu.Get(), &size));
    EXPECT_EQ(1u, OrvexD3D11GetKeptStagingCount(device.Get()));
    gpu = nullptr;
    EXPECT_EQ(1u, OrvexD3D11GetKeptStagingCount(device.Get())) << "GPU textures' storage is not kept";

    // A device's storage is its own.
    ComPtr<ID3D11Device> another = MakeDevice();
    // The size matches the block kept by the first device, yet that device's count stays at 1:
    // lists are not shared between devices. Asking with a null device gives 0.
    ComPtr<ID3D11Texture2D> elsewhere = MakeStaging(another.Get(), 64, 32, DXGI_FORMAT_NV12);
    EXPECT_EQ(1u, OrvexD3D11GetKeptStagingCount(device.Get()));
    EXPECT_EQ(0u, OrvexD3D11GetKeptStagingCount(nullptr));
}

// At most four blocks and 48 MiB are kept; past either the oldest goes, and a block above 48 MiB is never kept.
// R8 rows of 4032 bytes have a pitch of 4096, so 12288 rows are 48 MiB.
TEST(D3D11, KeptStagingStorageStaysWithinItsLimits)
{
    {
        ComPtr<ID3D11Device> device = MakeDevice();
        std::vector<ComPtr<ID3D11Texture2D>> textures;
        // Five textures of 2, 4, 6, 8 and 10 rows exist at once, each with a size of its own, so a
        // later request can show which block is still kept.
        for (UINT rows = 2; rows <= 10; rows += 2)
            textures.push_back(MakeStaging(device.Get(), 64, rows, DXGI_FORMAT_NV12));
        for (size_t i = 0; i < 4; ++i)
            textures[i] = nullptr;
        EXPECT_EQ(4u, OrvexD3D11GetKeptStagingCount(device.Get())) << "on the limit";
        // This release would make five kept blocks, so the oldest, that of the 2-row texture,
        // goes. The request for 2 rows below then takes nothing and the count stays 4, while the
        // one for 4 rows finds its block and leaves 3.
        textures[4] = nullptr;
        EXPECT_EQ(4u, OrvexD3D11GetKeptStagingCount(device.Get())) << "one past it";
        ComPtr<ID3D11Texture2D> oldest = MakeStaging(device.Get(), 64, 2, DXGI_FORMAT_NV12);
        EXPECT_EQ(4u, OrvexD3D11GetKeptStagingCount(device.Get())) << "the oldest was dropped";
        ComPtr<ID3D11Texture2D> next = MakeStaging(device.Get(), 64, 4, DXGI_FORMAT_NV12);
        EXPECT_EQ(3u, OrvexD3D11GetKeptStagingCount(device.Get())) << "the next one was kept";
    }
    // With a pitch of 4096, 6144 rows are 24 MiB and two such blocks reach the limit exactly. One
    // further row adds 4096 bytes, so the first 24 MiB block is dropped, leaving one large and one
    // small block. 12289 rows exceed the limit on their own and keep nothing.
    struct Case
    {
        const char *name;
        std::vector<UINT> rows; // staging textures made, then released in order
        UINT kept;
        std::vector<UINT> taken; // sizes whose next texture gets kept storage
    } cases[] = {
        {"one block of the whole limit", {12288}, 1, {12288}},
        {"one block a row past it", {12289}, 0, {}},
        {"two halves fill it", {6144, 6144}, 2, {6144}},
        {"a row past two halves drops the oldest", {6144, 6144, 1}, 2, {1, 6144}},
    };
    for (const Case &c : cases)
    {
        ComPtr<ID3D11Device> device = MakeDevice();
        std::vector<ComPtr<ID3D11Texture2D>> textures;
        // All textures of a case are made before any is released. Otherwise the second texture of
        // 6144 rows would take the block of the first, and only one block would be kept.
        for (UINT rows : c.rows)
            textures.push_back(MakeStaging(device.Get(), 4032, rows, DXGI_FORMAT_R8_UNORM));
        UINT size = 0;
        MemoryOf(textures[0].Get(), &size);
        EXPECT_EQ(size_t(c.rows[0]) * 4096, size) << c.name;
        // Released one at a time from the front, because the order of release decides which block
        // is the oldest. Clearing the vector alone would leave that order to the library; here it
        // merely removes empty pointers.
        for (ComPtr<ID3D11Texture2D> &texture : textures)
            texture = nullptr;
        textures.clear();
        EXPECT_EQ(c.kept, OrvexD3D11GetKeptStagingCount(device.Get())) << c.name;
        UINT kept = c.kept;
        for (UINT rows : c.taken)
        {
            // Each new texture stays in the vector, so its block does not return to the list and
            // the expected count falls by one a step. In the last case it goes from 2 to 1 for the
            // single row, then to 0 for 6144.
            textures.push_back(MakeStaging(device.Get(), 4032, rows, DXGI_FORMAT_R8_UNORM));
            EXPECT_EQ(--kept, OrvexD3D11GetKeptStagingCount(device.Get())) << c.name << " " << rows;
        }
    }
}

// Only copies that happen are counted: a copy between textures of different sizes or formats, or onto itself,
// does nothing and counts nothing; each device counts its own.
TEST(D3D11, CopyCountCountsTheCopiesMade)
{
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<ID3D11Device> device = MakeDevice(&context);
    ComPtr<ID3D11Device> other = MakeDevice();
    auto texture = [&](UINT width, DXGI_FORMAT format) {
        D3D11_TEXTURE2D_DESC d = Desc(width, 32, format, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_SHADER_RESOURCE);
        ComPtr<ID3D11Texture2D> t;
        EXPECT_EQ(S_OK, device->CreateTexture2D(&d, nullptr, &t));
        return t;
    };
    ComPtr<ID3D11Texture2D> a = texture(64, DXGI_FORMAT_NV12), b = texture(64, DXGI_FORMAT_NV12),
                            narrow = texture(32, DXGI_FORMAT_NV12), yuy2 = texture(64, DXGI_FORMAT_YUY2);
    EXPECT_EQ(0u, OrvexD3D11GetCopyCount(device.Get()));
    // The last field is the running total, so the cases depend on their order. The narrow texture
    // shows the difference between the calls: CopyResource wants equal sizes and leaves the count
    // at 1, while the region copy takes the shared part and raises it from 2 to 3. Another format
    // is refused by both.
    const struct
    {
        ID3D11Texture2D *dst, *src;
        bool region;
        UINT64 after;
    } copies[] = {{b.Get(), a.Get(), false, 1},    {narrow.Get(), a.Get(), false, 1}, {yuy2.Get(), a.Get(), false, 1},
                  {a.Get(), a.Get(), false, 1},    {b.Get(), a.Get(), true, 2},       {yuy2.Get(), a.Get(), true, 2},
                  {narrow.Get(), a.Get(), true, 3}};
    for (const auto &c : copies)
    {
        // The null box stands for the whole source, so with a smaller destination the copy has to
        // limit itself to what fits.
        if (c.region)
            context->CopySubresourceRegion(c.dst, 0, 0, 0, 0, c.src, 0, nullptr);
        else
            context->CopyResource(c.dst, c.src);
        EXPECT_EQ(c.after, OrvexD3D11GetCopyCount(device.Get()));
    }
    EXPECT_EQ(0u, OrvexD3D11GetCopyCount(other.Get()));
    EXPECT_EQ(0u, OrvexD3D11GetCopyCount(nullptr));
}

// A region copy between NV12 textures of different sizes takes the rows and columns both have, the chroma from under
// each texture's own luma rows (a frame turned into a taller pooled texture comes back into the frame's own so); the
// destination's other bytes stay. Textures whose rows are and are not padded.
TEST(D3D11, RegionCopyBetweenNv12TexturesOfDifferentSizes)
{
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<ID3D11Device> device = MakeDevice(&context);
    struct Case
    {
        UINT dw, dh, sw, sh;
    };
    // Each case gives the destination's size first, then the source's. Between them the
    // destination is shorter, narrower and shorter, or taller than the source.
    for (const Case &c : {Case{64, 40, 64, 48}, Case{48, 18, 48, 32}, Case{64, 40, 80, 48}, Case{64, 48, 64, 40}})
    {
        SCOPED_TRACE(::testing::Message() << c.dw << "x" << c.dh << " from " << c.sw << "x" << c.sh);
        D3D11_TEXTURE2D_DESC dd = Desc(c.dw, c.dh, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_RENDER_TARGET);
        D3D11_TEXTURE2D_DESC sd = Desc(c.sw, c.sh, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_RENDER_TARGET);
        ComPtr<ID3D11Texture2D> dst, src;
        ASSERT_EQ(S_OK, device->CreateTexture2D(&dd, nullptr, &dst));
        ASSERT_EQ(S_OK, device->CreateTexture2D(&sd, nullptr, &src));
        BYTE *d = nullptr, *s = nullptr;
        UINT dp = 0, sp = 0;
        ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(dst.Get(), &d, &dp, nullptr));
        ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(src.Get(), &s, &sp, nullptr));
        // Luma rows hold their row and column; chroma rows 200 + row.
        for (UINT y = 0; y < c.sh; ++y)
            for (UINT x = 0; x < c.sw; ++x)
                s[y * sp + x] = static_cast<BYTE>(y + x);
        // The chroma starts at the source's own height. For 64x40 from 64x48 it moves from row 48
        // to row 40, although row 40 of the source is still luma. Luma values stay at or below 126
        // and chroma values start at 200, so a mix-up of the planes cannot pass unnoticed.
        for (UINT y = 0; y < c.sh / 2; ++y)
            for (UINT x = 0; x < c.sw; ++x)
                s[(c.sh + y) * sp + x] = static_cast<BYTE>(200 + y);
        std::memset(d, 7, static_cast<size_t>(dp) * c.dh * 3 / 2);
        context->CopySubresourceRegion(dst.Get(), 0, 0, 0, 0, src.Get(), 0, nullptr);
        // The shared area is the smaller width and height, with half that height for the chroma.
        // For 64x48 from 64x40, luma rows 40 to 47 and chroma rows 20 to 23 of the destination get
        // no data and must still hold the 7 filled in above.
        const UINT w = std::min(c.dw, c.sw), h = std::min(c.dh, c.sh);
        for (UINT y = 0; y < c.dh; ++y)
            for (UINT x = 0; x < c.dw; ++x)
                ASSERT_EQ(y < h && x < w ? static_cast<BYTE>(y + x) : 7, d[y * dp + x]) << "luma " << x << "," << y;
        for (UINT y = 0; y < c.dh / 2; ++y)
            for (UINT x = 0; x < c.dw; ++x)
                ASSERT_EQ(y < h / 2 && x < w ? static_cast<BYTE>(200 + y) : 7, d[(c.dh + y) * dp + x])
                    << "chroma " << x << "," << y;
    }
}

// Reads the CPU time of the calling thread, not the time of day, so waiting and the work of other
// threads add nothing to a measurement.
UINT64 ThreadNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<UINT64>(ts.tv_sec) * 1000000000ull + static_cast<UINT64>(ts.tv_nsec);
}

// Keeps the thread busy for at least the CPU time given.
void Spin(UINT64 nanoseconds)
{
    const UINT64 start = ThreadNanoseconds();
    // Being volatile, the counter has to be written on every turn, so the loop remains real work
    // for the thread.
    volatile UINT64 sink = 0;
    while (ThreadNanoseconds() - start < nanoseconds)
        sink = sink + 1;
}

// The graphics hardware's time is what its marks hold (the outermost pair of each nest), the texture copies'
// included; the thread's other work and an end without a begin add nothing.
TEST(D3D11, EngineTimeHoldsOnlyTheMarkedWork)
{
    constexpr UINT64 kSpin = 20'000'000;
    // The engine's counter is a running total that may already hold the work of earlier tests, so
    // the checks compare differences from this value.
    UINT64 before = OrvexD3D11GetEngineCpuNanoseconds();
    Spin(kSpin);
    // An end without a begin must also leave the nesting as it was. If it counted downwards, the
    // inner end of the pair below would look like the outermost one and the time would be added
    // too early.
    OrvexD3D11EndEngineWork();
    EXPECT_EQ(before, OrvexD3D11GetEngineCpuNanoseconds());

    OrvexD3D11BeginEngineWork();
    OrvexD3D11BeginEngineWork();
    Spin(kSpin);
    OrvexD3D11EndEngineWork();
    EXPECT_EQ(before, OrvexD3D11GetEngineCpuNanoseconds()) << "an inner end counts nothing yet";
    Spin(kSpin);
    OrvexD3D11EndEngineWork();
    const UINT64 marked = OrvexD3D11GetEngineCpuNanoseconds() - before;
    // The time runs from the outer begin to the outer end, so both spins of 20 ms count, 40 ms at
    // least. The upper bound of 400 ms is wide, to leave room for a slow machine.
    EXPECT_GE(marked, 2 * kSpin);
    EXPECT_LT(marked, 20 * kSpin);

    ComPtr<ID3D11DeviceContext> context;
    ComPtr<ID3D11Device> device = MakeDevice(&context);
    // A frame of this size has 3240 rows of 4096 bytes, about 13 MB, so that copying it takes a
    // time the clock can show.
    D3D11_TEXTURE2D_DESC d = Desc(4096, 2160, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_SHADER_RESOURCE);
    ComPtr<ID3D11Texture2D> a, b;
    ASSERT_EQ(S_OK, device->CreateTexture2D(&d, nullptr, &a));
    ASSERT_EQ(S_OK, device->CreateTexture2D(&d, nullptr, &b));
    // Taken again after the textures are made, so that only the two copies can raise the counter.
    before = OrvexD3D11GetEngineCpuNanoseconds();
    context->CopyResource(b.Get(), a.Get());
    context->CopySubresourceRegion(a.Get(), 0, 0, 0, 0, b.Get(), 0, nullptr);
    EXPECT_GT(OrvexD3D11GetEngineCpuNanoseconds(), before);
}

TEST(D3D11, SurfaceBufferLocksBothWays)
{
    ComPtr<ID3D11Device> device = MakeDevice();
    // 32 pixels of YUY2 are 64 bytes a row, which gives the packed view 4 x 64 = 256 bytes,
    // without the padding of the pitch.
    D3D11_TEXTURE2D_DESC d = Desc(32, 4, DXGI_FORMAT_YUY2, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(S_OK, device->CreateTexture2D(&d, nullptr, &texture));
    BYTE *memory = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(texture.Get(), &memory, &pitch, nullptr));

    for (BOOL bottomUp : {FALSE, TRUE})
    {
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.Get(), 0, bottomUp, &buffer));
        // current starts at 1 so that the 0 expected below has to come from the call. The capacity
        // is known at once, but a new buffer has no valid length yet.
        DWORD max = 0, current = 1;
        ASSERT_EQ(S_OK, buffer->GetMaxLength(&max));
        EXPECT_EQ(64u * 4u, max);
        ASSERT_EQ(S_OK, buffer->GetCurrentLength(&current));
        EXPECT_EQ(0u, current);

        ComPtr<IMF2DBuffer> twoD;
        ASSERT_EQ(S_OK, buffer.As(&twoD));
        BYTE *scan0 = nullptr;
        LONG lpitch = 0;
        ASSERT_EQ(S_OK, twoD->Lock2D(&scan0, &lpitch));
        // Bottom-up, the first scan line is the last row in memory, 3 pitches in, and the negative
        // pitch walks back towards the start. Top-down, both are the texture's own.
        EXPECT_EQ(bottomUp ? -static_cast<LONG>(pitch) : static_cast<LONG>(pitch), lpitch);
        EXPECT_EQ(bottomUp ? memory + 3 * pitch : memory, scan0);
        BYTE *packed = nullptr;
        EXPECT_EQ(MF_E_INVALIDREQUEST, buffer->Lock(&packed, nullptr, nullptr)) << "both kinds at once";
        scan0[0] = 0x11;
        // The 2D lock has to end before the packed one can be taken, since the buffer refuses Lock
        // while it is held.
        ASSERT_EQ(S_OK, twoD->Unlock2D());
        EXPECT_EQ(0x11, bottomUp ? memory[3 * pitch] : memory[0]);

        // The packed view is written back at unlock, row by row.
        ASSERT_EQ(S_OK, buffer->Lock(&packed, nullptr, nullptr));
        // The packed view follows the order of rows in memory even for a bottom-up buffer: the
        // byte written through scan0 in memory row 3 turns up at packed[3 * 64], not at the start.
        EXPECT_EQ(0x11, bottomUp ? packed[3 * 64] : packed[0]);
        // Offset 64 is the first byte of row 1, and 64 * 3 + 63 = 255 is the last byte of the
        // view. In the texture they belong at one pitch and at three pitches plus 63, so the
        // write-back has to step by both row lengths.
        packed[64] = 0x22;
        packed[64 * 3 + 63] = 0x33;
        ASSERT_EQ(S_OK, buffer->Unlock());
        EXPECT_EQ(0x22, memory[pitch]);
        EXPECT_EQ(0x33, memory[3 * pitch + 63]);
        // The lock has already been given back, so a second Unlock is refused.
        EXPECT_EQ(MF_E_INVALIDREQUEST, buffer->Unlock());

        ComPtr<IMFDXGIBuffer> dxgi;
        ASSERT_EQ(S_OK, buffer.As(&dxgi));
        ComPtr<ID3D11Texture2D> back;
        ASSERT_EQ(S_OK, dxgi->GetResource(IID_PPV_ARGS(back.ReleaseAndGetAddressOf())));
        EXPECT_EQ(texture.Get(), back.Get());
        ComPtr<IUnknown> none;
        EXPECT_EQ(MF_E_NOT_FOUND, dxgi->GetUnknown(IID_IUnknown, IID_PPV_ARGS(none.ReleaseAndGetAddressOf())));
        // Both passes write 0x22 and 0x33 to the same places. Without clearing them, the second
        // pass would find the values of the first and succeed even if nothing were written back.
        std::memset(memory, 0, pitch * 4);
    }
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_EQ(E_INVALIDARG, MFCreateDXGISurfaceBuffer(IID_IUnknown, texture.Get(), 0, FALSE, &buffer));
}

TEST(D3D11, DeviceManagerHandlesFollowTheDevice)
{
    UINT token = 0;
    ComPtr<IMFDXGIDeviceManager> manager;
    // The token made together with the manager is what ResetDevice asks for: token + 1 is refused
    // below. Until a device has been set, no handle can be opened.
    ASSERT_EQ(S_OK, MFCreateDXGIDeviceManager(&token, &manager));
    HANDLE handle = nullptr;
    EXPECT_EQ(MF_E_DXGI_DEVICE_NOT_INITIALIZED, manager->OpenDeviceHandle(&handle));
    ComPtr<ID3D11Device> device = MakeDevice();
    EXPECT_EQ(E_INVALIDARG, manager->ResetDevice(device.Get(), token + 1));
    ASSERT_EQ(S_OK, manager->ResetDevice(device.Get(), token));
    ASSERT_EQ(S_OK, manager->OpenDeviceHandle(&handle));
    ComPtr<ID3D11Device> locked;
    ASSERT_EQ(S_OK, manager->LockDevice(handle, IID_PPV_ARGS(locked.ReleaseAndGetAddressOf()), TRUE));
    EXPECT_EQ(device.Get(), locked.Get());
    EXPECT_EQ(S_OK, manager->UnlockDevice(handle, FALSE));

    ComPtr<ID3D11Device> second = MakeDevice();
    // Setting another device makes the open handle stale. TestDevice reports that, and a user of
    // the manager then has to close the handle and open a new one to reach the new device.
    ASSERT_EQ(S_OK, manager->ResetDevice(second.Get(), token));
    EXPECT_EQ(MF_E_DXGI_NEW_VIDEO_DEVICE, manager->TestDevice(handle));
    // A stale handle can still be closed, but just once; the second close no longer knows it.
    EXPECT_EQ(S_OK, manager->CloseDeviceHandle(handle));
    EXPECT_EQ(E_HANDLE, manager->CloseDeviceHandle(handle));
}

} // namespace
