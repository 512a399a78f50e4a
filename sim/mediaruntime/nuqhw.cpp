// The graphics driver's media runtime as the dispatcher loads it: sessions, the caller's frame allocator,
// a JPEG encoder over libjpeg (baseline, 4:2:0, from NV12 surfaces, coded straight into the bitstream) and a video
// processor that rotates and scales NV12 and YUY2 frames on the CPU (nearest sample, into the output crop; the rest of
// the output surface is black). Its JPEG decoder reads stream headers and answers what it would decode (baseline
// 4:2:0 into NV12); decoding frames is not offered and answers "unsupported".
//
// Build switches make the test variants: NUQ_SIM_MINOR (reported minor version), NUQ_SIM_NO_INITEX,
// NUQ_SIM_NO_ENCODE_QUERY, NUQ_SIM_CLOSE_REFUSES_ONCE, NUQ_SIM_PARTIAL_ACCELERATION (the capability query
// answers partial acceleration: the encoder then keeps its frames in system memory), NUQ_SIM_NO_JOIN (a 1.0
// runtime that cannot join sessions).
#include <platform/d3d11.h>
#include <platform/d3d11_engine.h>
#include <platform/fault_injection.h>
#include <platform/nuqruntime.h>

#include "nuqjpegheader.h"

#include <cstdio>

// The platform's INT16 and INT32 stand; libjpeg skips its own when XMD_H is set.
#define XMD_H
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <map>
#include <memory>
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
    int closeRefusals = 0;
    Session *joinedTo = nullptr;
    std::map<UINT32, const void *> plugins;
    bool vppReady = false;
    nuqVideoParam vppParam = {};
    UINT16 vppAngle = 0;
    // The output texture the processor's last frame waits on (one reference): its work is this library's code, so it
    // runs before the processor closes, as the library may be unloaded after.
    ID3D11Resource *vppQueuedOn = nullptr;
    std::mutex lock;
    ~Session();
};

void RunQueuedFrame(Session *s)
{
    if (s->vppQueuedOn == nullptr)
        return;
    OrvexD3D11RunQueuedWrite(s->vppQueuedOn);
    s->vppQueuedOn->Release();
    s->vppQueuedOn = nullptr;
}

Session::~Session()
{
    RunQueuedFrame(this);
}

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

// A frame as the processor reaches it: planes, pitch and the rows and columns that are there.
struct FramePlanes
{
    BYTE *y = nullptr;
    BYTE *uv = nullptr;
    UINT32 pitch = 0;
    UINT32 width = 0;
    UINT32 height = 0;
};

