#include "encoding/mjpegencoder.h"

#include <platform/sync.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

constexpr nuqIMPL kImplementation = NUQ_IMPL_HARDWARE_ANY | NUQ_IMPL_VIA_D3D11;
constexpr UINT16 kNoSurface = 0xFFFF;
constexpr UINT32 kSurfaceWaitTries = 25000;
constexpr UINT32 kSurfaceWaitMs = 10;
constexpr int kLockBsAttempts = 100;
constexpr UINT32 kLockBsWaitMs = 10;

nuqVersion ApiVersion()
{
    nuqVersion v = {};
    v.Major = 1;
    v.Minor = 0;
    return v;
}

UINT16 Align(UINT32 value, UINT32 to)
{
    return static_cast<UINT16>((value + to - 1) / to * to);
}

} // namespace

HRESULT CMJpegEncoder::Create(CMJpegEncoder **encoder)
{
    if (encoder == nullptr)
        return E_POINTER;
    *encoder = new (std::nothrow) CMJpegEncoder();
    return *encoder != nullptr ? S_OK : E_OUTOFMEMORY;
}

CMJpegEncoder::CMJpegEncoder()
{
    m_params = {};
    m_params.reserved = 1;
    m_params.quality = 50;
    m_params.taskCount = 1;
}

CMJpegEncoder::~CMJpegEncoder()
{
    if (m_bInitialized)
        Close();
    delete m_pmfxENC;
    m_pmfxENC = nullptr;
    delete m_pmfxVPP;
    m_pmfxVPP = nullptr;
    DeleteFrames();
    DeleteFrameAllocator();
    m_TaskPool.Close();
    if (m_mfxSession.handle() != nullptr)
        m_mfxSession.Close();
}

nuqStatus CMJpegEncoder::Init(const JpegParams *params, ID3D11Device *device)
{
    if (params == nullptr)
        return NUQ_ERR_NULL_PTR;
    m_params = *params;
    if (m_bInitialized)
        return NUQ_ERR_NONE;

    nuqVersion version = ApiVersion();
    nuqStatus st = NUQ_ERR_NONE;
    if (m_mfxSession.handle() == nullptr)
    {
        st = m_mfxSession.Init(kImplementation, &version);
        if (st < 0)
            return st;
    }

    if (device != nullptr)
    {
        m_pD3D11Device = device;
        m_pCallerDevice = device;
    }
    else if (m_pD3D11Device == nullptr || m_pD3D11Device == m_pCallerDevice)
    {
        m_pCallerDevice = nullptr;
        m_pD3D11Device = nullptr;
        if (FAILED(Nuq::CreateVideoDevice(nullptr, &m_pD3D11Device)))
            return NUQ_ERR_DEVICE_FAILED;
    }

    if (m_pMFXAllocator == nullptr && (st = CreateFrameAllocator()) < 0)
        return st;
    if ((st = SetEncodeParams()) < 0 || (st = SetVppParams()) < 0)
        return st;

    if (m_pmfxENC == nullptr)
    {
        m_pmfxENC = new (std::nothrow) NuqVideoENCODE(m_mfxSession.handle());
        if (m_pmfxENC == nullptr)
            return NUQ_ERR_MEMORY_ALLOC;
    }
    if (m_pmfxVPP == nullptr &&
        (m_params.inputWidth != m_params.outputWidth || m_params.inputHeight != m_params.outputHeight ||
         m_mfxVppParams.vpp.In.FourCC != m_mfxVppParams.vpp.Out.FourCC))
    {
        m_pmfxVPP = new (std::nothrow) NuqVideoVPP(m_mfxSession.handle());
        if (m_pmfxVPP == nullptr)
            return NUQ_ERR_MEMORY_ALLOC;
    }
    m_nTaskCount = m_params.taskCount;

    st = m_pmfxENC->Close();
    if (st == NUQ_ERR_NOT_INITIALIZED)
        st = NUQ_ERR_NONE;
    if (st < 0)
        return st;
    if (m_pmfxVPP != nullptr)
    {
        st = m_pmfxVPP->Close();
        if (st == NUQ_ERR_NOT_INITIALIZED)
            st = NUQ_ERR_NONE;
        if (st < 0)
            return st;
    }

    DeleteFrames();
    m_TaskPool.Close();
    if ((st = AllocFrames()) < 0)
        return st;

    st = m_pmfxENC->Init(&m_mfxEncParams);
    if (st == NUQ_WRN_PARTIAL_ACCELERATION)
        st = NUQ_ERR_NONE;
    if (st < 0)
        return st;
    if (m_pmfxVPP != nullptr)
    {
        st = m_pmfxVPP->Init(&m_mfxVppParams);
        if (st == NUQ_WRN_PARTIAL_ACCELERATION)
            st = NUQ_ERR_NONE;
        if (st < 0)
            return st;
    }

    const nuqFrameInfo &fi = m_mfxEncParams.mfx.FrameInfo;
    st = m_TaskPool.Init(&m_mfxSession, m_nTaskCount, UINT32(fi.Width) * fi.Height * 4);
    if (st < 0)
        return st;
    m_bInitialized = true;
    return st;
}

