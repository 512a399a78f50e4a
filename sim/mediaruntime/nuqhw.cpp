// The graphics driver's media runtime as the dispatcher loads it: sessions, the caller's frame allocator,
// and a JPEG encoder over libjpeg-turbo (baseline, 4:2:0, from NV12 surfaces). Decoding and VPP are not
// offered by this runtime and answer "unsupported".
//
// Build switches make the test variants: NUQ_SIM_MINOR (reported minor version), NUQ_SIM_NO_INITEX,
// NUQ_SIM_NO_ENCODE_QUERY, NUQ_SIM_CLOSE_REFUSES_ONCE, NUQ_SIM_PARTIAL_ACCELERATION (the capability query
// answers partial acceleration: the encoder then keeps its frames in system memory).
#include <platform/d3d11.h>
#include <platform/nuqruntime.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#ifndef NUQ_SIM_MINOR
#define NUQ_SIM_MINOR 35
#endif

#define NUQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

struct Session
{
    nuqIMPL impl = 0;
    nuqVersion version = {};
    nuqFrameAllocator allocator = {};
    bool hasAllocator = false;
    std::map<int, nuqHDL> handles;
    bool encodeReady = false;
    nuqVideoParam param = {};
    nuqEncodeStat stat = {};
    std::map<UINT_PTR, nuqStatus> pending;
    UINT_PTR nextSync = 1;
    tjhandle compressor = nullptr;
    int closeRefusals = 0;
    Session *joinedTo = nullptr;
    std::map<UINT32, const void *> plugins;
    std::mutex lock;
};

Session *S(nuqSession session)
{
    return reinterpret_cast<Session *>(session);
}

UINT32 EstimateBytes(const nuqFrameInfo &info)
{
    const UINT32 w = info.CropW ? info.CropW : info.Width;
    const UINT32 h = info.CropH ? info.CropH : info.Height;
    return w * h * 3 / 2 + 4096;
}

// Corrects a parameter set in place: 0 when it was usable as given, 5 when something was changed, -3 when
// it can not be encoded at all.
nuqStatus CheckEncodeParam(nuqVideoParam &p)
{
    if (p.mfx.CodecId != NUQ_CODEC_JPEG)
        return NUQ_ERR_UNSUPPORTED;
    nuqFrameInfo &fi = p.mfx.FrameInfo;
    if (fi.FourCC != NUQ_FOURCC_NV12 || (fi.ChromaFormat != 0 && fi.ChromaFormat != NUQ_CHROMAFORMAT_YUV420))
        return NUQ_ERR_UNSUPPORTED;
    nuqStatus st = NUQ_ERR_NONE;
    if (fi.Width == 0 || fi.Height == 0 || (fi.Width & 1) || (fi.Height & 1))
        return NUQ_ERR_UNSUPPORTED;
    if (fi.CropW == 0)
        fi.CropW = static_cast<UINT16>(fi.Width - fi.CropX);
    if (fi.CropH == 0)
        fi.CropH = static_cast<UINT16>(fi.Height - fi.CropY);
    if ((fi.CropX & 1) || (fi.CropY & 1) || UINT32(fi.CropX) + fi.CropW > fi.Width ||
        UINT32(fi.CropY) + fi.CropH > fi.Height)
        return NUQ_ERR_UNSUPPORTED;
    if (p.mfx.Quality == 0 || p.mfx.Quality > 100)
    {
        p.mfx.Quality = static_cast<UINT16>(std::clamp<int>(p.mfx.Quality, 1, 100));
        st = NUQ_WRN_INCOMPATIBLE_VIDEO_PARAM;
    }
    if (fi.ChromaFormat == 0)
        fi.ChromaFormat = NUQ_CHROMAFORMAT_YUV420;
    if (p.IOPattern == 0)
        p.IOPattern = NUQ_IOPATTERN_IN_SYSTEM_MEMORY;
    return st;
}

