// Rotation and scaling of an output pin's frames on the media runtime's video processor. Each VPP owns its
// session and component and runs one frame at a time between two Media Foundation buffers: with the pin's
// device and DXGI buffers on both sides the frames are the pin's own textures; otherwise the VPP keeps its own
// frames and copies in and out of them.
#pragma once

#include "encoding/d3d11allocator.h"
#include "encoding/nuqvideo.h"

#include <platform/mf_dxgi.h>
#include <platform/sync.h>

// The set-up request: input and output sizes and FourCCs ("NV12" or "YUY2"), rotation in degrees.
struct VppConfig
{
    UINT32 inputWidth;
    UINT32 inputHeight;
    UINT32 inputFourCC;
    UINT32 rotation;
    UINT32 outputWidth;
    UINT32 outputHeight;
    UINT32 outputFourCC;
};

// A locked frame buffer: its bytes, its length and its row pitch (0 when the rows are packed and the pitch
// follows from the length).
struct VppFrameBuffer
{
    BYTE *data;
    DWORD length;
    UINT32 pitch;
};

class CBaseVpp
{
  public:
    enum : UINT32
    {
        COPY_BUFFER_TO_SURFACE = 0,
        COPY_SURFACE_TO_BUFFER = 1,
        COPY_BUFFER_TO_BUFFER = 2,
    };

    CBaseVpp();
    CBaseVpp(const CBaseVpp &) = delete;
    CBaseVpp &operator=(const CBaseVpp &) = delete;
    virtual ~CBaseVpp();

    virtual HRESULT Setup(ID3D11Device *pDevice, const VppConfig &config) = 0;
    virtual HRESULT Process(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput);
    virtual void Close();

    void SetAdapter(IDXGIAdapter *pAdapter);
    HRESULT SetupSession(ID3D11Device *pDevice, VppConfig config);
    HRESULT AllocFrames();
    void DeleteFrames();
    // Source and destination are a VppFrameBuffer or a locked nuqFrameSurface1, as the direction says.
    HRESULT CopyFrame(void *pSource, void *pDestination, DWORD sourceLength, UINT32 direction, UINT32 fourcc,
                      DWORD destinationLength);
    void CopyNv12Planes(BYTE *pDestination, const BYTE *pSource);

    bool IsSetUp() const
    {
        return m_bSetUp;
    }
    bool IsPassThrough() const
    {
        return m_bPassThrough;
    }
    const VppConfig &Config() const
    {
        return m_config;
    }
    const nuqVideoParam &Settings() const
    {
        return m_vppParams;
    }

  protected:
    // The rotation VPP hands its result back in the input buffer.
    virtual bool DeliversIntoInput() const
    {
        return false;
    }
    void CloseLocked();
    HRESULT ProcessLocked(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput);
    bool UploadInput(const VppFrameBuffer &source, nuqFrameSurface1 *surface);

    bool m_bSetUp = false;
    bool m_bPassThrough = false;
    nuqFrameAllocator *m_pPassThroughTable = nullptr;
    D3D11FrameAllocator *m_pAllocator = nullptr;
    ID3D11Device *m_pDevice = nullptr;
    IDXGIAdapter *m_pAdapter = nullptr;
    VppConfig m_config = {};
    NuqVideoSession m_session;
    NuqVideoVPP *m_pVpp = nullptr;
    nuqVideoParam m_vppParams = {};
    nuqFrameSurface1 m_inputTemplate = {};
    nuqFrameSurface1 m_outputTemplate = {};
    nuqFrameSurface1 **m_ppInputSurfaces = nullptr;
    UINT16 m_inputSurfaceCount = 0;
    nuqFrameSurface1 **m_ppOutputSurfaces = nullptr;
    UINT16 m_outputSurfaceCount = 0;
    nuqFrameAllocResponse m_inputFrames = {};
    nuqFrameAllocResponse m_outputFrames = {};
    CRITICAL_SECTION m_lock;
};

class CRotationVpp : public CBaseVpp
{
  public:
    CRotationVpp();
    HRESULT Setup(ID3D11Device *pDevice, const VppConfig &config) override;

  protected:
    bool DeliversIntoInput() const override
    {
        return true;
    }

  private:
    UINT32 m_algorithms[2] = {};
    nuqExtVPPDoUse m_doUse = {};
    nuqExtVPPRotation m_rotation = {};
    nuqExtVPPScaling m_scaling = {};
    nuqExtBuffer *m_extBuffers[3] = {};
};

class CScalingVpp : public CBaseVpp
{
  public:
    CScalingVpp();
    HRESULT Setup(ID3D11Device *pDevice, const VppConfig &config) override;

  private:
    UINT32 m_algorithms[1] = {};
    nuqExtVPPDoUse m_doUse = {};
    nuqExtVPPScaling m_scaling = {};
    nuqExtBuffer *m_extBuffers[2] = {};
};
