/*
 * Converts exposure times and gains to and from register codes, and holds sensor writes until
 * their frame. Writers queue entries tagged with a frame number; Advance counts one frame up,
 * applies the entries that have come due to the shared state and returns a copy. EmbeddedLines
 * packs such a state's registers into bytes, and DecodeEmbeddedLines reads them back. One mutex
 * guards the state, queue, delay and lens settings.
 */
#include "sim/sensormodel/sim_sensor_latch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim
{
namespace
{
constexpr uint16_t kMaxAnalogCode = 240; // gain 16

void PutBig16(std::vector<uint8_t> &lines, uint32_t line, uint32_t byte, uint16_t value)
{
    uint8_t *at = lines.data() + line * kEmbeddedStride + byte;
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

uint16_t Big16(const uint8_t *lines, uint32_t line, uint32_t byte)
{
    const uint8_t *at = lines + line * kEmbeddedStride + byte;
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}
} // namespace

// The clock gives 422.4 pixels per microsecond, so the default 1000 lines of 4400 pixels last
// about 10416.7 us. A zero line length counts as the default one.
double RegisterExposureUs(const SensorRegisters &r)
{
    const uint32_t line = r.line_length != 0 ? r.line_length : kSensorLineLength;
    return (static_cast<double>(r.coarse) * line + r.fine) / (kSensorPixelClock / 1e6);
}

double RegisterAnalogGain(const SensorRegisters &r)
{
    // The cap keeps the divisor at 16 or more, so no code divides by zero.
    return 256.0 / (256 - std::min(r.analog_code, kMaxAnalogCode));
}

double RegisterDigitalGain(const SensorRegisters &r)
{
    return r.digital_code >= 256 ? r.digital_code / 256.0 : 1.0;
}

// Whole lines come first, then the remainder in pixels: 100 us is 42240 pixels, hence 9 lines
// (39600) and 2640 fine pixels. Past 65535 lines, about 0.68 s, coarse stays at its limit and fine
// adds at most 65535 pixels.
SensorRegisters RegistersFor(double exposure_us, double analog_gain, double digital_gain)
{
    SensorRegisters r;
    const double pixels = std::clamp(exposure_us, 0.0, 1e7) * (kSensorPixelClock / 1e6);
    const double lines = std::min(std::floor(pixels / r.line_length), 65535.0);
    r.coarse = static_cast<uint16_t>(lines);
    r.fine = static_cast<uint16_t>(std::clamp(std::lround(pixels - lines * r.line_length), 0L, 65535L));
    const double analog = std::max(analog_gain, 1.0);
    // Rounding to a code loses precision: gain 3 gives code 171, which reads back as 256 / 85,
    // about 3.01.
    r.analog_code = static_cast<uint16_t>(std::clamp(std::lround(256.0 - 256.0 / analog), 0L, long{kMaxAnalogCode}));
    r.digital_code = static_cast<uint16_t>(std::clamp(std::lround(std::max(digital_gain, 1.0) * 256), 256L, 65535L));
    return r;
}

SensorState SensorLatch::InitialState()
{
    SensorState s;
    s.exposure_us = RegisterExposureUs(s.registers);
    s.analog_gain = RegisterAnalogGain(s.registers);
    s.digital_gain = RegisterDigitalGain(s.registers);
    return s;
}

uint32_t SensorLatch::NextApplyFrame() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state.frame == 0 ? 1 : m_state.frame + m_delay;
}

uint32_t SensorLatch::LastFrame() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state.frame;
}

void SensorLatch::SetDelay(uint32_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // At least one frame, since a write cannot change a frame already started. Entries already
    // queued keep their frame numbers.
    m_delay = std::max<uint32_t>(frames, 1);
}

uint32_t SensorLatch::Delay() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delay;
}

void SensorLatch::SetLensSlew(uint32_t steps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slew = steps;
}

// Takes the mutex itself, so callers must not hold it: one thread cannot lock a std::mutex twice.
void SensorLatch::Queue(Pending pending)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.push_back(pending);
}

void SensorLatch::WriteRegisters(const SensorRegisters &registers, uint32_t apply_frame)
{
    Queue({apply_frame, SensorWrite::Registers, registers, {}, 0, {}});
}

