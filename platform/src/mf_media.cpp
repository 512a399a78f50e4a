// Media types, memory and 2-D buffers, samples and collections.
#include "mf_attributes_impl.h"

#include <cstdlib>
#include <cstring>

using namespace orvex::mf;

#include <platform/fault_injection.h>
#include <platform/mf_testhooks.h>
#include <platform/sysinfo.h>

#include <atomic>

namespace
{

// Layout of an uncompressed format: the first plane's bytes per pixel (as a ratio) and how the chroma
// planes follow it.
enum class PlaneKind
{
    Packed,     // one plane
    SemiPlanar, // luma rows, then interleaved chroma rows of the same width in bytes, half the height
    Planar420,  // luma, then two chroma planes of half width and half height
    // Interleaved chroma rows as in SemiPlanar, but as many of them as there are luma rows.
    SemiPlanar422,
};

// One row of kLayouts. RowBytes and Geometry derive every size from it, so a format that fits one
// of the plane kinds needs just a table entry.
struct FormatLayout
{
    DWORD format;
    // A ratio lets a packed format use a fraction of a byte count per pixel: 3 / 2 stands for 12
    // bits. RowBytes uses bytesDen for packed formats only, so entries of the other kinds keep it
    // at 1.
    UINT32 bytesNum; // bytes per pixel of the first plane = bytesNum / bytesDen
    UINT32 bytesDen;
    PlaneKind kind;
    bool rgb; // rows of RGB formats are padded to 4 bytes, as device-independent bitmaps are
};

// Searched from the top by FindLayout, where the first match wins, so a format should appear once.
// The keys are D3DFMT values or FourCC codes, the same number that a subtype GUID carries in
// Data1.
constexpr FormatLayout kLayouts[] = {
    {D3DFMT_X8R8G8B8, 4, 1, PlaneKind::Packed, true},
    {D3DFMT_A8R8G8B8, 4, 1, PlaneKind::Packed, true},
    {D3DFMT_R8G8B8, 3, 1, PlaneKind::Packed, true},
    {D3DFMT_R5G6B5, 2, 1, PlaneKind::Packed, true},
    {D3DFMT_X1R5G5B5, 2, 1, PlaneKind::Packed, true},
    {D3DFMT_P8, 1, 1, PlaneKind::Packed, true},
    {D3DFMT_L8, 1, 1, PlaneKind::Packed, false},
    {D3DFMT_L16, 2, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('Y', 'U', 'Y', '2'), 2, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('U', 'Y', 'V', 'Y'), 2, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('Y', 'V', 'Y', 'U'), 2, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('A', 'Y', 'U', 'V'), 4, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('Y', '2', '1', '0'), 4, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('Y', '2', '1', '6'), 4, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('Y', '4', '1', '0'), 4, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('Y', '4', '1', '6'), 8, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('v', '4', '1', '0'), 4, 1, PlaneKind::Packed, false},
    {MAKEFOURCC('Y', '4', '1', 'P'), 3, 2, PlaneKind::Packed, false},
    {MAKEFOURCC('N', 'V', '1', '2'), 1, 1, PlaneKind::SemiPlanar, false},
    {MAKEFOURCC('N', 'V', '2', '1'), 1, 1, PlaneKind::SemiPlanar, false},
    {MAKEFOURCC('P', '0', '1', '0'), 2, 1, PlaneKind::SemiPlanar, false},
    {MAKEFOURCC('P', '0', '1', '6'), 2, 1, PlaneKind::SemiPlanar, false},
    {MAKEFOURCC('P', '2', '1', '0'), 2, 1, PlaneKind::SemiPlanar422, false},
    {MAKEFOURCC('P', '2', '1', '6'), 2, 1, PlaneKind::SemiPlanar422, false},
    {MAKEFOURCC('Y', 'V', '1', '2'), 1, 1, PlaneKind::Planar420, false},
    {MAKEFOURCC('I', '4', '2', '0'), 1, 1, PlaneKind::Planar420, false},
    {MAKEFOURCC('I', 'Y', 'U', 'V'), 1, 1, PlaneKind::Planar420, false},
};

// Returns a pointer into the static table, valid for the life of the process, or null for a format
// that is not listed.
const FormatLayout *FindLayout(DWORD format)
{
    for (const auto &layout : kLayouts)
    {
        if (layout.format == format)
            return &layout;
    }
    return nullptr;
}

// Bytes of one first-plane row without the pitch padding C2DBuffer adds. Packed rows round a
// fractional byte up: 5 pixels at 3 / 2 give (15 + 1) / 2 = 8 bytes.
UINT64 RowBytes(const FormatLayout &layout, UINT32 width)
{
    UINT64 bytes = (static_cast<UINT64>(width) * layout.bytesNum + layout.bytesDen - 1) / layout.bytesDen;
    // Formats with separate chroma share one chroma sample between two pixels across, so an odd
    // width is made even first. Width 5 gives 6 bytes for NV12 and 12 for P010. Geometry relies on
    // this when it halves the row.
    if (layout.kind != PlaneKind::Packed)
        bytes = (static_cast<UINT64>(width + 1) & ~1ull) * layout.bytesNum;
    // For example, 5 pixels of D3DFMT_R8G8B8 take 15 bytes and are padded to 16.
    if (layout.rgb)
        bytes = (bytes + 3) & ~3ull;
    return bytes;
}

// Rows of the buffer in units of the first plane's row; the planar formats' chroma rows are half as wide.
struct PlaneGeometry
{
    UINT64 rowBytes = 0;
    UINT32 lumaRows = 0;
    UINT32 chromaRows = 0;   // rows after the luma plane
    UINT64 chromaBytes = 0;  // bytes of one chroma row (contiguous)
    UINT32 chromaPlanes = 0; // 1 interleaved, 2 separate
};

// Turns a layout and a frame size into row counts and row lengths. A 5 x 5 NV12 image has rowBytes
// 6, 5 luma rows and 3 chroma rows of 6 bytes. YV12 of the same size has two chroma planes of 3
// rows with 3 bytes each.
PlaneGeometry Geometry(const FormatLayout &layout, UINT32 width, UINT32 height)
{
    PlaneGeometry g;
    g.rowBytes = RowBytes(layout, width);
    g.lumaRows = height;
    // Rounded up so that the last line of an odd-height image still has chroma: height 5 gives 3
    // rows.
    UINT32 halfHeight = (height + 1) / 2;
    switch (layout.kind)
    {
    case PlaneKind::Packed:
        // A packed format keeps the zero defaults for chroma, so the sums and loops over chroma
        // planes add nothing.
        break;
    case PlaneKind::SemiPlanar:
        g.chromaRows = halfHeight;
        g.chromaBytes = g.rowBytes;
        g.chromaPlanes = 1;
        break;
    case PlaneKind::SemiPlanar422:
        g.chromaRows = height;
        g.chromaBytes = g.rowBytes;
        g.chromaPlanes = 1;
        break;
    case PlaneKind::Planar420:
        g.chromaRows = halfHeight;
        // Divides exactly, because RowBytes has made the planar row even.
        g.chromaBytes = g.rowBytes / 2;
        g.chromaPlanes = 2;
        break;
    }
    return g;
}

// Size with no padding between rows. For 5 x 5 NV12 that is 6 * 5 + 6 * 3 * 1 = 48 bytes, and for
// YV12 6 * 5 + 3 * 3 * 2 = 48 as well.
UINT64 ContiguousSize(const PlaneGeometry &g)
{
    return g.rowBytes * g.lumaRows + g.chromaBytes * g.chromaRows * g.chromaPlanes;
}

// A media buffer of 64 kB and more takes whole pages of its own, given back to the system when it goes: from the
// heap, each freed frame-sized block would raise the allocator's threshold for mapping blocks apart, and the threads
// that make samples would each keep such blocks' pages in their arenas. Smaller ones, and alignments past a page,
// come from the heap.
constexpr size_t kPagedMediaBytes = 64 * 1024;

// The single rule that decides where a block comes from. AlignedAlloc and AlignedFree both ask it,
// so they have to pass the same size and the same adjusted alignment. A request of 65535 bytes
// goes to the heap, one of 65536 gets pages if its alignment allows it.
bool IsPaged(size_t size, size_t alignment)
{
    return size >= kPagedMediaBytes && alignment <= ORVEX_SYSTEM_PAGE_SIZE;
}

// Returns null when memory runs out. The alignment has to be a power of two, and small values are
// raised to the size of a pointer, the least that aligned_alloc accepts everywhere.
void *AlignedAlloc(size_t size, size_t alignment)
{
    if (alignment < sizeof(void *))
        alignment = sizeof(void *);
    if (IsPaged(size, alignment))
        return OrvexSystemPages(size);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at alignment 16
    // become 112.
    size_t rounded = (size + alignment - 1) / alignment * alignment;
    // A size of 0 still allocates one alignment unit. Otherwise a null result for an empty buffer
    // could not be told from a failed allocation.
    void *p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    // Heap memory may hold old data, so the whole block is cleared, the rounding included.
    if (p != nullptr)
        std::memset(p, 0, rounded == 0 ? alignment : rounded);
    return p;
}

// Frees a block AlignedAlloc made for the same size and alignment.
void AlignedFree(void *p, size_t size, size_t alignment)
{
    // Repeats the adjustment made by AlignedAlloc. With another size or alignment the test could
    // pick the wrong side and hand heap memory to the page functions, or the reverse.
    if (IsPaged(size, alignment < sizeof(void *) ? sizeof(void *) : alignment))
        OrvexFreeSystemPages(p, size);
    else
        std::free(p);
}

// Live samples and memory buffers of the process, for tests that check nothing is left behind.
std::atomic<LONG> g_liveSamples{0};
// Counts CMemoryBuffer and C2DBuffer objects together.
std::atomic<LONG> g_liveBuffers{0};
// Held as a member by the classes that are counted. Construction and destruction of the member
// keep the counter right on every path, including a buffer that is deleted because its allocation
// failed. Copying is disabled, since a copy would lower the counter without having raised it.
struct LiveObject
{
    explicit LiveObject(std::atomic<LONG> &counter) : m_counter(counter)
    {
        ++m_counter;
    }
    ~LiveObject()
    {
        --m_counter;
    }
    LiveObject(const LiveObject &) = delete;
    LiveObject &operator=(const LiveObject &) = delete;
    std::atomic<LONG> &m_counter;
};

// A media type is an attribute store plus a few questions answered from its attributes. It has no
// fields of its own, so m_store, which comes from AttributesImpl, is the whole state.
class CMediaType final : public AttributesImpl<IMFMediaType>
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFMediaType, IMFAttributes>(this, riid, ppv);
    }

    STDMETHODIMP GetMajorType(GUID *pguidMajorType) override
    {
        if (pguidMajorType == nullptr)
            return E_POINTER;
        return m_store.GetGUID(MF_MT_MAJOR_TYPE, pguidMajorType);
    }

    // Looks at up to two attributes in order. MF_MT_COMPRESSED decides if it is present. Otherwise
    // MF_MT_ALL_SAMPLES_INDEPENDENT decides with its sense inverted, so a value of 1 means not
    // compressed. With neither present the type is reported as compressed.
    STDMETHODIMP IsCompressedFormat(BOOL *pfCompressed) override
    {
        if (pfCompressed == nullptr)
            return E_POINTER;
        UINT32 value = 0;
        if (SUCCEEDED(m_store.GetUINT32(MF_MT_COMPRESSED, &value)))
            *pfCompressed = value != 0;
        else if (SUCCEEDED(m_store.GetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, &value)))
            *pfCompressed = value == 0;
        else
            *pfCompressed = TRUE;
        return S_OK;
    }

    // Builds the result flag by flag and returns S_OK only when all four are set. S_FALSE is a
    // success code too, so a caller that tests with SUCCEEDED has to read *pdwFlags to learn what
    // matched.
    STDMETHODIMP IsEqual(IMFMediaType *pIMediaType, DWORD *pdwFlags) override
    {
        if (pIMediaType == nullptr || pdwFlags == nullptr)
            return E_INVALIDARG;
        *pdwFlags = 0;
        GUID ourMajor{}, theirMajor{};
        HRESULT hrOurs = m_store.GetGUID(MF_MT_MAJOR_TYPE, &ourMajor);
        HRESULT hrTheirs = pIMediaType->GetGUID(MF_MT_MAJOR_TYPE, &theirMajor);
        // Without a major type on both sides, and the same one, nothing else is compared and the
        // flags stay 0.
        if (FAILED(hrOurs) || FAILED(hrTheirs) || ourMajor != theirMajor)
            return S_FALSE;
        *pdwFlags |= MF_MEDIATYPE_EQUAL_MAJOR_TYPES;

        GUID ourSub{}, theirSub{};
        hrOurs = m_store.GetGUID(MF_MT_SUBTYPE, &ourSub);
        hrTheirs = pIMediaType->GetGUID(MF_MT_SUBTYPE, &theirSub);
        // A subtype that is missing on either side counts as no match, so such a pair can get no
        // further than S_FALSE.
        if (SUCCEEDED(hrOurs) && SUCCEEDED(hrTheirs) && ourSub == theirSub)
            *pdwFlags |= MF_MEDIATYPE_EQUAL_FORMAT_TYPES;

        HRESULT hr = CompareFormatData(pIMediaType, pdwFlags);
        if (FAILED(hr))
            return hr;

        const DWORD all = MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES |
                          MF_MEDIATYPE_EQUAL_FORMAT_DATA | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
        return *pdwFlags == all ? S_OK : S_FALSE;
    }

    // No representation is supported. The output is still set to null, so a caller that ignores
    // the error does not use a stale pointer.
    STDMETHODIMP GetRepresentation(GUID, LPVOID *ppvRepresentation) override
    {
        if (ppvRepresentation != nullptr)
            *ppvRepresentation = nullptr;
        return MF_E_UNSUPPORTED_REPRESENTATION;
    }

    STDMETHODIMP FreeRepresentation(GUID, LPVOID) override
    {
        return MF_E_UNSUPPORTED_REPRESENTATION;
    }

  private:
    // User data is left out because it has a flag of its own. The frame-rate range limits do not
    // affect any of the flags.
    static bool IgnoredForFormatData(REFGUID key)
    {
        return key == MF_MT_USER_DATA || key == MF_MT_FRAME_RATE_RANGE_MIN || key == MF_MT_FRAME_RATE_RANGE_MAX;
    }

    // Format data: the type with fewer attributes (user data and the frame-rate range aside) has all of
    // them in the other with equal values. User data: equal, or absent from both.
    HRESULT CompareFormatData(IMFMediaType *theirs, DWORD *pdwFlags)
    {
        // Both stores are copied into vectors first, and the comparison then runs on the copies
        // without holding the other type's lock.
        std::vector<AttributeItem> ours;
        HRESULT hr = m_store.Snapshot(ours);
        if (FAILED(hr))
            return hr;
        std::vector<AttributeItem> other;
        try
        {
            // Keeps the count and the indexes valid while the items are read one by one. Each way
            // out of the try block has to reach an UnlockStore, which is why the handler below has
            // one as well.
            theirs->LockStore();
            UINT32 count = 0;
            hr = theirs->GetCount(&count);
            // A failed read ends the loop through its condition, so control still passes the
            // unlock before hr is examined.
            for (UINT32 i = 0; SUCCEEDED(hr) && i < count; i++)
            {
                AttributeItem item{GUID_NULL, PropVar()};
                hr = theirs->GetItemByIndex(i, &item.key, &item.value.get());
                if (SUCCEEDED(hr))
                    other.push_back(std::move(item));
            }
            theirs->UnlockStore();
        }
        catch (const std::bad_alloc &)
        {
            theirs->UnlockStore();
            return E_OUTOFMEMORY;
        }
        if (FAILED(hr))
            return hr;

        auto countRelevant = [](const std::vector<AttributeItem> &items) {
            size_t n = 0;
            for (const auto &item : items)
                n += IgnoredForFormatData(item.key) ? 0 : 1;
            return n;
        };
        // Returns a pointer into the vector it was given, so the vector must not be changed while
        // the result is in use.
        auto find = [](const std::vector<AttributeItem> &items, REFGUID key) -> const AttributeItem * {
            for (const auto &item : items)
            {
                if (item.key == key)
                    return &item;
            }
            return nullptr;
        };
        // Ignored keys do not count towards the size. With 3 relevant items here and 5 there, the
        // 3 are looked up among the 5, and the 2 extra ones do not matter. On a tie this object's
        // items are the ones looked up.
        const auto &smaller = countRelevant(ours) <= countRelevant(other) ? ours : other;
        const auto &larger = &smaller == &ours ? other : ours;
        bool formatEqual = true;
        for (const auto &item : smaller)
        {
            // Skipped here too, since an ignored key may be missing from the larger set without
            // making the types differ.
            if (IgnoredForFormatData(item.key))
                continue;
            const AttributeItem *match = find(larger, item.key);
            // Major type and subtype are ordinary items in this loop, so two types with different
            // subtypes lose the format data flag as well as the format type flag.
            if (match == nullptr || !AttributeValuesEqual(item.value.get(), match->value.get()))
            {
                formatEqual = false;
                break;
            }
        }
        if (formatEqual)
            *pdwFlags |= MF_MEDIATYPE_EQUAL_FORMAT_DATA;

        const AttributeItem *ourUser = find(ours, MF_MT_USER_DATA);
        const AttributeItem *theirUser = find(other, MF_MT_USER_DATA);
        if ((ourUser == nullptr && theirUser == nullptr) ||
            (ourUser != nullptr && theirUser != nullptr &&
             AttributeValuesEqual(ourUser->value.get(), theirUser->value.get())))
            *pdwFlags |= MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
        return S_OK;
    }
};