// The texture of a frame in video memory, as the caller's allocator names it, with its slice and description.
nuqStatus TextureOf(Session *s, const nuqFrameSurface1 &surface, ID3D11Resource **resource, UINT *subresource,
                    D3D11_TEXTURE2D_DESC *desc)
{
    if (!s->hasAllocator || s->allocator.GetHDL == nullptr || surface.Data.MemId == nullptr)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    nuqHDL handle[2] = {nullptr, nullptr};
    if (s->allocator.GetHDL(s->allocator.pthis, surface.Data.MemId, handle) != NUQ_ERR_NONE || handle[0] == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    auto *texture = static_cast<ID3D11Resource *>(handle[0]);
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    texture->GetType(&dimension);
    if (dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return NUQ_ERR_INVALID_HANDLE;
    static_cast<ID3D11Texture2D *>(texture)->GetDesc(desc);
    const DXGI_FORMAT expected = surface.Info.FourCC == NUQ_FOURCC_YUY2 ? DXGI_FORMAT_YUY2 : DXGI_FORMAT_NV12;
    if (desc->Format != expected)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    *resource = texture;
    *subresource = static_cast<UINT>(reinterpret_cast<UINT_PTR>(handle[1]));
    return NUQ_ERR_NONE;
}

// System-memory frames come with their planes; video-memory frames are reached through the caller's allocator
// (the texture behind the memory id).
// written: the frame is the output of the work being done, which writes all of it.
nuqStatus MapFrame(Session *s, const nuqFrameSurface1 &surface, FramePlanes *planes, bool written = false)
{
    const nuqFrameInfo &fi = surface.Info;
    if (surface.Data.Y != nullptr)
    {
        planes->y = surface.Data.Y;
        planes->uv = surface.Data.UV;
        planes->pitch = surface.Data.Pitch;
        planes->width = fi.Width;
        planes->height = fi.Height;
        const UINT32 rowBytes = fi.FourCC == NUQ_FOURCC_YUY2 ? 2u * fi.Width : fi.Width;
        if (planes->pitch < rowBytes || (fi.FourCC == NUQ_FOURCC_NV12 && planes->uv == nullptr))
            return NUQ_ERR_UNDEFINED_BEHAVIOR;
        return NUQ_ERR_NONE;
    }
    ID3D11Resource *resource = nullptr;
    UINT subresource = 0;
    D3D11_TEXTURE2D_DESC desc = {};
    if (const nuqStatus st = TextureOf(s, surface, &resource, &subresource, &desc); st != NUQ_ERR_NONE)
        return st;
    BYTE *data = nullptr;
    UINT pitch = 0, size = 0;
    const HRESULT hr = written
                           ? OrvexD3D11GetSubresourceMemoryToWrite(resource, subresource, TRUE, &data, &pitch, &size)
                           : OrvexD3D11GetSubresourceMemory(resource, subresource, &data, &pitch, &size);
    if (FAILED(hr) || data == nullptr)
        return NUQ_ERR_LOCK_MEMORY;
    planes->y = data;
    planes->uv = fi.FourCC == NUQ_FOURCC_NV12 ? data + size_t(desc.Height) * pitch : nullptr;
    planes->pitch = pitch;
    planes->width = desc.Width;
    planes->height = desc.Height;
    return NUQ_ERR_NONE;
}

// A frame in a texture the runtime reaches by its handle is read where it lies, as the device reads it; locking
// it would copy the whole texture out to the CPU and back. Only a texture that holds every sample the encoder
// reads (the crop rounded up to even sizes, both planes) is taken so; other frames are locked.
bool TextureCovers(Session *s, const nuqFrameSurface1 &surface, FramePlanes *planes)
{
    if (!s->hasAllocator || s->allocator.GetHDL == nullptr || surface.Data.MemId == nullptr ||
        surface.Info.FourCC != NUQ_FOURCC_NV12 || MapFrame(s, surface, planes) != NUQ_ERR_NONE)
        return false;
    const nuqFrameInfo &fi = s->param.mfx.FrameInfo;
    const UINT64 w = fi.CropW + (fi.CropW & 1u), h = fi.CropH + (fi.CropH & 1u);
    return planes->uv != nullptr && planes->pitch <= 0xFFFFu && planes->pitch >= planes->width &&
           UINT64(fi.CropX) + w <= planes->width && UINT64(fi.CropY) + h <= planes->height &&
           UINT64(fi.CropY / 2) + h / 2 <= planes->height / 2;
}

// libjpeg's error exit returns here instead of ending the process.
struct JpegError
{
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

// The coded bytes go straight into the bitstream's free room; once it is full the rest goes to a scratch block
// and the call answers "not enough buffer".
struct BitstreamDestination
{
    jpeg_destination_mgr mgr;
    size_t room;
    bool full;    // the room is used up (libjpeg asks for more as soon as the last byte is written)
    bool spilled; // and at least one byte did not fit
    JOCTET spill[4096];

    bool Overflowed() const
    {
        return spilled || (full && mgr.free_in_buffer < sizeof(spill));
    }
    size_t Written() const
    {
        return full ? room : room - mgr.free_in_buffer;
    }
};

void DestinationInit(j_compress_ptr)
{
}

boolean DestinationFull(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<BitstreamDestination *>(cinfo->dest);
    if (d->full)
        d->spilled = true;
    d->full = true;
    d->mgr.next_output_byte = d->spill;
    d->mgr.free_in_buffer = sizeof(d->spill);
    return TRUE;
}

void DestinationTerm(j_compress_ptr)
{
}

// A frame's planes as the encoder reads them: crop origin, sizes, and the row pitch shared by both planes.
struct Nv12View
{
    const BYTE *y;
    const BYTE *uv;
    UINT32 pitch;
    UINT32 width;
    UINT32 height;
};

// Sixteen rows at a time: the rows of each band are copied out to the coded width (the last sample and row
// repeated into the padding) and the chroma pairs split into their planes there, so no whole-frame plane is made.
// Luma is read to the even-rounded size (the surface always has that row and column), chroma to half of it: the
// same samples and padding as a whole-plane 4:2:0 encode, so the coded bytes are the same too.
__attribute__((noinline)) void WriteBands(jpeg_compress_struct *cinfo, const Nv12View &f, BYTE *band)
{
    const UINT32 w = f.width + (f.width & 1), h = f.height + (f.height & 1), cw = w / 2, ch = h / 2;
    const UINT32 pw = (f.width + 15) / 16 * 16, pcw = pw / 2;
    JSAMPROW yRows[16], uRows[8], vRows[8];
    for (int r = 0; r < 16; ++r)
        yRows[r] = band + size_t(r) * pw;
    for (int r = 0; r < 8; ++r)
    {
        uRows[r] = band + size_t(pw) * 16 + size_t(r) * pcw;
        vRows[r] = band + size_t(pw) * 16 + size_t(pcw) * 8 + size_t(r) * pcw;
    }
    JSAMPARRAY planes[3] = {yRows, uRows, vRows};
    for (UINT32 top = 0; top < h; top += 16)
    {
        for (UINT32 r = 0; r < 16; ++r)
        {
            const BYTE *src = f.y + size_t(std::min(top + r, h - 1)) * f.pitch;
            std::memcpy(yRows[r], src, w);
            std::memset(yRows[r] + w, src[w - 1], pw - w);
        }
        for (UINT32 r = 0; r < 8; ++r)
        {
            const BYTE *src = f.uv + size_t(std::min(top / 2 + r, ch - 1)) * f.pitch;
            BYTE *u = uRows[r], *v = vRows[r];
            for (UINT32 x = 0; x < cw; ++x)
            {
                u[x] = src[2 * x];
                v[x] = src[2 * x + 1];
            }
            std::memset(u + cw, u[cw - 1], pcw - cw);
            std::memset(v + cw, v[cw - 1], pcw - cw);
        }
        jpeg_write_raw_data(cinfo, planes, 16);
    }
}

// Baseline 4:2:0 at the quality with the accurate transform, into dest; false when libjpeg reports an error.
bool Compress(const Nv12View &f, int quality, BitstreamDestination *dest, BYTE *band)
{
    jpeg_compress_struct cinfo = {};
    JpegError error = {};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegErrorExit;
    if (setjmp(error.jump) != 0)
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest->mgr;
    cinfo.image_width = f.width;
    cinfo.image_height = f.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.raw_data_in = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    WriteBands(&cinfo, f, band);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

nuqStatus Encode(Session *s, const nuqFrameData &data, const nuqFrameInfo &surfaceInfo, nuqBitstream *bs)
{
    const nuqFrameInfo &fi = s->param.mfx.FrameInfo;
    if (data.Y == nullptr || data.UV == nullptr || data.Pitch < fi.Width || surfaceInfo.Width < fi.Width ||
        surfaceInfo.Height < fi.Height)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    if (OrvexFaultHit(ORVEX_FAULT_JPEG_FAIL, "media runtime"))
        return NUQ_ERR_DEVICE_FAILED;
    const Nv12View frame = {data.Y + size_t(fi.CropY) * data.Pitch + fi.CropX,
                            data.UV + size_t(fi.CropY / 2) * data.Pitch + fi.CropX, data.Pitch, fi.CropW, fi.CropH};
    if (frame.width == 0 || frame.height == 0)
        return NUQ_ERR_DEVICE_FAILED;
    const UINT64 end = UINT64(bs->DataOffset) + bs->DataLength;
    if (bs->Data == nullptr || end > bs->MaxLength)
        return NUQ_ERR_NOT_ENOUGH_BUFFER;
#ifdef NUQ_SIM_MIN_BITSTREAM_KB
    if (UINT64(bs->MaxLength) < UINT64(s->param.mfx.BufferSizeInKB) * 1000)
        return NUQ_ERR_NOT_ENOUGH_BUFFER;
#endif
    const size_t pw = (size_t(frame.width) + 15) / 16 * 16;
    std::vector<BYTE> band;
    try
    {
        band.resize(pw * 16 + pw * 8);
    }
    catch (const std::bad_alloc &)
    {
        return NUQ_ERR_MEMORY_ALLOC;
    }
    auto dest = std::make_unique<BitstreamDestination>();
    dest->mgr.init_destination = DestinationInit;
    dest->mgr.empty_output_buffer = DestinationFull;
    dest->mgr.term_destination = DestinationTerm;
    dest->room = size_t(bs->MaxLength - end);
    dest->full = dest->room == 0;
    dest->mgr.next_output_byte = dest->full ? dest->spill : bs->Data + end;
    dest->mgr.free_in_buffer = dest->full ? sizeof(dest->spill) : dest->room;
    if (!Compress(frame, s->param.mfx.Quality, dest.get(), band.data()))
        return NUQ_ERR_DEVICE_FAILED;
    if (dest->Overflowed())
        return NUQ_ERR_NOT_ENOUGH_BUFFER;
    const size_t jpegSize = dest->Written();
    bs->DataLength += static_cast<UINT32>(jpegSize);
    bs->FrameType = 1;
    bs->TimeStamp = data.TimeStamp;
    s->stat.NumFrame++;
    s->stat.NumBit += UINT64(jpegSize) * 8;
    return NUQ_ERR_NONE;
}

nuqStatus OpenSession(nuqIMPL impl, const nuqVersion *ver, nuqSession *session)
{
    if (session == nullptr)
        return NUQ_ERR_NULL_PTR;
    const UINT32 base = NUQ_IMPL_BASETYPE(static_cast<UINT32>(impl));
    const UINT32 via = NUQ_IMPL_VIA_MASK(static_cast<UINT32>(impl));
    if ((base != NUQ_IMPL_HARDWARE && (base < NUQ_IMPL_HARDWARE2 || base > NUQ_IMPL_HARDWARE4)) ||
        (via != 0 && via != NUQ_IMPL_VIA_ANY && via != NUQ_IMPL_VIA_D3D11 && via != NUQ_IMPL_VIA_D3D9))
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

// Reset is a fresh Init that leaves the component as it was when the new settings are refused.
nuqStatus ResetComponent(nuqSession session, nuqVideoParam *par, bool Session::*ready,
                         nuqStatus (*init)(nuqSession, nuqVideoParam *))
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (!(s->*ready))
        return NUQ_ERR_NOT_INITIALIZED;
    s->*ready = false;
    nuqStatus st = init(session, par);
    if (st < 0)
        s->*ready = true;
    return st;
}

// The settings a component runs with; the caller's extension list stays the caller's.
nuqStatus ComponentParam(nuqSession session, nuqVideoParam *par, bool Session::*ready, nuqVideoParam Session::*stored)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (par == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (!(s->*ready))
        return NUQ_ERR_NOT_INITIALIZED;
    nuqExtBuffer **ext = par->ExtParam;
    const UINT16 numExt = par->NumExtParam;
    *par = s->*stored;
    par->ExtParam = ext;
    par->NumExtParam = numExt;
    return NUQ_ERR_NONE;
}

// Work is done at once: the sync point only carries its status to SyncOperation.
nuqStatus CompleteAt(Session *s, nuqSyncPoint *syncp)
{
    std::lock_guard<std::mutex> g(s->lock);
    const UINT_PTR id = s->nextSync++;
    s->pending[id] = NUQ_ERR_NONE;
    *syncp = reinterpret_cast<nuqSyncPoint>(id);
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

#ifndef NUQ_SIM_NO_JOIN
NUQ_EXPORT nuqStatus NuqJoinSession(nuqSession session, nuqSession child)
{
    if (S(session) == nullptr || S(child) == nullptr || session == child)
        return NUQ_ERR_INVALID_HANDLE;
    S(child)->joinedTo = S(session);
    return NUQ_ERR_NONE;
}
#endif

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
#ifdef NUQ_SIM_MIN_BITSTREAM_KB
    // A runtime that wants a larger coded buffer than the caller's: it asks for this size and refuses less.
    copy.mfx.BufferSizeInKB = std::max<UINT16>(copy.mfx.BufferSizeInKB, NUQ_SIM_MIN_BITSTREAM_KB);
#endif
    copy.NumExtParam = 0;
    copy.ExtParam = nullptr;
    s->param = copy;
    s->stat = {};
    s->encodeReady = true;
    return st;
}

NUQ_EXPORT nuqStatus NuqVideoENCODE_Reset(nuqSession session, nuqVideoParam *par)
{
    return ResetComponent(session, par, &Session::encodeReady, NuqVideoENCODE_Init);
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
    return ComponentParam(session, par, &Session::encodeReady, &Session::param);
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
    OrvexD3D11EngineWork graphics; // the runtime's work is the graphics hardware's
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
    FramePlanes texture;
    if (data.Y == nullptr && TextureCovers(s, *surface, &texture))
    {
        data.Y = texture.y;
        data.UV = texture.uv;
        data.Pitch = static_cast<UINT16>(texture.pitch);
    }
    else if (data.Y == nullptr)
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
    return CompleteAt(s, syncp);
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

// What the JPEG decoder takes: NV12 frames of 4:2:0 streams, each side 1 to 16384.
NUQ_EXPORT nuqStatus NuqVideoDECODE_Query(nuqSession session, nuqVideoParam *in, nuqVideoParam *out)
{
    if (S(session) == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (out == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (in == nullptr)
    {
        *out = {};
        out->mfx.CodecId = NUQ_CODEC_JPEG;
        out->mfx.FrameInfo.FourCC = NUQ_FOURCC_NV12;
        out->mfx.FrameInfo.Width = out->mfx.FrameInfo.Height = 1;
        out->mfx.FrameInfo.CropW = out->mfx.FrameInfo.CropH = 1;
        out->IOPattern = 1;
        return NUQ_ERR_NONE;
    }
    const nuqFrameInfo &fi = in->mfx.FrameInfo;
    if (in->mfx.CodecId != NUQ_CODEC_JPEG || fi.FourCC != NUQ_FOURCC_NV12 ||
        (fi.ChromaFormat != 0 && fi.ChromaFormat != NUQ_CHROMAFORMAT_YUV420) || fi.Width == 0 || fi.Height == 0 ||
        fi.Width > nuqsim::kJpegDecodeMaxSide || fi.Height > nuqsim::kJpegDecodeMaxSide)
        return NUQ_ERR_UNSUPPORTED;
    *out = *in;
    out->NumExtParam = 0;
    out->ExtParam = nullptr;
    return NUQ_ERR_NONE;
}

// The frame the stream's header describes; the codec id is the caller's.
NUQ_EXPORT nuqStatus NuqVideoDECODE_DecodeHeader(nuqSession session, nuqBitstream *bs, nuqVideoParam *par)
{
    if (S(session) == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (bs == nullptr || par == nullptr || bs->Data == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (par->mfx.CodecId != NUQ_CODEC_JPEG)
        return NUQ_ERR_UNSUPPORTED;
    // The caller's offsets say where its bytes are: they must lie inside its buffer.
    if (static_cast<UINT64>(bs->DataOffset) + bs->DataLength > bs->MaxLength)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    nuqFrameInfo info;
    const nuqStatus st = nuqsim::ReadJpegHeader(bs->Data + bs->DataOffset, bs->DataLength, info);
    if (st == NUQ_ERR_NONE)
        par->mfx.FrameInfo = info;
    return st;
}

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

// --- Video processor ---

namespace
{

bool VppFourcc(UINT32 fourcc)
{
    return fourcc == NUQ_FOURCC_NV12 || fourcc == NUQ_FOURCC_YUY2;
}

UINT32 CropW(const nuqFrameInfo &fi)
{
    return fi.CropW != 0 ? fi.CropW : fi.Width;
}
UINT32 CropH(const nuqFrameInfo &fi)
{
    return fi.CropH != 0 ? fi.CropH : fi.Height;
}

bool FrameInfoUsable(const nuqFrameInfo &fi)
{
    return VppFourcc(fi.FourCC) && fi.Width != 0 && fi.Height != 0 &&
           (fi.FourCC != NUQ_FOURCC_YUY2 || (fi.Width & 1) == 0) && UINT32(fi.CropX) + CropW(fi) <= fi.Width &&
           UINT32(fi.CropY) + CropH(fi) <= fi.Height;
}

// The rotation angle the extension records ask for; -1 for records the processor does not take.
int VppAngle(const nuqVideoParam &p)
{
    int angle = 0;
    if (p.NumExtParam != 0 && p.ExtParam == nullptr)
        return -1;
    for (UINT16 i = 0; i < p.NumExtParam; ++i)
    {
        const nuqExtBuffer *ext = p.ExtParam[i];
        if (ext == nullptr)
            return -1;
        if (ext->BufferId == NUQ_EXTBUFF_VPP_ROTATION)
        {
            if (ext->BufferSz != sizeof(nuqExtVPPRotation))
                return -1;
            angle = reinterpret_cast<const nuqExtVPPRotation *>(ext)->Angle;
            if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
                return -1;
        }
        else if (ext->BufferId == NUQ_EXTBUFF_VPP_DOUSE)
        {
            if (ext->BufferSz != sizeof(nuqExtVPPDoUse))
                return -1;
        }
        else if (ext->BufferId == NUQ_EXTBUFF_VPP_SCALING)
        {
            if (ext->BufferSz != sizeof(nuqExtVPPScaling))
                return -1;
        }
        else
            return -1;
    }
    return angle;
}

nuqStatus CheckVppParam(const nuqVideoParam &p)
{
    if (!FrameInfoUsable(p.vpp.In) || !FrameInfoUsable(p.vpp.Out))
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    if (VppAngle(p) < 0)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    return NUQ_ERR_NONE;
}

// Where destination sample (x, y) of a w x h area comes from in a source area of sw x sh seen rotated clockwise
// by the angle.
inline void SourceOf(UINT32 x, UINT32 y, UINT32 w, UINT32 h, UINT32 sw, UINT32 sh, UINT32 angle, UINT32 *sx, UINT32 *sy)
{
    const bool turned = angle == 90 || angle == 270;
    const UINT32 rw = turned ? sh : sw, rh = turned ? sw : sh;
    const UINT32 u = UINT32(UINT64(x) * rw / w), v = UINT32(UINT64(y) * rh / h);
    switch (angle)
    {
    case 90:
        *sx = v;
        *sy = sh - 1 - u;
        break;
    case 180:
        *sx = sw - 1 - u;
        *sy = sh - 1 - v;
        break;
    case 270:
        *sx = sw - 1 - v;
        *sy = u;
        break;
    default:
        *sx = u;
        *sy = v;
        break;
    }
}

// Sets the bytes of a plane (rows x width bytes at the pitch) outside the columns [x0, x1) of the rows [y0, y1).
void FillOutside(BYTE *plane, UINT32 pitch, UINT32 width, UINT32 rows, UINT32 x0, UINT32 x1, UINT32 y0, UINT32 y1,
                 BYTE value)
{
    x0 = std::min(x0, width);
    x1 = std::min(std::max(x1, x0), width);
    for (UINT32 row = 0; row < rows; ++row)
    {
        BYTE *r = plane + size_t(row) * pitch;
        if (row < y0 || row >= y1)
        {
            std::memset(r, value, width);
            continue;
        }
        std::memset(r, value, x0);
        std::memset(r + x1, value, width - x1);
    }
}

void FillBlack(const FramePlanes &p, UINT32 fourcc)
{
    if (fourcc == NUQ_FOURCC_NV12)
    {
        for (UINT32 row = 0; row < p.height; ++row)
            std::memset(p.y + size_t(row) * p.pitch, 16, p.width);
        for (UINT32 row = 0; row < (p.height + 1) / 2; ++row)
            std::memset(p.uv + size_t(row) * p.pitch, 128, p.width);
        return;
    }
    for (UINT32 row = 0; row < p.height; ++row)
    {
        BYTE *d = p.y + size_t(row) * p.pitch;
        for (UINT32 x = 0; x < p.width; ++x)
        {
            d[2 * x] = 16;
            d[2 * x + 1] = 128;
        }
    }
}

// Luma (and YUY2 chroma) of the output crop.
void ProcessLuma(const FramePlanes &src, const nuqFrameInfo &si, const FramePlanes &dst, const nuqFrameInfo &di,
                 UINT32 angle)
{
    const UINT32 sw = CropW(si), sh = CropH(si), dw = CropW(di), dh = CropH(di);
    const UINT32 sBytes = si.FourCC == NUQ_FOURCC_YUY2 ? 2 : 1, dBytes = di.FourCC == NUQ_FOURCC_YUY2 ? 2 : 1;
    for (UINT32 y = 0; y < dh; ++y)
    {
        BYTE *d = dst.y + size_t(di.CropY + y) * dst.pitch;
        for (UINT32 x = 0; x < dw; ++x)
        {
            UINT32 sx = 0, sy = 0;
            SourceOf(x, y, dw, dh, sw, sh, angle, &sx, &sy);
            sx += si.CropX;
            sy += si.CropY;
            const BYTE *s = src.y + size_t(sy) * src.pitch;
            const UINT32 ax = di.CropX + x;
            d[size_t(ax) * dBytes] = s[size_t(sx) * sBytes];
            if (di.FourCC != NUQ_FOURCC_YUY2 || (ax & 1) != 0)
                continue;
            // A YUY2 pair takes its chroma from the source pixel of its first sample.
            BYTE u = 128, v = 128;
            if (si.FourCC == NUQ_FOURCC_YUY2)
            {
                u = s[size_t(sx & ~1u) * 2 + 1];
                v = s[size_t(sx & ~1u) * 2 + 3];
            }
            else
            {
                const BYTE *c = src.uv + size_t(sy / 2) * src.pitch + (sx & ~1u);
                u = c[0];
                v = c[1];
            }
            d[size_t(ax) * 2 + 1] = u;
            if (ax + 1 < dst.width)
                d[size_t(ax) * 2 + 3] = v;
        }
    }
}

// NV12 chroma of the output crop, sampled on the chroma grid.
void ProcessNv12Chroma(const FramePlanes &src, const nuqFrameInfo &si, const FramePlanes &dst, const nuqFrameInfo &di,
                       UINT32 angle)
{
    const UINT32 scx = si.CropX / 2u, scy = si.CropY / 2u;
    const UINT32 scw = (si.CropX + CropW(si) + 1) / 2 - scx, sch = (si.CropY + CropH(si) + 1) / 2 - scy;
    const UINT32 dcx = di.CropX / 2u, dcy = di.CropY / 2u;
    const UINT32 dcw = (di.CropX + CropW(di) + 1) / 2 - dcx, dch = (di.CropY + CropH(di) + 1) / 2 - dcy;
    for (UINT32 y = 0; y < dch; ++y)
    {
        BYTE *d = dst.uv + size_t(dcy + y) * dst.pitch + size_t(dcx) * 2;
        for (UINT32 x = 0; x < dcw; ++x)
        {
            UINT32 sx = 0, sy = 0;
            SourceOf(x, y, dcw, dch, scw, sch, angle, &sx, &sy);
            BYTE u = 128, v = 128;
            if (si.FourCC == NUQ_FOURCC_NV12)
            {
                const BYTE *c = src.uv + size_t(scy + sy) * src.pitch + size_t(scx + sx) * 2;
                u = c[0];
                v = c[1];
            }
            else
            {
                const UINT32 row = std::min((scy + sy) * 2, src.height - 1);
                const BYTE *r = src.y + size_t(row) * src.pitch + size_t(scx + sx) * 4;
                u = r[1];
                v = r[3];
            }
            d[2 * x] = u;
            d[2 * x + 1] = v;
        }
    }
}

// A row of `count` samples of 1 or 2 bytes written in reverse order, eight bytes at a time.
void ReverseSamples(const BYTE *s, BYTE *d, UINT32 count, UINT32 bytes)
{
    const size_t length = size_t(count) * bytes;
    size_t x = 0;
    for (; x + 8 <= length; x += 8)
    {
        UINT64 v = 0;
        std::memcpy(&v, s + length - 8 - x, 8);
        if (bytes == 1)
            v = __builtin_bswap64(v);
        else
        {
            v = v >> 32 | v << 32;
            v = (v & 0xFFFF0000FFFF0000ull) >> 16 | (v & 0x0000FFFF0000FFFFull) << 16;
        }
        std::memcpy(d + x, &v, 8);
    }
    for (; x < length; x += bytes)
        std::memcpy(d + x, s + length - bytes - x, bytes);
}

// One plane of samples of 1 or 2 bytes (NV12 luma, NV12 chroma pairs), turned and scaled as SourceOf says. A sample
// offset splits into a part of the column and a part of the row, so both are looked up once.
void ResamplePlane(const BYTE *src, UINT32 srcPitch, UINT32 sx0, UINT32 sy0, UINT32 sw, UINT32 sh, BYTE *dst,
                   UINT32 dstPitch, UINT32 dx0, UINT32 dy0, UINT32 dw, UINT32 dh, UINT32 bytes, UINT32 angle)
{
    const bool turned = angle == 90 || angle == 270;
    const UINT32 rw = turned ? sh : sw, rh = turned ? sw : sh;
    std::vector<size_t> column(dw), row(dh);
    for (UINT32 x = 0; x < dw; ++x)
    {
        const UINT32 u = UINT32(UINT64(x) * rw / dw);
        column[x] = angle == 90    ? size_t(sy0 + sh - 1 - u) * srcPitch
                    : angle == 180 ? size_t(sx0 + sw - 1 - u) * bytes
                    : angle == 270 ? size_t(sy0 + u) * srcPitch
                                   : size_t(sx0 + u) * bytes;
    }
    for (UINT32 y = 0; y < dh; ++y)
    {
        const UINT32 v = UINT32(UINT64(y) * rh / dh);
        row[y] = angle == 90    ? size_t(sx0 + v) * bytes
                 : angle == 180 ? size_t(sy0 + sh - 1 - v) * srcPitch
                 : angle == 270 ? size_t(sx0 + sw - 1 - v) * bytes
                                : size_t(sy0 + v) * srcPitch;
    }
    // A frame neither scaled nor turned on its side takes whole rows: straight, or reversed for a half turn.
    if (!turned && rw == dw && rh == dh && (angle == 0 || angle == 180))
    {
        for (UINT32 y = 0; y < dh; ++y)
        {
            BYTE *d = dst + size_t(dy0 + y) * dstPitch + size_t(dx0) * bytes;
            const BYTE *s = src + row[y] + size_t(sx0) * bytes;
            if (angle == 0)
                std::memcpy(d, s, size_t(dw) * bytes);
            else
                ReverseSamples(s, d, dw, bytes);
        }
        return;
    }
    for (UINT32 y = 0; y < dh; ++y)
    {
        BYTE *d = dst + size_t(dy0 + y) * dstPitch + size_t(dx0) * bytes;
        const BYTE *s = src + row[y];
        if (bytes == 1)
            for (UINT32 x = 0; x < dw; ++x)
                d[x] = s[column[x]];
        else
            for (UINT32 x = 0; x < dw; ++x)
                std::memcpy(d + 2 * size_t(x), s + column[x], 2);
    }
}

// What an NV12 frame's processing reads of its two frames beside their planes: their formats, the sizes of the
// textures and the turn.
struct Nv12Work
{
    nuqFrameInfo si, di;
    UINT32 srcWidth, srcHeight, dstWidth, dstHeight;
    UINT32 angle;
};

// The output crop turned and scaled from the input crop; only what the turned frame leaves uncovered is painted
// black, as the crop is written in full. A frame processed onto itself is painted whole first.
void ProcessNv12(const Nv12Work &w, const FramePlanes &src, const FramePlanes &dst)
{
    const nuqFrameInfo &si = w.si, &di = w.di;
    const UINT32 scx = si.CropX / 2u, scy = si.CropY / 2u, dcx = di.CropX / 2u, dcy = di.CropY / 2u;
    if (src.y == dst.y)
        FillBlack(dst, di.FourCC);
    else
    {
        FillOutside(dst.y, dst.pitch, dst.width, dst.height, di.CropX, di.CropX + CropW(di), di.CropY,
                    di.CropY + CropH(di), 16);
        FillOutside(dst.uv, dst.pitch, dst.width, (dst.height + 1) / 2, 2 * dcx, 2 * ((di.CropX + CropW(di) + 1) / 2),
                    dcy, (di.CropY + CropH(di) + 1) / 2, 128);
    }
    ResamplePlane(src.y, src.pitch, si.CropX, si.CropY, CropW(si), CropH(si), dst.y, dst.pitch, di.CropX, di.CropY,
                  CropW(di), CropH(di), 1, w.angle);
    ResamplePlane(src.uv, src.pitch, scx, scy, (si.CropX + CropW(si) + 1) / 2 - scx,
                  (si.CropY + CropH(si) + 1) / 2 - scy, dst.uv, dst.pitch, dcx, dcy,
                  (di.CropX + CropW(di) + 1) / 2 - dcx, (di.CropY + CropH(di) + 1) / 2 - dcy, 2, w.angle);
}

// The processing as the device runs it when its turn comes: the frames' storage as the textures hold it then.
void RunQueuedNv12(const void *context, const BYTE *source, UINT sourcePitch, BYTE *destination, UINT destinationPitch)
{
    const Nv12Work &w = *static_cast<const Nv12Work *>(context);
    // The chroma plane follows each texture's luma rows, as a mapped texture shows them.
    BYTE *from = const_cast<BYTE *>(source);
    const FramePlanes src{from, from + size_t(w.srcHeight) * sourcePitch, sourcePitch, w.srcWidth, w.srcHeight};
    const FramePlanes dst{destination, destination + size_t(w.dstHeight) * destinationPitch, destinationPitch,
                          w.dstWidth, w.dstHeight};
    ProcessNv12(w, src, dst);
}

// A frame from one texture into the whole of another, as the device queues it: the frame is written when its output
// is next read (a staging copy of the output filled anew lets it go into the storage the copy read). *queued stays
// false for frames in system memory, slices of an array or an output that cannot wait: nothing is written then.
nuqStatus QueueNv12(Session *s, const nuqFrameSurface1 &in, const nuqFrameSurface1 &out, bool *queued)
{
    *queued = false;
    if (in.Data.Y != nullptr || out.Data.Y != nullptr)
        return NUQ_ERR_NONE;
    ID3D11Resource *source = nullptr, *target = nullptr;
    UINT sourceSlice = 0, targetSlice = 0;
    D3D11_TEXTURE2D_DESC sd = {}, dd = {};
    nuqStatus st = TextureOf(s, in, &source, &sourceSlice, &sd);
    if (st == NUQ_ERR_NONE)
        st = TextureOf(s, out, &target, &targetSlice, &dd);
    if (st != NUQ_ERR_NONE)
        return st;
    if (source == target || sourceSlice != 0 || targetSlice != 0 || sd.ArraySize != 1 || dd.ArraySize != 1)
        return NUQ_ERR_NONE;
    const nuqFrameInfo &si = in.Info, &di = out.Info;
    if (UINT32(si.CropX) + CropW(si) > sd.Width || UINT32(si.CropY) + CropH(si) > sd.Height ||
        UINT32(di.CropX) + CropW(di) > dd.Width || UINT32(di.CropY) + CropH(di) > dd.Height)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    const Nv12Work w{si, di, sd.Width, sd.Height, dd.Width, dd.Height, s->vppAngle};
    if (OrvexD3D11QueueWholeWrite(target, source, RunQueuedNv12, &w, sizeof(w)) != S_OK)
        return NUQ_ERR_NONE;
    // The frame before, if it still waits, is this library's work too; only the latest is kept to run at the close.
    if (s->vppQueuedOn != target)
    {
        RunQueuedFrame(s);
        target->AddRef();
        s->vppQueuedOn = target;
    }
    *queued = true;
    return NUQ_ERR_NONE;
}

nuqStatus RunVpp(Session *s, nuqFrameSurface1 *in, nuqFrameSurface1 *out)
{
    const nuqFrameInfo &si = in->Info, &di = out->Info;
    if (!FrameInfoUsable(si) || !FrameInfoUsable(di) || si.FourCC != s->vppParam.vpp.In.FourCC ||
        di.FourCC != s->vppParam.vpp.Out.FourCC)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    const bool nv12 = si.FourCC == NUQ_FOURCC_NV12 && di.FourCC == NUQ_FOURCC_NV12;
    if (nv12)
    {
        bool queued = false;
        if (const nuqStatus st = QueueNv12(s, *in, *out, &queued); st != NUQ_ERR_NONE || queued)
            return st;
    }
    FramePlanes src, dst;
    nuqStatus st = MapFrame(s, *in, &src);
    if (st == NUQ_ERR_NONE)
        st = MapFrame(s, *out, &dst, true);
    if (st != NUQ_ERR_NONE)
        return st;
    if (UINT32(si.CropX) + CropW(si) > src.width || UINT32(si.CropY) + CropH(si) > src.height ||
        UINT32(di.CropX) + CropW(di) > dst.width || UINT32(di.CropY) + CropH(di) > dst.height)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    if (nv12)
    {
        const Nv12Work w{si, di, src.width, src.height, dst.width, dst.height, s->vppAngle};
        ProcessNv12(w, src, dst);
        return NUQ_ERR_NONE;
    }
    FillBlack(dst, di.FourCC);
    ProcessLuma(src, si, dst, di, s->vppAngle);
    if (di.FourCC == NUQ_FOURCC_NV12)
        ProcessNv12Chroma(src, si, dst, di, s->vppAngle);
    return NUQ_ERR_NONE;
}

} // namespace

NUQ_EXPORT nuqStatus NuqVideoVPP_Query(nuqSession session, nuqVideoParam *in, nuqVideoParam *out)
{
    if (S(session) == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (out == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (in == nullptr)
    {
        nuqExtBuffer **ext = out->ExtParam;
        const UINT16 numExt = out->NumExtParam;
        *out = {};
        out->vpp.In.FourCC = out->vpp.Out.FourCC = NUQ_FOURCC_NV12;
        out->vpp.In.Width = out->vpp.In.Height = out->vpp.Out.Width = out->vpp.Out.Height = 1;
        out->IOPattern = 1;
        out->ExtParam = ext;
        out->NumExtParam = numExt;
        return NUQ_ERR_NONE;
    }
    nuqStatus st = CheckVppParam(*in);
    if (st == NUQ_ERR_NONE && in != out)
        *out = *in;
    return st;
}

NUQ_EXPORT nuqStatus NuqVideoVPP_QueryIOSurf(nuqSession session, nuqVideoParam *par, nuqFrameAllocRequest *request)
{
    if (S(session) == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (par == nullptr || request == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (CheckVppParam(*par) != NUQ_ERR_NONE)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    const UINT16 frames = std::max<UINT16>(1, par->AsyncDepth);
    request[0] = {};
    request[0].Info = par->vpp.In;
    request[0].NumFrameMin = 1;
    request[0].NumFrameSuggested = frames;
    request[0].Type =
        NUQ_MEMTYPE_FROM_VPPIN | ((par->IOPattern & NUQ_IOPATTERN_IN_VIDEO_MEMORY) ? NUQ_MEMTYPE_DXVA2_DECODER_TARGET
                                                                                   : NUQ_MEMTYPE_SYSTEM_MEMORY);
    request[1] = {};
    request[1].Info = par->vpp.Out;
    request[1].NumFrameMin = 1;
    request[1].NumFrameSuggested = frames;
    request[1].Type = NUQ_MEMTYPE_FROM_VPPOUT |
                      ((par->IOPattern & NUQ_IOPATTERN_OUT_VIDEO_MEMORY) ? NUQ_MEMTYPE_VIDEO_PROCESSOR_TARGET
                                                                         : NUQ_MEMTYPE_SYSTEM_MEMORY);
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoVPP_Init(nuqSession session, nuqVideoParam *par)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (par == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (s->vppReady)
        return NUQ_ERR_UNDEFINED_BEHAVIOR;
    if (CheckVppParam(*par) != NUQ_ERR_NONE)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    const bool videoMemory = (par->IOPattern & (NUQ_IOPATTERN_IN_VIDEO_MEMORY | NUQ_IOPATTERN_OUT_VIDEO_MEMORY)) != 0;
    if (videoMemory && !s->hasAllocator)
        return NUQ_ERR_INVALID_VIDEO_PARAM;
    s->vppAngle = static_cast<UINT16>(VppAngle(*par));
    s->vppParam = *par;
    s->vppParam.ExtParam = nullptr;
    s->vppParam.NumExtParam = 0;
    s->vppReady = true;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoVPP_Reset(nuqSession session, nuqVideoParam *par)
{
    return ResetComponent(session, par, &Session::vppReady, NuqVideoVPP_Init);
}

NUQ_EXPORT nuqStatus NuqVideoVPP_Close(nuqSession session)
{
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (!s->vppReady)
        return NUQ_ERR_NOT_INITIALIZED;
    RunQueuedFrame(s);
    s->vppReady = false;
    return NUQ_ERR_NONE;
}

NUQ_EXPORT nuqStatus NuqVideoVPP_GetVideoParam(nuqSession session, nuqVideoParam *par)
{
    return ComponentParam(session, par, &Session::vppReady, &Session::vppParam);
}

NUQ_SIM_UNSUPPORTED(NuqVideoVPP_GetVPPStat, (nuqSession, void *))

NUQ_EXPORT nuqStatus NuqVideoVPP_RunFrameVPPAsync(nuqSession session, nuqFrameSurface1 *in, nuqFrameSurface1 *out,
                                                  void *, nuqSyncPoint *syncp)
{
    OrvexD3D11EngineWork graphics; // the runtime's work is the graphics hardware's
    Session *s = S(session);
    if (s == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    if (!s->vppReady)
        return NUQ_ERR_NOT_INITIALIZED;
    if (in == nullptr || out == nullptr || syncp == nullptr)
        return NUQ_ERR_NULL_PTR;
    *syncp = nullptr;
    const nuqStatus st = RunVpp(s, in, out);
    if (st != NUQ_ERR_NONE)
        return st;
    return CompleteAt(s, syncp);
}
