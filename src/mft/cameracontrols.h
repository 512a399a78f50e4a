// The camera controls the transform answers itself: the extended camera controls and the private property sets
// (frame rates, per-frame settings, 3A locks, low-light and HDR, tracking region, effects, frame callback,
// capture purpose, quarter-turn rotation), with the values the transform keeps for them.
#pragma once

#include <platform/ks.h>
#include <platform/types.h>

#include <cstddef>
#include <vector>

class CAdvCI3A;
class CMultipinMft;
struct Ci3AControlRequest;

class CCameraControls
{
  public:
    explicit CCameraControls(CMultipinMft *pOwner) : m_pOwner(pOwner)
    {
    }
    CCameraControls(const CCameraControls &) = delete;
    CCameraControls &operator=(const CCameraControls &) = delete;

    // True when the request is one of the controls; *pResult is then its answer.
    bool Dispatch(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pData, ULONG ulDataLength,
                  ULONG *pBytesReturned, HRESULT *pResult);
    HRESULT ResolveFeatureConflicts(UINT32 feature);
    bool IsEffectPropertySupported(const KSPROPERTY *pProperty);

    // The one-shot events the controls signalled, by extended-control id (for the host tools and tests).
    UINT32 GetSignalCount(ULONG id) const
    {
        return id < 64 ? m_signals[id] : 0;
    }
    UINT32 GetWarmStart() const
    {
        return m_warmStart;
    }
    UINT32 GetRegionCount() const
    {
        return m_regionCount;
    }
    const std::vector<BYTE> &GetRegionRecord() const
    {
        return m_regionRecord;
    }
    UINT32 GetSecurePinMask() const
    {
        return m_securePinMask;
    }
    bool IsFrameCallbackRegistered() const
    {
        return m_frameCallbackRegistered != 0;
    }
    bool IsLowLightActive() const
    {
        return m_lowLightActive != 0;
    }
    bool IsAdvancedPhotoActive() const
    {
        return m_advancedPhotoActive != 0;
    }
    // Without the extension object's HDR and low-light objects, the controls keep whether each runs as their sets
    // left it; a host that drives those features itself states it here.
    void SetRunningFeatures(bool hdr, bool lowLight)
    {
        m_hdrOn = hdr ? 1 : 0;
        m_lowLightActive = lowLight ? 1 : 0;
    }
    UINT32 GetOptimizationHint() const
    {
        return m_optimizationHint;
    }
    UINT32 GetSyncProcessing() const
    {
        return m_syncProcessing;
    }

  private:
    // The white-balance request as the transform keeps it, handed to the 3A controller's checked setter.
    static HRESULT SetWhiteBalanceRecord(CAdvCI3A *ci3a, const Ci3AControlRequest &request, UINT32 *pPending);
    HRESULT Extended(PKSPROPERTY pProperty, ULONG ulPropertyLength, BYTE *pData, ULONG ulDataLength,
                     ULONG *pBytesReturned, bool *pToDriver);
    HRESULT ExtendedCommon(ULONG id, bool get, bool set, BYTE *pData, ULONG ulDataLength, ULONG *pBytesReturned,
                           bool *pToDriver, PKSPROPERTY pProperty, ULONG ulPropertyLength);
    HRESULT PhotoMode(PKSPROPERTY pProperty, ULONG ulPropertyLength, BYTE *pData, ULONG ulDataLength,
                      ULONG *pBytesReturned);
    HRESULT WhiteBalance(bool get, BYTE *pData);
    HRESULT Exposure(bool get, BYTE *pData);
    HRESULT Focus(bool get, BYTE *pData);
    HRESULT RegionControl(bool get, BYTE *pData, ULONG ulDataLength, ULONG *pBytesReturned);
    HRESULT DigitalWindow(bool get, BYTE *pData);
    HRESULT Private(PKSPROPERTY pProperty, ULONG ulPropertyLength, BYTE *pData, ULONG ulDataLength,
                    ULONG *pBytesReturned, bool *pHandled);
    HRESULT PerFrame(PKSPROPERTY pProperty, BYTE *pData, ULONG ulDataLength, ULONG *pBytesReturned);
    // The effect-level set: face beautification of the video-conferencing effects object.
    HRESULT EffectLevel(PKSPROPERTY pProperty, BYTE *pData, ULONG ulDataLength, ULONG *pBytesReturned);
    HRESULT Lock(PKSPROPERTY pProperty, BYTE *pData, ULONG ulDataLength, ULONG *pBytesReturned);
    HRESULT LowLightOrHdr(PKSPROPERTY pProperty, ULONG ulPropertyLength, BYTE *pData, ULONG ulDataLength,
                          ULONG *pBytesReturned, bool lowLight);
    HRESULT Driver(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pData, ULONG ulDataLength,
                   ULONG *pBytesReturned);
    HRESULT DriverSet(REFGUID set, ULONG id, const void *pValue, ULONG size);
    void Signal(ULONG id);

    CMultipinMft *m_pOwner;
    UINT32 m_signals[64] = {};
    UINT32 m_warmStart = 0;
    UINT32 m_stillWarmStart = 0;
    UINT32 m_optimizationHint = 0;
    UINT32 m_syncProcessing = 0;
    bool m_syncProcessingRead = false;
    UINT64 m_focusPriority = 1;
    UINT32 m_variableFrameRate = 1;
    UINT32 m_faceAuthMode = 0;
    UINT32 m_alternativeIllumination = 0;
    UINT32 m_securePinMask = 0;
    std::vector<BYTE> m_regionRecord;
    UINT32 m_regionCount = 0;
    UINT32 m_digitalWindowMode = 0;
    UINT32 m_advancedPhotoActive = 0;
    UINT32 m_lowLightActive = 0;
    UINT32 m_frameCallbackRegistered = 0;
    UINT32 m_hdrOn = 0;
    // The per-frame settings sequence the last settings request stored.
    std::vector<BYTE> m_sequence;
};
