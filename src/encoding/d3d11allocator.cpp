/*
 * Allocates Direct3D 11 frames for a video codec and lends them out under numeric ids instead of
 * pointers. Each request becomes one record of textures plus a CPU-accessible staging copy per
 * frame, and an id leads through a shared map to its record and then to a texture and subresource.
 * Locking copies a frame to its staging texture and maps it; unlocking unmaps it and copies it
 * back, and a tagged id can switch off either copy. Initialisation must come first, since
 * allocation needs the device and locking its immediate context. The end of the file creates a
 * video-capable device and offers an allocator table for ids that already are textures.
 */
#include "encoding/d3d11allocator.h"

#include <platform/mf_dxgi.h>

#include <new>

namespace
{

// Separates the two kinds of id: plain ones count up from 1, while a tagged one is a pointer with
// this bit set. User-mode addresses on 64-bit Windows leave the top bit clear, so it can be added
// and removed without loss.
constexpr UINT64 kTagBit = 1ull << 63;

struct FormatRow
{
    UINT32 fourCC;
    DXGI_FORMAT format;
};
constexpr FormatRow kFormats[] = {
    {NUQ_FOURCC_NV12, DXGI_FORMAT_NV12},
    {NUQ_FOURCC_YV12, DXGI_FORMAT_420_OPAQUE},
    {NUQ_FOURCC_YUY2, DXGI_FORMAT_YUY2},
    {NUQ_FOURCC_P8_TEXTURE, DXGI_FORMAT_P8},
};

bool FindFormat(UINT32 fourCC, DXGI_FORMAT *format)
{
    // Succeeds with an unknown format because AllocImpl makes a buffer for this code, and a buffer
    // has no texture format.
    if (fourCC == NUQ_FOURCC_P8)
    {
        *format = DXGI_FORMAT_UNKNOWN;
        return true;
    }
    for (const FormatRow &row : kFormats)
        if (row.fourCC == fourCC)
        {
            *format = row.format;
            return true;
        }
    return false;
}

UINT64 IdOf(nuqMemId mid)
{
    return reinterpret_cast<UINT64>(mid);
}

// The plain id and the access flags of a possibly tagged id.
UINT64 Untag(nuqMemId mid, BYTE *access)
{
    *access = 0;
    const UINT64 v = IdOf(mid);
    if ((v & kTagBit) == 0)
        return v;
    // The struct is read again on each call, so it must outlive every use of the tagged id.
    const auto *tagged = reinterpret_cast<const D3D11FrameAllocator::TaggedMemId *>(v & ~kTagBit);
    // A tag around a null pointer yields id 0, which FindFrame never finds.
    if (tagged == nullptr)
        return 0;
    *access = tagged->access;
    return tagged->mid;
}

// A non-zero flag byte without the bit skips that copy.
bool Copies(BYTE access, BYTE bit)
{
    // A plain id arrives here with 0 and gets both copies. With only kCopyOnLock set, the lock
    // copies the frame in and the unlock discards the CPU's changes.
    return access == 0 || (access & bit) != 0;
}

} // namespace

// Takes no ownership; Untag reverses it by clearing the bit.
nuqMemId D3D11FrameAllocator::Tag(TaggedMemId *tagged)
{
    return reinterpret_cast<nuqMemId>(reinterpret_cast<UINT64>(tagged) | kTagBit);
}

D3D11FrameAllocator::~D3D11FrameAllocator()
{
    // The qualified name makes the static binding plain: in a destructor an override in a derived
    // class would no longer be reached.
    D3D11FrameAllocator::Close();
}

