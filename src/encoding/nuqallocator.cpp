#include "encoding/nuqallocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

constexpr char kBufferTag[4] = {'B', 'U', 'F', 'F'};
constexpr char kFrameTag[4] = {'F', 'R', 'M', 'E'};

template <class T> T *Self(void *pthis)
{
    return static_cast<T *>(pthis);
}

nuqStatus FrameAlloc(void *pthis, nuqFrameAllocRequest *request, nuqFrameAllocResponse *response)
{
    return pthis == nullptr ? NUQ_ERR_MEMORY_ALLOC : Self<NuqFrameAllocator>(pthis)->AllocFrames(request, response);
}
nuqStatus FrameLock(void *pthis, nuqMemId mid, nuqFrameData *ptr)
{
    return pthis == nullptr ? NUQ_ERR_MEMORY_ALLOC : Self<NuqFrameAllocator>(pthis)->LockFrame(mid, ptr);
}
nuqStatus FrameUnlock(void *pthis, nuqMemId mid, nuqFrameData *ptr)
{
    return pthis == nullptr ? NUQ_ERR_MEMORY_ALLOC : Self<NuqFrameAllocator>(pthis)->UnlockFrame(mid, ptr);
}
nuqStatus FrameGetHDL(void *pthis, nuqMemId mid, nuqHDL *handle)
{
    return pthis == nullptr ? NUQ_ERR_MEMORY_ALLOC : Self<NuqFrameAllocator>(pthis)->GetFrameHDL(mid, handle);
}
nuqStatus FrameFree(void *pthis, nuqFrameAllocResponse *response)
{
    return pthis == nullptr ? NUQ_ERR_MEMORY_ALLOC : Self<NuqFrameAllocator>(pthis)->FreeFrames(response);
}

nuqStatus BufferAlloc(void *pthis, UINT32 size, UINT16 type, nuqMemId *mid)
{
    return pthis == nullptr ? NUQ_ERR_MEMORY_ALLOC : Self<NuqBufferAllocator>(pthis)->AllocBuffer(size, type, mid);
}
nuqStatus BufferLock(void *pthis, nuqMemId mid, BYTE **ptr)
{
    return pthis == nullptr ? NUQ_ERR_MEMORY_ALLOC : Self<NuqBufferAllocator>(pthis)->LockBuffer(mid, ptr);
}
nuqStatus BufferUnlock(void *pthis, nuqMemId mid)
{
    return pthis == nullptr ? NUQ_ERR_MEMORY_ALLOC : Self<NuqBufferAllocator>(pthis)->UnlockBuffer(mid);
}
nuqStatus BufferFree(void *pthis, nuqMemId mid)
{
    return pthis == nullptr ? NUQ_ERR_MEMORY_ALLOC : Self<NuqBufferAllocator>(pthis)->FreeBuffer(mid);
}

bool IsBuffer(nuqMemId mid)
{
    return mid != nullptr && std::memcmp(mid, kBufferTag, sizeof(kBufferTag)) == 0;
}

// Bits per pixel of a system-memory frame's size, 0 for a FourCC without a layout.
UINT32 FrameBits(UINT32 fourCC)
{
    switch (fourCC)
    {
    case NUQ_FOURCC_NV12:
    case NUQ_FOURCC_YV12:
        return 12;
    case NUQ_FOURCC_YUY2:
        return 16;
    case NUQ_FOURCC_RGB3:
        return 24;
    case NUQ_FOURCC_RGB4:
        return 32;
    default:
        return 0;
    }
}

UINT16 Align32(UINT16 v)
{
    return static_cast<UINT16>((v + 31) & ~31);
}

} // namespace

NuqFrameAllocator::NuqFrameAllocator() : m_table{}
{
    m_table.pthis = this;
    m_table.Alloc = FrameAlloc;
    m_table.Lock = FrameLock;
    m_table.Unlock = FrameUnlock;
    m_table.GetHDL = FrameGetHDL;
    m_table.Free = FrameFree;
}

NuqBufferAllocator::NuqBufferAllocator() : m_table{}
{
    m_table.pthis = this;
    m_table.Alloc = BufferAlloc;
    m_table.Lock = BufferLock;
    m_table.Unlock = BufferUnlock;
    m_table.Free = BufferFree;
}