void SensorLatch::WriteExposure(double exposure_us, double analog_gain, double digital_gain, uint32_t apply_frame,
                                const uint8_t *record, size_t record_size)
{
    // Keeps the requested time and gains beside the rounded registers, so the state reports what
    // was asked for.
    Pending pending{apply_frame,
                    SensorWrite::Exposure,
                    RegistersFor(exposure_us, analog_gain, digital_gain),
                    {exposure_us, analog_gain, digital_gain},
                    0,
                    {}};
    if (record != nullptr)
        std::memcpy(pending.record.data(), record, std::min(record_size, pending.record.size()));
    Queue(pending);
}

void SensorLatch::WriteLens(int32_t position, uint32_t apply_frame)
{
    Queue({apply_frame, SensorWrite::Lens, {}, {}, position, {}});
}

void SensorLatch::WriteTorch(double level, uint32_t apply_frame)
{
    Queue({apply_frame, SensorWrite::Torch, {}, {level, 0, 0}, 0, {}});
}

void SensorLatch::WriteFlash(double level, uint32_t apply_frame)
{
    Queue({apply_frame, SensorWrite::Flash, {}, {level, 0, 0}, 0, {}});
}

SensorState SensorLatch::Advance()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t frame = m_state.frame + 1;
    for (auto it = m_pending.begin(); it != m_pending.end();)
    {
        // A write whose frame has already passed applies now instead of staying queued. Of several
        // due writes of one kind, the last queued wins.
        if (it->frame > frame)
        {
            ++it;
            continue;
        }
        switch (it->what)
        {
        case SensorWrite::Registers:
            m_state.registers = it->registers;
            m_state.exposure_us = RegisterExposureUs(it->registers);
            m_state.analog_gain = RegisterAnalogGain(it->registers);
            m_state.digital_gain = RegisterDigitalGain(it->registers);
            // Drops the record of an earlier exposure, which does not describe these registers.
            m_state.exposure_record = {};
            break;
        case SensorWrite::Exposure:
            m_state.registers = it->registers;
            m_state.exposure_us = it->values[0];
            m_state.analog_gain = it->values[1];
            m_state.digital_gain = it->values[2];
            m_state.exposure_record = it->record;
            break;
        case SensorWrite::Lens:
            // Only the target changes here; the lens moves below, on every frame, even one with no
            // write due.
            m_lens_target = it->lens;
            break;
        case SensorWrite::Torch:
            m_state.torch_level = it->values[0];
            break;
        case SensorWrite::Flash:
            m_state.flash_level = it->values[0];
            break;
        }
        it = m_pending.erase(it);
    }
    if (m_slew == 0)
        m_state.lens_position = m_lens_target;
    else
    {
        // The cap keeps the cast within int32_t. At 100 steps a frame, a lens at 500 sent to 800
        // stands at 600, 700, then 800; min and max stop it from overshooting.
        const int32_t step = static_cast<int32_t>(std::min<uint32_t>(m_slew, 1u << 20));
        const int32_t at = m_state.lens_position;
        m_state.lens_position =
            m_lens_target > at ? std::min(m_lens_target, at + step) : std::max(m_lens_target, at - step);
    }
    m_state.frame = frame;
    return m_state;
}

SensorState SensorLatch::Current() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

std::vector<uint8_t> EmbeddedLines(const SensorState &state)
{
    std::vector<uint8_t> lines(kEmbeddedLines * kEmbeddedStride, 0);
    PutBig16(lines, 0, 0, state.registers.coarse);
    PutBig16(lines, 0, 2, state.registers.fine);
    PutBig16(lines, 0, 4, state.registers.analog_code);
    PutBig16(lines, 0, 6, state.registers.digital_code);
    PutBig16(lines, 1, 0, state.registers.line_length);
    // Taken from the constant, not the state; DecodeEmbeddedLines does not read it back.
    PutBig16(lines, 1, 2, kSensorFrameLength);
    return lines;
}

bool DecodeEmbeddedLines(const uint8_t *lines, size_t size, SensorRegisters *registers)
{
    // Checked before any write, so a false return leaves *registers untouched.
    if (lines == nullptr || registers == nullptr || size < kEmbeddedLines * kEmbeddedStride)
        return false;
    registers->coarse = Big16(lines, 0, 0);
    registers->fine = Big16(lines, 0, 2);
    registers->analog_code = Big16(lines, 0, 4);
    registers->digital_code = Big16(lines, 0, 6);
    registers->line_length = Big16(lines, 1, 0);
    return true;
}
} // namespace sim