nuqStatus D3D11FrameAllocator::Init(nuqAllocatorParams *params)
{
    // The cast rejects parameters meant for another kind of allocator, not only a null pointer.
    auto *d3d = dynamic_cast<D3D11AllocatorParams *>(params);
    if (d3d == nullptr || d3d->pDevice == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    m_initParams.pDevice = d3d->pDevice;
    m_initParams.bUseSingleTexture = d3d->bUseSingleTexture;
    // GetImmediateContext adds a reference, so the context of an earlier Init has to be released
    // first or it would leak.
    SafeRelease(m_pDeviceContext);
    m_initParams.pDevice->GetImmediateContext(&m_pDeviceContext);
    return NUQ_ERR_NONE;
}

ID3D11Device *D3D11FrameAllocator::GetDevice()
{
    return m_initParams.pDevice;
}

nuqStatus D3D11FrameAllocator::Close()
{
    // The caller's texture goes back before anything is released: releasing it here would drop a reference
    // this allocator never took, and the own texture would never be released.
    nuqStatus st = RestoreTexture();
    BaseFrameAllocator::Close();
    for (TextureResource &resource : m_resourcesByRequest)
        ReleaseResource(resource);
    // The map points at these records, so both are emptied together. The status returned is that
    // of restoring the texture; the clean-up runs whatever it was.
    m_resourcesByRequest.clear();
    m_memIdMap.clear();
    SafeRelease(m_pDeviceContext);
    return st;
}

nuqStatus D3D11FrameAllocator::CheckRequestType(nuqFrameAllocRequest *request)
{
    nuqStatus st = BaseFrameAllocator::CheckRequestType(request);
    if (st != NUQ_ERR_NONE)
        return st;
    // One of the two target types is enough; a request for neither, such as system memory, is
    // unsupported.
    return (request->Type & (NUQ_MEMTYPE_DXVA2_DECODER_TARGET | NUQ_MEMTYPE_VIDEO_PROCESSOR_TARGET)) != 0
               ? NUQ_ERR_NONE
               : NUQ_ERR_UNSUPPORTED;
}

// Creates the textures for one request, numbers its frames and records them. Until the record is
// moved into m_resourcesByRequest the local one holds the only references, so each failing exit
// has to release them itself.
nuqStatus D3D11FrameAllocator::AllocImpl(nuqFrameAllocRequest *request, nuqFrameAllocResponse *response)
{
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    if (!FindFormat(request->Info.FourCC, &format))
        return NUQ_ERR_UNSUPPORTED;
    ID3D11Device *device = m_initParams.pDevice;
    if (device == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    const UINT16 count = request->NumFrameSuggested;

    TextureResource resource;
    try
    {
        if (request->Info.FourCC == NUQ_FOURCC_P8)
        {
            D3D11_BUFFER_DESC desc = {};
            desc.ByteWidth = UINT(request->Info.Width) * request->Info.Height;
            // A staging buffer that the CPU can read needs no separate staging copy; the empty
            // stagingTextures list is how LockFrame recognises this case.
            desc.Usage = D3D11_USAGE_STAGING;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            ID3D11Buffer *buffer = nullptr;
            if (FAILED(device->CreateBuffer(&desc, nullptr, &buffer)))
                return NUQ_ERR_MEMORY_ALLOC;
            resource.textures.push_back(buffer);
        }
        else
        {
            D3D11_TEXTURE2D_DESC desc = {};
            desc.Width = request->Info.Width;
            // Rounds up to the next multiple of 32 above the height: 1080 becomes 1088, and 1088
            // becomes 1120. LockFrame computes its chroma offsets from this height, not from the
            // requested one.
            desc.Height = (UINT(request->Info.Height) + 32) & ~31u;
            desc.MipLevels = 1;
            // Either one texture with a slice per frame or one single-slice texture per frame;
            // FindFrame covers both.
            desc.ArraySize = m_initParams.bUseSingleTexture ? count : 1;
            desc.Format = format;
            desc.SampleDesc.Count = 1;
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = D3D11_BIND_DECODER;
            const bool renderTarget =
                ((request->Type & NUQ_MEMTYPE_FROM_VPPIN) != 0 && format == DXGI_FORMAT_YUY2) ||
                (request->Type & (NUQ_MEMTYPE_VIDEO_PROCESSOR_TARGET | NUQ_MEMTYPE_FROM_VPPOUT)) != 0;
            if (renderTarget)
            {
                // Replaces the decoder binding rather than adding to it.
                desc.BindFlags = D3D11_BIND_RENDER_TARGET;
                // A render target array may have two slices at most, so a single-texture request
                // for four such frames fails.
                if (desc.ArraySize > 2)
                    return NUQ_ERR_MEMORY_ALLOC;
            }
            if (format == DXGI_FORMAT_P8)
                desc.BindFlags = 0;

            // Returning an error code bypasses the catch block, so the raw COM pointers collected
            // so far are released here.
            auto releaseAll = [&resource] {
                for (ID3D11Resource *&t : resource.textures)
                    SafeRelease(t);
                for (ID3D11Texture2D *&t : resource.stagingTextures)
                    SafeRelease(t);
            };
            // Eight frames give 8 / 8 = 1 texture in the single-texture layout and 8 / 1 = 8
            // otherwise.
            const UINT textures = count / desc.ArraySize;
            for (UINT i = 0; i < textures; ++i)
            {
                ID3D11Texture2D *texture = nullptr;
                if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture)))
                {
                    releaseAll();
                    return NUQ_ERR_MEMORY_ALLOC;
                }
                resource.textures.push_back(texture);
            }
            // Lock fills the staging texture from the CPU and unlock copies it back: it is read and written.
            desc.ArraySize = 1;
            desc.Usage = D3D11_USAGE_STAGING;
            desc.BindFlags = 0;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
            // There is one single-slice staging texture per frame in both layouts, so they are
            // indexed by the frame's offset and several frames can be locked at once.
            for (UINT i = 0; i < count; ++i)
            {
                ID3D11Texture2D *staging = nullptr;
                if (FAILED(device->CreateTexture2D(&desc, nullptr, &staging)))
                {
                    releaseAll();
                    return NUQ_ERR_MEMORY_ALLOC;
                }
                resource.stagingTextures.push_back(staging);
            }
        }

        // Ids continue after the last request's: four frames take 1 to 4, and the next three take
        // 5 to 7. Released records keep their ids, so a number is not reused until ReleaseResponse
        // or Close empties the list.
        UINT64 first = 1;
        if (!m_resourcesByRequest.empty() && !m_resourcesByRequest.back().outerMids.empty())
            first = IdOf(m_resourcesByRequest.back().outerMids.back()) + 1;
        for (UINT16 i = 0; i < count; ++i)
            resource.outerMids.push_back(reinterpret_cast<nuqMemId>(first + i));
        resource.bAlloc = true;
        m_resourcesByRequest.push_back(std::move(resource));
        // The map keeps this address for every frame of the request, so m_resourcesByRequest has
        // to be a container that does not move its elements as it grows.
        TextureResource *stored = &m_resourcesByRequest.back();
        // Keeps the rule that id n sits at index n - 1.
        m_memIdMap.resize(first - 1, nullptr);
        m_memIdMap.insert(m_memIdMap.end(), count, stored);
        // The response borrows the record's own id array, which is valid only until the records
        // are cleared.
        response->mids = stored->outerMids.data();
        response->NumFrameActual = count;
    }
    catch (const std::bad_alloc &)
    {
        for (ID3D11Resource *&t : resource.textures)
            SafeRelease(t);
        for (ID3D11Texture2D *&t : resource.stagingTextures)
            SafeRelease(t);
        return NUQ_ERR_MEMORY_ALLOC;
    }
    return NUQ_ERR_NONE;
}

