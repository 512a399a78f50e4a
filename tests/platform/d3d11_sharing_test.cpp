// Direct3D 11 stand-in: a copy into a staging texture that shares its source's storage, and a blit into such a source
// that waits for its reader. Whatever either does, each texture shows what Direct3D would show.
#include <platform/d3d11.h>

#include "video_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{

constexpr UINT kWidth = 16, kHeight = 8, kRows = kHeight * 3 / 2;
using Content = std::vector<BYTE>; // kRows rows of kWidth bytes

Content Pattern(int seed)
{
    Content c(kWidth * kRows);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<BYTE>(seed * 31 + i);
    return c;
}

// The helpers are public: the tables of cases call them through the fixture.
class TextureSharingTest : public VideoDeviceTest
{
  protected:
    void SetUp() override
    {
        MakeProcessor(kWidth, kHeight);
        OrvexD3D11SetCopyLatency(m_device.Get(), 0);
    }

  public:
    using VideoDeviceTest::m_context;
    ComPtr<ID3D11Texture2D> Make(D3D11_USAGE usage, UINT cpu, int seed = -1)
    {
        const UINT bind = usage == D3D11_USAGE_STAGING ? 0 : D3D11_BIND_RENDER_TARGET;
        D3D11_TEXTURE2D_DESC d{kWidth, kHeight, 1, 1, DXGI_FORMAT_NV12, {1, 0}, usage, bind, cpu, 0};
        ComPtr<ID3D11Texture2D> t;
        EXPECT_EQ(S_OK, m_device->CreateTexture2D(&d, nullptr, t.GetAddressOf()));
        if (seed >= 0)
            Fill(t.Get(), Pattern(seed));
        return t;
    }
    ComPtr<ID3D11Texture2D> Gpu(int seed = -1)
    {
        return Make(D3D11_USAGE_DEFAULT, 0, seed);
    }
    ComPtr<ID3D11Texture2D> Staging(UINT cpu = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE)
    {
        return Make(D3D11_USAGE_STAGING, cpu);
    }
    void Fill(ID3D11Texture2D *t, const Content &c)
    {
        m_context->UpdateSubresource(t, 0, nullptr, c.data(), kWidth, 0);
    }
    // A staging texture's content through a map for reading.
    Content Mapped(ID3D11Texture2D *staging)
    {
        D3D11_MAPPED_SUBRESOURCE m{};
        EXPECT_EQ(S_OK, m_context->Map(staging, 0, D3D11_MAP_READ, 0, &m));
        Content c(kWidth * kRows);
        for (UINT r = 0; m.pData != nullptr && r < kRows; ++r)
            std::memcpy(&c[r * kWidth], static_cast<BYTE *>(m.pData) + r * m.RowPitch, kWidth);
        m_context->Unmap(staging, 0);
        return c;
    }
    // Any texture's content, copied out as a reader would.
    Content Read(ID3D11Texture2D *t)
    {
        ComPtr<ID3D11Texture2D> out = Staging(D3D11_CPU_ACCESS_READ);
        m_context->CopyResource(out.Get(), t);
        return Mapped(out.Get());
    }
    void Blit(ID3D11Texture2D *in, ID3D11Texture2D *out)
    {
        ComPtr<ID3D11VideoProcessorInputView> inView;
        ComPtr<ID3D11VideoProcessorOutputView> outView;
        MakeViews(in, out, &inView, &outView);
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = inView.Get();
        // Same size, no source rectangle and no mirror: the output is the input.
        ASSERT_EQ(S_OK, m_videoContext->VideoProcessorBlt(m_processor.Get(), outView.Get(), 0, 1, &stream));
    }
};