// --- BaseFrameAllocator ---

nuqStatus BaseFrameAllocator::AllocFrames(nuqFrameAllocRequest *request, nuqFrameAllocResponse *response)
{
    if (request == nullptr || response == nullptr || request->NumFrameSuggested == 0)
        return NUQ_ERR_MEMORY_ALLOC;
    if (CheckRequestType(request) != NUQ_ERR_NONE)
        return NUQ_ERR_UNSUPPORTED;

    const UINT16 shared = NUQ_MEMTYPE_FROM_DECODE | NUQ_MEMTYPE_SHARED_FRAME;
    if ((request->Type & shared) == shared)
    {
        if (m_sharedCount != 0)
        {
            if (request->NumFrameMin > m_sharedResponse.NumFrameActual)
                return NUQ_ERR_MEMORY_ALLOC;
            ++m_sharedCount;
            *response = m_sharedResponse;
            return NUQ_ERR_NONE;
        }
        nuqStatus st = AllocImpl(request, response);
        if (st == NUQ_ERR_NONE)
        {
            m_sharedResponse = *response;
            m_sharedCount = 1;
            m_sharedType = static_cast<UINT16>(request->Type & NUQ_MEMTYPE_ORIGIN_MASK);
        }
        return st;
    }

    try
    {
        m_responses.push_back(nuqFrameAllocResponse{});
    }
    catch (const std::bad_alloc &)
    {
        return NUQ_ERR_MEMORY_ALLOC;
    }
    nuqStatus st = AllocImpl(request, response);
    if (st == NUQ_ERR_NONE)
        m_responses.back() = *response;
    else
        m_responses.pop_back();
    return st;
}

