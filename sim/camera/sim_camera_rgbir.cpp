// The colour driver declares the channel it holds.
#include "sim/camera/sim_camera_3a.h"

#include <cstring>

namespace
{
constexpr size_t kIrFramesKept = 4096;

HRESULT Answer(LPVOID data, ULONG dataLength, ULONG *returned, const void *value, ULONG size)
{
    *returned = size;
    if (data == nullptr || dataLength < size)
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    std::memcpy(data, value, size);
    return S_OK;
}
} // namespace

void SimRgbIrChannel::NoteColourReadout(UINT32 frame)
{
    m_colourFrame = frame;
    m_readingIr = false;
}

void SimRgbIrChannel::WriteExposure(const Sim3AFrameInfo &exposure, const BYTE *record, UINT32 delay)
{
    m_latch.SetDelay(delay);
    ++m_exposures;
    m_latch.WriteExposure(exposure.exposureUs, exposure.analogGain, exposure.digitalGain, m_latch.NextApplyFrame(),
                          record, kSim3AExposureRecordSize);
}

bool SimRgbIrChannel::StartImage(sim::SensorState *state)
{
    // One IR image per colour frame, read out after it.
    if (!m_on || m_colourFrame == 0 || m_irFrame == m_colourFrame)
        return false;
    // The IR image counts its frames with the colour ones; a colour frame rendered outside the mode has none.
    while (m_latch.LastFrame() + 1 < m_colourFrame)
        m_latch.Advance();
    *state = m_latch.Advance();
    m_irFrame = m_colourFrame;
    m_readingIr = true;
    Sim3AFrameInfo info = {};
    info.frame = m_irFrame;
    std::memcpy(info.record, state->exposure_record.data(), sizeof(info.record));
    info.exposureUs = static_cast<float>(state->exposure_us);
    info.analogGain = static_cast<float>(state->analog_gain);
    info.digitalGain = static_cast<float>(state->digital_gain);
    info.lensPosition = state->lens_position;
    if (m_frames.size() >= kIrFramesKept)
        m_frames.erase(m_frames.begin());
    m_frames.push_back(info);
    return true;
}

void SimRgbIrChannel::NoteImageMean(float mean)
{
    if (!m_frames.empty())
        m_frames.back().mean = mean;
}

HRESULT SimRgbIrChannel::Knob(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned)
{
    *returned = 0;
    const bool set = (property->Flags & KSPROPERTY_TYPE_SET) != 0;
    switch (property->Id)
    {
    case ORVEX_SIM3A_RGBIR_MODE: {
        if (!set)
        {
            const ULONG on = m_on ? 1 : 0;
            return Answer(data, dataLength, returned, &on, sizeof(on));
        }
        ULONG word = 0;
        if (data == nullptr || dataLength < sizeof(word))
            return E_INVALIDARG;
        std::memcpy(&word, data, sizeof(word));
        if (word > 1)
            return E_INVALIDARG;
        m_on = word == 1;
        m_readingIr = false;
        return S_OK;
    }
    case ORVEX_SIM3A_IR_FRAME_INFO: {
        if (length < sizeof(KSP_NODE) || set)
            return E_INVALIDARG;
        const ULONG frame = reinterpret_cast<const KSP_NODE *>(property)->NodeId;
        for (const Sim3AFrameInfo &info : m_frames)
            if (info.frame == frame)
                return Answer(data, dataLength, returned, &info, sizeof(info));
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    case ORVEX_SIM3A_IR_EXPOSURES: {
        if (set)
            return E_INVALIDARG;
        const ULONG count = m_exposures;
        return Answer(data, dataLength, returned, &count, sizeof(count));
    }
    default:
        return E_INVALIDARG;
    }
}
