// What the simulated driver answers the 3A controller: the sensor set's NVM image (with the more-data answer),
// pipeline depth, sensor block and dual-module byte, the driver capability byte, the focus, flash and sensor-word
// probes, the three driver events, the update and control queues and the echoes the controller sends back. Every
// request is logged, and any one request (set, id) can be told to fail.
#pragma once

#include <platform/ks.h>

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
};

} // namespace orvex::simcamera
