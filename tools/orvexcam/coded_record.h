// The coded record stream of a host run: the integrator's setting and the machine's encoders it needs.
#pragma once

#include "sim/mediaruntime/simencodermft.h"
#include "streamhost.h"

namespace orvexhost
{
// A coded record stream: the integrator's stream-to-encoder setting and the machine's hardware encoders, for the
// time of one transform's life. The HEVC stream is offered once the application switches the encoder selection on
// (`EnableOffered`); the H.264 one is described by the application itself.
class CodedRecord
{
  public:
    // Without the encoders the machine has no encoder and the integrator no setting: the stream offers no coded type.
    CodedRecord(const GUID &subtype, bool encoders)
        : m_subtype(subtype), m_installed(Coded() && encoders), m_setting(L"StreamingToGenMode", 1, m_installed)
    {
        m_ok = !m_installed || (m_setting.Ok() && SUCCEEDED(OrvexRegisterSimH264Encoder(nullptr)) &&
                                SUCCEEDED(OrvexRegisterSimHevcEncoder(nullptr)));
    }
    ~CodedRecord()
    {
        if (!m_installed)
            return;
        OrvexUnregisterSimH264Encoder();
        OrvexUnregisterSimHevcEncoder();
    }
    bool Coded() const
    {
        return m_subtype == MFVideoFormat_H264 || m_subtype == MFVideoFormat_HEVC;
    }
    bool Ok() const
    {
        return m_ok;
    }
    // The application's switch that makes the record stream offer its HEVC types.
    bool EnableOffered(StreamHost &host) const
    {
        if (m_subtype != MFVideoFormat_HEVC)
            return true;
        UINT32 on = 1;
        return SUCCEEDED(host.ControlSet(kEncoderSelectionSet, 0, &on, sizeof(on)));
    }
    const char *Name() const
    {
        return m_subtype == MFVideoFormat_H264 ? "h264" : m_subtype == MFVideoFormat_HEVC ? "hevc" : "nv12";
    }

  private:
    static constexpr GUID kEncoderSelectionSet = {
        0x654244bb, 0xd4e7, 0x4547, {0x86, 0x6a, 0xfd, 0xf2, 0xe9, 0x65, 0x44, 0x03}};
    GUID m_subtype;
    bool m_installed;
    ScopedSetting m_setting;
    bool m_ok = false;
};
} // namespace orvexhost
