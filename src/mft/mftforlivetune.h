// The Device MFT built when live tuning is switched on ("EnableLiveTuning"): a CMultipinMft with the stream
// information a tuning tool on the host reads.
#pragma once

#include "mft/multipinmft.h"

class CMftforLivetune : public CMultipinMft
{
  public:
    // The live-tuning twin of CreateDeviceMftInstance.
    static HRESULT CreateInstance(REFIID riid, void **ppv);

    CMftforLivetune() = default;

    const BYTE *GetStreamInfo() const
    {
        return m_streamInfo;
    }

  private:
    // Rebuilt from every stream configuration; zero until the first one.
    BYTE m_streamInfo[116] = {};
};
