// The Device MFT built when live tuning is switched on ("EnableLiveTuning"): a CMultipinMft that answers a host
// tuning tool's live-tuning property set (reload of tuning, stream information, tuning-context paths, capture mode,
// version, sensor modes, attribute query, dump switch), drops the frames the live-tuning controller asks to drop and
// keeps the stream information of every stream configuration.
#pragma once

#include "mft/multipinmft.h"

#include <atomic>

// The live-tuning transform's create function, the twin of CreateDeviceMftInstance.
HRESULT CreateLiveTuneMftInstance(REFIID riid, void **ppv);

// The capture-mode request of the tool (property id 13), one per process.
extern std::atomic<UINT32> g_liveTuneCaptureMode;

class CMftforLivetune : public CMultipinMft
{
  public:
    static constexpr ULONG kControlRecordSize = 24;
    static constexpr ULONG kStreamInfoSize = 116;
    static constexpr ULONG kPathFieldSize = 260;
    static constexpr ULONG kPathsSize = 3 * kPathFieldSize;
    static constexpr ULONG kVersionSize = 260;

    CMftforLivetune() = default;

    STDMETHODIMP HandleLiveTuneProperty(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pPropertyData,
                                        ULONG ulDataLength, ULONG *pBytesReturned) override;
    STDMETHODIMP ShouldDropFrame(UINT32 *pDrop) override;
    STDMETHODIMP_(void) OnStreamConfigured() override;
    STDMETHODIMP_(void) ApplyTestPatternParams() override;

    const BYTE *GetStreamInfo() const
    {
        return m_streamInfo;
    }

  private:
    HRESULT HandleControlRecord(ULONG flags, void *data, ULONG *returned);
    // The GET answers of the read-only ids.
    HRESULT HandleStreamInfo(void *data, ULONG *returned);
    HRESULT HandleTuningPaths(void *data, ULONG *returned);
    HRESULT HandleVersion(char *text, ULONG *returned);
    HRESULT HandleSensorModeCount(UINT32 *value, ULONG *returned);
    HRESULT HandleDvsSettingsQuery(UINT32 *value, ULONG *returned);
    HRESULT HandleCaptureMode(ULONG flags, UINT32 *value, ULONG *returned);
    HRESULT HandleDumpSwitch(ULONG flags, UINT32 *value, ULONG *returned);

    // Rebuilt from every stream configuration; zero until the first one.
    BYTE m_streamInfo[kStreamInfoSize] = {};
};
