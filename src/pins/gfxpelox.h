// The GPU's video-enhancement engine on NV12 frames through the Direct3D 11 video processor: temporal noise
// reduction (the processor's standard filter, or the graphics driver's denoise state filled from a per-frame TNR
// configuration), digital zoom by a factor, a digital window and mirroring. One engine per process, shared by the
// output pins.
#pragma once

#include "ctrl3a/AdvCI3ATnr.h"

#include <platform/d3d11.h>
#include <platform/mf.h>
#include <platform/sync.h>

#include <cstdio>

class CAdvCIExtControl;
struct IPinOwner;

// The graphics driver's private extension channel of the video processor.
DEFINE_GUID(GFX_PELOX_EXTENSION_GUID, 0xedd1d4b9, 0x8659, 0x4cbc, 0xa4, 0xd6, 0x98, 0x31, 0xa2, 0x16, 0x3a, 0xc3);

constexpr UINT32 kPeloxTnrConfigWords = 176; // the 704-byte TNR configuration the 3A controller builds
constexpr UINT32 kPeloxDnStateWords = 49;    // the 196-byte denoise state of the driver
constexpr UINT32 kPeloxNoiseReductionLevel = 63;

struct PeloxDnState
{
    UINT32 dw[kPeloxDnStateWords];
};
static_assert(sizeof(PeloxDnState) == 196, "the driver's denoise state is 196 bytes");

// Packs the fields of the configuration into a zeroed state (each field the low bits of its word).
void PackPeloxDnState(const PeloxTnrConfig &config, PeloxDnState *state);
// One field's value as packed, by configuration word; false for a word the state has no field for.
bool ReadPeloxDnField(const PeloxDnState &state, UINT32 configWord, UINT32 *value);
// Appends the state's text dump ("PeloxGfxDnPtr->DWn.Field is v" lines, in configuration-word order) after the
// frame header with the counter.
void WritePeloxDnDump(FILE *file, const PeloxDnState &state, UINT32 frameCounter);

// The process-wide zoom kind of the last geometry request: 1 zoom factor, 2 digital window.
UINT32 GetGfxZoomKind();

class CGfxPelox
{
  public:
    CGfxPelox(ID3D11Device *pDevice, IPinOwner *pOwner, CAdvCIExtControl *pExtension);
    virtual ~CGfxPelox();
    CGfxPelox(const CGfxPelox &) = delete;
    CGfxPelox &operator=(const CGfxPelox &) = delete;

    HRESULT Configure(UINT32 width, UINT32 height);
    HRESULT InitVppTextureAndStream(UINT32 width, UINT32 height);
    HRESULT ProcessFrame(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput, const PeloxTnrConfig *pConfig, UINT32 width,
                         UINT32 height, BOOL still);
    HRESULT SetExternalTnrMode(UINT32 mode);
    void ResetExternalTnrMode();
    void EnableTnr();
    void DisableTnr();
    void SetZoomFactor(float factor);
    void ResetZoomFactor();
    void SetDigitalWindow(float x, float y, float size);
    void ResetDigitalWindow();
    void SetFlip(UINT32 mode);
    void ResetFlip();
    void ReleaseStreamResources();
    void ReleaseAll();

    ID3D11Device *GetDevice() const
    {
        return m_pDevice;
    }
    // Whether the engine made its device itself (it was given none).
    bool CreatedOwnDevice() const
    {
        return m_createdDevice;
    }
    UINT32 GetExternalTnrMode() const
    {
        return m_externalTnrMode;
    }
    UINT32 IsZoomOn() const
    {
        return m_zoomOn;
    }
    UINT32 IsWindowOn() const
    {
        return m_windowOn;
    }
    UINT32 IsFlipOn() const
    {
        return m_flipOn;
    }
    UINT32 IsTnrOn() const
    {
        return m_tnrOn;
    }
    UINT32 GetFlipValue() const
    {
        return m_flipValue;
    }
    float GetZoomFactor() const
    {
        return m_zoomFactor;
    }
    RECT GetSourceRect() const
    {
        return m_sourceRect;
    }
    // 0 video frames, 1 stills.
    ID3D11VideoProcessor *GetProcessor(UINT32 index) const
    {
        return index < 3 ? m_pProcessor[index] : nullptr;
    }
    UINT32 GetSetupWidth() const
    {
        return m_width;
    }
    UINT32 GetSetupHeight() const
    {
        return m_height;
    }
    UINT32 GetDumpFrameCount() const
    {
        return m_dumpFrameCounter;
    }

  private:
    void ReleaseFrameObjects();
    void ReleaseStreamResourcesLocked();
    void ReleaseAllLocked();
    void ApplySourceRect(ID3D11VideoProcessor *processor, UINT32 width, UINT32 height);
    HRESULT SendExtension(UINT32 function, void *parameters, bool query);
    HRESULT ApplyDenoiseState(const PeloxTnrConfig &config);
    void AppendDump(const PeloxDnState &state);
    UINT32 Setting(UINT32 id) const;
    UINT32 ExtendedZoomMode() const;

    ID3D11Device *m_pDevice = nullptr;
    bool m_createdDevice = false;
    IPinOwner *m_pOwner;
    CAdvCIExtControl *m_pExtension;
    ID3D11DeviceContext *m_pContext = nullptr;
    ID3D11Texture2D *m_pInputTexture = nullptr;
    ID3D11Texture2D *m_pOutputTexture = nullptr;
    ID3D11Texture2D *m_pFrameInput = nullptr;
    ID3D11Texture2D *m_pFrameOutput = nullptr;
    ID3D11Texture2D *m_pInputStaging = nullptr;
    ID3D11Texture2D *m_pOutputStaging = nullptr;
    ID3D11VideoDevice *m_pVideoDevice = nullptr;
    ID3D11VideoProcessorEnumerator *m_pEnumerator[3] = {};
    ID3D11VideoProcessor *m_pProcessor[3] = {};
    ID3D11VideoProcessorOutputView *m_pOutputView = nullptr;
    ID3D11VideoContext1 *m_pVideoContext = nullptr;
    D3D_FEATURE_LEVEL m_featureLevel = D3D_FEATURE_LEVEL_11_0;
    D3D11_VIDEO_PROCESSOR_STREAM m_stream = {};
    UINT32 m_width = 0;
    UINT32 m_height = 0;
    UINT32 m_externalTnrMode = 0;
    UINT32 m_zoomOn = 0;
    float m_zoomFactor = 0.0f;
    UINT32 m_windowOn = 0;
    float m_windowX = 0.0f;
    float m_windowY = 0.0f;
    float m_windowSize = 1.0f;
    UINT32 m_tnrOn = 0;
    RECT m_sourceRect = {};
    UINT32 m_flipOn = 0;
    UINT32 m_flipValue = 3;
    CRITICAL_SECTION m_lock;
    FILE *m_dumpFile = nullptr;
    char m_dumpPath[256] = {};
    UINT32 m_dumpFrameCounter = 0;
};