// Map pointers show the sharing itself: a copy reads its source's storage until one of them is written; a source
// whose memory was handed out is never shared.
TEST_F(TextureSharingTest, ACopyReadsItsSourcesStorageUntilEitherIsWritten)
{
    ComPtr<ID3D11Texture2D> src = Staging(), copy = Staging(D3D11_CPU_ACCESS_READ);
    Fill(src.Get(), Pattern(1));
    auto pointer = [&](ID3D11Texture2D *t) {
        D3D11_MAPPED_SUBRESOURCE m{};
        EXPECT_EQ(S_OK, m_context->Map(t, 0, D3D11_MAP_READ, 0, &m));
        m_context->Unmap(t, 0);
        return m.pData;
    };
    m_context->CopyResource(copy.Get(), src.Get());
    EXPECT_EQ(pointer(src.Get()), pointer(copy.Get()));
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(S_OK, m_context->Map(src.Get(), 0, D3D11_MAP_WRITE, 0, &m));
    m_context->Unmap(src.Get(), 0);
    EXPECT_NE(pointer(src.Get()), pointer(copy.Get())) << "a map for writing";
    EXPECT_EQ(Pattern(1), Mapped(copy.Get()));

    BYTE *memory = nullptr;
    ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(src.Get(), &memory, nullptr, nullptr));
    m_context->CopyResource(copy.Get(), src.Get());
    EXPECT_NE(pointer(src.Get()), pointer(copy.Get())) << "memory handed out";
    memory[0] ^= 0xFF;
    EXPECT_EQ(Pattern(1), Mapped(copy.Get()));
}

// The 2 x 2 luma box at (2, 2) and its chroma pair, marked in rows of the pitch.
void MarkBox(BYTE *p, UINT pitch)
{
    p[2 * pitch + 2] = 0xA0;
    p[2 * pitch + 3] = 0xA1;
    p[3 * pitch + 2] = 0xA2;
    p[3 * pitch + 3] = 0xA3;
    p[(kHeight + 1) * pitch + 2] = 0xB0;
    p[(kHeight + 1) * pitch + 3] = 0xB1;
}