nuqStatus BaseFrameAllocator::FreeFrames(nuqFrameAllocResponse *response)
{
    if (response == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (m_sharedCount != 0 && IsSame(response, &m_sharedResponse))
    {
        if (--m_sharedCount != 0)
            return NUQ_ERR_NONE;
        nuqStatus st = ReleaseResponse(response);
        m_sharedType = 0;
        m_sharedResponse = {};
        return st;
    }
    for (auto it = m_responses.begin(); it != m_responses.end(); ++it)
    {
        if (IsSame(response, &*it))
        {
            nuqStatus st = ReleaseResponse(response);
            m_responses.erase(it);
            return st;
        }
    }
    return NUQ_ERR_INVALID_HANDLE;
}

bool BaseFrameAllocator::IsSame(const nuqFrameAllocResponse *a, const nuqFrameAllocResponse *b)
{
    return a != nullptr && b != nullptr && a->mids != nullptr && b->mids != nullptr && a->mids[0] == b->mids[0] &&
           a->NumFrameActual == b->NumFrameActual;
}

nuqStatus BaseFrameAllocator::CheckRequestType(nuqFrameAllocRequest *request)
{
    if (request == nullptr)
        return NUQ_ERR_NULL_PTR;
    return (request->Type & NUQ_MEMTYPE_ORIGIN_MASK) != 0 ? NUQ_ERR_NONE : NUQ_ERR_UNSUPPORTED;
}

nuqStatus BaseFrameAllocator::Close()
{
    if (m_sharedCount != 0)
        ReleaseResponse(&m_sharedResponse);
    m_sharedCount = 0;
    m_sharedType = 0;
    m_sharedResponse = {};
    while (!m_responses.empty())
    {
        ReleaseResponse(&m_responses.back());
        m_responses.pop_back();
    }
    return NUQ_ERR_NONE;
}

// --- SysMemBufferAllocator ---

nuqStatus SysMemBufferAllocator::AllocBuffer(UINT32 size, UINT16 type, nuqMemId *mid)
{
    if (mid == nullptr)
        return NUQ_ERR_NULL_PTR;
    if ((type & NUQ_MEMTYPE_SYSTEM_MEMORY) == 0)
        return NUQ_ERR_UNSUPPORTED;
    if (size > UINT32(0xFFFFFFFF) - kHeaderSize)
        return NUQ_ERR_MEMORY_ALLOC;
    BYTE *block = static_cast<BYTE *>(std::calloc(size_t(size) + kHeaderSize, 1));
    if (block == nullptr)
        return NUQ_ERR_MEMORY_ALLOC;
    std::memcpy(block, kBufferTag, sizeof(kBufferTag));
    std::memcpy(block + 4, &size, sizeof(size));
    std::memcpy(block + 8, &type, sizeof(type));
    *mid = block;
    return NUQ_ERR_NONE;
}

nuqStatus SysMemBufferAllocator::LockBuffer(nuqMemId mid, BYTE **ptr)
{
    if (ptr == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (!IsBuffer(mid))
        return NUQ_ERR_INVALID_HANDLE;
    *ptr = static_cast<BYTE *>(mid) + kHeaderSize;
    return NUQ_ERR_NONE;
}

nuqStatus SysMemBufferAllocator::UnlockBuffer(nuqMemId mid)
{
    return IsBuffer(mid) ? NUQ_ERR_NONE : NUQ_ERR_INVALID_HANDLE;
}

nuqStatus SysMemBufferAllocator::FreeBuffer(nuqMemId mid)
{
    if (!IsBuffer(mid))
        return NUQ_ERR_INVALID_HANDLE;
    std::free(mid);
    return NUQ_ERR_NONE;
}

// --- SysMemFrameAllocator ---

SysMemFrameAllocator::~SysMemFrameAllocator()
{
    SysMemFrameAllocator::Close();
}

nuqStatus SysMemFrameAllocator::Init(nuqAllocatorParams *params)
{
    if (params != nullptr)
    {
        auto *sys = dynamic_cast<SysMemAllocatorParams *>(params);
        if (sys == nullptr)
            return NUQ_ERR_NOT_INITIALIZED;
        m_pBufferAllocator = sys->pBufferAllocator;
        m_bOwnBufferAllocator = false;
    }
    if (m_pBufferAllocator == nullptr)
    {
        m_pBufferAllocator = new (std::nothrow) SysMemBufferAllocator();
        if (m_pBufferAllocator == nullptr)
            return NUQ_ERR_MEMORY_ALLOC;
        m_bOwnBufferAllocator = true;
    }
    return NUQ_ERR_NONE;
}

nuqStatus SysMemFrameAllocator::Close()
{
    nuqStatus st = BaseFrameAllocator::Close();
    if (m_bOwnBufferAllocator)
        delete m_pBufferAllocator;
    m_pBufferAllocator = nullptr;
    m_bOwnBufferAllocator = false;
    return st;
}

nuqStatus SysMemFrameAllocator::CheckRequestType(nuqFrameAllocRequest *request)
{
    nuqStatus st = BaseFrameAllocator::CheckRequestType(request);
    if (st != NUQ_ERR_NONE)
        return st;
    return (request->Type & NUQ_MEMTYPE_SYSTEM_MEMORY) != 0 ? NUQ_ERR_NONE : NUQ_ERR_UNSUPPORTED;
}

UINT32 SysMemFrameAllocator::FrameBufferSize(UINT32 fourCC, UINT16 width, UINT16 height)
{
    const UINT32 bits = FrameBits(fourCC);
    if (bits == 0)
        return 0;
    return UINT32(UINT64(bits) * Align32(width) * Align32(height) / 8) + kFrameHeaderSize;
}

nuqStatus SysMemFrameAllocator::AllocImpl(nuqFrameAllocRequest *request, nuqFrameAllocResponse *response)
{
    if (m_pBufferAllocator == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    const UINT32 size = FrameBufferSize(request->Info.FourCC, request->Info.Width, request->Info.Height);
    if (size == 0)
        return NUQ_ERR_UNSUPPORTED;
    auto *mids = static_cast<nuqMemId *>(std::calloc(request->NumFrameSuggested, sizeof(nuqMemId)));
    if (mids == nullptr)
        return NUQ_ERR_MEMORY_ALLOC;
    UINT16 made = 0;
    for (; made < request->NumFrameSuggested; ++made)
    {
        nuqMemId mid = nullptr;
        if (m_pBufferAllocator->AllocBuffer(size, request->Type, &mid) != NUQ_ERR_NONE)
            break;
        BYTE *data = nullptr;
        if (m_pBufferAllocator->LockBuffer(mid, &data) != NUQ_ERR_NONE)
        {
            m_pBufferAllocator->FreeBuffer(mid);
            break;
        }
        std::memcpy(data, kFrameTag, sizeof(kFrameTag));
        std::memcpy(data + 4, &request->Info, sizeof(request->Info));
        m_pBufferAllocator->UnlockBuffer(mid);
        mids[made] = mid;
    }
    if (made < request->NumFrameMin || made == 0)
    {
        // The frames made so far go back too: nobody else holds their ids.
        for (UINT16 i = 0; i < made; ++i)
            m_pBufferAllocator->FreeBuffer(mids[i]);
        std::free(mids);
        return NUQ_ERR_MEMORY_ALLOC;
    }
    response->mids = mids;
    response->NumFrameActual = made;
    return NUQ_ERR_NONE;
}

nuqStatus SysMemFrameAllocator::LockFrame(nuqMemId mid, nuqFrameData *ptr)
{
    if (m_pBufferAllocator == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    if (ptr == nullptr)
        return NUQ_ERR_NULL_PTR;
    BYTE *data = nullptr;
    nuqStatus st = m_pBufferAllocator->LockBuffer(mid, &data);
    if (st != NUQ_ERR_NONE)
        return st;
    if (std::memcmp(data, kFrameTag, sizeof(kFrameTag)) != 0)
    {
        m_pBufferAllocator->UnlockBuffer(mid);
        return NUQ_ERR_INVALID_HANDLE;
    }
    nuqFrameInfo info;
    std::memcpy(&info, data + 4, sizeof(info));
    const UINT16 w = Align32(info.Width);
    const UINT16 h = Align32(info.Height);
    BYTE *p = data + kFrameHeaderSize;
    switch (info.FourCC)
    {
    case NUQ_FOURCC_NV12:
        ptr->Pitch = w;
        ptr->Y = p;
        ptr->UV = p + size_t(w) * h;
        ptr->V = ptr->UV + 1;
        break;
    case NUQ_FOURCC_YV12:
        ptr->Pitch = w;
        ptr->Y = p;
        ptr->V = p + size_t(w) * h;
        ptr->U = ptr->V + size_t(h / 2) * (w / 2);
        break;
    case NUQ_FOURCC_YUY2:
        ptr->Pitch = static_cast<UINT16>(2 * w);
        ptr->Y = p;
        ptr->U = p + 1;
        ptr->V = p + 3;
        break;
    case NUQ_FOURCC_RGB3:
        ptr->Pitch = static_cast<UINT16>(3 * w);
        ptr->B = p;
        ptr->G = p + 1;
        ptr->R = p + 2;
        break;
    case NUQ_FOURCC_RGB4:
        ptr->Pitch = static_cast<UINT16>(4 * w);
        ptr->B = p;
        ptr->G = p + 1;
        ptr->R = p + 2;
        ptr->A = p + 3;
        break;
    default:
        m_pBufferAllocator->UnlockBuffer(mid);
        return NUQ_ERR_UNSUPPORTED;
    }
    return NUQ_ERR_NONE;
}

nuqStatus SysMemFrameAllocator::UnlockFrame(nuqMemId mid, nuqFrameData *ptr)
{
    if (m_pBufferAllocator == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    nuqStatus st = m_pBufferAllocator->UnlockBuffer(mid);
    if (st != NUQ_ERR_NONE)
        return st;
    if (ptr != nullptr)
    {
        ptr->Pitch = 0;
        ptr->Y = nullptr;
        ptr->U = nullptr;
        ptr->V = nullptr;
    }
    return NUQ_ERR_NONE;
}

nuqStatus SysMemFrameAllocator::GetFrameHDL(nuqMemId, nuqHDL *)
{
    return NUQ_ERR_UNSUPPORTED;
}

nuqStatus SysMemFrameAllocator::ReleaseResponse(nuqFrameAllocResponse *response)
{
    if (response == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (m_pBufferAllocator == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    if (response->mids != nullptr)
    {
        for (UINT16 i = 0; i < response->NumFrameActual; ++i)
        {
            if (response->mids[i] == nullptr)
                continue;
            nuqStatus st = m_pBufferAllocator->FreeBuffer(response->mids[i]);
            if (st != NUQ_ERR_NONE)
                return st;
            response->mids[i] = nullptr;
        }
        std::free(response->mids);
        response->mids = nullptr;
    }
    return NUQ_ERR_NONE;
}