// A flat block of memory with a current length. The memory is either its own, from AlignedAlloc,
// or the caller's, given back through m_release. m_data and m_maxLength are fixed once the buffer
// is handed out, so only the counters and the current length need to be atomic.
class CMemoryBuffer final : public IMFMediaBuffer
{
  public:
    static HRESULT Create(DWORD cbMaxLength, DWORD alignment, IMFMediaBuffer **ppBuffer)
    {
        if (ppBuffer == nullptr)
            return E_POINTER;
        *ppBuffer = nullptr;
        auto *buffer = new (std::nothrow) CMemoryBuffer();
        if (buffer == nullptr)
            return E_OUTOFMEMORY;
        // The argument is a mask, one less than the alignment: MF_16_BYTE_ALIGNMENT gives 16, and
        // 0 gives 1, which AlignedAlloc raises.
        buffer->m_alignment = static_cast<size_t>(alignment) + 1;
        buffer->m_data = static_cast<BYTE *>(AlignedAlloc(cbMaxLength, buffer->m_alignment));
        if (buffer->m_data == nullptr)
        {
            // m_maxLength is still 0 here, so the destructor takes the heap path and calls free on
            // a null pointer, which does nothing.
            delete buffer;
            return E_OUTOFMEMORY;
        }
        // Set only after the allocation has succeeded. The destructor uses it as the size of the
        // block, so it must equal the size passed to AlignedAlloc.
        buffer->m_maxLength = cbMaxLength;
        *ppBuffer = buffer;
        return S_OK;
    }
    // Over memory the caller keeps and gets back at the last release.
    static HRESULT CreateOver(BYTE *data, DWORD cbMaxLength, OrvexMFBufferRelease release, void *context,
                              IMFMediaBuffer **ppBuffer)
    {
        if (ppBuffer == nullptr || data == nullptr || release == nullptr)
            return E_POINTER;
        *ppBuffer = nullptr;
        auto *buffer = new (std::nothrow) CMemoryBuffer();
        if (buffer == nullptr)
            return E_OUTOFMEMORY;
        // From here on the memory has to stay valid until release is called. On the failing
        // returns above release is not called, and the memory remains the caller's business.
        buffer->m_data = data;
        buffer->m_maxLength = cbMaxLength;
        buffer->m_release = release;
        buffer->m_releaseContext = context;
        *ppBuffer = buffer;
        return S_OK;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFMediaBuffer>(this, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }

    // Does not exclude other users. Every caller gets the same pointer, and the count only lets
    // Unlock notice a call without a matching Lock.
    STDMETHODIMP Lock(BYTE **ppbBuffer, DWORD *pcbMaxLength, DWORD *pcbCurrentLength) override
    {
        if (ppbBuffer == nullptr)
            return E_POINTER;
        ++m_locks;
        *ppbBuffer = m_data;
        if (pcbMaxLength != nullptr)
            *pcbMaxLength = m_maxLength;
        if (pcbCurrentLength != nullptr)
            *pcbCurrentLength = m_currentLength;
        return S_OK;
    }
    STDMETHODIMP Unlock() override
    {
        // Lowers the count only if it is not 0. A plain decrement would wrap an unmatched Unlock
        // to 0xFFFFFFFF. When another thread changes the count in between, compare_exchange_weak
        // reloads locks and the loop tries again.
        ULONG locks = m_locks.load();
        while (locks != 0 && !m_locks.compare_exchange_weak(locks, locks - 1))
        {
        }
        return locks == 0 ? MF_E_INVALIDREQUEST : S_OK;
    }
    STDMETHODIMP GetCurrentLength(DWORD *pcbCurrentLength) override
    {
        if (pcbCurrentLength == nullptr)
            return E_POINTER;
        *pcbCurrentLength = m_currentLength;
        return S_OK;
    }
    // Records how much of the block is in use and moves no data. A new buffer starts at 0, so
    // whoever fills it has to call this before CSample will count its bytes.
    STDMETHODIMP SetCurrentLength(DWORD cbCurrentLength) override
    {
        if (cbCurrentLength > m_maxLength)
            return E_INVALIDARG;
        m_currentLength = cbCurrentLength;
        return S_OK;
    }
    STDMETHODIMP GetMaxLength(DWORD *pcbMaxLength) override
    {
        if (pcbMaxLength == nullptr)
            return E_POINTER;
        *pcbMaxLength = m_maxLength;
        return S_OK;
    }

  private:
    // m_release tells the two kinds apart: it is set only by CreateOver, whose memory must not
    // reach AlignedFree.
    ~CMemoryBuffer()
    {
        if (m_release != nullptr)
            m_release(m_releaseContext, m_data);
        else
            AlignedFree(m_data, m_maxLength, m_alignment);
    }

    std::atomic<ULONG> m_refCount{1};
    std::atomic<ULONG> m_locks{0};
    BYTE *m_data = nullptr;
    OrvexMFBufferRelease m_release = nullptr;
    void *m_releaseContext = nullptr;
    DWORD m_maxLength = 0;
    size_t m_alignment = 0; // of the memory it made
    std::atomic<DWORD> m_currentLength{0};
    LiveObject m_live{g_liveBuffers};
};

// An image stored with padded rows and offered in two views. Lock2D gives the stored rows with
// their pitch, while Lock gives an image without padding, through a temporary copy if the stored
// one has padding. The views exclude each other, because writes made through the copy reach m_data
// only at the last Unlock. m_lock guards both lock counts and the temporary copy.
class C2DBuffer final : public IMFMediaBuffer, public IMF2DBuffer2
{
  public:
    static HRESULT Create(DWORD width, DWORD height, DWORD fourcc, BOOL bottomUp, IMFMediaBuffer **ppBuffer)
    {
        if (ppBuffer == nullptr)
            return E_POINTER;
        *ppBuffer = nullptr;
        const FormatLayout *layout = FindLayout(fourcc);
        // An unknown format is reported ahead of a zero size. A height of at least 1 is also what
        // lets Scanline0 subtract one from the row count.
        if (layout == nullptr || width == 0 || height == 0)
            return layout == nullptr ? MF_E_INVALIDMEDIATYPE : E_INVALIDARG;
        PlaneGeometry g = Geometry(*layout, width, height);
        // Rows start at multiples of 16 bytes. A row of 100 bytes gets a pitch of 112, while one
        // of 1920 bytes needs no padding.
        UINT64 pitch = (g.rowBytes + 15) & ~15ull;
        UINT64 contiguous = ContiguousSize(g);
        // Two separate chroma planes use half the pitch. For 100 x 100 YV12 that is 112 * 100 + 56
        // * 50 * 2 = 16800 bytes stored, against 15000 contiguous.
        UINT64 stored = pitch * g.lumaRows + (pitch / (g.chromaPlanes == 2 ? 2 : 1)) * g.chromaRows * g.chromaPlanes;
        // The pitch has to fit a LONG, which Scanline0 may also negate, and both lengths are
        // reported as DWORDs.
        if (pitch > 0x7FFFFFFF || stored > 0xFFFFFFFFull || contiguous > 0xFFFFFFFFull)
            return E_INVALIDARG;
        auto *buffer = new (std::nothrow) C2DBuffer();
        if (buffer == nullptr)
            return E_OUTOFMEMORY;
        buffer->m_data = static_cast<BYTE *>(AlignedAlloc(stored, 64));
        if (buffer->m_data == nullptr)
        {
            // Both lengths are still 0 at this point, so the destructor sends its two null
            // pointers to free.
            delete buffer;
            return E_OUTOFMEMORY;
        }
        buffer->m_geometry = g;
        buffer->m_pitch = static_cast<LONG>(pitch);
        buffer->m_storedLength = static_cast<DWORD>(stored);
        buffer->m_contiguousLength = static_cast<DWORD>(contiguous);
        // Unlike a memory buffer, a 2-D buffer starts out full: its current length is that of the
        // whole image.
        buffer->m_currentLength = buffer->m_contiguousLength;
        buffer->m_bottomUp = bottomUp != FALSE;
        *ppBuffer = static_cast<IMFMediaBuffer *>(buffer);
        return S_OK;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFMediaBuffer, IMF2DBuffer, IMF2DBuffer2>(this, riid, ppv);
    }
    // One count serves both interface bases, so a reference taken through one can be released
    // through the other.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }

    // IMFMediaBuffer: the contiguous image.
    STDMETHODIMP Lock(BYTE **ppbBuffer, DWORD *pcbMaxLength, DWORD *pcbCurrentLength) override
    {
        if (ppbBuffer == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_locks2D != 0)
            return MF_E_INVALIDREQUEST;
        // Only the first of several nested locks makes the copy. Later ones share it, so all
        // holders see the same bytes. If the allocation fails, m_locks is still 0 and no Unlock is
        // owed.
        if (m_locks == 0 && !IsContiguous())
        {
            m_contiguous = static_cast<BYTE *>(AlignedAlloc(m_contiguousLength, 64));
            if (m_contiguous == nullptr)
                return E_OUTOFMEMORY;
            CopyOut(m_contiguous);
        }
        ++m_locks;
        *ppbBuffer = IsContiguous() ? m_data : m_contiguous;
        if (pcbMaxLength != nullptr)
            *pcbMaxLength = m_contiguousLength;
        if (pcbCurrentLength != nullptr)
            *pcbCurrentLength = m_currentLength;
        return S_OK;
    }
    STDMETHODIMP Unlock() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_locks == 0)
            return MF_E_INVALIDREQUEST;
        // The last Unlock writes the copy back whether or not it was changed, as there is no way
        // to tell. Clearing the pointer marks the copy as gone for the next Lock.
        if (--m_locks == 0 && m_contiguous != nullptr)
        {
            CopyIn(m_contiguous);
            AlignedFree(m_contiguous, m_contiguousLength, 64);
            m_contiguous = nullptr;
        }
        return S_OK;
    }
    STDMETHODIMP GetCurrentLength(DWORD *pcbCurrentLength) override
    {
        if (pcbCurrentLength == nullptr)
            return E_POINTER;
        *pcbCurrentLength = m_currentLength;
        return S_OK;
    }
    STDMETHODIMP SetCurrentLength(DWORD cbCurrentLength) override
    {
        // Measured against the contiguous size, never against the padded one that Lock2DSize
        // reports.
        if (cbCurrentLength > m_contiguousLength)
            return E_INVALIDARG;
        m_currentLength = cbCurrentLength;
        return S_OK;
    }
    STDMETHODIMP GetMaxLength(DWORD *pcbMaxLength) override
    {
        if (pcbMaxLength == nullptr)
            return E_POINTER;
        *pcbMaxLength = m_contiguousLength;
        return S_OK;
    }

    // IMF2DBuffer
    STDMETHODIMP Lock2D(BYTE **ppbScanline0, LONG *plPitch) override
    {
        if (ppbScanline0 == nullptr || plPitch == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_locks != 0)
            return MF_E_INVALIDREQUEST;
        // 2-D locks nest as well, and all of them see the stored rows directly.
        ++m_locks2D;
        Scanline0(ppbScanline0, plPitch);
        return S_OK;
    }
    STDMETHODIMP Unlock2D() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_locks2D == 0)
            return MF_E_INVALIDREQUEST;
        --m_locks2D;
        return S_OK;
    }
    STDMETHODIMP GetScanline0AndPitch(BYTE **pbScanline0, LONG *plPitch) override
    {
        if (pbScanline0 == nullptr || plPitch == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        // The pointer is only given out while a 2-D lock is held.
        if (m_locks2D == 0)
            return MF_E_INVALIDREQUEST;
        Scanline0(pbScanline0, plPitch);
        return S_OK;
    }
    STDMETHODIMP IsContiguousFormat(BOOL *pfIsContiguous) override
    {
        if (pfIsContiguous == nullptr)
            return E_POINTER;
        *pfIsContiguous = IsContiguous();
        return S_OK;
    }
    STDMETHODIMP GetContiguousLength(DWORD *pcbLength) override
    {
        if (pcbLength == nullptr)
            return E_POINTER;
        *pcbLength = m_contiguousLength;
        return S_OK;
    }
    STDMETHODIMP ContiguousCopyTo(BYTE *pbDestBuffer, DWORD cbDestBuffer) override
    {
        if (pbDestBuffer == nullptr)
            return E_POINTER;
        // A larger destination is accepted, and only the first m_contiguousLength bytes are
        // written.
        if (cbDestBuffer < m_contiguousLength)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        CopyOut(pbDestBuffer);
        return S_OK;
    }
    STDMETHODIMP ContiguousCopyFrom(const BYTE *pbSrcBuffer, DWORD cbSrcBuffer) override
    {
        if (pbSrcBuffer == nullptr)
            return E_POINTER;
        if (cbSrcBuffer < m_contiguousLength)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        CopyIn(pbSrcBuffer);
        // The whole image has just been replaced, so an earlier, shorter current length no longer
        // applies.
        m_currentLength = m_contiguousLength;
        return S_OK;
    }

    // IMF2DBuffer2
    STDMETHODIMP Lock2DSize(MF2DBuffer_LockFlags, BYTE **ppbScanline0, LONG *plPitch, BYTE **ppbBufferStart,
                            DWORD *pcbBufferLength) override
    {
        if (ppbBufferStart == nullptr || pcbBufferLength == nullptr)
            return E_POINTER;
        // Does the locking and checks the first two pointers, so a successful call is undone with
        // Unlock2D.
        HRESULT hr = Lock2D(ppbScanline0, plPitch);
        if (SUCCEEDED(hr))
        {
            *ppbBufferStart = m_data;
            *pcbBufferLength = m_storedLength;
        }
        return hr;
    }
    STDMETHODIMP Copy2DTo(IMF2DBuffer2 *pDestBuffer) override
    {
        if (pDestBuffer == nullptr)
            return E_POINTER;
        DWORD length = 0;
        HRESULT hr = pDestBuffer->GetContiguousLength(&length);
        if (FAILED(hr))
            return hr;
        if (length != m_contiguousLength)
            return E_INVALIDARG;
        // Goes through a private copy so that m_lock is not held while the destination takes its
        // own lock. Two buffers copied to each other on two threads would otherwise deadlock, and
        // so would a buffer copied to itself.
        BYTE *copy = static_cast<BYTE *>(AlignedAlloc(m_contiguousLength, 64));
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            CopyOut(copy);
        }
        hr = pDestBuffer->ContiguousCopyFrom(copy, m_contiguousLength);
        AlignedFree(copy, m_contiguousLength, 64);
        return hr;
    }

  private:
    ~C2DBuffer()
    {
        AlignedFree(m_contiguous, m_contiguousLength, 64);
        // Has to be the size Create passed to AlignedAlloc, since that decides between pages and
        // heap.
        AlignedFree(m_data, m_storedLength, 64);
    }

    // When the pitch equals the row length there is no padding in the chroma rows either, so
    // stored and contiguous layout are the same and Lock can hand out m_data itself.
    bool IsContiguous() const
    {
        return static_cast<UINT64>(m_pitch) == m_geometry.rowBytes;
    }

    // A bottom-up image starts at its last stored row and steps backwards. With a pitch of 32 and
    // 4 rows, scanline 0 is at offset 96 and the reported pitch is -32. The caller holds m_lock.
    void Scanline0(BYTE **ppbScanline0, LONG *plPitch) const
    {
        if (m_bottomUp)
        {
            *ppbScanline0 = m_data + static_cast<size_t>(m_pitch) * (m_geometry.lumaRows - 1);
            *plPitch = -m_pitch;
        }
        else
        {
            *ppbScanline0 = m_data;
            *plPitch = m_pitch;
        }
    }

    // Walks the rows in memory order: (stored offset, contiguous offset, bytes).
    template <class F> void ForEachRow(F &&f) const
    {
        // The two offsets run apart as padding adds up. In a 100 x 100 YV12 image the first chroma
        // plane starts at 11200 stored and 10000 contiguous, the second at 14000 and 12500.
        size_t stored = 0;
        size_t packed = 0;
        for (UINT32 row = 0; row < m_geometry.lumaRows; row++)
        {
            f(stored, packed, static_cast<size_t>(m_geometry.rowBytes));
            stored += static_cast<size_t>(m_pitch);
            packed += static_cast<size_t>(m_geometry.rowBytes);
        }
        // The pitch is a multiple of 16, so half of it is exact. It has to agree with the size
        // computed in Create, or the last rows would run past the block.
        size_t chromaPitch = static_cast<size_t>(m_pitch) / (m_geometry.chromaPlanes == 2 ? 2 : 1);
        for (UINT32 plane = 0; plane < m_geometry.chromaPlanes; plane++)
        {
            for (UINT32 row = 0; row < m_geometry.chromaRows; row++)
            {
                f(stored, packed, static_cast<size_t>(m_geometry.chromaBytes));
                stored += chromaPitch;
                packed += static_cast<size_t>(m_geometry.chromaBytes);
            }
        }
    }

    // CopyOut and CopyIn are the same walk in opposite directions. Both keep the rows in memory
    // order, so a bottom-up image stays bottom-up in its contiguous form. dst needs room for
    // m_contiguousLength bytes.
    void CopyOut(BYTE *dst) const
    {
        ForEachRow(
            [&](size_t stored, size_t packed, size_t bytes) { std::memcpy(dst + packed, m_data + stored, bytes); });
    }

    void CopyIn(const BYTE *src)
    {
        ForEachRow(
            [&](size_t stored, size_t packed, size_t bytes) { std::memcpy(m_data + stored, src + packed, bytes); });
    }

    std::atomic<ULONG> m_refCount{1};
    std::mutex m_lock;
    ULONG m_locks = 0;
    ULONG m_locks2D = 0;
    BYTE *m_data = nullptr;
    BYTE *m_contiguous = nullptr;
    PlaneGeometry m_geometry;
    LONG m_pitch = 0;
    DWORD m_storedLength = 0;
    DWORD m_contiguousLength = 0;
    std::atomic<DWORD> m_currentLength{0};
    bool m_bottomUp = false;
    LiveObject m_live{g_liveBuffers};
};