// After a copy into a staging texture, a write to either side shows in that side only, and a partial write keeps
// the rest of what the side held.
TEST_F(TextureSharingTest, AWriteAfterACopyShowsOnlyWhereItWasMade)
{
    const D3D11_BOX box{2, 2, 0, 4, 4, 1};
    const BYTE boxRows[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1};
    using Write = std::function<void(TextureSharingTest *, ID3D11Texture2D *)>;
    const Write update = [&](TextureSharingTest *t, ID3D11Texture2D *x) {
        t->m_context->UpdateSubresource(x, 0, &box, boxRows, 2, 0);
    };
    const Write copyOver = [](TextureSharingTest *t, ID3D11Texture2D *x) {
        t->m_context->CopyResource(x, t->Gpu(2).Get());
    };
    auto map = [](D3D11_MAP type) {
        return [type](TextureSharingTest *t, ID3D11Texture2D *x) {
            D3D11_MAPPED_SUBRESOURCE m{};
            ASSERT_EQ(S_OK, t->m_context->Map(x, 0, type, 0, &m));
            MarkBox(static_cast<BYTE *>(m.pData), m.RowPitch);
            t->m_context->Unmap(x, 0);
        };
    };
    const struct
    {
        const char *name;
        bool source;        // the source is written, else the copy
        bool stagingSource; // the source is a staging texture, which a map can write
        Write write;
        bool whole;
    } cases[] = {
        {"source updated in a box", true, false, update, false},
        {"source copied over", true, false, copyOver, true},
        {"source region-copied over", true, false,
         [](TextureSharingTest *t, ID3D11Texture2D *x) {
             t->m_context->CopySubresourceRegion(x, 0, 0, 0, 0, t->Gpu(2).Get(), 0, nullptr);
         },
         true},
        {"source blitted over", true, false,
         [](TextureSharingTest *t, ID3D11Texture2D *x) { t->Blit(t->Gpu(2).Get(), x); }, true},
        {"source mapped for reading and writing", true, true, map(D3D11_MAP_READ_WRITE), false},
        {"copy mapped for writing", false, false, map(D3D11_MAP_WRITE), false},
        {"copy updated in a box", false, false, update, false},
        {"copy copied over", false, false, copyOver, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ComPtr<ID3D11Texture2D> src = c.stagingSource ? Staging() : Gpu(), copy = Staging();
        Fill(src.Get(), Pattern(1));
        m_context->CopyResource(copy.Get(), src.Get());
        c.write(this, c.source ? src.Get() : copy.Get());
        Content written = Pattern(c.whole ? 2 : 1);
        if (!c.whole)
            MarkBox(written.data(), kWidth);
        EXPECT_EQ(c.source ? written : Pattern(1), c.stagingSource ? Mapped(src.Get()) : Read(src.Get()));
        EXPECT_EQ(c.source ? Pattern(1) : written, Mapped(copy.Get()));
    }
}

// A staging texture mapped for reading keeps what its map shows while its source is written (updated, or blitted
// over); a copy into the mapped texture lands in what the map shows, as it always did.
TEST_F(TextureSharingTest, AMapKeepsShowingWhatItShowed)
{
    for (bool blit : {false, true})
    {
        SCOPED_TRACE(blit ? "blit" : "update");
        ComPtr<ID3D11Texture2D> src = Gpu(1), copy = Staging(D3D11_CPU_ACCESS_READ);
        m_context->CopyResource(copy.Get(), src.Get());
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(S_OK, m_context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &m));
        const BYTE *shown = static_cast<const BYTE *>(m.pData);
        if (blit)
            Blit(Gpu(2).Get(), src.Get());
        else
            Fill(src.Get(), Pattern(2));
        for (UINT r = 0; r < kRows; ++r)
            ASSERT_EQ(0, std::memcmp(shown + r * m.RowPitch, &Pattern(1)[r * kWidth], kWidth)) << "row " << r;
        m_context->CopyResource(copy.Get(), src.Get());
        for (UINT r = 0; r < kRows; ++r)
            ASSERT_EQ(0, std::memcmp(shown + r * m.RowPitch, &Pattern(2)[r * kWidth], kWidth)) << "row " << r;
        m_context->Unmap(copy.Get(), 0);
        EXPECT_EQ(Pattern(2), Read(src.Get()));
    }
    // The mapped copy itself copied over while it still shares: its map shows the new content, its old source keeps
    // its own.
    ComPtr<ID3D11Texture2D> src = Gpu(1), other = Gpu(3), copy = Staging(D3D11_CPU_ACCESS_READ);
    m_context->CopyResource(copy.Get(), src.Get());
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(S_OK, m_context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &m));
    m_context->CopyResource(copy.Get(), other.Get());
    for (UINT r = 0; r < kRows; ++r)
        ASSERT_EQ(0, std::memcmp(static_cast<const BYTE *>(m.pData) + r * m.RowPitch, &Pattern(3)[r * kWidth], kWidth))
            << "row " << r;
    m_context->Unmap(copy.Get(), 0);
    EXPECT_EQ(Pattern(1), Read(src.Get()));
}

// A copy of a copy, two copies of one source, and the release of either side of a sharing.
TEST_F(TextureSharingTest, CopiesOfCopiesAndReleasesKeepEachContent)
{
    ComPtr<ID3D11Texture2D> src = Gpu(1), first = Staging(), second = Staging(), third = Staging();
    m_context->CopyResource(first.Get(), src.Get());
    m_context->CopyResource(second.Get(), first.Get());
    m_context->CopyResource(third.Get(), src.Get());
    Fill(src.Get(), Pattern(2));
    EXPECT_EQ(Pattern(1), Mapped(first.Get()));
    EXPECT_EQ(Pattern(1), Mapped(second.Get()));
    EXPECT_EQ(Pattern(1), Mapped(third.Get()));
    Fill(first.Get(), Pattern(3));
    EXPECT_EQ(Pattern(1), Mapped(second.Get()));
    EXPECT_EQ(Pattern(2), Read(src.Get()));

    // The source goes: the copy keeps its content. The copy goes: the source keeps its own and takes writes.
    m_context->CopyResource(first.Get(), src.Get());
    src = nullptr;
    EXPECT_EQ(Pattern(2), Mapped(first.Get()));
    ComPtr<ID3D11Texture2D> other = Gpu(4);
    m_context->CopyResource(second.Get(), other.Get());
    second = nullptr;
    EXPECT_EQ(Pattern(4), Read(other.Get()));
    Fill(other.Get(), Pattern(5));
    EXPECT_EQ(Pattern(5), Read(other.Get()));
}