nuqStatus CMJpegEncoder::Reset()
{
    if (!m_bInitialized)
        return NUQ_ERR_NONE;
    Close();
    JpegParams params = m_params;
    return Init(&params, m_pCallerDevice);
}

nuqStatus CMJpegEncoder::SetParams(const JpegParams *params)
{
    if (params == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (params->inputWidth == m_params.inputWidth && params->inputHeight == m_params.inputHeight &&
        params->outputWidth == m_params.outputWidth && params->outputHeight == m_params.outputHeight &&
        params->quality == m_params.quality)
        return NUQ_ERR_NONE;
    m_params.inputWidth = params->inputWidth;
    m_params.inputHeight = params->inputHeight;
    m_params.outputWidth = params->outputWidth;
    m_params.outputHeight = params->outputHeight;
    m_params.quality = params->quality;
    return Reset();
}

nuqStatus CMJpegEncoder::SetEncodeParams()
{
    nuqInfoMFX &mfx = m_mfxEncParams.mfx;
    mfx.CodecId = NUQ_CODEC_JPEG;
    mfx.CodecProfile = 1;
    mfx.Interleaved = 1;
    mfx.Quality = m_params.quality;
    m_mfxEncParams.IOPattern = m_bUseVideoMemory ? NUQ_IOPATTERN_IN_VIDEO_MEMORY : NUQ_IOPATTERN_IN_SYSTEM_MEMORY;
    nuqFrameInfo &fi = mfx.FrameInfo;
    fi.FourCC = m_params.colorFormat == 1   ? UINT32(NUQ_FOURCC_YV12)
                : m_params.colorFormat == 2 ? UINT32(NUQ_FOURCC_YUY2)
                                            : UINT32(NUQ_FOURCC_NV12);
    fi.PicStruct = NUQ_PICSTRUCT_PROGRESSIVE;
    fi.ChromaFormat = NUQ_CHROMAFORMAT_YUV420;
    fi.CropX = 0;
    fi.CropY = 0;
    fi.CropW = m_params.inputWidth;
    fi.CropH = m_params.inputHeight;
    fi.Width = Align(m_params.inputWidth, 16);
    fi.Height = Align(m_params.inputHeight, 2);
    fi.FrameRateExtN = 30;
    fi.FrameRateExtD = 1;
    return NUQ_ERR_NONE;
}

nuqStatus CMJpegEncoder::SetVppParams()
{
    m_mfxVppParams.IOPattern = m_bUseVideoMemory
                                   ? UINT16(NUQ_IOPATTERN_IN_VIDEO_MEMORY | NUQ_IOPATTERN_OUT_VIDEO_MEMORY)
                                   : UINT16(NUQ_IOPATTERN_IN_SYSTEM_MEMORY | NUQ_IOPATTERN_OUT_SYSTEM_MEMORY);
    nuqFrameInfo &in = m_mfxVppParams.vpp.In;
    in.FourCC = NUQ_FOURCC_NV12;
    in.CropW = m_params.inputWidth;
    in.CropH = m_params.inputHeight;
    in.Width = Align(m_params.inputWidth, 16);
    in.Height = Align(m_params.inputHeight, 16);
    in.PicStruct = NUQ_PICSTRUCT_PROGRESSIVE;
    nuqFrameInfo &out = m_mfxVppParams.vpp.Out;
    out = in;
    out.Width = Align(m_params.inputWidth, 16);
    out.Height = Align(m_params.inputHeight, out.PicStruct == NUQ_PICSTRUCT_PROGRESSIVE ? 16 : 32);
    return NUQ_ERR_NONE;
}

nuqStatus CMJpegEncoder::CreateFrameAllocator()
{
    nuqStatus st = NUQ_ERR_NONE;
    if (m_bUseVideoMemory)
    {
        if (m_pD3D11Device == nullptr)
            return NUQ_ERR_NULL_PTR;
        st = m_mfxSession.SetHandle(NUQ_HANDLE_D3D11_DEVICE, m_pD3D11Device);
        if (st < 0)
            return st;
        auto *allocator = new (std::nothrow) D3D11FrameAllocator();
        m_pmfxAllocatorParams = new (std::nothrow) D3D11AllocatorParams();
        m_pMFXAllocator = allocator;
        if (allocator == nullptr || m_pmfxAllocatorParams == nullptr)
            return NUQ_ERR_MEMORY_ALLOC;
        m_pmfxAllocatorParams->pDevice = m_pD3D11Device;
        m_pmfxAllocatorParams->bUseSingleTexture = true;
        st = m_mfxSession.SetFrameAllocator(allocator->Table());
        if (st < 0)
            return st;
        m_bExternalAlloc = true;
    }
    else
    {
        m_pMFXAllocator = new (std::nothrow) SysMemFrameAllocator();
        if (m_pMFXAllocator == nullptr)
            return NUQ_ERR_MEMORY_ALLOC;
    }
    st = m_pMFXAllocator->Init(m_pmfxAllocatorParams);
    return st < 0 ? st : NUQ_ERR_NONE;
}

void CMJpegEncoder::DeleteFrameAllocator()
{
    delete m_pMFXAllocator;
    m_pMFXAllocator = nullptr;
    delete m_pmfxAllocatorParams;
    m_pmfxAllocatorParams = nullptr;
    m_bExternalAlloc = false;
    if (m_pCallerDevice == nullptr && m_pD3D11Device != nullptr)
        m_pD3D11Device->Release();
    m_pD3D11Device = nullptr;
}

nuqStatus CMJpegEncoder::AllocSurfaces(const nuqFrameAllocResponse &set, const nuqFrameInfo &format,
                                       nuqFrameSurface1 **out)
{
    auto *surfaces = new (std::nothrow) nuqFrameSurface1[set.NumFrameActual]();
    if (surfaces == nullptr)
        return NUQ_ERR_MEMORY_ALLOC;
    *out = surfaces;
    for (UINT16 i = 0; i < set.NumFrameActual; ++i)
    {
        surfaces[i].Info = format;
        if (m_bExternalAlloc)
            surfaces[i].Data.MemId = set.mids[i];
        else
        {
            nuqStatus st = m_pMFXAllocator->LockFrame(set.mids[i], &surfaces[i].Data);
            if (st < 0)
                return st;
        }
    }
    return NUQ_ERR_NONE;
}

nuqStatus CMJpegEncoder::AllocFrames()
{
    if (m_pmfxENC == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    if (m_pMFXAllocator == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    nuqFrameAllocRequest enc = {};
    nuqFrameAllocRequest vpp[2] = {};
    nuqStatus st = m_pmfxENC->QueryIOSurf(&m_mfxEncParams, &enc);
    if (st < 0)
        return st;
    if (m_pmfxVPP != nullptr && (st = m_pmfxVPP->QueryIOSurf(&m_mfxVppParams, vpp)) < 0)
        return st;

    const UINT16 tasks = m_nTaskCount;
    UINT16 n = 0;
    if (m_pmfxVPP != nullptr)
        n = static_cast<UINT16>(enc.NumFrameSuggested + std::max<UINT16>(vpp[1].NumFrameSuggested, 1) + tasks - 2);
    else
        n = static_cast<UINT16>(enc.NumFrameSuggested + tasks - 1);
    const UINT16 m = static_cast<UINT16>(vpp[0].NumFrameSuggested + tasks - 1);
    enc.NumFrameMin = enc.NumFrameSuggested = n;

    const UINT16 memory = m_bUseVideoMemory ? NUQ_MEMTYPE_DXVA2_DECODER_TARGET : NUQ_MEMTYPE_SYSTEM_MEMORY;
    enc.Info = m_mfxEncParams.mfx.FrameInfo;
    enc.Type = static_cast<UINT16>((m_pmfxVPP != nullptr ? 0x0902 : 0x0102) | memory);
    if ((st = m_pMFXAllocator->AllocFrames(&enc, &m_EncResponse)) < 0)
        return st;
    if (m_pmfxVPP != nullptr)
    {
        vpp[0].NumFrameMin = vpp[0].NumFrameSuggested = m;
        vpp[0].Info = m_mfxVppParams.vpp.In;
        vpp[0].Type = static_cast<UINT16>(0x0402 | memory);
        if ((st = m_pMFXAllocator->AllocFrames(&vpp[0], &m_VppResponse)) < 0)
            return st;
    }

    if ((st = AllocSurfaces(m_EncResponse, m_mfxEncParams.mfx.FrameInfo, &m_pEncSurfaces)) < 0)
        return st;
    if (m_pmfxVPP != nullptr && (st = AllocSurfaces(m_VppResponse, m_mfxVppParams.vpp.In, &m_pVppSurfaces)) < 0)
        return st;
    return NUQ_ERR_NONE;
}

void CMJpegEncoder::DeleteFrames()
{
    delete[] m_pEncSurfaces;
    m_pEncSurfaces = nullptr;
    delete[] m_pVppSurfaces;
    m_pVppSurfaces = nullptr;
    if (m_pMFXAllocator != nullptr)
    {
        if (m_EncResponse.mids != nullptr)
            m_pMFXAllocator->FreeFrames(&m_EncResponse);
        if (m_VppResponse.mids != nullptr)
            m_pMFXAllocator->FreeFrames(&m_VppResponse);
    }
    m_EncResponse = {};
    m_VppResponse = {};
}

nuqStatus CMJpegEncoder::CopyNv12ToSurface(nuqFrameSurface1 *surface, const JpegSourceFrame *source)
{
    if (surface == nullptr || source == nullptr || source->data == nullptr || surface->Data.Y == nullptr)
        return NUQ_ERR_NULL_PTR;
    const nuqFrameInfo &fi = surface->Info;
    // The source holds the frame's own rows (the crop height), not the surface's even height: reading more
    // would run past an odd-height source and take its chroma from a row too far.
    const UINT32 rows = fi.CropH;
    const UINT32 w = fi.CropW, cx = fi.CropX, cy = fi.CropY;
    const UINT32 p = surface->Data.Pitch, s = source->pitch;
    const BYTE *src = source->data;
    BYTE *y = surface->Data.Y;
    for (UINT32 r = 0; r < rows; ++r)
        std::memcpy(y + size_t(cy + r) * p + cx, src + size_t(cy + r) * s + cx, w);
    if (rows == 0 || surface->Data.UV == nullptr)
        return NUQ_ERR_NONE;
    // An odd width still has a last chroma pair; take it when the source rows are wide enough.
    const UINT32 cw = ((w & 1) != 0 && s > w) ? w + 1 : w;
    const BYTE *chroma = src + size_t(rows) * s;
    BYTE *uv = surface->Data.UV;
    for (UINT32 r = 0; r < (rows + 1) / 2; ++r)
        std::memcpy(uv + size_t(cy / 2 + r) * p + cx, chroma + size_t(cy / 2 + r) * s + cx, cw);
    return NUQ_ERR_NONE;
}

UINT16 CMJpegEncoder::FindFreeSurface(const nuqFrameSurface1 *surfaces, UINT16 count)
{
    if (surfaces == nullptr || count == 0)
        return kNoSurface;
    for (UINT16 i = 0; i < count; ++i)
        if (surfaces[i].Data.Locked == 0)
            return i;
    return kNoSurface;
}

UINT16 CMJpegEncoder::WaitFreeSurface(const nuqFrameSurface1 *surfaces, UINT16 count)
{
    for (UINT32 attempt = 0; attempt < kSurfaceWaitTries; ++attempt)
    {
        UINT16 i = FindFreeSurface(surfaces, count);
        if (i != kNoSurface || surfaces == nullptr || count == 0)
            return i;
        Sleep(kSurfaceWaitMs);
    }
    return kNoSurface;
}

nuqStatus CMJpegEncoder::Acquire(EncodeTask **task, UINT16 *encIndex, UINT16 *vppIndex, nuqFrameSurface1 **target)
{
    nuqStatus st = m_TaskPool.GetFreeTask(task);
    if (st < 0)
        return st;
    *encIndex = WaitFreeSurface(m_pEncSurfaces, m_EncResponse.NumFrameActual);
    if (*encIndex == kNoSurface)
        return NUQ_ERR_MEMORY_ALLOC;
    if (m_pmfxVPP != nullptr &&
        (*vppIndex = WaitFreeSurface(m_pVppSurfaces, m_VppResponse.NumFrameActual)) == kNoSurface)
        return NUQ_ERR_MEMORY_ALLOC;
    *target = m_pmfxVPP != nullptr ? &m_pVppSurfaces[*vppIndex] : &m_pEncSurfaces[*encIndex];
    return NUQ_ERR_NONE;
}

nuqStatus CMJpegEncoder::EncodeFrame(const JpegSourceFrame *frame)
{
    if (frame == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (!m_bInitialized)
        return NUQ_ERR_NOT_INITIALIZED;
    EncodeTask *task = nullptr;
    UINT16 i = kNoSurface, j = kNoSurface;
    nuqFrameSurface1 *target = nullptr;
    nuqStatus st = Acquire(&task, &i, &j, &target);
    if (st < 0)
        return st;
    nuqFrameSurface1 &surface = *target;

    surface.Info.FrameFlags = 0;
    const nuqFrameInfo &fi = surface.Info;
    if (m_bExternalAlloc && fi.CropX == 0 && fi.CropY == 0 && (fi.CropW & 1) == 0 && fi.CropH != 0)
    {
        // The frame's rows go straight into the surface's texture, luma then chroma as the source holds them: no
        // frame-sized staging copy is touched. (An odd width takes the staging road below, which leaves the
        // texture's column past the crop as the staging copy holds it.)
        const D3D11_BOX box = {0, 0, 0, fi.CropW, fi.CropH, 1};
        if ((st = static_cast<D3D11FrameAllocator *>(m_pMFXAllocator)
                      ->UploadFrame(surface.Data.MemId, box, frame->data, frame->pitch)) < 0)
            return st;
    }
    else if (m_bExternalAlloc)
    {
        // Written only: nothing is read back from the texture, the filled staging copy goes back.
        D3D11FrameAllocator::TaggedMemId tagged = {reinterpret_cast<UINT64>(surface.Data.MemId),
                                                   D3D11FrameAllocator::kCopyOnUnlock};
        nuqMemId mid = D3D11FrameAllocator::Tag(&tagged);
        if ((st = m_pMFXAllocator->LockFrame(mid, &surface.Data)) < 0)
            return st;
        nuqStatus copy = CopyNv12ToSurface(&surface, frame);
        st = m_pMFXAllocator->UnlockFrame(mid, &surface.Data);
        if (copy < 0)
            return copy;
        if (st < 0)
            return st;
    }
    else if ((st = CopyNv12ToSurface(&surface, frame)) < 0)
        return st;
    return Submit(task, i, j);
}

nuqStatus CMJpegEncoder::Submit(EncodeTask *task, UINT16 encIndex, UINT16 vppIndex)
{
    nuqStatus st = NUQ_ERR_NONE;
    if (m_pmfxVPP != nullptr)
    {
        nuqSyncPoint sp = nullptr;
        for (;;)
        {
            st = m_pmfxVPP->RunFrameVPPAsync(&m_pVppSurfaces[vppIndex], &m_pEncSurfaces[encIndex], nullptr, &sp);
            if (st <= 0)
                break;
            if (sp != nullptr)
                break;
            if (st == NUQ_WRN_DEVICE_BUSY)
                Sleep(1);
        }
        if (st == NUQ_ERR_MORE_DATA)
            return st;
        if (st < 0 && st != NUQ_ERR_MORE_SURFACE)
            return st;
        if (sp != nullptr)
            task->DependentVppTasks.push_back(sp);
    }
    for (;;)
    {
        st = m_pmfxENC->EncodeFrameAsync(nullptr, &m_pEncSurfaces[encIndex], &task->mfxBS, &task->EncSyncP);
        if (st == NUQ_ERR_NONE)
            return NUQ_ERR_NONE;
        if (st == NUQ_ERR_NOT_ENOUGH_BUFFER)
        {
            if ((st = GrowBitstream(task)) < 0)
                return st;
            continue;
        }
        if (st < 0)
            return st;
        if (task->EncSyncP != nullptr)
            return NUQ_ERR_NONE;
        if (st == NUQ_WRN_DEVICE_BUSY)
            Sleep(1);
    }
}

nuqStatus CMJpegEncoder::EncodeFrameAsyncExt(CMJpegEncoder *encoder, const JpegSourceFrame *frame,
                                             JpegHeaderBlock *header)
{
    if (encoder == nullptr)
        return NUQ_ERR_NULL_PTR;
    encoder->m_pHeaderBlock = header;
    return encoder->EncodeFrame(frame);
}

nuqStatus CMJpegEncoder::EncodeFrameDirect(CMJpegEncoder *encoder, ID3D11Texture2D *texture, JpegHeaderBlock *header)
{
    if (encoder == nullptr)
        return NUQ_ERR_NULL_PTR;
    encoder->m_pHeaderBlock = header;
    return encoder->SubmitTexture(texture);
}

nuqStatus CMJpegEncoder::SubmitTexture(ID3D11Texture2D *texture)
{
    if (!m_bUseVideoMemory)
        return NUQ_ERR_UNSUPPORTED;
    if (texture == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (!m_bInitialized)
        return NUQ_ERR_NOT_INITIALIZED;
    EncodeTask *task = nullptr;
    UINT16 i = kNoSurface, j = kNoSurface;
    nuqFrameSurface1 *target = nullptr;
    nuqStatus st = Acquire(&task, &i, &j, &target);
    if (st < 0)
        return st;
    nuqFrameSurface1 &surface = *target;
    auto *allocator = static_cast<D3D11FrameAllocator *>(m_pMFXAllocator);
    if ((st = allocator->ReplaceTexture(surface.Data.MemId, texture)) < 0)
        return st;
    return Submit(task, i, j);
}

nuqStatus CMJpegEncoder::InsertHeaderBlock(BYTE **buffer, const JpegHeaderBlock *block, UINT32 *length,
                                           UINT32 *capacity)
{
    if (buffer == nullptr || *buffer == nullptr || block == nullptr || block->data == nullptr || length == nullptr ||
        capacity == nullptr)
        return NUQ_ERR_NULL_PTR;
    // The block goes behind the start-of-image marker, which a coded JPEG always has.
    if (*length < 2)
        return NUQ_ERR_NULL_PTR;
    const UINT64 total = UINT64(*length) + block->size;
    if (total > 0xFFFFFFFFu)
        return NUQ_ERR_MEMORY_ALLOC;
    BYTE *old = *buffer;
    if (total > *capacity)
    {
        BYTE *grown = new (std::nothrow) BYTE[total];
        if (grown == nullptr)
            return NUQ_ERR_MEMORY_ALLOC;
        grown[0] = 0xFF;
        grown[1] = 0xD8;
        std::memcpy(grown + 2, block->data, block->size);
        std::memcpy(grown + 2 + block->size, old + 2, *length - 2);
        delete[] old;
        *buffer = grown;
        *length = *capacity = static_cast<UINT32>(total);
        return NUQ_ERR_NONE;
    }
    std::memmove(old + 2 + block->size, old + 2, *length - 2);
    std::memcpy(old + 2, block->data, block->size);
    *length = static_cast<UINT32>(total);
    return NUQ_ERR_NONE;
}

nuqStatus CMJpegEncoder::LockBs(BYTE **data, UINT32 *length)
{
    if (data != nullptr)
        *data = nullptr;
    if (length != nullptr)
        *length = 0;
    if (data == nullptr || length == nullptr)
        return NUQ_ERR_NULL_PTR;
    EncodeTask *task = nullptr;
    for (int attempt = 0; attempt < kLockBsAttempts; ++attempt)
    {
        if (m_TaskPool.SyncFirstTask(&task) == NUQ_ERR_NONE && task != nullptr)
            break;
        task = nullptr;
        Sleep(kLockBsWaitMs);
    }
    if (task == nullptr)
        return NUQ_ERR_LOCK_MEMORY;
    nuqBitstream &bs = task->mfxBS;
    if (bs.DataOffset != 0 && bs.Data != nullptr && UINT64(bs.DataOffset) + bs.DataLength <= bs.MaxLength)
    {
        std::memmove(bs.Data, bs.Data + bs.DataOffset, bs.DataLength);
        bs.DataOffset = 0;
    }
    BYTE *out = bs.Data;
    UINT32 len = bs.DataLength;
    if (m_pHeaderBlock != nullptr && m_pHeaderBlock->size != 0)
    {
        UINT32 capacity = bs.MaxLength;
        nuqStatus st = InsertHeaderBlock(&out, m_pHeaderBlock, &len, &capacity);
        if (st != NUQ_ERR_NONE)
            return st;
        bs.Data = out;
        bs.MaxLength = capacity;
        bs.DataLength = len;
    }
    *data = out;
    *length = len;
    return NUQ_ERR_NONE;
}

nuqStatus CMJpegEncoder::UnlockBs()
{
    if (m_bExternalAlloc && m_pMFXAllocator != nullptr)
        static_cast<D3D11FrameAllocator *>(m_pMFXAllocator)->RestoreTexture();
    return m_TaskPool.ReleaseTask();
}

nuqStatus CMJpegEncoder::GrowBitstream(EncodeTask *task)
{
    if (task == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (m_pmfxENC == nullptr)
        return NUQ_ERR_NOT_INITIALIZED;
    nuqVideoParam par = {};
    nuqStatus st = m_pmfxENC->GetVideoParam(&par);
    if (st < 0)
        return st;
    st = ExtendBitstream(&task->mfxBS, UINT32(par.mfx.BufferSizeInKB) * 1000);
    if (st < 0)
        ReleaseBitstream(&task->mfxBS);
    return st;
}

nuqStatus CMJpegEncoder::QueryCaps(JpegEncodeCaps *caps)
{
    if (caps == nullptr)
        return NUQ_ERR_NULL_PTR;
    caps->hardware = 1;
    nuqVideoParam out = {};
    out.mfx.CodecId = NUQ_CODEC_JPEG;

    NuqVideoSession session;
    NuqVideoENCODE *encode = m_pmfxENC;
    NuqVideoENCODE *temporary = nullptr;
    if (!m_bInitialized)
    {
        nuqVersion version = ApiVersion();
        nuqStatus st = session.Init(kImplementation, &version);
        if (st < 0)
            return st;
        temporary = new (std::nothrow) NuqVideoENCODE(session.handle());
        if (temporary == nullptr)
            return NUQ_ERR_MEMORY_ALLOC;
        encode = temporary;
    }
    nuqStatus st = encode->Query(nullptr, &out);
    if (st == NUQ_ERR_NONE)
    {
        caps->maxWidth = out.mfx.FrameInfo.Width;
        caps->maxHeight = out.mfx.FrameInfo.Height;
        caps->profile = out.mfx.CodecProfile;
    }
    else
    {
        caps->hardware = 0;
        if (st == NUQ_WRN_PARTIAL_ACCELERATION)
            st = NUQ_ERR_NONE;
    }
    delete temporary;
    if (session.handle() != nullptr)
        session.Close();
    m_bUseVideoMemory = caps->hardware != 0;
    return st;
}

nuqStatus CMJpegEncoder::Close()
{
    delete m_pmfxENC;
    m_pmfxENC = nullptr;
    delete m_pmfxVPP;
    m_pmfxVPP = nullptr;
    DeleteFrames();
    DeleteFrameAllocator();
    m_TaskPool.Close();
    nuqStatus st = m_mfxSession.Close();
    m_bInitialized = false;
    return st;
}
