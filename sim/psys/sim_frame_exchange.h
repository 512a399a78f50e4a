// How the simulated camera's driver learns what the simulated PSYS device made of its raw frames. The device knows
// its input only as pixels, so a raw frame is known by a fingerprint of its samples (the sensor's noise makes every
// frame's own): the driver names each raw frame it hands out, the device posts the NV12 frame it wrote for an input,
// and the driver takes the one made for its raw frame at the size a stream asks for. One exchange serves the
// process; it keeps the latest few frames only.
#pragma once

#include <platform/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct IMFMediaBuffer;

namespace sim
{
// What the device read of the parameter payload of the command that made a frame of a raw frame: the program group
// whose ISP ran on it and the white-balance gains (red, green, blue) of that group's white-balance section, as the
// hardware would read them whatever stages the device applies. Group 0: no ISP ran; whiteBalance false: the
// command held no readable section.
struct FrameDecode
{
    uint32_t group = 0;
    bool whiteBalance = false;
    float gains[3] = {};
    // The tone curve the ISP ran the frame with, when it took the host's (curve true): whether it never falls, and
    // what it makes of mid-grey (18 % linear).
    bool curve = false;
    bool curveMonotone = false;
    float curveMidGrey = 0;
    // The frame was made of the raw frame's infrared image (the infrared road), whatever group's ISP ran on it.
    bool infrared = false;
    // The digest of the ISP record the device ran the frame with (IspParamsDigest): the values it read of the
    // command's sections over the model's defaults. How the command cut the frame into fragments is no part of it.
    uint64_t settings = 0;
};
// What an RGB-IR sensor's infrared sites read in a raw frame: one sample per 2 x 2 quad of the colour sites (width x
// height quads, row by row), 10 bits above the same black level, filled on their own to their own white level.
struct InfraredSites
{
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> samples;
};

// The linear level the tone figures take as mid-grey.
inline constexpr float kMidGrey = 0.18f;

// The roads a raw frame takes through the device: the video road (groups 187 and 189), whose pictures the
// preview and record streams show, the still road (198 and 196), whose pictures the still stream shows, and on an
// RGB-IR camera the infrared road (187 and 189 again, on the infrared image the video road's 187 wrote of the raw
// frame), whose pictures the infrared stream shows. Each can make a picture of one raw frame at one size (a
// 1920x1080 still beside a 1920x1080 record, a 1280x720 infrared picture beside a 1280x720 preview), so a picture is
// known by its road as well.
enum class FrameRoad : uint8_t
{
    Video,
    Still,
    Infrared,
};
// The road of the program group whose ISP made a picture (any group but the still road's is the video road).
FrameRoad RoadOfGroup(uint32_t group);
// The road of a picture: the infrared road's whatever its group, else its group's.
FrameRoad RoadOf(const FrameDecode &decode);
// Whether a later group of the road works on what this group made (the input line-buffer groups, 187 and 198): its
// picture stands only once that group has run without failing.
bool LaterGroupFollows(uint32_t group);

// Over 64 samples spread across the frame, its size and stride-independent: the same pixels give the same value
// wherever they are stored.
uint64_t RawFingerprint(const uint16_t *pixels, uint32_t width, uint32_t height, size_t stride_bytes);

class FrameExchange
{
  public:
    static constexpr size_t kKept = 32;
    static FrameExchange &Instance();