// A region copy of the whole of a texture of one slice into a staging texture of its size is mapped, not copied: the
// staging map reads the storage the GPU wrote the frame in, and the GPU's next write of the texture goes to other
// storage while the staging copy keeps the frame it showed. The copy still counts. A texture of two slices, a staging
// texture of another height or a texture whose memory was handed out are copied, and read the same.
TEST_F(TextureSharingTest, ARegionCopyOfAWholeSliceReadsWhereTheGpuWrote)
{
    auto pointer = [&](ID3D11Texture2D *t) {
        D3D11_MAPPED_SUBRESOURCE m{};
        EXPECT_EQ(S_OK, m_context->Map(t, 0, D3D11_MAP_READ, 0, &m));
        m_context->Unmap(t, 0);
        return static_cast<BYTE *>(m.pData);
    };
    // The GPU writes the whole frame as the media runtime's video processor does; the pointer it wrote through.
    auto gpuWrite = [&](ID3D11Texture2D *t, const Content &c, BOOL whole) {
        BYTE *data = nullptr;
        UINT pitch = 0;
        EXPECT_EQ(S_OK, OrvexD3D11GetSubresourceMemoryToWrite(t, 0, whole, &data, &pitch, nullptr));
        for (UINT r = 0; data != nullptr && r < kRows; ++r)
            std::memcpy(data + r * pitch, &c[r * kWidth], kWidth);
        return data;
    };
    ComPtr<ID3D11Texture2D> src = Gpu(), copy = Staging(D3D11_CPU_ACCESS_READ);
    BYTE *written = gpuWrite(src.Get(), Pattern(1), TRUE);
    const UINT64 copies = OrvexD3D11GetCopyCount(m_device.Get());
    m_context->CopySubresourceRegion(copy.Get(), 0, 0, 0, 0, src.Get(), 0, nullptr);
    EXPECT_EQ(copies + 1, OrvexD3D11GetCopyCount(m_device.Get()));
    EXPECT_EQ(written, pointer(copy.Get()));
    EXPECT_EQ(Pattern(1), Mapped(copy.Get()));

    // The next frame: the copy keeps the one it showed, where it showed it.
    BYTE *next = gpuWrite(src.Get(), Pattern(2), TRUE);
    EXPECT_NE(next, written);
    EXPECT_EQ(written, pointer(copy.Get()));
    EXPECT_EQ(Pattern(1), Mapped(copy.Get()));
    EXPECT_EQ(Pattern(2), Read(src.Get()));
    m_context->CopySubresourceRegion(copy.Get(), 0, 0, 0, 0, src.Get(), 0, nullptr);
    EXPECT_EQ(next, pointer(copy.Get()));
    EXPECT_EQ(Pattern(2), Mapped(copy.Get()));
    // A write of part of the frame keeps the rest; the copy keeps all of it.
    BYTE *part = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(S_OK, OrvexD3D11GetSubresourceMemoryToWrite(src.Get(), 0, FALSE, &part, &pitch, nullptr));
    MarkBox(part, pitch);
    Content marked = Pattern(2);
    MarkBox(marked.data(), kWidth);
    EXPECT_EQ(marked, Read(src.Get()));
    EXPECT_EQ(Pattern(2), Mapped(copy.Get()));

    // Copied: a slice of two, another height, memory handed out.
    D3D11_TEXTURE2D_DESC two{kWidth, kHeight, 1, 2, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    ComPtr<ID3D11Texture2D> slices;
    ASSERT_EQ(S_OK, m_device->CreateTexture2D(&two, nullptr, slices.GetAddressOf()));
    m_context->UpdateSubresource(slices.Get(), 0, nullptr, Pattern(3).data(), kWidth, 0);
    m_context->UpdateSubresource(slices.Get(), 1, nullptr, Pattern(4).data(), kWidth, 0);
    ComPtr<ID3D11Texture2D> fromSlice = Staging(D3D11_CPU_ACCESS_READ);
    m_context->CopySubresourceRegion(fromSlice.Get(), 0, 0, 0, 0, slices.Get(), 1, nullptr);
    EXPECT_EQ(Pattern(4), Mapped(fromSlice.Get()));
    m_context->UpdateSubresource(slices.Get(), 1, nullptr, Pattern(5).data(), kWidth, 0);
    EXPECT_EQ(Pattern(4), Mapped(fromSlice.Get()));

    D3D11_TEXTURE2D_DESC taller{kWidth, kHeight + 2,           1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_STAGING,
                                0,      D3D11_CPU_ACCESS_READ, 0};
    ComPtr<ID3D11Texture2D> tall;
    ASSERT_EQ(S_OK, m_device->CreateTexture2D(&taller, nullptr, tall.GetAddressOf()));
    m_context->CopySubresourceRegion(tall.Get(), 0, 0, 0, 0, src.Get(), 0, nullptr);
    EXPECT_NE(pointer(tall.Get()), next);

    BYTE *pinned = nullptr;
    ComPtr<ID3D11Texture2D> handedOut = Gpu(6), fromPinned = Staging(D3D11_CPU_ACCESS_READ);
    ASSERT_EQ(S_OK, OrvexD3D11GetSubresourceMemory(handedOut.Get(), 0, &pinned, nullptr, nullptr));
    m_context->CopySubresourceRegion(fromPinned.Get(), 0, 0, 0, 0, handedOut.Get(), 0, nullptr);
    EXPECT_NE(pinned, pointer(fromPinned.Get()));
    pinned[0] ^= 0xFF;
    EXPECT_EQ(Pattern(6), Mapped(fromPinned.Get()));

    EXPECT_EQ(E_INVALIDARG, OrvexD3D11GetSubresourceMemoryToWrite(src.Get(), 1, TRUE, &part, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11GetSubresourceMemoryToWrite(nullptr, 0, TRUE, &part, nullptr, nullptr));
}

// A shared copy is still a copy to the counters and to the maps that wait for one in flight; so is a second copy of
// a source that was not written since.
TEST_F(TextureSharingTest, ASharedCopyCountsAndWaitsAsACopy)
{
    ComPtr<ID3D11Texture2D> src = Gpu(1), copy = Staging(D3D11_CPU_ACCESS_READ);
    OrvexD3D11SetCopyLatency(m_device.Get(), 2);
    const UINT64 before = OrvexD3D11GetCopyCount(m_device.Get());
    for (UINT64 n = 1; n <= 2; ++n)
    {
        m_context->CopyResource(copy.Get(), src.Get());
        EXPECT_EQ(before + n, OrvexD3D11GetCopyCount(m_device.Get()));
        D3D11_MAPPED_SUBRESOURCE m{};
        EXPECT_EQ(DXGI_ERROR_WAS_STILL_DRAWING,
                  m_context->Map(copy.Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m));
        EXPECT_EQ(DXGI_ERROR_WAS_STILL_DRAWING,
                  m_context->Map(copy.Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m));
        ASSERT_EQ(S_OK, m_context->Map(copy.Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m));
        m_context->Unmap(copy.Get(), 0);
    }
    EXPECT_EQ(Pattern(1), Mapped(copy.Get()));
}

// A blit into a texture that a staging copy shares waits: the copy keeps the earlier frame, every way of reading the
// texture shows the blit's frame, and the blit reads its input as it was when the blit was asked for.
TEST_F(TextureSharingTest, AWaitingBlitShowsWhereverItsOutputIsRead)
{
    using Reader = std::function<Content(TextureSharingTest *, ID3D11Texture2D * out, ID3D11Texture2D * in)>;
    const Content none;
    Content boxed = Pattern(2); // the blit's frame with a 2 x 2 box at the origin zeroed, and its chroma pair
    for (size_t i : {size_t(0), size_t(1), size_t(kWidth), size_t(kWidth + 1), size_t(kHeight * kWidth),
                     size_t(kHeight * kWidth + 1)})
        boxed[i] = 0;
    const struct
    {
        const char *name;
        Reader read;
        Content shows; // what the reader and then a new copy show; none: the reader reads nothing
    } cases[] = {
        {"the copy made anew", [&](TextureSharingTest *, ID3D11Texture2D *, ID3D11Texture2D *) { return none; },
         Pattern(2)},
        {"the input written after the blit",
         [](TextureSharingTest *t, ID3D11Texture2D *out, ID3D11Texture2D *in) {
             t->Fill(in, Pattern(9));
             return t->Read(out);
         },
         Pattern(2)},
        {"another copy", [](TextureSharingTest *t, ID3D11Texture2D *out, ID3D11Texture2D *) { return t->Read(out); },
         Pattern(2)},
        {"the memory of the output",
         [](TextureSharingTest *, ID3D11Texture2D *out, ID3D11Texture2D *) {
             BYTE *p = nullptr;
             UINT pitch = 0;
             EXPECT_EQ(S_OK, OrvexD3D11GetTextureMemory(out, &p, &pitch, nullptr));
             Content c(kWidth * kRows);
             for (UINT r = 0; p != nullptr && r < kRows; ++r)
                 std::memcpy(&c[r * kWidth], p + r * pitch, kWidth);
             return c;
         },
         Pattern(2)},
        {"a blit of the output",
         [](TextureSharingTest *t, ID3D11Texture2D *out, ID3D11Texture2D *) {
             ComPtr<ID3D11Texture2D> next = t->Gpu();
             t->Blit(out, next.Get());
             return t->Read(next.Get());
         },
         Pattern(2)},
        {"the output updated in part",
         [](TextureSharingTest *t, ID3D11Texture2D *out, ID3D11Texture2D *) {
             const D3D11_BOX box{0, 0, 0, 2, 2, 1};
             const BYTE zeros[6] = {};
             t->m_context->UpdateSubresource(out, 0, &box, zeros, 2, 0);
             return t->Read(out);
         },
         boxed},
        {"another blit in its place, from an input released at once",
         [&](TextureSharingTest *t, ID3D11Texture2D *out, ID3D11Texture2D *) {
             t->Blit(t->Gpu(3).Get(), out);
             return none;
         },
         Pattern(3)},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ComPtr<ID3D11Texture2D> in = Gpu(1), out = Gpu(), copy = Staging(D3D11_CPU_ACCESS_READ);
        Blit(in.Get(), out.Get());
        m_context->CopyResource(copy.Get(), out.Get());
        Fill(in.Get(), Pattern(2));
        Blit(in.Get(), out.Get());
        EXPECT_EQ(Pattern(1), Mapped(copy.Get()));
        const Content read = c.read(this, out.Get(), in.Get());
        if (!read.empty())
        {
            EXPECT_EQ(c.shows, read);
        }
        EXPECT_EQ(Pattern(1), Mapped(copy.Get())) << "the copy still holds the earlier frame";
        m_context->CopyResource(copy.Get(), out.Get());
        EXPECT_EQ(c.shows, Mapped(copy.Get()));
    }
}

// Frame after frame of blit, copy and map, the output keeps one storage (the waiting blit goes in place once the
// copy is made anew); the blit is counted when it is asked for; an output released with its blit still waiting
// leaves the copy its frame.
TEST_F(TextureSharingTest, AFrameLoopKeepsItsStorage)
{
    ComPtr<ID3D11Texture2D> in = Gpu(1), out = Gpu(), copy = Staging(D3D11_CPU_ACCESS_READ);
    void *storage = nullptr;
    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Fill(in.Get(), Pattern(frame));
        Blit(in.Get(), out.Get());
        m_context->CopyResource(copy.Get(), out.Get());
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(S_OK, m_context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &m));
        m_context->Unmap(copy.Get(), 0);
        if (frame == 1)
            storage = m.pData;
        EXPECT_EQ(storage, m.pData);
        EXPECT_EQ(Pattern(frame), Mapped(copy.Get()));
    }
    OrvexVideoStreamState state{};
    ASSERT_EQ(S_OK, OrvexD3D11GetVideoStreamState(m_processor.Get(), &state));
    const UINT blits = state.blits;
    Fill(in.Get(), Pattern(4));
    Blit(in.Get(), out.Get());
    ASSERT_EQ(S_OK, OrvexD3D11GetVideoStreamState(m_processor.Get(), &state));
    EXPECT_EQ(blits + 1, state.blits);
    out = nullptr;
    in = nullptr;
    EXPECT_EQ(Pattern(3), Mapped(copy.Get()));
}

} // namespace