// A list of buffers with flags, a time and a duration, on top of an attribute store. m_lock guards
// these fields. The private helpers TotalLength and CopyAll expect it to be held already, as it is
// not recursive.
class CSample final : public AttributesImpl<IMFSample>
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFSample, IMFAttributes>(this, riid, ppv);
    }

    STDMETHODIMP GetSampleFlags(DWORD *pdwSampleFlags) override
    {
        if (pdwSampleFlags == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        *pdwSampleFlags = m_flags;
        return S_OK;
    }
    STDMETHODIMP SetSampleFlags(DWORD dwSampleFlags) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_flags = dwSampleFlags;
        return S_OK;
    }
    STDMETHODIMP GetSampleTime(LONGLONG *phnsSampleTime) override
    {
        if (phnsSampleTime == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        // A separate flag is needed because 0 is a valid time. The duration is handled in the same
        // way.
        if (!m_hasTime)
            return MF_E_NO_SAMPLE_TIMESTAMP;
        *phnsSampleTime = m_time;
        return S_OK;
    }
    STDMETHODIMP SetSampleTime(LONGLONG hnsSampleTime) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_time = hnsSampleTime;
        m_hasTime = true;
        return S_OK;
    }
    STDMETHODIMP GetSampleDuration(LONGLONG *phnsSampleDuration) override
    {
        if (phnsSampleDuration == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_hasDuration)
            return MF_E_NO_SAMPLE_DURATION;
        *phnsSampleDuration = m_duration;
        return S_OK;
    }
    STDMETHODIMP SetSampleDuration(LONGLONG hnsSampleDuration) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_duration = hnsSampleDuration;
        m_hasDuration = true;
        return S_OK;
    }
    STDMETHODIMP GetBufferCount(DWORD *pdwBufferCount) override
    {
        if (pdwBufferCount == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        *pdwBufferCount = static_cast<DWORD>(m_buffers.size());
        return S_OK;
    }
    // The caller gets the sample's own buffer, not a copy of its data, so changes made to it show
    // up in the sample.
    STDMETHODIMP GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer **ppBuffer) override
    {
        if (ppBuffer == nullptr)
            return E_POINTER;
        *ppBuffer = nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        if (dwIndex >= m_buffers.size())
            return E_INVALIDARG;
        return m_buffers[dwIndex].CopyTo(ppBuffer);
    }
    // Replaces several buffers by one that holds their data in order: buffers with 300 and 200
    // bytes in use become one of 500. The sample is changed only after the copy has succeeded, so
    // an earlier failure leaves its buffers as they were.
    STDMETHODIMP ConvertToContiguousBuffer(IMFMediaBuffer **ppBuffer) override
    {
        if (ppBuffer == nullptr)
            return E_POINTER;
        *ppBuffer = nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_buffers.empty())
            return E_UNEXPECTED;
        // A single buffer is returned as it is, with no copying.
        if (m_buffers.size() == 1)
            return m_buffers[0].CopyTo(ppBuffer);
        DWORD total = 0;
        HRESULT hr = TotalLength(&total);
        if (FAILED(hr))
            return hr;
        ComPtr<IMFMediaBuffer> joined;
        // Calls Create directly, so the fault injection in MFCreateMemoryBuffer does not apply
        // here. A total of 0 works too, because AlignedAlloc never asks for an empty block.
        hr = CMemoryBuffer::Create(total, MF_16_BYTE_ALIGNMENT, joined.GetAddressOf());
        if (FAILED(hr))
            return hr;
        hr = CopyAll(joined.Get());
        if (FAILED(hr))
            return hr;
        try
        {
            // clear keeps the vector's capacity, which was enough for at least two entries, so
            // adding the joined buffer needs no new memory.
            m_buffers.clear();
            m_buffers.push_back(joined);
        }
        catch (const std::bad_alloc &)
        {
            return E_OUTOFMEMORY;
        }
        return joined.CopyTo(ppBuffer);
    }
    STDMETHODIMP AddBuffer(IMFMediaBuffer *pBuffer) override
    {
        if (pBuffer == nullptr)
            return E_POINTER;
        try
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The list takes a reference and does not look for duplicates. A buffer added twice is
            // counted and copied twice.
            m_buffers.emplace_back(pBuffer);
        }
        catch (const std::bad_alloc &)
        {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    STDMETHODIMP RemoveBufferByIndex(DWORD dwIndex) override
    {
        // Declared before the guard, so it is destroyed after it. The last release of a buffer can
        // run the caller's OrvexMFBufferRelease function, which must not find the sample locked.
        ComPtr<IMFMediaBuffer> removed;
        std::lock_guard<std::mutex> guard(m_lock);
        if (dwIndex >= m_buffers.size())
            return E_INVALIDARG;
        removed = m_buffers[dwIndex];
        m_buffers.erase(m_buffers.begin() + dwIndex);
        return S_OK;
    }
    STDMETHODIMP RemoveAllBuffers() override
    {
        // The same order of declaration as in RemoveBufferByIndex: the buffers are released after
        // m_lock is free.
        std::vector<ComPtr<IMFMediaBuffer>> removed;
        std::lock_guard<std::mutex> guard(m_lock);
        removed.swap(m_buffers);
        return S_OK;
    }
    STDMETHODIMP GetTotalLength(DWORD *pcbTotalLength) override
    {
        if (pcbTotalLength == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        return TotalLength(pcbTotalLength);
    }
    STDMETHODIMP CopyToBuffer(IMFMediaBuffer *pBuffer) override
    {
        if (pBuffer == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        return CopyAll(pBuffer);
    }

  private:
    // Adds up the lengths in use, not the capacities. The sum is kept in 64 bits, so that several
    // large buffers cannot wrap it before it is compared with the DWORD limit. *pTotal is written
    // only on success.
    HRESULT TotalLength(DWORD *pTotal)
    {
        UINT64 total = 0;
        for (const auto &buffer : m_buffers)
        {
            DWORD length = 0;
            HRESULT hr = buffer->GetCurrentLength(&length);
            if (FAILED(hr))
                return hr;
            total += length;
        }
        if (total > 0xFFFFFFFFull)
            return E_FAIL;
        *pTotal = static_cast<DWORD>(total);
        return S_OK;
    }

    // Writes the data of all buffers one after another into pDest and then sets its current
    // length. It serves both CopyToBuffer and ConvertToContiguousBuffer.
    HRESULT CopyAll(IMFMediaBuffer *pDest)
    {
        DWORD total = 0;
        HRESULT hr = TotalLength(&total);
        if (FAILED(hr))
            return hr;
        BYTE *dst = nullptr;
        DWORD maxLength = 0;
        hr = pDest->Lock(&dst, &maxLength, nullptr);
        if (FAILED(hr))
            return hr;
        // Tested before the first byte is copied, so a destination that is too small is not partly
        // overwritten.
        if (maxLength < total)
        {
            pDest->Unlock();
            return MF_E_BUFFERTOOSMALL;
        }
        DWORD offset = 0;
        for (const auto &buffer : m_buffers)
        {
            BYTE *src = nullptr;
            DWORD length = 0;
            hr = buffer->Lock(&src, nullptr, &length);
            // Leaves the loop instead of returning, because the destination is still locked and
            // has to be unlocked below.
            if (FAILED(hr))
                break;
            // A buffer can grow between the count in TotalLength and this lock, since other
            // holders may call SetCurrentLength. The cut keeps the copy within the total that was
            // checked against maxLength.
            if (length > total - offset)
                length = total - offset;
            if (length != 0)
                std::memcpy(dst + offset, src, length);
            offset += length;
            buffer->Unlock();
        }
        pDest->Unlock();
        // offset is what was really copied, which is less than total if a buffer shrank in the
        // meantime. After a failure the destination keeps its old length.
        if (SUCCEEDED(hr))
            hr = pDest->SetCurrentLength(offset);
        return hr;
    }

    std::mutex m_lock;
    DWORD m_flags = 0;
    LONGLONG m_time = 0;
    LONGLONG m_duration = 0;
    bool m_hasTime = false;
    bool m_hasDuration = false;
    std::vector<ComPtr<IMFMediaBuffer>> m_buffers;
    LiveObject m_live{g_liveSamples};
};

// An ordered list of COM objects that holds one reference for each entry. m_lock guards the list,
// not the objects in it.
class CCollection final : public IMFCollection
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFCollection>(this, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHODIMP GetElementCount(DWORD *pcElements) override
    {
        if (pcElements == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        *pcElements = static_cast<DWORD>(m_elements.size());
        return S_OK;
    }
    STDMETHODIMP GetElement(DWORD dwElementIndex, IUnknown **ppUnkElement) override
    {
        if (ppUnkElement == nullptr)
            return E_POINTER;
        *ppUnkElement = nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        if (dwElementIndex >= m_elements.size())
            return E_INVALIDARG;
        return m_elements[dwElementIndex].CopyTo(ppUnkElement);
    }
    STDMETHODIMP AddElement(IUnknown *pUnkElement) override
    {
        // The marker index makes InsertElementAt append, whatever the size of the list.
        return InsertElementAt(MAXDWORD_INDEX, pUnkElement);
    }
    STDMETHODIMP RemoveElement(DWORD dwElementIndex, IUnknown **ppUnkElement) override
    {
        if (ppUnkElement == nullptr)
            return E_POINTER;
        *ppUnkElement = nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        if (dwElementIndex >= m_elements.size())
            return E_INVALIDARG;
        *ppUnkElement = m_elements[dwElementIndex].Detach();
        m_elements.erase(m_elements.begin() + dwElementIndex);
        return S_OK;
    }
    STDMETHODIMP InsertElementAt(DWORD dwIndex, IUnknown *pUnknown) override
    {
        try
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Any index at or past the end appends: with 3 elements, index 7 puts the new one at
            // index 3. A smaller index moves the elements from there on up by one.
            if (dwIndex == MAXDWORD_INDEX || dwIndex >= m_elements.size())
                m_elements.emplace_back(pUnknown);
            else
                m_elements.emplace(m_elements.begin() + dwIndex, pUnknown);
        }
        catch (const std::bad_alloc &)
        {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    STDMETHODIMP RemoveAllElements() override
    {
        // Outlives the guard below, so the elements are released without the lock and may use the
        // collection from their destructors.
        std::vector<ComPtr<IUnknown>> removed;
        std::lock_guard<std::mutex> guard(m_lock);
        removed.swap(m_elements);
        return S_OK;
    }

  private:
    static constexpr DWORD MAXDWORD_INDEX = 0xFFFFFFFF;
    std::atomic<ULONG> m_refCount{1};
    std::mutex m_lock;
    std::vector<ComPtr<IUnknown>> m_elements;
};

} // namespace

// The new object goes out with its first reference, which the caller has to release. The other
// creation functions here work in the same way.
extern "C" HRESULT MFCreateMediaType(IMFMediaType **ppMFType)
{
    if (ppMFType == nullptr)
        return E_POINTER;
    *ppMFType = new (std::nothrow) CMediaType();
    return *ppMFType != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Gives the smallest row length for a format, without the 16-byte rounding of C2DBuffer. A few
// formats that kLayouts does not list are handled by formula: v210 packs 48 pixels into 128 bytes,
// so width 1920 gives 40 * 128 = 5120, and v216 rounds 4 bytes per pixel up to 128, so width 100
// gives 512.
extern "C" HRESULT MFGetStrideForBitmapInfoHeader(DWORD format, DWORD dwWidth, LONG *pStride)
{
    if (pStride == nullptr)
        return E_POINTER;
    *pStride = 0;
    UINT64 stride = 0;
    if (const FormatLayout *layout = FindLayout(format))
        stride = RowBytes(*layout, dwWidth);
    else if (format == MAKEFOURCC('N', 'V', '1', '1') || format == MAKEFOURCC('Y', 'V', 'U', '9'))
        stride = dwWidth;
    else if (format == MAKEFOURCC('v', '2', '1', '0'))
        stride = (static_cast<UINT64>(dwWidth) + 47) / 48 * 128;
    else if (format == MAKEFOURCC('v', '2', '1', '6'))
        stride = (static_cast<UINT64>(dwWidth) * 4 + 127) / 128 * 128;
    else
        return MF_E_INVALIDMEDIATYPE;
    // The stride is computed in 64 bits and must fit the signed result.
    if (stride > 0x7FFFFFFF)
        return E_INVALIDARG;
    *pStride = static_cast<LONG>(stride);
    return S_OK;
}

extern "C" HRESULT MFCalculateImageSize(REFGUID guidSubtype, UINT32 unWidth, UINT32 unHeight, UINT32 *pcbImageSize)
{
    if (pcbImageSize == nullptr)
        return E_POINTER;
    *pcbImageSize = 0;
    // Video subtypes share one GUID pattern and differ in Data1, which holds the format code. With
    // Data1 set to 0 the rest must equal that pattern. Without this test an unrelated GUID whose
    // Data1 happens to match a format would be accepted.
    GUID base = guidSubtype;
    base.Data1 = 0;
    if (base != OrvexSubtypeFromFourcc(0))
        return MF_E_INVALIDMEDIATYPE;
    const FormatLayout *layout = FindLayout(guidSubtype.Data1);
    if (layout == nullptr)
        return MF_E_INVALIDMEDIATYPE;
    // Size of the unpadded image, equal to the contiguous length of a 2-D buffer of that format.
    // RGB rows still include their 4-byte padding: 5 x 5 in D3DFMT_R8G8B8 gives 16 * 5 = 80. A
    // width or height of 0 gives 0 and succeeds.
    UINT64 size = ContiguousSize(Geometry(*layout, unWidth, unHeight));
    if (size > 0xFFFFFFFFull)
        return E_INVALIDARG;
    *pcbImageSize = static_cast<UINT32>(size);
    return S_OK;
}

// Replaces the whole content of pMFType. Each step runs only if the one before succeeded, so after
// a failure the type holds just the attributes set up to then.
extern "C" HRESULT MFInitMediaTypeFromAMMediaType(IMFMediaType *pMFType, const AM_MEDIA_TYPE *pAMType)
{
    if (pMFType == nullptr || pAMType == nullptr)
        return E_POINTER;
    HRESULT hr = pMFType->DeleteAllItems();
    if (SUCCEEDED(hr))
        hr = pMFType->SetGUID(MF_MT_MAJOR_TYPE, pAMType->majortype);
    if (SUCCEEDED(hr))
        hr = pMFType->SetGUID(MF_MT_SUBTYPE, pAMType->subtype);
    if (SUCCEEDED(hr))
        hr = pMFType->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, pAMType->bFixedSizeSamples ? 1 : 0);
    // The flag changes its sense here: temporal compression means that samples depend on each
    // other. IsCompressedFormat later reads this value back.
    if (SUCCEEDED(hr))
        hr = pMFType->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, pAMType->bTemporalCompression ? 0 : 1);
    // A size of 0 is taken as not given, and the attribute is left out.
    if (SUCCEEDED(hr) && pAMType->lSampleSize != 0)
        hr = pMFType->SetUINT32(MF_MT_SAMPLE_SIZE, pAMType->lSampleSize);
    // The format block is read only for this format type and only if it reaches the end of the
    // height field at byte 12. Otherwise the frame size is left out and the call still succeeds.
    if (SUCCEEDED(hr) && pAMType->formattype == FORMAT_MFVideoFormat && pAMType->pbFormat != nullptr &&
        pAMType->cbFormat >= 12)
    {
        UINT32 width = 0, height = 0;
        // memcpy is used because pbFormat is a plain byte pointer with no promise of alignment.
        std::memcpy(&width, pAMType->pbFormat + 4, sizeof(width));
        std::memcpy(&height, pAMType->pbFormat + 8, sizeof(height));
        // Width goes into the upper half and height into the lower: 1920 x 1080 becomes
        // 0x0000078000000438.
        hr = pMFType->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    }
    return hr;
}

extern "C" HRESULT MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer **ppBuffer)
{
    // Lets tests make this call fail as if memory had run out. The name tells the creation
    // functions apart.
    if (OrvexFaultHit(ORVEX_FAULT_ALLOC, "MFCreateMemoryBuffer"))
        return E_OUTOFMEMORY;
    return CMemoryBuffer::Create(cbMaxLength, MF_16_BYTE_ALIGNMENT, ppBuffer);
}

// On success the buffer calls release with context and data once, at its last Release, on whatever
// thread that happens. Until then the caller must not free or reuse the memory.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexMFCreateMemoryBufferOver(BYTE *data, DWORD maxLength,
                                                                     OrvexMFBufferRelease release, void *context,
                                                                     IMFMediaBuffer **ppBuffer)
{
    return CMemoryBuffer::CreateOver(data, maxLength, release, context, ppBuffer);
}

