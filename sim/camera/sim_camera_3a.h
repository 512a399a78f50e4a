// What the simulated driver answers the 3A controller: the sensor set's NVM image (with the more-data answer),
// pipeline depth, sensor block and dual-module byte, the driver capability byte, the focus, flash and sensor-word
// probes, the three driver events, the update and control queues and the echoes the controller sends back. Every
// request is logged, and any one request (set, id) can be told to fail.
//
// The sensor side of the 3A loop: the 20-byte exposure record of id 0 and the lens position of id 3 received after
// frame m's statistics were taken are in effect from frame m + delay (2, as the depth 3 of id 8 says; a knob
// changes it). Each rendered frame (frames count from 1) is the simulated scene at the exposure in effect, turned
// into statistics records 101 to 103 by the imaging unit's generator; the driver remembers which exposure each
// frame used. The persistent 3A data of id 16 (map, allocate, release) outlive the driver: a camera closed and
// opened again maps what was released last.
#pragma once

#include <platform/ks.h>

#include <memory>
#include <mutex>
#include <vector>

// The 3A side's knobs on the source's IKsControl. Values are ULONG unless said.
DEFINE_GUID(ORVEX_SIMCAMERA_3A_PROPSET, 0x5e3a7c10, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x03, 0xca, 0x3e);
enum : ULONG
{
    ORVEX_SIM3A_FAIL = 1,          // SET Sim3AFailure: requests of that set and id fail until a SET with a null set
    ORVEX_SIM3A_LOG_COUNT = 2,     // GET: requests logged so far
    ORVEX_SIM3A_LOG_ENTRY = 3,     // GET Sim3ARequest, a KSP_NODE whose NodeId is the entry's index
    ORVEX_SIM3A_QUEUE_UPDATE = 4,  // SET a 240-byte update event: queued, the ISP-update event signalled
    ORVEX_SIM3A_QUEUE_CONTROL = 5, // SET an 816-byte control record: queued, the control event signalled
    ORVEX_SIM3A_SIGNAL_FRAME = 6,  // SET: signals the frame event
    ORVEX_SIM3A_NVM_IMAGE = 7,     // SET the NVM image (any size, 0 bytes for none)
    ORVEX_SIM3A_NVM_SIZE = 8,      // SET the size the NVM probe announces (0: the image's own)
    ORVEX_SIM3A_DUAL_MODULE = 9,   // SET: id 24 answers this byte (0xFFFFFFFF, the default, leaves it to the record)
    ORVEX_SIM3A_EVENTS = 10,       // GET: bit i set while event i (ISP update, control, frame) is registered
    ORVEX_SIM3A_ECHOES = 11,       // GET: control records echoed with method 2
    ORVEX_SIM3A_FLASH = 12,        // SET the 64-bit flash capability (8 bytes)
    ORVEX_SIM3A_RESET_LOG = 13,    // SET: empties the log
    // GET: renders the next frame and answers its statistics records 101 to 103 (kSim3AStatisticsSize bytes; a
    // shorter buffer renders nothing and answers the size with ERROR_MORE_DATA).
    ORVEX_SIM3A_RENDER = 14,
    ORVEX_SIM3A_FRAME_INFO = 15,     // GET Sim3AFrameInfo, a KSP_NODE whose NodeId is the frame number
    ORVEX_SIM3A_EXPOSURE_DELAY = 16, // SET: frames until a received exposure or lens position applies (1 to 8; 2)
    ORVEX_SIM3A_SCENE = 17,          // SET a float: the scene brightness from the next rendered frame (1.0)
    ORVEX_SIM3A_ULOD_STORED = 18,    // GET: bytes of persistent data kept; SET: forgets them
    ORVEX_SIM3A_ULOD_BUFFERS = 19,   // GET: persistent-data buffers handed out and not released
    ORVEX_SIM3A_LAST_EXPOSURE = 20,  // GET: the last exposure record received (20 bytes; zero before any)
    // SET: the next allocate request of id 16 answers this size (0xFFFFFFFF, the default, answers the request's)
    ORVEX_SIM3A_ULOD_ANSWER_SIZE = 21,
};