namespace
{

// A queued work of the tests: the source's rows with `add` added to every byte, counted where `runs` points.
struct AddWork
{
    int *runs;
    BYTE add;
};

void RunAdd(const void *context, const BYTE *source, UINT sourcePitch, BYTE *destination, UINT destinationPitch)
{
    const AddWork &w = *static_cast<const AddWork *>(context);
    ++*w.runs;
    for (UINT r = 0; r < kRows; ++r)
        for (UINT x = 0; x < kWidth; ++x)
            destination[r * destinationPitch + x] = static_cast<BYTE>(source[r * sourcePitch + x] + w.add);
}

Content Added(const Content &c, BYTE add)
{
    Content out = c;
    for (BYTE &b : out)
        b = static_cast<BYTE>(b + add);
    return out;
}

// A work queued on a texture a staging copy shares waits until the texture is read, its source or the texture is
// written, or the copy is filled anew; it runs once, into the storage the copy read, and the copy keeps showing the
// frame before until then. Without a copy sharing the texture nothing is queued, and the caller writes.
TEST_F(TextureSharingTest, AQueuedWorkRunsOnceWhenItsOutputIsNext)
{
    using Step = std::function<Content(TextureSharingTest *, ID3D11Texture2D * out, ID3D11Texture2D * in)>;
    const struct
    {
        const char *name;
        Step step;
        int runsAfter; // the work's runs once the step is done
    } cases[] = {
        {"the output read", [](TextureSharingTest *t, ID3D11Texture2D *out, ID3D11Texture2D *) { return t->Read(out); },
         1},
        {"the input written after the work was queued",
         [](TextureSharingTest *t, ID3D11Texture2D *out, ID3D11Texture2D *in) {
             t->Fill(in, Pattern(9));
             return t->Read(out);
         },
         1},
        {"the work run by its caller",
         [](TextureSharingTest *, ID3D11Texture2D *out, ID3D11Texture2D *) {
             EXPECT_EQ(S_OK, OrvexD3D11RunQueuedWrite(out));
             EXPECT_EQ(S_OK, OrvexD3D11RunQueuedWrite(out)) << "nothing is left to run";
             return Content();
         },
         1},
        {"nothing until the copy is filled anew",
         [](TextureSharingTest *, ID3D11Texture2D *, ID3D11Texture2D *) { return Content(); }, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ComPtr<ID3D11Texture2D> in = Gpu(1), out = Gpu(3), copy = Staging(D3D11_CPU_ACCESS_READ);
        int runs = 0;
        const AddWork work{&runs, 5};
        EXPECT_EQ(S_FALSE, OrvexD3D11QueueWholeWrite(out.Get(), in.Get(), RunAdd, &work, sizeof(work)))
            << "no copy shares the output yet";
        EXPECT_EQ(0, runs);
        m_context->CopyResource(copy.Get(), out.Get());
        D3D11_MAPPED_SUBRESOURCE first{};
        ASSERT_EQ(S_OK, m_context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &first));
        m_context->Unmap(copy.Get(), 0);
        ASSERT_EQ(S_OK, OrvexD3D11QueueWholeWrite(out.Get(), in.Get(), RunAdd, &work, sizeof(work)));
        EXPECT_EQ(0, runs) << "queued, not run";
        EXPECT_EQ(Pattern(3), Mapped(copy.Get())) << "the copy shows the frame before the work";
        const Content shown = c.step(this, out.Get(), in.Get());
        EXPECT_EQ(c.runsAfter, runs);
        if (!shown.empty())
        {
            EXPECT_EQ(Added(Pattern(1), 5), shown) << "the work read the input as it was when it was queued";
        }
        EXPECT_EQ(Pattern(3), Mapped(copy.Get())) << "the copy still shows the frame before";
        m_context->CopyResource(copy.Get(), out.Get());
        EXPECT_EQ(1, runs) << "the work ran once, whatever came first";
        D3D11_MAPPED_SUBRESOURCE again{};
        ASSERT_EQ(S_OK, m_context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &again));
        m_context->Unmap(copy.Get(), 0);
        EXPECT_EQ(Added(Pattern(1), 5), Mapped(copy.Get()));
        if (c.runsAfter == 0)
        {
            EXPECT_EQ(first.pData, again.pData) << "the work went into the storage the copy read";
        }
    }
}