    // The device: the NV12 frame (width x height, planes packed) it made of an input with this fingerprint; it
    // replaces a frame of that input at that size on the same road posted before (an earlier stage's). The decode
    // goes with it, and its group names the road.
    // A non-zero tag (the device's own number for the picture) lets a later stage name the picture again (Repost).
    void Post(uint64_t fingerprint, uint32_t width, uint32_t height, std::vector<uint8_t> nv12,
              const FrameDecode &decode = {}, uint64_t tag = 0);
    // The device: a later stage wrote again, unchanged, the picture it posted under the tag for the raw frame at this
    // size on the decode's road (a scaler whose output is its input): that picture stands for the later stage, with
    // its decode, as the later stage's own post would, and its bytes are not copied out again. A picture still
    // waiting takes the decode; one the driver took already (one of the latest kKept) is answered by a notice that
    // it stands, which only the taker of that picture takes (Take). False when neither holds (a failure or a later
    // picture replaced it, it aged out, the raw frame was handed out anew): the device then posts the later stage's
    // picture itself.
    bool Repost(uint64_t fingerprint, uint32_t width, uint32_t height, uint64_t tag, const FrameDecode &decode);
    // The device: a command on the raw frame failed (it completed with an error word, or never), so nothing it made of
    // that input stands, at any size: its frames posted before go, and the driver is told there is none to come.
    void Fail(uint64_t fingerprint);
    // The driver: it hands out a raw frame of these samples anew, so nothing made of the same samples before (a
    // deterministic scene repeats its frames from one stream to the next), nor a failure or a measurement of them,
    // stands.
    void Forget(uint64_t fingerprint);
    // The driver: waits until the deadline for the frame made of the raw frame at this size on this road; false when
    // none came, with *failed (may be null) TRUE when the device failed the raw frame (every stream's take of it
    // hears so). *decode (may be null) takes what the device read of the command's parameters.
    // *tag (may be null) is, coming in, the tag of the picture of the raw frame at this size on this road the caller
    // holds (0: none) and, going out, that of the picture taken; with a held picture the notice that it stands for a
    // later stage (Repost) may come in a later picture's place: *stands (may be null) is then TRUE, *nv12 is left as
    // it is and *decode takes the later stage's.
    bool Take(uint64_t fingerprint, uint32_t width, uint32_t height, std::chrono::steady_clock::time_point deadline,
              std::vector<uint8_t> *nv12, bool *failed = nullptr, FrameDecode *decode = nullptr,
              FrameRoad road = FrameRoad::Video, uint64_t *tag = nullptr, bool *stands = nullptr);
    // The driver: the PSYS session ended (every stream stopped), so no picture posted before is taken any more; the
    // pictures and failures go, which the count bound alone would keep at their largest (up to kKept frames, a
    // still's among them) until the next session's frames push them out.
    void Clear();
    size_t Size() const;
    // The driver: what the sensor's phase-detection pixels see in a raw frame it hands out: for each cell of their
    // grid (row by row), the lens positions the lens is away from focusing the cell's scene. It replaces what was
    // noted for the same samples before.
    void NotePhase(uint64_t fingerprint, std::vector<float> defocus);
    // The device: the phase cells noted for the raw frame; false when the driver noted none.
    bool Phase(uint64_t fingerprint, std::vector<float> *defocus) const;
    // The driver of an RGB-IR module: what the sensor's infrared sites read in a raw frame it hands out; it replaces
    // what was noted for the same samples before. The device: the sites noted for the raw frame; null when the driver
    // noted none (a sensor without infrared sites). Only the last few frames' are kept (a preview frame's are a
    // megabyte): the device's RGB-IR unit reads them while the transform holds the raw frame.
    static constexpr size_t kInfraredKept = 16;
    // The exchange makes the shared copy itself: it outlives a driver library that is unloaded before the process
    // ends, which must then own no part of what the exchange still holds.
    void NoteInfrared(uint64_t fingerprint, InfraredSites sites);
    std::shared_ptr<const InfraredSites> Infrared(uint64_t fingerprint) const;
    // The device: it measured the raw frame (computed the statistics of a command on it). The driver: whether the
    // device has measured the raw frame since it was handed out, so that the sensor can count its delay from the
    // latest frame the 3A side can have seen.
    void NoteMeasured(uint64_t fingerprint);
    bool Measured(uint64_t fingerprint) const;
    // The driver: waits until the deadline for the device to have measured the raw frame, posted a picture of it or
    // failed it (a command that measures nothing ends with its picture); false when none of them came.
    bool WaitMeasured(uint64_t fingerprint, std::chrono::steady_clock::time_point deadline);
    // The device: the video road wrote the infrared image of the raw frame, which the infrared road runs on as a
    // frame of its own, after the video road and so possibly after the transform gave the raw frame back; the
    // infrared road's last group ran its command on the frame (it posted its pictures, or made none), which ends the
    // road for that frame and for every frame written before it (the road runs its frames in order). The driver:
    // whether the infrared road is still to end for the raw frame (neither ended nor failed, nor handed out anew).
    void ExpectInfrared(uint64_t fingerprint);
    void EndInfrared(uint64_t fingerprint);
    bool InfraredPending(uint64_t fingerprint) const;

    // Storage for pictures, passed round between the device and the driver: the device takes an empty vector
    // holding room for at least `bytes` (from a picture the driver gave back, else new), and the driver gives a
    // picture's vector back once it copied the picture out. A frame's picture then costs no allocation of its
    // megabytes once a stream runs. At most kSpares are kept, and past kSpareBytes in all only as many as fit in it
    // (at least one), the smallest going first; Clear drops them.
    static constexpr size_t kSpares = 4;
    static constexpr size_t kSpareBytes = size_t{32} << 20;
    std::vector<uint8_t> TakeStorage(size_t bytes);
    void GiveBack(std::vector<uint8_t> storage);
    // As TakeStorage, but `bytes` long already, for a writer that fills every byte in parts at once: what storage
    // given back held stays in it (only growth past its last length is cleared).
    std::vector<uint8_t> TakeSized(size_t bytes);
    // The driver: a media buffer over a picture's first `length` bytes (at most its size), as a capture driver hands
    // out the buffer the device wrote into; the storage comes back to the spares at the buffer's last release, or is
    // freed once Clear ended the session it was handed out in. It lives in the exchange, not in the driver, as
    // buffers may outlive the driver library that made them. E_POINTER without ppBuffer, E_INVALIDARG for a length
    // past the picture or an empty one; a picture refused goes back to the spares.
    HRESULT CreateBufferOver(std::vector<uint8_t> picture, DWORD length, IMFMediaBuffer **ppBuffer);

  private:
    // A picture a media buffer holds, and the session (counted by Clear) it was handed out in.
    struct HeldPicture
    {
        std::vector<uint8_t> storage;
        uint64_t session;
    };
    static void BufferReleased(void *context, BYTE *data);
    std::vector<uint8_t> SpareFor(size_t bytes);
    void KeepSpareLocked(std::vector<uint8_t> storage);
    struct Entry
    {
        uint64_t fingerprint;
        uint32_t width, height;
        FrameRoad road;
        std::vector<uint8_t> nv12;
        bool failed = false;
        FrameDecode decode;
        uint64_t tag = 0;
        // No picture: the notice that the picture taken under the tag stands for a later stage.
        bool stands = false;
    };
    // The pictures the driver took under a tag, the latest kKept (their entries hold no picture).
    std::deque<Entry> m_taken;
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Entry> m_entries;
    std::deque<std::pair<uint64_t, std::vector<float>>> m_phases;
    std::deque<std::pair<uint64_t, std::shared_ptr<const InfraredSites>>> m_infrared_sites;
    std::deque<uint64_t> m_measured;
    std::deque<uint64_t> m_infrared; // raw frames whose infrared road has not ended, oldest first
    std::vector<std::vector<uint8_t>> m_spares;
    uint64_t m_session = 0;
};
} // namespace sim