// Turns a plain id into its texture and subresource; an empty result means unknown or released.
// Take ids 5 to 8 and look up 7, which has offset 2: with four textures it is texture 2 % 4 = 2,
// subresource 2 / 4 = 0, and with one array texture it is texture 0, subresource 2. Slice and
// subresource numbers agree because there is one mip level.
D3D11FrameAllocator::UniqueResource D3D11FrameAllocator::FindFrame(nuqMemId mid)
{
    UniqueResource found;
    const UINT64 id = IdOf(mid);
    if (id == 0 || id > m_memIdMap.size())
        return found;
    TextureResource *resource = m_memIdMap[id - 1];
    // Ids outlast their textures, so a released record is still reached through the map and must
    // be turned away here.
    if (resource == nullptr || !resource->bAlloc || resource->outerMids.empty() || resource->textures.empty())
        return found;
    const UINT64 offset = id - IdOf(resource->outerMids.front());
    const size_t count = resource->textures.size();
    found.resource = resource;
    found.texture = resource->textures[offset % count];
    found.subresource = static_cast<UINT>(offset / count);
    found.frame = static_cast<UINT>(offset);
    return found;
}

// Gives the CPU pointers into a frame. They stay valid until UnlockFrame, which should get the
// same id, since the copy flags are read from it again there.
nuqStatus D3D11FrameAllocator::LockFrame(nuqMemId mid, nuqFrameData *ptr)
{
    BYTE access = 0;
    UniqueResource frame = FindFrame(reinterpret_cast<nuqMemId>(Untag(mid, &access)));
    if (frame.texture == nullptr || ptr == nullptr || m_pDeviceContext == nullptr)
        return NUQ_ERR_LOCK_MEMORY;

    D3D11_MAPPED_SUBRESOURCE mapped = {};
    UINT height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_P8;
    if (!frame.resource->stagingTextures.empty())
    {
        ID3D11Texture2D *staging = frame.resource->stagingTextures[frame.frame];
        D3D11_TEXTURE2D_DESC desc = {};
        staging->GetDesc(&desc);
        if (desc.Format != DXGI_FORMAT_NV12 && desc.Format != DXGI_FORMAT_420_OPAQUE &&
            desc.Format != DXGI_FORMAT_YUY2 && desc.Format != DXGI_FORMAT_P8)
            return NUQ_ERR_LOCK_MEMORY;
        format = desc.Format;
        height = desc.Height;
        if (Copies(access, kCopyOnLock))
            m_pDeviceContext->CopySubresourceRegion(staging, 0, 0, 0, 0, frame.texture, frame.subresource, nullptr);
        // A lock that copies nothing back is only read: mapped for reading, the staging copy can go on sharing the
        // frame's storage. One that copies back is written through the map.
        const D3D11_MAP type = Copies(access, kCopyOnUnlock) ? D3D11_MAP_READ_WRITE : D3D11_MAP_READ;
        HRESULT hr;
        // The copy above is only queued, so the map is retried until the GPU has finished it. This
        // spins on the calling thread; any other error ends the loop.
        do
            hr = m_pDeviceContext->Map(staging, 0, type, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped);
        while (hr == DXGI_ERROR_WAS_STILL_DRAWING);
        if (FAILED(hr))
            return NUQ_ERR_LOCK_MEMORY;
    }
    else
    {
        // Without a staging texture the resource is mapped directly and for reading only. The
        // format stays P8, so just the Y pointer is set.
        if (FAILED(m_pDeviceContext->Map(frame.texture, frame.subresource, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT,
                                         &mapped)))
            return NUQ_ERR_LOCK_MEMORY;
    }

    BYTE *d = static_cast<BYTE *>(mapped.pData);
    // Size of the luma plane including padding: 1088 rows at a pitch of 2048 put the chroma
    // 2228224 bytes in. Using the picture's width or height instead would point into the luma.
    const size_t plane = size_t(height) * mapped.RowPitch;
    switch (format)
    {
    case DXGI_FORMAT_NV12:
        ptr->Y = d;
        ptr->UV = d + plane;
        // U and V bytes alternate in one plane, so V starts one byte after U.
        ptr->V = ptr->UV + 1;
        break;
    case DXGI_FORMAT_420_OPAQUE:
        ptr->Y = d;
        // V comes before U in this layout, and each has half the pitch and half the rows, hence a
        // quarter of the luma size.
        ptr->V = d + plane;
        ptr->U = ptr->V + plane / 4;
        break;
    case DXGI_FORMAT_YUY2:
        ptr->Y = d;
        // Pixel pairs are packed as Y, U, Y, V, which puts the first U at byte 1 and the first V
        // at byte 3.
        ptr->U = d + 1;
        ptr->V = d + 3;
        break;
    default:
        ptr->Y = d;
        ptr->U = nullptr;
        ptr->V = nullptr;
        break;
    }
    ptr->Pitch = static_cast<UINT16>(mapped.RowPitch);
    return NUQ_ERR_NONE;
}