// A work queued again before the first ran replaces it: only the later runs. A released output drops what waits on
// it, and the copy keeps its frame.
TEST_F(TextureSharingTest, AQueuedWorkReplacedOrDroppedNeverRuns)
{
    ComPtr<ID3D11Texture2D> in = Gpu(1), out = Gpu(3), copy = Staging(D3D11_CPU_ACCESS_READ);
    m_context->CopyResource(copy.Get(), out.Get());
    int early = 0, late = 0;
    const AddWork first{&early, 1}, second{&late, 2};
    ASSERT_EQ(S_OK, OrvexD3D11QueueWholeWrite(out.Get(), in.Get(), RunAdd, &first, sizeof(first)));
    ASSERT_EQ(S_OK, OrvexD3D11QueueWholeWrite(out.Get(), in.Get(), RunAdd, &second, sizeof(second)));
    EXPECT_EQ(Added(Pattern(1), 2), Read(out.Get()));
    EXPECT_EQ(0, early);
    EXPECT_EQ(1, late);
    m_context->CopyResource(copy.Get(), out.Get());
    ASSERT_EQ(S_OK, OrvexD3D11QueueWholeWrite(out.Get(), in.Get(), RunAdd, &first, sizeof(first)));
    out = nullptr;
    EXPECT_EQ(0, early);
    EXPECT_EQ(Added(Pattern(1), 2), Mapped(copy.Get()));
}

