/*
 * Checks NV12 texture arrays, copies, buffer maps and boxed updates against the Direct3D 11
 * implementation behind `platform/d3d11.h`. Each test makes its own device through `CreateDevice`,
 * so no state passes between them. Contents are judged by raw bytes, reached either by a staging
 * map or by `OrvexD3D11GetSubresourceMemory`, with the chroma rows placed directly below the luma
 * rows at the same pitch.
 */
#include <platform/d3d11.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A hardware device at feature level 11.1 and its immediate context.
void CreateDevice(ComPtr<ID3D11Device> *device, ComPtr<ID3D11DeviceContext> *context)
{
    // With a single level in the list, creation has to give 11.1 or fail; it can't settle for a
    // lower level.
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                device->GetAddressOf(), nullptr, context->GetAddressOf()),
              S_OK);
}

TEST(D3D11Arrays, SlicesCopiesAndBuffers)
{
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    // A failed `ASSERT` inside `CreateDevice` returns from that helper alone; this wrapper ends
    // the test too, before a null device is used.
    ASSERT_NO_FATAL_FAILURE(CreateDevice(&device, &context));
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1, D3D11_SDK_VERSION, nullptr,
                                nullptr, nullptr),
              E_INVALIDARG)
        << "no adapter needs a driver type";
    // One mip level and three slices, so the subresource index equals the slice number: 0 to 2 are
    // valid and 3 is the first one out of range.
    D3D11_TEXTURE2D_DESC desc = {64, 32, 1, 3, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    ComPtr<ID3D11Texture2D> array;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &array), S_OK);
    BYTE *slice2 = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(OrvexD3D11GetSubresourceMemory(array.Get(), 2, &slice2, &pitch, nullptr), S_OK);
    // The refused call gets the same `slice2` and `pitch` that the writes below use, so the test
    // also relies on a failure leaving both as they were.
    EXPECT_EQ(OrvexD3D11GetSubresourceMemory(array.Get(), 3, &slice2, &pitch, nullptr), E_INVALIDARG);
    slice2[0] = 7;                  // luma
    slice2[size_t(32) * pitch] = 9; // chroma

    // A staging texture of more rows takes the luma rows, then the chroma after its own luma rows.
    D3D11_TEXTURE2D_DESC sdesc = {
        64, 64, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE,
        0};
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_EQ(device->CreateTexture2D(&sdesc, nullptr, &staging), S_OK);
    context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, array.Get(), 2, nullptr);
    D3D11_MAPPED_SUBRESOURCE m = {};
    ASSERT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ_WRITE, 0, &m), S_OK);
    const BYTE *d = static_cast<const BYTE *>(m.pData);
    EXPECT_EQ(d[0], 7);
    // The 9 sat at row 32 of the source slice and must land at row 64, below the staging texture's
    // 64 luma rows. A plain row-by-row copy would leave it at row 32.
    EXPECT_EQ(d[size_t(64) * m.RowPitch], 9);
    context->Unmap(staging.Get(), 0);

    ComPtr<ID3D10Multithread> mt;
    ASSERT_EQ(device->QueryInterface(IID_ID3D10Multithread, reinterpret_cast<void **>(mt.GetAddressOf())), S_OK);
    // The call returns the previous setting, so FALSE shows that protection starts switched off.
    EXPECT_EQ(mt->SetMultithreadProtected(TRUE), FALSE);
    EXPECT_EQ(mt->GetMultithreadProtected(), TRUE);

    D3D11_BUFFER_DESC bdesc = {128, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bdesc, nullptr, &buffer), S_OK);
    EXPECT_EQ(context->Map(buffer.Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m), S_OK);
    EXPECT_EQ(m.RowPitch, 128u);
    EXPECT_EQ(context->Map(buffer.Get(), 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG) << "mapped already";
    // Without this unmap, the next map would be refused for being a second one, and the access
    // check would prove nothing.
    context->Unmap(buffer.Get(), 0);
    EXPECT_EQ(context->Map(buffer.Get(), 0, D3D11_MAP_WRITE, 0, &m), E_INVALIDARG) << "read access only";
}