nuqStatus D3D11FrameAllocator::UnlockFrame(nuqMemId mid, nuqFrameData *ptr)
{
    BYTE access = 0;
    UniqueResource frame = FindFrame(reinterpret_cast<nuqMemId>(Untag(mid, &access)));
    if (frame.texture == nullptr || m_pDeviceContext == nullptr)
        return NUQ_ERR_LOCK_MEMORY;
    if (!frame.resource->stagingTextures.empty())
    {
        ID3D11Texture2D *staging = frame.resource->stagingTextures[frame.frame];
        // Must come before the copy, because Direct3D 11 does not allow a mapped resource to take
        // part in one.
        m_pDeviceContext->Unmap(staging, 0);
        if (Copies(access, kCopyOnUnlock))
            m_pDeviceContext->CopySubresourceRegion(frame.texture, frame.subresource, 0, 0, 0, staging, 0, nullptr);
    }
    else
        m_pDeviceContext->Unmap(frame.texture, frame.subresource);
    if (ptr != nullptr)
    {
        // Clears the pointers, which are dead after the unmap, so that a late use fails at once.
        ptr->Pitch = 0;
        ptr->Y = nullptr;
        ptr->U = nullptr;
        ptr->V = nullptr;
        ptr->A = nullptr;
    }
    return NUQ_ERR_NONE;
}