// What cannot be queued is refused; a mapped copy or a texture whose storage was handed out writes at once.
TEST_F(TextureSharingTest, AQueuedWorkIsRefusedWhereItCannotWait)
{
    ComPtr<ID3D11Texture2D> in = Gpu(1), out = Gpu(3), copy = Staging(D3D11_CPU_ACCESS_READ);
    int runs = 0;
    const AddWork work{&runs, 1};
    D3D11_TEXTURE2D_DESC d{kWidth, kHeight, 1, 2, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    ComPtr<ID3D11Texture2D> array;
    ASSERT_EQ(S_OK, m_device->CreateTexture2D(&d, nullptr, array.GetAddressOf()));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11QueueWholeWrite(out.Get(), out.Get(), RunAdd, &work, sizeof(work)));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11QueueWholeWrite(out.Get(), in.Get(), nullptr, &work, sizeof(work)));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11QueueWholeWrite(out.Get(), in.Get(), RunAdd, nullptr, sizeof(work)));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11QueueWholeWrite(nullptr, in.Get(), RunAdd, &work, sizeof(work)));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11QueueWholeWrite(out.Get(), nullptr, RunAdd, &work, sizeof(work)));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11QueueWholeWrite(array.Get(), in.Get(), RunAdd, &work, sizeof(work)));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11RunQueuedWrite(nullptr));
    m_context->CopyResource(copy.Get(), out.Get());
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(S_OK, m_context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &m));
    EXPECT_EQ(S_FALSE, OrvexD3D11QueueWholeWrite(out.Get(), in.Get(), RunAdd, &work, sizeof(work)))
        << "the copy is mapped";
    m_context->Unmap(copy.Get(), 0);
    BYTE *memory = nullptr;
    ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(out.Get(), &memory, nullptr, nullptr));
    m_context->CopyResource(copy.Get(), out.Get());
    EXPECT_EQ(S_FALSE, OrvexD3D11QueueWholeWrite(out.Get(), in.Get(), RunAdd, &work, sizeof(work)))
        << "the output's storage was handed out";
    EXPECT_EQ(0, runs);
}

} // namespace