// The record sizes of one rendered frame: 101 (28,688), 102 (248,848) and 103 (8,200) bytes.
constexpr ULONG kSim3AStatisticsSize = 28688 + 248848 + 8200;
constexpr ULONG kSim3AExposureRecordSize = 20;
// The rendered statistics frame: small, the statistics grids are what the 3A side reads.
constexpr UINT32 kSim3AFrameWidth = 320;
constexpr UINT32 kSim3AFrameHeight = 240;
constexpr UINT32 kSim3AGridWidth = 32;
constexpr UINT32 kSim3AGridHeight = 24;

// What one rendered frame was exposed with, and the mean of its histograms (8-bit levels above black).
struct Sim3AFrameInfo
{
    UINT32 frame;
    BYTE record[kSim3AExposureRecordSize]; // the exposure record in effect (all zero before the first one)
    float exposureUs;
    float analogGain;
    float digitalGain;
    INT32 lensPosition;
    float mean;
};

// The driver's update and control queues.
DEFINE_GUID(ORVEX_SIMCAMERA_QUEUE_METHODSET, 0x9EBC8696, 0xEE08, 0x47B6, 0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48,
            0x59);
constexpr ULONG ORVEX_SIM3A_UPDATE_EVENT_SIZE = 240;
constexpr ULONG ORVEX_SIM3A_CONTROL_RECORD_SIZE = 816;

enum : ULONG
{
    SIM3A_PROPERTY = 0,
    SIM3A_METHOD = 1,
    SIM3A_EVENT = 2,
};

struct Sim3AFailure
{
    GUID set;
    ULONG id;
    HRESULT hr;
};

struct Sim3ARequest
{
    GUID set;
    ULONG id;
    ULONG flags;
    ULONG kind;
    ULONG dataLength;
    HRESULT hr;
};

namespace orvex::simcamera
{

class Sim3ADriver
{
  public:
    Sim3ADriver();
    // False when the request is not one of the 3A side's; the caller answers it.
    bool Property(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    bool Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    HRESULT Event(PKSEVENT event, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned);

  private:
    HRESULT Answer(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, bool *handled);
    HRESULT Knob(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned);
    HRESULT Queue(ULONG id, LPVOID data, ULONG dataLength, ULONG *returned);
    bool Failing(const GUID &set, ULONG id, HRESULT *hr) const;
    void Log(const GUID &set, ULONG id, ULONG flags, ULONG kind, ULONG dataLength, HRESULT hr);
    void Signal(ULONG event);

    std::mutex m_mutex;
    std::vector<Sim3ARequest> m_log;
    Sim3AFailure m_failure = {};
    std::vector<BYTE> m_nvm;
    ULONG m_nvmSize = 0;
    ULONG m_dualModule = 0xFFFFFFFF;
    UINT64 m_flash = 0;
    HANDLE m_events[3] = {};
    std::vector<std::vector<BYTE>> m_updates;
    std::vector<std::vector<BYTE>> m_controls;
    std::vector<std::vector<BYTE>> m_echoes;
    std::vector<BYTE> m_calibration;

    // Sensor side of the 3A loop.
    struct Pending
    {
        UINT32 frame; // first frame it applies to
        BYTE record[kSim3AExposureRecordSize];
        INT32 lens;
        bool isLens;
    };
    HRESULT SensorSet(ULONG id, LPVOID data, ULONG dataLength);
    HRESULT PersistentData(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned);
    HRESULT Render(LPVOID data, ULONG dataLength, ULONG *returned);
    UINT32 m_frame = 0; // last rendered frame
    UINT32 m_delay = 2;
    float m_brightness = 1.0f;
    BYTE m_record[kSim3AExposureRecordSize] = {};
    INT32 m_lens = 500;
    std::vector<Pending> m_pending;
    std::vector<Sim3AFrameInfo> m_frames;
    std::vector<std::vector<BYTE>> m_ulodBuffers; // handed out, not released
    BYTE m_lastReceived[kSim3AExposureRecordSize] = {};
    ULONG m_ulodAnswerSize = 0xFFFFFFFF;
};

} // namespace orvex::simcamera
