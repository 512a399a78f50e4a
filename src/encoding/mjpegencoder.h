// The still photo's JPEG encoder on the graphics driver's media runtime: one session with an encode
// component, its frames from a frame allocator, and a pool of encode tasks holding the coded bitstreams.
#pragma once

#include "encoding/d3d11allocator.h"
#include "encoding/enctaskpool.h"
#include "encoding/nuqvideo.h"

#include <platform/com.h>
#include <platform/d3d11.h>

// The encoder's parameter block, copied whole on Init.
struct JpegParams
{
    UINT16 reserved;
    UINT32 colorFormat; // 0 NV12, 1 YV12, 2 YUY2 (anything else is NV12)
    UINT16 inputWidth;
    UINT16 inputHeight;
    UINT16 outputWidth;
    UINT16 outputHeight;
    UINT16 quality; // 1 to 100
    UINT16 taskCount;
};

// An NV12 image: luma rows, then the interleaved chroma rows right after the last luma row.
struct JpegSourceFrame
{
    const BYTE *data;
    UINT32 size;
    UINT32 pitch;
};

// A block LockBs inserts right after the start-of-image marker; the caller keeps it valid until LockBs returns.
struct JpegHeaderBlock
{
    BYTE *data;
    UINT64 capacity;
    UINT32 size;
};

struct JpegEncodeCaps
{
    UINT16 profile;
    UINT16 maxWidth;
    UINT16 maxHeight;
    BYTE hardware; // 1 when the runtime accepts JPEG encoding
};

class INuqEncoder
{
  public:
    virtual nuqStatus Init(const JpegParams *params, ID3D11Device *device) = 0;
    virtual nuqStatus Reset() = 0;
    virtual nuqStatus QueryCaps(JpegEncodeCaps *caps) = 0;
    virtual nuqStatus EncodeFrame(const JpegSourceFrame *frame) = 0;
    virtual nuqStatus LockBs(BYTE **data, UINT32 *length) = 0;
    virtual nuqStatus UnlockBs() = 0;
    virtual nuqStatus Reserved7() = 0;
    virtual nuqStatus Close() = 0;
    virtual nuqStatus SetParams(const JpegParams *params) = 0;
    virtual nuqStatus Reserved10() = 0;
    virtual ~INuqEncoder() = default;
};

class CMJpegEncoder : public INuqEncoder
{
  public:
    static HRESULT Create(CMJpegEncoder **encoder);

    CMJpegEncoder();
    CMJpegEncoder(const CMJpegEncoder &) = delete;
    CMJpegEncoder &operator=(const CMJpegEncoder &) = delete;
    ~CMJpegEncoder() override;

    nuqStatus Init(const JpegParams *params, ID3D11Device *device) override;
    nuqStatus Reset() override;
    nuqStatus QueryCaps(JpegEncodeCaps *caps) override;
    nuqStatus EncodeFrame(const JpegSourceFrame *frame) override;
    nuqStatus LockBs(BYTE **data, UINT32 *length) override;
    nuqStatus UnlockBs() override;
    nuqStatus Reserved7() override
    {
        return NUQ_ERR_UNSUPPORTED;
    }
    nuqStatus Close() override;
    nuqStatus SetParams(const JpegParams *params) override;
    nuqStatus Reserved10() override
    {
        return NUQ_ERR_UNSUPPORTED;
    }

    virtual nuqStatus SetEncodeParams();
    virtual nuqStatus SetVppParams();
    virtual nuqStatus CreateFrameAllocator();
    virtual void DeleteFrameAllocator();
    virtual nuqStatus AllocFrames();
    virtual void DeleteFrames();
    virtual nuqStatus GrowBitstream(EncodeTask *task);

    static nuqStatus EncodeFrameAsyncExt(CMJpegEncoder *encoder, const JpegSourceFrame *frame, JpegHeaderBlock *header);
    static nuqStatus EncodeFrameDirect(CMJpegEncoder *encoder, ID3D11Texture2D *texture, JpegHeaderBlock *header);
    nuqStatus SubmitTexture(ID3D11Texture2D *texture);
    // Puts the block right behind the 2-byte start-of-image marker, in place when it fits the capacity, else
    // into a new buffer (new[]) of length + block size bytes that replaces the old one.
    static nuqStatus InsertHeaderBlock(BYTE **buffer, const JpegHeaderBlock *block, UINT32 *length, UINT32 *capacity);
    static nuqStatus CopyNv12ToSurface(nuqFrameSurface1 *surface, const JpegSourceFrame *source);
    static UINT16 FindFreeSurface(const nuqFrameSurface1 *surfaces, UINT16 count);
    static UINT16 WaitFreeSurface(const nuqFrameSurface1 *surfaces, UINT16 count);

    void SetHeaderBlock(JpegHeaderBlock *header)
    {
        m_pHeaderBlock = header;
    }
    bool IsInitialized() const
    {
        return m_bInitialized;
    }
    bool UsesVideoMemory() const
    {
        return m_bUseVideoMemory;
    }
    const JpegParams &Params() const
    {
        return m_params;
    }
    const nuqVideoParam &EncodeSettings() const
    {
        return m_mfxEncParams;
    }
    UINT16 EncodeSurfaceCount() const
    {
        return m_EncResponse.NumFrameActual;
    }
    const nuqFrameSurface1 *EncodeSurfaces() const
    {
        return m_pEncSurfaces;
    }
    NuqFrameAllocator *Allocator() const
    {
        return m_pMFXAllocator;
    }
    CEncTaskPool &TaskPool()
    {
        return m_TaskPool;
    }

  private:
    // A free task, the free surfaces (encode, and VPP input with a VPP) and the one the frame goes into.
    nuqStatus Acquire(EncodeTask **task, UINT16 *encIndex, UINT16 *vppIndex, nuqFrameSurface1 **target);
    nuqStatus Submit(EncodeTask *task, UINT16 encIndex, UINT16 vppIndex);
    nuqStatus AllocSurfaces(const nuqFrameAllocResponse &set, const nuqFrameInfo &format, nuqFrameSurface1 **out);

    bool m_bInitialized = false;
    JpegParams m_params;
    CEncTaskPool m_TaskPool;
    NuqVideoSession m_mfxSession;
    NuqVideoENCODE *m_pmfxENC = nullptr;
    NuqVideoVPP *m_pmfxVPP = nullptr;
    nuqVideoParam m_mfxEncParams = {};
    nuqVideoParam m_mfxVppParams = {};
    NuqFrameAllocator *m_pMFXAllocator = nullptr;
    D3D11AllocatorParams *m_pmfxAllocatorParams = nullptr;
    bool m_bUseVideoMemory = true;
    bool m_bExternalAlloc = false;
    nuqFrameSurface1 *m_pEncSurfaces = nullptr;
    nuqFrameSurface1 *m_pVppSurfaces = nullptr;
    nuqFrameAllocResponse m_EncResponse = {};
    nuqFrameAllocResponse m_VppResponse = {};
    JpegHeaderBlock *m_pHeaderBlock = nullptr;
    ID3D11Device *m_pD3D11Device = nullptr;
    ID3D11Device *m_pCallerDevice = nullptr;
    UINT16 m_nTaskCount = 0;
};