// An NV12 texture of 16 x 8 written from the caller's memory, whole or in a box; each case says which luma and
// chroma rows (first, end) and which columns took the source's values, the rest staying 0.
TEST(D3D11Arrays, UpdateSubresourceWritesTheBoxPlaneByPlane)
{
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ASSERT_NO_FATAL_FAILURE(CreateDevice(&device, &context));
    // The source pitch is wider than the texture, so code that steps through the source by width
    // instead of pitch reads wrong values.
    constexpr UINT kW = 16, kH = 8, kSrcPitch = 20;
    struct Case
    {
        const char *name;
        bool whole;
        // Not read when `whole` is true.
        D3D11_BOX box;
        UINT srcPitch;
        // Chroma rows count within the chroma plane. One column range serves both planes because
        // interleaved chroma has as many bytes per row as luma.
        UINT lumaFirst, lumaEnd, chromaFirst, chromaEnd, left, right; // lumaEnd 0: nothing written
    };
    // A box from row 2 to 8 covers luma rows 2 to 7 and chroma rows 1 to 3. A bottom of 3 rounds
    // up to two chroma rows. A box that crosses an edge is expected to write nothing at all, not a
    // clipped part.
    const Case cases[] = {
        {"whole texture", true, {}, kSrcPitch, 0, kH, 0, kH / 2, 0, kW},
        {"box on the right and bottom edges", false, {4, 2, 0, kW, kH, 1}, kSrcPitch, 2, kH, 1, kH / 2, 4, kW},
        {"box one column past the right edge", false, {4, 2, 0, kW + 1, kH, 1}, kSrcPitch, 0, 0, 0, 0, 0, 0},
        {"box one row past the bottom", false, {0, 2, 0, kW, kH + 1, 1}, kSrcPitch, 0, 0, 0, 0, 0, 0},
        {"odd bottom takes the half chroma row", false, {0, 0, 0, 8, 3, 1}, kSrcPitch, 0, 3, 0, 2, 0, 8},
        {"odd top", false, {0, 1, 0, 8, 4, 1}, kSrcPitch, 0, 0, 0, 0, 0, 0},
        {"odd left", false, {1, 0, 0, 8, 4, 1}, kSrcPitch, 0, 0, 0, 0, 0, 0},
        {"empty box", false, {4, 4, 0, 4, 6, 1}, kSrcPitch, 0, 0, 0, 0, 0, 0},
        {"second depth slice", false, {0, 0, 1, 8, 4, 2}, kSrcPitch, 0, 0, 0, 0, 0, 0},
        {"source rows exactly the box's width", false, {0, 0, 0, 8, 4, 1}, 8, 0, 4, 0, 2, 0, 8},
        {"source rows one byte short", false, {0, 0, 0, 8, 4, 1}, 7, 0, 0, 0, 0, 0, 0},
    };
    // Source value of (plane, row within the box's plane, column within the box): distinct and never 0.
    auto value = [](bool chroma, UINT row, UINT col) { return BYTE((chroma ? 128 : 1) + row * 16 + col); };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        D3D11_TEXTURE2D_DESC desc = {kW, kH, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
        // A new texture for each case, so bytes left by an earlier case can't pass for this one's.
        ComPtr<ID3D11Texture2D> texture;
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        const D3D11_BOX box = c.whole ? D3D11_BOX{0, 0, 0, kW, kH, 1} : c.box;
        // The comparison keeps the unsigned subtraction from wrapping if a case is added with its
        // bottom above its top.
        const UINT rows = box.bottom > box.top ? box.bottom - box.top : 0;
        // Room for as many chroma rows as luma rows, plus two spare: a box of 3 rows at pitch 20
        // gets 8 rows, 160 bytes.
        std::vector<BYTE> src(size_t(c.srcPitch) * (2 * rows + 2), 0);
        for (UINT r = 0; r < rows; ++r)
            for (UINT x = 0; x < c.srcPitch; ++x)
            {
                src[size_t(r) * c.srcPitch + x] = value(false, r, x);
                // Source chroma starts right after the box's own rows, not after the texture's
                // height: for the box from row 2 to 8 that is source row 6.
                src[size_t(rows + r) * c.srcPitch + x] = value(true, r, x);
            }
        // The call returns nothing, so a refusal shows only in the texture's bytes.
        context->UpdateSubresource(texture.Get(), 0, c.whole ? nullptr : &c.box, src.data(), c.srcPitch, 0);
        BYTE *mem = nullptr;
        UINT pitch = 0;
        ASSERT_EQ(OrvexD3D11GetSubresourceMemory(texture.Get(), 0, &mem, &pitch, nullptr), S_OK);
        for (UINT plane = 0; plane < 2; ++plane)
        {
            const UINT first = plane == 0 ? c.lumaFirst : c.chromaFirst, end = plane == 0 ? c.lumaEnd : c.chromaEnd;
            const UINT planeRows = plane == 0 ? kH : kH / 2;
            for (UINT r = 0; r < planeRows; ++r)
                for (UINT x = 0; x < kW; ++x)
                {
                    // A refused case has all its ranges at 0, so no byte counts as inside and the
                    // whole texture must still be 0.
                    const bool inside = r >= first && r < end && x >= c.left && x < c.right;
                    // Source positions are relative to the box: with its corner at column 4, row
                    // 2, luma there takes value 1 and chroma row 1, column 4 takes 128. The
                    // subtractions run only for bytes inside, so they can't wrap.
                    const BYTE want = inside ? value(plane == 1, r - first, x - c.left) : BYTE(0);
                    ASSERT_EQ(mem[size_t(plane * kH + r) * pitch + x], want)
                        << "plane " << plane << " row " << r << " column " << x;
                }
        }
    }
    // Textures the call may not write keep their contents.
    for (D3D11_USAGE usage : {D3D11_USAGE_IMMUTABLE, D3D11_USAGE_DYNAMIC})
    {
        const std::vector<BYTE> init(size_t(kW) * kH * 3 / 2, 5);
        D3D11_TEXTURE2D_DESC desc = {kW,
                                     kH,
                                     1,
                                     1,
                                     DXGI_FORMAT_NV12,
                                     {1, 0},
                                     usage,
                                     0,
                                     usage == D3D11_USAGE_DYNAMIC ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u,
                                     0};
        // An immutable texture must get its contents at creation.
        const D3D11_SUBRESOURCE_DATA data = {init.data(), kW, 0};
        ComPtr<ID3D11Texture2D> texture;
        ASSERT_EQ(device->CreateTexture2D(&desc, &data, &texture), S_OK) << usage;
        const std::vector<BYTE> src(init.size(), 9);
        context->UpdateSubresource(texture.Get(), 0, nullptr, src.data(), kW, 0);
        BYTE *mem = nullptr;
        UINT pitch = 0;
        ASSERT_EQ(OrvexD3D11GetSubresourceMemory(texture.Get(), 0, &mem, &pitch, nullptr), S_OK);
        // One byte is enough, since a whole-texture update that went through would have put 9
        // here.
        EXPECT_EQ(mem[0], 5) << usage;
    }
}

} // namespace