nuqStatus Encode(Session *s, const nuqFrameData &data, const nuqFrameInfo &surfaceInfo, nuqBitstream *bs)
{
    const nuqFrameInfo &fi = s->param.mfx.FrameInfo;
    if (data.Y == nullptr || data.UV == nullptr || data.Pitch < fi.Width || surfaceInfo.Width < fi.Width ||
        surfaceInfo.Height < fi.Height)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    const int w = fi.CropW, h = fi.CropH;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<BYTE> u, v;
    try
    {
        u.resize(size_t(cw) * ch);
        v.resize(size_t(cw) * ch);
    }
    catch (const std::bad_alloc &)
    {
        return NUQ_ERR_MEMORY_ALLOC;
    }
    const BYTE *uv = data.UV + size_t(fi.CropY / 2) * data.Pitch + fi.CropX;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
        {
            u[size_t(y) * cw + x] = uv[size_t(y) * data.Pitch + 2 * x];
            v[size_t(y) * cw + x] = uv[size_t(y) * data.Pitch + 2 * x + 1];
        }
    const unsigned char *planes[3] = {data.Y + size_t(fi.CropY) * data.Pitch + fi.CropX, u.data(), v.data()};
    const int strides[3] = {static_cast<int>(data.Pitch), cw, cw};
    unsigned char *jpeg = nullptr;
    unsigned long jpegSize = 0;
    if (s->compressor == nullptr)
        s->compressor = tjInitCompress();
    if (s->compressor == nullptr || tjCompressFromYUVPlanes(s->compressor, planes, w, strides, h, TJSAMP_420, &jpeg,
                                                            &jpegSize, s->param.mfx.Quality, TJFLAG_ACCURATEDCT) != 0)
    {
        tjFree(jpeg);
        return NUQ_ERR_DEVICE_FAILED;
    }
    nuqStatus st = NUQ_ERR_NONE;
    const UINT64 end = UINT64(bs->DataOffset) + bs->DataLength;
    if (bs->Data == nullptr || end > bs->MaxLength || bs->MaxLength - end < jpegSize)
        st = NUQ_ERR_NOT_ENOUGH_BUFFER;
    else
    {
        std::memcpy(bs->Data + end, jpeg, jpegSize);
        bs->DataLength += static_cast<UINT32>(jpegSize);
        bs->FrameType = 1;
        bs->TimeStamp = data.TimeStamp;
        s->stat.NumFrame++;
        s->stat.NumBit += UINT64(jpegSize) * 8;
    }
    tjFree(jpeg);
    return st;
}

nuqStatus OpenSession(nuqIMPL impl, const nuqVersion *ver, nuqSession *session)
{
    if (session == nullptr)
        return NUQ_ERR_NULL_PTR;
    const UINT32 base = NUQ_IMPL_BASETYPE(static_cast<UINT32>(impl));
    const UINT32 via = NUQ_IMPL_VIA_MASK(static_cast<UINT32>(impl));
    if ((base != NUQ_IMPL_HARDWARE && (base < NUQ_IMPL_HARDWARE2 || base > NUQ_IMPL_HARDWARE4)) ||
        (via != 0 && via != NUQ_IMPL_VIA_ANY && via != NUQ_IMPL_VIA_D3D11))
        return NUQ_ERR_UNSUPPORTED;
    if (ver != nullptr && (ver->Major != 1 || ver->Minor > NUQ_SIM_MINOR))
        return NUQ_ERR_UNSUPPORTED;
    auto *s = new (std::nothrow) Session;
    if (s == nullptr)
        return NUQ_ERR_MEMORY_ALLOC;
    s->impl = impl;
    s->version.Major = 1;
    s->version.Minor = NUQ_SIM_MINOR;
#ifdef NUQ_SIM_CLOSE_REFUSES_ONCE
    s->closeRefusals = 1;
#endif
    *session = reinterpret_cast<nuqSession>(s);
    return NUQ_ERR_NONE;
}

} // namespace

NUQ_EXPORT nuqStatus NuqInit(nuqIMPL impl, nuqVersion *ver, nuqSession *session)
{
    return OpenSession(impl, ver, session);
}