// Adding one to a valid mask carries through all its bits, so the two share none: 15 & 16 is 0 and
// passes, while 16 & 17 is 16 and is refused. A mask of 0 is valid and asks for no special
// alignment.
extern "C" HRESULT MFCreateAlignedMemoryBuffer(DWORD cbMaxLength, DWORD cbAligment, IMFMediaBuffer **ppBuffer)
{
    // The alignment is a mask: one less than a power of two.
    if ((cbAligment & (cbAligment + 1)) != 0 || cbAligment > MF_8192_BYTE_ALIGNMENT)
        return E_INVALIDARG;
    if (OrvexFaultHit(ORVEX_FAULT_ALLOC, "MFCreateAlignedMemoryBuffer"))
        return E_OUTOFMEMORY;
    return CMemoryBuffer::Create(cbMaxLength, cbAligment, ppBuffer);
}

extern "C" HRESULT MFCreate2DMediaBuffer(DWORD dwWidth, DWORD dwHeight, DWORD dwFourCC, BOOL fBottomUp,
                                         IMFMediaBuffer **ppBuffer)
{
    if (OrvexFaultHit(ORVEX_FAULT_ALLOC, "MFCreate2DMediaBuffer"))
        return E_OUTOFMEMORY;
    return C2DBuffer::Create(dwWidth, dwHeight, dwFourCC, fBottomUp, ppBuffer);
}

extern "C" HRESULT MFCreateSample(IMFSample **ppIMFSample)
{
    if (ppIMFSample == nullptr)
        return E_POINTER;
    *ppIMFSample = OrvexFaultHit(ORVEX_FAULT_ALLOC, "MFCreateSample") ? nullptr : new (std::nothrow) CSample();
    return *ppIMFSample != nullptr ? S_OK : E_OUTOFMEMORY;
}

extern "C" HRESULT MFCreateCollection(IMFCollection **ppIMFCollection)
{
    if (ppIMFCollection == nullptr)
        return E_POINTER;
    *ppIMFCollection = new (std::nothrow) CCollection();
    return *ppIMFCollection != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Either pointer may be null if that count is not wanted. The two counters are read one after the
// other, so the numbers belong together only while no other thread creates or releases objects.
extern "C" void OrvexMFGetLiveObjects(LONG *pSamples, LONG *pBuffers)
{
    if (pSamples != nullptr)
        *pSamples = g_liveSamples.load();
    if (pBuffers != nullptr)
        *pBuffers = g_liveBuffers.load();
}