// Writes two entries, so handle must point to room for both. No reference is added: the texture
// stays the allocator's and is valid until its request is released.
nuqStatus D3D11FrameAllocator::GetFrameHDL(nuqMemId mid, nuqHDL *handle)
{
    if (handle == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    BYTE access = 0;
    UniqueResource frame = FindFrame(reinterpret_cast<nuqMemId>(Untag(mid, &access)));
    if (frame.texture == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    // The handle is a pair: the texture, then the subresource index.
    handle[0] = frame.texture;
    handle[1] = reinterpret_cast<nuqHDL>(static_cast<UINT_PTR>(frame.subresource));
    return NUQ_ERR_NONE;
}

// Drops the textures but keeps the record and its ids, so later requests do not reuse the numbers
// and FindFrame can refuse them.
void D3D11FrameAllocator::ReleaseResource(TextureResource &resource)
{
    for (ID3D11Resource *&t : resource.textures)
        SafeRelease(t);
    for (ID3D11Texture2D *&t : resource.stagingTextures)
        SafeRelease(t);
    resource.textures.clear();
    resource.stagingTextures.clear();
    resource.bAlloc = false;
}

// Releases the whole request that the first id belongs to, whatever the count in the response
// says.
nuqStatus D3D11FrameAllocator::ReleaseResponse(nuqFrameAllocResponse *response)
{
    if (response == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (response->mids == nullptr || response->NumFrameActual == 0)
        return NUQ_ERR_NONE;
    // The ids are looked up without untagging, so the response must carry the plain ones that
    // AllocImpl returned.
    UniqueResource frame = FindFrame(response->mids[0]);
    if (frame.texture == nullptr)
        return NUQ_ERR_NULL_PTR;
    // A texture put in place by the caller must not be released with the allocator's own.
    if (m_bReplaced && m_replacedIndex < m_memIdMap.size() && m_memIdMap[m_replacedIndex] == frame.resource)
        RestoreTexture();
    ReleaseResource(*frame.resource);
    bool anyAllocated = false;
    for (const TextureResource &r : m_resourcesByRequest)
        anyAllocated = anyAllocated || r.bAlloc;
    // Records are dropped only when no request is live, since the map and the responses point into
    // them. Numbering then starts again at 1.
    if (!anyAllocated)
    {
        m_resourcesByRequest.clear();
        m_memIdMap.clear();
    }
    return NUQ_ERR_NONE;
}

// Writes CPU pixels straight into the frame's texture. The staging copy is not touched, so the new
// pixels reach a later lock only if that lock copies.
nuqStatus D3D11FrameAllocator::UploadFrame(nuqMemId mid, const D3D11_BOX &box, const BYTE *data, UINT pitch)
{
    BYTE access = 0;
    UniqueResource frame = FindFrame(reinterpret_cast<nuqMemId>(Untag(mid, &access)));
    if (frame.texture == nullptr || m_pDeviceContext == nullptr)
        return NUQ_ERR_NOT_FOUND;
    if (data == nullptr)
        return NUQ_ERR_NULL_PTR;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    frame.texture->GetType(&dimension);
    // The cast below is valid for 2D textures only; a P8 request holds a buffer and stops here.
    if (dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return NUQ_ERR_UNSUPPORTED;
    D3D11_TEXTURE2D_DESC desc = {};
    static_cast<ID3D11Texture2D *>(frame.texture)->GetDesc(&desc);
    const bool twoPlanes = desc.Format == DXGI_FORMAT_NV12 || desc.Format == DXGI_FORMAT_P010;
    // Right and bottom are exclusive, so a box may end exactly at the texture's edge. Formats with
    // half-resolution chroma need an even left and top, or the box would begin inside a chroma
    // sample.
    if (box.left >= box.right || box.top >= box.bottom || box.right > desc.Width || box.bottom > desc.Height ||
        box.front != 0 || box.back != 1 || pitch < OrvexD3D11RowBytes(desc.Format, box.right - box.left) ||
        (twoPlanes && ((box.left | box.top) & 1) != 0))
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    // Direct3D takes its copy of the data during this call, so the caller may reuse the buffer on
    // return.
    m_pDeviceContext->UpdateSubresource(frame.texture, frame.subresource, &box, data, pitch, 0);
    return NUQ_ERR_NONE;
}

// Puts a caller's texture behind an existing id until RestoreTexture. No reference is taken, so
// the caller must keep it alive that long. The id has to be a plain one.
nuqStatus D3D11FrameAllocator::ReplaceTexture(nuqMemId mid, ID3D11Texture2D *texture)
{
    const UINT64 index = IdOf(mid) - 1;
    if (IdOf(mid) == 0 || index >= m_memIdMap.size() || m_memIdMap[index] == nullptr)
        return NUQ_ERR_NOT_FOUND;
    TextureResource *resource = m_memIdMap[index];
    // With exactly one texture, slot 0 is certain to be the one this id uses; a request spread
    // over several textures is refused.
    if (resource->textures.size() != 1)
        return NUQ_ERR_UNSUPPORTED;
    // Only one original can be remembered, so an earlier replacement is undone first; otherwise
    // its original would be lost.
    if (m_bReplaced)
        RestoreTexture();
    m_pReplacedTexture = resource->textures[0];
    m_replacedIndex = static_cast<size_t>(index);
    m_bReplaced = true;
    resource->textures[0] = texture;
    return NUQ_ERR_NONE;
}

nuqStatus D3D11FrameAllocator::RestoreTexture()
{
    // Having nothing to restore counts as success, which lets Close call this unconditionally.
    if (!m_bReplaced)
        return NUQ_ERR_NONE;
    if (m_replacedIndex >= m_memIdMap.size() || m_memIdMap[m_replacedIndex] == nullptr ||
        m_memIdMap[m_replacedIndex]->textures.size() != 1)
        return NUQ_ERR_NOT_FOUND;
    m_memIdMap[m_replacedIndex]->textures[0] = m_pReplacedTexture;
    m_pReplacedTexture = nullptr;
    m_bReplaced = false;
    return NUQ_ERR_NONE;
}

namespace Nuq
{

// Creates a device that supports video and is protected for use from several threads. The pointer
// stays null on every failure, and on success the caller owns one reference.
HRESULT CreateVideoDevice(IDXGIAdapter *adapter, ID3D11Device **device)
{
    if (device == nullptr)
        return E_POINTER;
    *device = nullptr;
    // Without an adapter the driver type must name one: the platform refuses "unknown" there.
    const D3D_DRIVER_TYPE driverType = adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_9_3};
    HRESULT hr = E_FAIL;
    ComPtr<ID3D11Device> created;
    // Each level is tried in a call of its own, so a device that is created but lacks the video
    // interface does not end the search; the next level still gets its turn.
    for (D3D_FEATURE_LEVEL level : levels)
    {
        ComPtr<ID3D11Device> candidate;
        D3D_FEATURE_LEVEL got = level;
        hr =
            D3D11CreateDevice(adapter, driverType, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &candidate, &got, nullptr);
        if (FAILED(hr))
            continue;
        ComPtr<ID3D11VideoDevice> video;
        hr = candidate->QueryInterface(IID_ID3D11VideoDevice, reinterpret_cast<void **>(video.GetAddressOf()));
        if (SUCCEEDED(hr))
        {
            created = candidate;
            break;
        }
    }
    // The code returned is that of the last attempt, from either the creation or the interface
    // query.
    if (!created)
        return hr;

    UINT token = 0;
    ComPtr<IMFDXGIDeviceManager> manager;
    hr = MFCreateDXGIDeviceManager(&token, &manager);
    if (SUCCEEDED(hr))
        hr = manager->ResetDevice(created.Get(), token);
    if (SUCCEEDED(hr))
    {
        ComPtr<ID3D10Multithread> multithread;
        hr = created->QueryInterface(IID_ID3D10Multithread, reinterpret_cast<void **>(multithread.GetAddressOf()));
        // Makes Direct3D serialise calls from different threads; the immediate context is not
        // thread-safe without it.
        if (SUCCEEDED(hr))
            multithread->SetMultithreadProtected(TRUE);
    }
    if (SUCCEEDED(hr))
        *device = created.Detach();
    return hr;
}

namespace
{
nuqStatus PassUnsupportedAlloc(void *, nuqFrameAllocRequest *, nuqFrameAllocResponse *)
{
    return NUQ_ERR_UNSUPPORTED;
}
nuqStatus PassUnsupportedLock(void *, nuqMemId, nuqFrameData *)
{
    return NUQ_ERR_UNSUPPORTED;
}
nuqStatus PassGetHDL(void *, nuqMemId mid, nuqHDL *handle)
{
    if (handle == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    // The id is itself the texture here, so it is passed on with subresource 0, in the same pair
    // layout as GetFrameHDL.
    handle[0] = mid;
    handle[1] = nullptr;
    return NUQ_ERR_NONE;
}
nuqStatus PassUnsupportedFree(void *, nuqFrameAllocResponse *)
{
    return NUQ_ERR_UNSUPPORTED;
}
} // namespace

// Lock and unlock share one function, as both have the same signature and both refuse. Only the
// handle lookup works, so frames must be created and freed by their owner.
const nuqFrameAllocator PassThroughAllocator = {
    {}, nullptr, PassUnsupportedAlloc, PassUnsupportedLock, PassUnsupportedLock, PassGetHDL, PassUnsupportedFree};

} // namespace Nuq