#ifndef NUQ_SIM_NO_INITEX
NUQ_EXPORT nuqStatus NuqInitEx(nuqInitSettings par, nuqSession *session)
{
    return OpenSession(par.Implementation, &par.Version, session);
}
#endif

NUQ_EXPORT nuqStatus NuqClose(nuqSession session)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (s->closeRefusals > 0)
    {
        --s->closeRefusals;
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    }
    if (s->compressor != nullptr)
        tjDestroy(s->compressor);
    delete s;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqQueryIMPL(nuqSession session, nuqIMPL *impl)
{
    if (S(session) == nullptr || impl == nullptr)
        return NUQ_ERR_NULL_PTR;
    *impl = S(session)->impl;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqQueryVersion(nuqSession session, nuqVersion *version)
{
    if (S(session) == nullptr || version == nullptr)
        return NUQ_ERR_NULL_PTR;
    *version = S(session)->version;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqJoinSession(nuqSession session, nuqSession child)
{
    if (S(session) == nullptr || S(child) == nullptr || session == child)
        return NUQ_ERR_INVALID_HANDLE;
    S(child)->joinedTo = S(session);
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqDisjoinSession(nuqSession session)
{
    if (S(session) == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    S(session)->joinedTo = nullptr;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoCORE_SetBufferAllocator(nuqSession session, nuqBufferAllocator *)
{
    return S(session) == nullptr ? NUQ_ERR_INVALID_HANDLE : NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoCORE_SetFrameAllocator(nuqSession session, nuqFrameAllocator *allocator)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (s->encodeReady)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    s->hasAllocator = allocator != nullptr;
    s->allocator = allocator != nullptr ? *allocator : nuqFrameAllocator{};
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoCORE_SetHandle(nuqSession session, nuqHandleType type, nuqHDL hdl)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (hdl == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (type != NUQ_HANDLE_D3D11_DEVICE && type != NUQ_HANDLE_D3D9_DEVICE_MANAGER)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    if (s->handles.count(type) != 0)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    s->handles[type] = hdl;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoCORE_GetHandle(nuqSession session, nuqHandleType type, nuqHDL *hdl)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (hdl == nullptr)
        return NUQ_ERR_NULL_PTR;
    auto it = s->handles.find(type);
    if (it == s->handles.end())
        return NUQ_ERR_NOT_FOUND;
    *hdl = it->second;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoCORE_SyncOperation(nuqSession session, nuqSyncPoint syncp, UINT32)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (syncp == nullptr)
        return NUQ_ERR_NULL_PTR;
    std::lock_guard<std::mutex> g(s->lock);
    auto it = s->pending.find(reinterpret_cast<UINT_PTR>(syncp));
    if (it == s->pending.end())
        return NUQ_ERR_NOT_FOUND;
    nuqStatus st = it->second;
    s->pending.erase(it);
    return st;
}

NUQ_EXPORT nuqStatus NuqVideoCORE_QueryPlatform(nuqSession session, nuqPlatform *platform)
{
    if (S(session) == nullptr || platform == nullptr)
        return NUQ_ERR_NULL_PTR;
    *platform = {};
    platform->CodeName = 50;
    platform->DeviceId = 0x0001;
    platform->MediaAdapterType = 1;
    return NUQ_ERR_NONE;
}

#ifndef NUQ_SIM_NO_ENCODE_QUERY
NUQ_EXPORT nuqStatus NuqVideoENCODE_Query(nuqSession session, nuqVideoParam *in, nuqVideoParam *out)
{
    if (S(session) == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (out == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (in == nullptr)
    {
#ifdef NUQ_SIM_PARTIAL_ACCELERATION
        *out = {};
        return NUQ_WRN_PARTIAL_ACCELERATION;
#endif
        // What can be set.
        *out = {};
        out->mfx.CodecId = NUQ_CODEC_JPEG;
        out->mfx.Quality = 1;
        out->mfx.FrameInfo.FourCC = NUQ_FOURCC_NV12;
        out->mfx.FrameInfo.Width = out->mfx.FrameInfo.Height = 1;
        out->mfx.FrameInfo.CropW = out->mfx.FrameInfo.CropH = 1;
        out->IOPattern = 1;
        return NUQ_ERR_NONE;
    }
    nuqVideoParam copy = *in;
    nuqStatus st = CheckEncodeParam(copy);
    if (st >= 0)
        *out = copy;
    return st;
}
#endif

NUQ_EXPORT nuqStatus NuqVideoENCODE_QueryIOSurf(nuqSession session, nuqVideoParam *par, nuqFrameAllocRequest *request)
{
    if (S(session) == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (par == nullptr || request == nullptr)
        return NUQ_ERR_NULL_PTR;
    nuqVideoParam copy = *par;
    if (CheckEncodeParam(copy) < 0)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    *request = {};
    request->Info = copy.mfx.FrameInfo;
    request->NumFrameMin = 1;
    request->NumFrameSuggested = static_cast<UINT16>(std::max<UINT16>(1, copy.AsyncDepth));
    request->Type = NUQ_MEMTYPE_EXTERNAL_FRAME | NUQ_MEMTYPE_FROM_ENCODE |
                    ((copy.IOPattern & NUQ_IOPATTERN_IN_VIDEO_MEMORY) ? NUQ_MEMTYPE_DXVA2_DECODER_TARGET
                                                                      : NUQ_MEMTYPE_SYSTEM_MEMORY);
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoENCODE_Init(nuqSession session, nuqVideoParam *par)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (par == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (s->encodeReady)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    nuqVideoParam copy = *par;
    nuqStatus st = CheckEncodeParam(copy);
    if (st < 0)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    if ((copy.IOPattern & NUQ_IOPATTERN_IN_VIDEO_MEMORY) && !s->hasAllocator)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    copy.mfx.BufferSizeInKB =
        static_cast<UINT16>(std::min<UINT32>(0xFFFF, (EstimateBytes(copy.mfx.FrameInfo) + 1023) / 1024));
    copy.NumExtParam = 0;
    copy.ExtParam = nullptr;
    s->param = copy;
    s->stat = {};
    s->encodeReady = true;
    return st;
}

NUQ_EXPORT nuqStatus NuqVideoENCODE_Reset(nuqSession session, nuqVideoParam *par)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (!s->encodeReady)
        return NUQ_ERR_NOT_INITIALIZED;
    s->encodeReady = false;
    nuqStatus st = NuqVideoENCODE_Init(session, par);
    if (st < 0)
        s->encodeReady = true;
    return st;
}

NUQ_EXPORT nuqStatus NuqVideoENCODE_Close(nuqSession session)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (!s->encodeReady)
        return NUQ_ERR_NOT_INITIALIZED;
    s->encodeReady = false;
    std::lock_guard<std::mutex> g(s->lock);
    s->pending.clear();
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoENCODE_GetVideoParam(nuqSession session, nuqVideoParam *par)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (par == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (!s->encodeReady)
        return NUQ_ERR_NOT_INITIALIZED;
    nuqExtBuffer **ext = par->ExtParam;
    const UINT16 numExt = par->NumExtParam;
    *par = s->param;
    par->ExtParam = ext;
    par->NumExtParam = numExt;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoENCODE_GetEncodeStat(nuqSession session, nuqEncodeStat *stat)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (stat == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (!s->encodeReady)
        return NUQ_ERR_NOT_INITIALIZED;
    *stat = s->stat;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoENCODE_EncodeFrameAsync(nuqSession session, nuqEncodeCtrl *, nuqFrameSurface1 *surface,
                                                     nuqBitstream *bs, nuqSyncPoint *syncp)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (!s->encodeReady)
        return NUQ_ERR_NOT_INITIALIZED;
    if (bs == nullptr || syncp == nullptr)
        return NUQ_ERR_NULL_PTR;
    *syncp = nullptr;
    if (surface == nullptr)
        return NUQ_ERR_MORE_DATA; // nothing is held back to drain
    nuqFrameData data = surface->Data;
    bool locked = false;
    if (data.Y == nullptr)
    {
        if (!s->hasAllocator || s->allocator.Lock == nullptr || data.MemId == nullptr)
            return NUQ_ERR_UNDEFINED_BEHAVIOR;
        nuqStatus st = s->allocator.Lock(s->allocator.pthis, data.MemId, &data);
        if (st != NUQ_ERR_NONE)
            return NUQ_ERR_LOCK_MEMORY;
        locked = true;
    }
    nuqStatus st = Encode(s, data, surface->Info, bs);
    if (locked && s->allocator.Unlock != nullptr)
        s->allocator.Unlock(s->allocator.pthis, surface->Data.MemId, &data);
    if (st != NUQ_ERR_NONE)
        return st;
    std::lock_guard<std::mutex> g(s->lock);
    const UINT_PTR id = s->nextSync++;
    s->pending[id] = NUQ_ERR_NONE;
    *syncp = reinterpret_cast<nuqSyncPoint>(id);
    return NUQ_ERR_NONE;
}

// Plug-ins are registered by type, one per type.
NUQ_EXPORT nuqStatus NuqVideoUSER_Register(nuqSession session, UINT32 type, const void *plugin)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (plugin == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (s->plugins.count(type) != 0)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    s->plugins[type] = plugin;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoUSER_Unregister(nuqSession session, UINT32 type)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    return s->plugins.erase(type) != 0 ? NUQ_ERR_NONE : NUQ_ERR_NOT_INITIALIZED;
}

// Decoding and frame processing are not part of this runtime.
#define NUQ_SIM_UNSUPPORTED(name, params)                                                                              \
    NUQ_EXPORT nuqStatus name params                                                                                   \
    {                                                                                                                  \
        return NUQ_ERR_UNSUPPORTED;                                                                                    \
    }
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_Query, (nuqSession, nuqVideoParam *, nuqVideoParam *))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_DecodeHeader, (nuqSession, nuqBitstream *, nuqVideoParam *))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_QueryIOSurf, (nuqSession, nuqVideoParam *, nuqFrameAllocRequest *))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_Init, (nuqSession, nuqVideoParam *))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_Reset, (nuqSession, nuqVideoParam *))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_Close, (nuqSession))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_GetVideoParam, (nuqSession, nuqVideoParam *))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_GetDecodeStat, (nuqSession, void *))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_SetSkipMode, (nuqSession, nuqSkipMode))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_GetPayload, (nuqSession, UINT64 *, void *))
NUQ_SIM_UNSUPPORTED(NuqVideoDECODE_DecodeFrameAsync,
                    (nuqSession, nuqBitstream *, nuqFrameSurface1 *, nuqFrameSurface1 **, nuqSyncPoint *))
NUQ_SIM_UNSUPPORTED(NuqVideoVPP_Query, (nuqSession, nuqVideoParam *, nuqVideoParam *))
NUQ_SIM_UNSUPPORTED(NuqVideoVPP_QueryIOSurf, (nuqSession, nuqVideoParam *, nuqFrameAllocRequest *))
NUQ_SIM_UNSUPPORTED(NuqVideoVPP_Init, (nuqSession, nuqVideoParam *))
NUQ_SIM_UNSUPPORTED(NuqVideoVPP_Reset, (nuqSession, nuqVideoParam *))
NUQ_SIM_UNSUPPORTED(NuqVideoVPP_Close, (nuqSession))
NUQ_SIM_UNSUPPORTED(NuqVideoVPP_GetVideoParam, (nuqSession, nuqVideoParam *))
NUQ_SIM_UNSUPPORTED(NuqVideoVPP_GetVPPStat, (nuqSession, void *))
NUQ_SIM_UNSUPPORTED(NuqVideoVPP_RunFrameVPPAsync,
                    (nuqSession, nuqFrameSurface1 *, nuqFrameSurface1 *, void *, nuqSyncPoint *))
