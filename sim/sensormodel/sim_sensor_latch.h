// What the simulated sensor was told and what it exposes each frame with. Every writer (the streaming driver's
// register knobs, the 3A side's exposure records, lens positions, the torch and the flash) queues its value with
// the first frame it applies to; the sensor takes what has come due when it starts a frame. The embedded-data lines
// of a frame describe the same values the frame was exposed with.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim
{
// The sensor's timing: one pixel clock and line length for every mode.
constexpr uint32_t kSensorPixelClock = 422400000;
constexpr uint16_t kSensorLineLength = 4400;
constexpr uint16_t kSensorFrameLength = 3200;
constexpr uint32_t kSensorDelay = 2; // frames from a write to the first frame exposed with it

// The exposure registers: integration in lines and pixels, analog code (gain 256 / (256 - code)) and digital code
// (gain code / 256).
struct SensorRegisters
{
    uint16_t coarse = 1000;
    uint16_t fine = 0;
    uint16_t analog_code = 0;
    uint16_t digital_code = 256;
    uint16_t line_length = kSensorLineLength;
};

double RegisterExposureUs(const SensorRegisters &r);
double RegisterAnalogGain(const SensorRegisters &r);
double RegisterDigitalGain(const SensorRegisters &r);
// The registers nearest an exposure time and gains (coarse lines at the line length, the rest in fine pixels).
SensorRegisters RegistersFor(double exposure_us, double analog_gain, double digital_gain);

// What one frame was exposed with.
struct SensorState
{
    uint32_t frame = 0; // the sensor's own frame count, from 1
    SensorRegisters registers;
    double exposure_us = 0;
    double analog_gain = 1;
    double digital_gain = 1;
    int32_t lens_position = 500;
    double torch_level = 0; // scene brightness the torch adds
    double flash_level = 0; // scene brightness the main flash adds
    // The exposure as its writer sent it (the 3A side's record), for the writer's own log; zero when it wrote
    // registers.
    std::array<uint8_t, 32> exposure_record{};
};

enum class SensorWrite : uint8_t
{
    Registers,
    // An exposure given as time and gains (the 3A side's record may carry the time itself): the registers follow
    // from it.
    Exposure,
    Lens,
    Torch,
    Flash,
};

class SensorLatch
{
  public:
    // The frame the next write applies to: the next frame while none has been exposed yet, else delay frames after
    // the last one.
    uint32_t NextApplyFrame() const;
    uint32_t LastFrame() const;
    void SetDelay(uint32_t frames);
    uint32_t Delay() const;
    // Lens positions the lens travels per frame at most (0: it is where it was sent at once).
    void SetLensSlew(uint32_t steps);

    void WriteRegisters(const SensorRegisters &registers, uint32_t apply_frame);
    void WriteExposure(double exposure_us, double analog_gain, double digital_gain, uint32_t apply_frame,
                       const uint8_t *record = nullptr, size_t record_size = 0);
    void WriteLens(int32_t position, uint32_t apply_frame);
    void WriteTorch(double level, uint32_t apply_frame);
    void WriteFlash(double level, uint32_t apply_frame);
    // Starts the next frame: what has come due applies, in the order it was written.
    SensorState Advance();
    SensorState Current() const;

  private:
    struct Pending
    {
        uint32_t frame;
        SensorWrite what;
        SensorRegisters registers;
        double values[3];
        int32_t lens;
        std::array<uint8_t, 32> record;
    };
    void Queue(Pending pending);

    mutable std::mutex m_mutex;
    uint32_t m_delay = kSensorDelay;
    uint32_t m_slew = 0;
    int32_t m_lens_target = 500;
    SensorState m_state = InitialState();
    std::vector<Pending> m_pending;
    static SensorState InitialState();
};

// The embedded-data lines the sensor sends with a frame: two lines of 32 bytes, big-endian 16-bit registers, coarse,
// fine, analog and digital code at bytes 0, 2, 4 and 6 of line 0, line length and frame length at bytes 0 and 2 of
// line 1.
constexpr uint32_t kEmbeddedLines = 2;
constexpr uint32_t kEmbeddedStride = 32;
std::vector<uint8_t> EmbeddedLines(const SensorState &state);
// The registers the lines describe; false for lines too short to hold them.
bool DecodeEmbeddedLines(const uint8_t *lines, size_t size, SensorRegisters *registers);
} // namespace sim
