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

#include "sim/nvm/sim_nvm.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/sensormodel/sim_scenes.h"
#include "sim/sensormodel/sim_sensor_latch.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The 3A side's knobs on the source's IKsControl. Values are ULONG unless said.
DEFINE_GUID(ORVEX_SIMCAMERA_3A_PROPSET, 0x5e3a7c10, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x03, 0xca, 0x3e);
enum : ULONG
{
    ORVEX_SIM3A_FAIL = 1,          // SET Sim3AFailure: requests of that set and id fail until a SET with a null set
    ORVEX_SIM3A_LOG_COUNT = 2,     // GET: requests in the log (the last kSim3ARequestLogKept are kept)
    ORVEX_SIM3A_LOG_ENTRY = 3,     // GET Sim3ARequest, a KSP_NODE whose NodeId is the index among the kept (oldest 0)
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
    // SET {u32 frame rate, u32 sensor mode}: the mode runs (0: 4096x3072 at 30, 1: 4096x2304 at 30, 2: 2048x1152
    // binned at 30 or 60; mode 1 for any other)
    // and the stream-start update of a 1920x1080 NV12 preview at that rate is queued.
    // What the sensor receives before the stream's first frame applies from that frame.
    ORVEX_SIM3A_START_STREAM = 22,
    ORVEX_SIM3A_STOP_STREAM = 23, // SET: the stream-stop update is queued
    // SET a 52-byte record that id 7 answers instead of the running mode's; 0 bytes returns to the mode's.
    ORVEX_SIM3A_MODE_RECORD = 24,
    ORVEX_SIM3A_STATE_WORD = 25, // SET: the driver-state update with this word is queued
    // GET: the last tuning table list (id 17) received: its byte count, 0 before any.
    ORVEX_SIM3A_TUNING_LIST = 26,
    // GET: the last two-exposure record (id 21) received (72 bytes; zero before any). The simulated sensor runs
    // one exposure and keeps only the record.
    ORVEX_SIM3A_LAST_TWO_EXPOSURES = 27,
    // GET the control record echoed with method 2 at the index (a KSP_NODE whose NodeId is the index, oldest 0;
    // 816 bytes).
    ORVEX_SIM3A_ECHO_ENTRY = 28,
    // SET the 40-byte settings block the driver's settings set ({87967981...} id 0) answers from then on.
    ORVEX_SIM3A_SETTINGS = 29,
    // SET the scene the sensor looks at from the next frame, by its name (ASCII, as sim::SceneFromName takes it).
    ORVEX_SIM3A_SCENE_NAME = 30,
    // SET the illuminant from the next frame: "D65", "A", "F2" or "D50" (ASCII).
    ORVEX_SIM3A_ILLUMINANT = 31,
    // SET Sim3ABrightnessStep: every frame from the step's frame on sees the scene factor times as bright as the
    // brightness of ORVEX_SIM3A_SCENE; frame 0 removes the step.
    ORVEX_SIM3A_BRIGHTNESS_STEP = 32,
    // The sensor log: every exposure the sensor was sent (the id-0 record or a sequence record's exposure), with
    // the frame it was sent after, the frame it takes effect on and the frame first exposed with it.
    ORVEX_SIM3A_SENSOR_LOG_COUNT = 33, // GET: exposures logged so far (the last kSim3ASensorLogKept are kept)
    ORVEX_SIM3A_SENSOR_LOG_ENTRY = 34, // GET Sim3ASensorLogEntry, a KSP_NODE whose NodeId is the index among the kept
    // SET u32: the sensor's frame time in 100-ns units (kSim3AFrameClockMin to kSim3AFrameClockMax): from the next
    // frame started on, each frame is stamped that long after the one before it, as a camera running at its frame
    // rate stamps them however slowly its frames are taken; the first keeps the system clock's reading. 0 (the
    // default): every frame is stamped with the system clock when it starts.
    ORVEX_SIM3A_FRAME_CLOCK = 35,
    // SET 28 bytes that id 20 answers instead of the sensor's block; 0 bytes returns to the sensor's.
    ORVEX_SIM3A_SENSOR_BLOCK = 55,
    // SET u32: non-zero adds the motion-vector record 104 (against the frame rendered before) to every rendered
    // frame's statistics, which then take kSim3AStatisticsSize + kSim3AMotionRecordSize bytes.
    ORVEX_SIM3A_MOTION_RECORDS = 56,
    // SET u32: non-zero adds the phase-detection record 105 to every rendered colour frame's statistics (after the
    // motion record when both are on), which then take kSim3APdafRecordSize bytes more: the cost profiles of the
    // sensor's 16 x 12 phase-detection grid for where the lens is against where the scene is sharp (the nearer
    // object's cells against its own position), at the module's phase gain (kSim3APdafGain).
    ORVEX_SIM3A_PDAF_RECORDS = 63,
    // SET u32: the scene holds this many faces (0 to sim::kMaxSceneFaces) from the next rendered frame.
    ORVEX_SIM3A_SCENE_FACES = 57,
    // GET Sim3AReportCounts: the face and object reports (816-byte method-2 records whose GUID is the face-detection
    // or the object-tracking set) received so far. They are kept apart from the control echoes.
    ORVEX_SIM3A_REPORT_COUNTS = 58,
    // GET the face report at the index (a KSP_NODE whose NodeId is the index among the kept ones, oldest 0).
    ORVEX_SIM3A_FACE_REPORT = 59,
    // GET the object report at the index, as for the face reports.
    ORVEX_SIM3A_OBJECT_REPORT = 62,

    // The driver's sensor information and control word.
    // SET the 52-byte record the sensor-information set ({7D921AFF-5B77-42C7-812C-...} id 0) answers a GET with
    // from then on; 0 bytes (the default) leaves the set to the source's effects block.
    ORVEX_SIM3A_SENSOR_INFO = 80,
    // GET Sim3AControlWord: the 4-byte SETs of the control-word set ({E3359A43-...} id 0) taken so far.
    ORVEX_SIM3A_CONTROL_WORD = 81,
    // GET: control records not yet acted on: those queued, plus 1 while the last one read has not been followed by
    // a read that found the queue empty (the 3A side reads until then, so 0 means every record was dispatched).
    ORVEX_SIM3A_CONTROLS_PENDING = 82,
};

struct Sim3ABrightnessStep
{
    float factor; // above 0, up to 64
    UINT32 frame; // the first frame the step lights; 0 none
};

// ORVEX_SIM3A_FRAME_CLOCK's frame times: 1 ms to 1 s.
constexpr ULONG kSim3AFrameClockMin = 10000, kSim3AFrameClockMax = 10000000;

constexpr ULONG kSim3ASensorLogKept = 4096;
// The request log keeps the latest requests only, so that a long run does not grow it without bound.
constexpr ULONG kSim3ARequestLogKept = 8192;
struct Sim3ASensorLogEntry
{
    UINT32 sentAfter;   // the last frame the sensor had started when the exposure came (0: before any)
    UINT32 appliesFrom; // the frame it takes effect on: measured + the delay (after sentAfter), or the stream's first
    UINT32 appliedOn;   // the first frame exposed with it (0 until that frame starts)
    float exposureUs;
    float analogGain;
    float digitalGain;
    UINT32 measured; // the latest frame the PSYS device had measured when it came (sentAfter when none)
};

struct Sim3AReportCounts
{
    UINT32 face;
    UINT32 object;
};
// The last this many reports of each kind are kept.
constexpr ULONG kSim3AReportsKept = 256;

// The sensor-settings records of a photo sequence ({1985AD93...} id 0, 64 bytes): the exposure (bytes 12 to 31,
// the id-0 layout) applies when the word at 52 is set, the lens position (32) when the word at 56 is set, with the
// delay of the id-0 record. Every record is logged with the frame number it carries (40).
enum : ULONG
{
    ORVEX_SIM3A_SCHEDULER_COUNT = 60, // GET: scheduler records received so far
    ORVEX_SIM3A_SCHEDULER_ENTRY = 61, // GET Sim3ASchedulerRecord, a KSP_NODE whose NodeId is the index (oldest 0)
};
constexpr ULONG kSim3ASchedulerRecordSize = 64;
struct Sim3ASchedulerRecord
{
    UINT32 receivedAfter; // the last frame rendered when the record came
    UINT32 appliesFrom;   // the first frame its exposure or lens is in effect; 0 when it applied nothing
    BYTE record[kSim3ASchedulerRecordSize];
};
// ---- Flash, lens travel and the driver configuration (still capture) ----
// The voice coil's last position.
constexpr INT32 kSim3ALensTop = 1023;
enum : ULONG
{
    // GET Sim3AFlashState: the flash as the driver set it and the frames it lit.
    ORVEX_SIM3A_FLASH_STATE = 70,
    // SET: lens positions the lens travels per frame at most (0, the default: it is where it was sent at once).
    ORVEX_SIM3A_LENS_SLEW = 71,
    // SET/GET: the lens position at which the scene is sharp and the AF statistic peaks (500).
    ORVEX_SIM3A_FOCUS_PEAK = 72,
    // The camera-control focus property (PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_FOCUS) answers
    // where the lens is, in positions 0 to kSim3ALensTop; a manual SET moves the lens there as a lens command does.
    // GET: the last sensor-driver configuration (id 11) received, 64 bytes (zero before any).
    ORVEX_SIM3A_DRIVER_CONFIG = 73,
    // GET: the byte count of the last tuning table list with id 13 (0 before any).
    ORVEX_SIM3A_TUNING_LIST13 = 74,
    // The flash log: every frame a light lit, as the sensor exposed it. GET: frames logged so far (the last
    // kSim3AFlashLogKept are kept).
    ORVEX_SIM3A_FLASH_LOG_COUNT = 75,
    // GET Sim3AFlashLogEntry, a KSP_NODE whose NodeId is the index among the kept ones (oldest 0).
    ORVEX_SIM3A_FLASH_LOG_ENTRY = 76,
    // SET: frames until a received lens position applies (1 to 8), apart from the exposure's; 0, the default, follows
    // ORVEX_SIM3A_EXPOSURE_DELAY. A voice coil moves when it is commanded: with 1 the next frame started sees it.
    ORVEX_SIM3A_LENS_DELAY = 77,
};
// The flash set's requests: id 0 SET {u32 capability, u32 mode} (0 off, 1 flash, 2 torch or assist light), id 1 SET
// the power in percent, id 3 GET the u64 time stamp (100 ns, on the system clock the frames are stamped with) of the
// frame the last main flash lit (0 before any). A light set on lights every frame started from then on: the torch
// adds kSim3ATorchBrightness to the scene brightness, the flash kSim3AMainFlashBrightness x power / 100. The flash unit
// works as a flash with a pre-flash does: mode 1 is its pre-flash, lighting frame after frame; turned off from it
// (mode 0 after mode 1), it fires its main flash, at the same level, on the one frame the sensor starts next.
constexpr float kSim3ATorchBrightness = 0.5f;
constexpr float kSim3AMainFlashBrightness = 2.0f;
constexpr UINT64 kSim3AFrameTime100ns = 333333;
constexpr ULONG kSim3ADriverConfigSize = 64;
struct Sim3AFlashState
{
    UINT32 mode;
    UINT32 power;
    UINT32 torchFrames;    // frames lit by the torch so far
    UINT32 mainFrames;     // frames lit by the main flash so far
    UINT32 firstMainFrame; // the frame the last main flash lit
    UINT32 modeSets;       // id 0 SETs received
    UINT32 preFlashFrames; // frames lit by the pre-flash so far
};
constexpr ULONG kSim3AFlashLogKept = 64;
constexpr UINT32 kSim3ALightMainFlash = 1;
constexpr UINT32 kSim3ALightTorch = 2;
constexpr UINT32 kSim3ALightPreFlash = 3;
// The word a frame's statistics carry about the flash (the driver's per-frame metadata, byte 32 of its custom item):
// the exposure count of a flash capture, 2 for a frame the pre-flash lit, 3 for the main flash's, 0 for any other.
constexpr UINT32 kSim3AStatsPreFlash = 2;
constexpr UINT32 kSim3AStatsMainFlash = 3;
struct Sim3AFlashLogEntry
{
    UINT32 frame; // the sensor frame the light lit
    UINT32 light; // kSim3ALightMainFlash, kSim3ALightPreFlash or kSim3ALightTorch (the flash when both were on)
    float level;  // the brightness it added to the scene
    UINT32 reserved;
    LONGLONG exposedAt; // when the frame started, on the clock the frames are stamped with
};
// ---- end of flash, lens travel and the driver configuration ----

// ---- Stabilisation timing ----
// The driver-private set ({FEB9695C...}) id 15 GET answers the high-resolution clock's frequency (a double, ticks
// per second) that the frame time stamps count in. The rolling-shutter timing is the running mode's id-7 record.
constexpr ULONG kSim3AClockFrequencyId = 15;
constexpr double kSim3AClockFrequency = 1e7;
// ---- end of stabilisation timing ----

// The sensor-mode record of id 7 and the camera configuration a stream start makes current.
constexpr ULONG kSim3AModeRecordSize = 52;
constexpr ULONG kSim3ACameraConfigSize = 3392;
constexpr ULONG kSim3AStreamConfigSize = 224;

// The record sizes of one rendered frame: 101 (28,688), 102 (248,848) and 103 (8,200) bytes.
constexpr ULONG kSim3AStatisticsSize = 28688 + 248848 + 8200;
constexpr ULONG kSim3AMotionRecordSize = 10088;
constexpr ULONG kSim3APdafRecordSize = 8456;
// The phase-detection gain of the module's characterisation (lens positions per trial shift).
constexpr UINT32 kSim3APdafGain = 400;
constexpr ULONG kSim3AExposureRecordSize = 20;
constexpr ULONG kSim3ATwoExposureRecordSize = 72;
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
    // What the PSYS device read of the parameter payload its ISP made a delivered picture of this frame with: the
    // program group (0 when no picture of the frame came from the device) and, when payloadWhiteBalance is 1, the
    // red, green and blue gains of that group's white-balance section.
    UINT32 payloadGroup;
    UINT32 payloadWhiteBalance;
    float payloadGains[3];
    UINT32 flashWord; // the flash word its statistics carry (kSim3AStatsPreFlash, kSim3AStatsMainFlash or 0)
    // The tone curve of that picture when the device took the host's (payloadCurve 1): whether it never falls and
    // what it makes of mid-grey (18 % linear).
    UINT32 payloadCurve;
    UINT32 payloadCurveMonotone;
    float payloadMidGrey;
    // The median of a streamed frame's samples above black (RawMedianAboveBlack; 0 for the statistics the driver
    // renders itself).
    float median;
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

// The driver's sensor information (52 bytes) and what its control-word set was told.
constexpr ULONG kSim3ASensorInfoSize = 52;
struct Sim3AControlWord
{
    ULONG count; // SETs taken
    ULONG last;  // the last value (0 before any)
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

// The entries of one of the driver's logs, oldest first: the count knob's value (at most `kept`), then each entry
// by its index (a KSP_NODE whose NodeId is the index); an entry that cannot be read is left out.
template <typename Entry>
std::vector<Entry> ReadSim3AEntries(IKsControl *driver, ULONG countId, ULONG entryId, ULONG kept)
{
    std::vector<Entry> entries;
    KSPROPERTY property = {};
    property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
    property.Id = countId;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG count = 0, returned = 0;
    if (driver == nullptr || FAILED(driver->KsProperty(&property, sizeof(property), &count, sizeof(count), &returned)))
        return entries;
    for (ULONG i = 0; i < std::min(count, kept); ++i)
    {
        KSP_NODE node = {};
        node.Property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
        node.Property.Id = entryId;
        node.Property.Flags = KSPROPERTY_TYPE_GET;
        node.NodeId = i;
        Entry e = {};
        if (SUCCEEDED(driver->KsProperty(&node.Property, sizeof(node), &e, sizeof(e), &returned)))
            entries.push_back(e);
    }
    return entries;
}

// What the driver logged, oldest first, read through its knobs (the tests' view of what the controller sent).
inline std::vector<Sim3ARequest> ReadSim3ALog(IKsControl *driver)
{
    return ReadSim3AEntries<Sim3ARequest>(driver, ORVEX_SIM3A_LOG_COUNT, ORVEX_SIM3A_LOG_ENTRY, 0xFFFFFFFF);
}

// The sensor log, oldest first.
inline std::vector<Sim3ASensorLogEntry> ReadSim3ASensorLog(IKsControl *driver)
{
    return ReadSim3AEntries<Sim3ASensorLogEntry>(driver, ORVEX_SIM3A_SENSOR_LOG_COUNT, ORVEX_SIM3A_SENSOR_LOG_ENTRY,
                                                 kSim3ASensorLogKept);
}

// The flash log, oldest first.
inline std::vector<Sim3AFlashLogEntry> ReadSim3AFlashLog(IKsControl *driver)
{
    return ReadSim3AEntries<Sim3AFlashLogEntry>(driver, ORVEX_SIM3A_FLASH_LOG_COUNT, ORVEX_SIM3A_FLASH_LOG_ENTRY,
                                                kSim3AFlashLogKept);
}

// Points the simulated sensor at a host's scene choice: scene, illuminant, brightness and brightness step, from
// the next frame on. The first failing knob's result.
inline HRESULT ApplySceneChoice(IKsControl *driver, const ::sim::SceneChoice &choice)
{
    if (driver == nullptr)
        return E_POINTER;
    const auto set = [driver](ULONG id, const void *data, ULONG size) {
        KSPROPERTY property = {};
        property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        return driver->KsProperty(&property, sizeof(property), const_cast<void *>(data), size, &returned);
    };
    const float brightness = static_cast<float>(choice.brightness);
    const Sim3ABrightnessStep step = {static_cast<float>(choice.step_factor), choice.step_frame};
    HRESULT hr = set(ORVEX_SIM3A_SCENE_NAME, choice.scene_name.data(), static_cast<ULONG>(choice.scene_name.size()));
    if (SUCCEEDED(hr))
        hr = set(ORVEX_SIM3A_ILLUMINANT, choice.illuminant.data(), static_cast<ULONG>(choice.illuminant.size()));
    if (SUCCEEDED(hr))
        hr = set(ORVEX_SIM3A_SCENE, &brightness, sizeof(brightness));
    if (SUCCEEDED(hr))
        hr = set(ORVEX_SIM3A_BRIGHTNESS_STEP, &step, sizeof(step));
    return hr;
}

// The RGB-IR verification mode's IR image (it uses the frame record above).
#include "sim/camera/sim_camera_rgbir.h"

namespace orvex::simcamera
{
// What the sensor's phase-detection pixels see in a frame exposed with these settings: for each cell of the 16 x 12
// phase grid (row by row), the lens positions the lens is away from focusing the cell's scene.
std::vector<float> Sim3APhaseDefocus(const ::sim::SensorSettings &settings);

// The sensor's timing: one pixel clock and line length for every mode; the frame length sets the rate.
constexpr UINT32 kSim3APixelClock = 422400000;
constexpr UINT32 kSim3ALineLength = 4400;
constexpr UINT32 kSim3AFrameLength = 3200;

inline void Sim3APutU16(std::vector<BYTE> *v, size_t at, UINT32 value)
{
    const UINT16 w = static_cast<UINT16>(value);
    std::memcpy(v->data() + at, &w, sizeof(w));
}

inline void Sim3APutU32(std::vector<BYTE> *v, size_t at, UINT32 value)
{
    std::memcpy(v->data() + at, &value, sizeof(value));
}

// The sensor modes of the module: the pixel array's crop (margins left, right, top and bottom, in array pixels), the
// binning, the output size and the frame rates. Mode 0 reads the whole 4:3 array, modes 1 and 2 the centred 16:9
// band, mode 2 binned 2 x 2. Every mode runs on the one pixel clock and line length; the frame length sets the rate.
constexpr UINT32 kSim3AArrayWidth = 4096, kSim3AArrayHeight = 3072;
constexpr UINT32 kSim3AModeCount = 3;
struct Sim3AModeGeometry
{
    UINT32 left, right, top, bottom;
    UINT32 binning;
    UINT32 width, height;
    UINT32 fastest; // its highest frame rate: 30 or 60
};
inline constexpr Sim3AModeGeometry kSim3AModes[kSim3AModeCount] = {
    {0, 0, 0, 0, 1, 4096, 3072, 30},
    {0, 0, 384, 384, 1, 4096, 2304, 30},
    {0, 0, 384, 384, 2, 2048, 1152, 60},
};
// The geometry of a mode; mode 1 for any other.
inline Sim3AModeGeometry Sim3AModeGeometryOf(UINT32 mode)
{
    return kSim3AModes[mode < kSim3AModeCount ? mode : 1];
}
// The mode whose output is a frame of `width` x `height`: false for a size no mode has.
inline bool Sim3AModeOfFrame(UINT32 width, UINT32 height, UINT32 *mode)
{
    for (UINT32 m = 0; m < kSim3AModeCount; ++m)
        if (kSim3AModes[m].width == width && kSim3AModes[m].height == height)
        {
            *mode = m;
            return true;
        }
    return false;
}
// The frame length of a mode at a rate: the one at 30 frames per second, half of it at 60 for a mode that runs 60.
inline UINT32 Sim3AFrameLengthOf(UINT32 mode, UINT32 frameRate)
{
    return frameRate == 60 && Sim3AModeGeometryOf(mode).fastest == 60 ? kSim3AFrameLength / 2 : kSim3AFrameLength;
}

// The id-7 record of a sensor mode at a rate (mode 2 at 30 or 60 frames per second); mode 1 for any other mode.
inline std::vector<BYTE> Sim3AModeRecord(UINT32 mode, UINT32 frameRate)
{
    std::vector<BYTE> r(kSim3AModeRecordSize, 0);
    const Sim3AModeGeometry g = Sim3AModeGeometryOf(mode);
    const bool binned = g.binning == 2;
    const UINT32 width = g.width, height = g.height;
    Sim3APutU32(&r, 0, kSim3APixelClock);
    Sim3APutU16(&r, 4, kSim3ALineLength);
    Sim3APutU16(&r, 6, Sim3AFrameLengthOf(mode, frameRate));
    // Integration limits: fine minimum and margin, coarse minimum and margin.
    Sim3APutU16(&r, 8, 0);
    Sim3APutU16(&r, 10, 0);
    Sim3APutU16(&r, 12, 1);
    Sim3APutU16(&r, 14, 8);
    // The crop on the pixel array: first and last column and row.
    Sim3APutU16(&r, 16, g.left);
    Sim3APutU16(&r, 18, g.top);
    Sim3APutU16(&r, 20, kSim3AArrayWidth - 1 - g.right);
    Sim3APutU16(&r, 22, kSim3AArrayHeight - 1 - g.bottom);
    Sim3APutU16(&r, 24, width);
    Sim3APutU16(&r, 26, height);
    r[28] = binned ? 2 : 1;
    r[29] = binned ? 2 : 1;
    Sim3APutU16(&r, 30, width - 24);
    Sim3APutU16(&r, 32, height - 24);
    Sim3APutU16(&r, 34, 64);
    Sim3APutU16(&r, 36, 32);
    Sim3APutU32(&r, 44, binned ? 2 : 1);
    Sim3APutU32(&r, 48, 0);
    return r;
}

// The 3,392-byte camera configuration of a 1920x1080 NV12 preview on the mode: use case 0, the statistics
// descriptor the controller's own, and the stream geometry of its sub-record (from word 58): the sensor's output
// size (words 64, 65), the sensor's crop of the pixel array (margins left, right, top, bottom: words 90 to 93),
// the ISP input and output sizes (96 to 99, the preview's size: the controller's stream geometry starts there),
// the crops of the ISP input and of its output (margins left, right, top, bottom: 100 to 103 and 104 to 107; none)
// and the sizes those crops leave (112, 113 and 114, 115).
inline std::vector<BYTE> Sim3ACameraConfiguration(UINT32 mode)
{
    std::vector<BYTE> c(kSim3ACameraConfigSize, 0);
    const Sim3AModeGeometry g = Sim3AModeGeometryOf(mode);
    constexpr UINT32 outWidth = 1920, outHeight = 1080;
    const auto put = [&c](UINT32 word, UINT32 value) { Sim3APutU32(&c, word * 4, value); };
    put(0, 0); // use case
    put(6, 0); // the controller's own statistics descriptor
    put(64, g.width);
    put(65, g.height);
    put(90, g.left);
    put(91, g.right);
    put(92, g.top);
    put(93, g.bottom);
    put(96, outWidth);
    put(97, outHeight);
    put(98, outWidth);
    put(99, outHeight);
    put(112, outWidth);
    put(113, outHeight);
    put(114, outWidth);
    put(115, outHeight);
    return c;
}

// The 224-byte stream configuration record of the preview's stream-start update.
inline std::vector<BYTE> Sim3AStreamConfiguration(UINT32 frameRate)
{
    std::vector<BYTE> s(kSim3AStreamConfigSize, 0);
    Sim3APutU32(&s, 0 * 4, frameRate);
    Sim3APutU32(&s, 1 * 4, 0); // preview
    Sim3APutU32(&s, 7 * 4, 1920);
    Sim3APutU32(&s, 8 * 4, 1080);
    Sim3APutU32(&s, 11 * 4, 2); // NV12
    return s;
}

class Sim3ADriver
{
  public:
    Sim3ADriver();
    // False when the request is not one of the 3A side's; the caller answers it.
    bool Property(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    bool Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    HRESULT Event(PKSEVENT event, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned);

    // The sensor side every frame goes through, the streamed ones and the statistics frames alike: the registers
    // the driver's knobs write, and the start of a frame, which latches what has come due and answers the scene
    // and settings the frame is exposed with.
    void WriteRegisters(const ::sim::SensorRegisters &registers);
    // `exposedAt` (when given) takes when the frame started, on the system's performance clock in 100-ns units: the
    // clock the camera stamps its frames (and the main flash's first frame) with, the one the transform compares
    // them with its own readings of. A frame of a sensor mode's size (`width` x `height`) is shaded over that mode's
    // crop of the pixel array; another (none given) over the crop of the record id 7 answers.
    ::sim::SensorSettings StartFrame(::sim::SensorState *state, LONGLONG *exposedAt = nullptr, UINT32 width = 0,
                                     UINT32 height = 0);
    ::sim::SensorState SensorNow() const
    {
        return m_latch.Current();
    }
    // The mean and median of a streamed frame, for its entry in the log of rendered frames.
    void NoteFrameMean(UINT32 frame, float mean, float median);
    // What the PSYS device read of the parameters it made a picture of the frame with, for the frame's entry.
    void NoteParameterDecode(UINT32 frame, const ::sim::FrameDecode &decode);
    // The fingerprint of a streamed frame's samples, by which the PSYS device's measurement of it is known.
    void NoteFrameFingerprint(UINT32 frame, uint64_t fingerprint);
    // The flash word of sensor frame `frame`'s statistics (kSim3AStatsPreFlash, kSim3AStatsMainFlash or 0), for the
    // frames started lately (an older one answers 0).
    UINT32 FlashStatisticsWord(UINT32 frame) const;

  private:
    HRESULT Answer(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, bool *handled);
    HRESULT Knob(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned);
    HRESULT Queue(ULONG id, LPVOID data, ULONG dataLength, ULONG *returned);
    bool Failing(const GUID &set, ULONG id, HRESULT *hr) const;
    void Log(const GUID &set, ULONG id, ULONG flags, ULONG kind, ULONG dataLength, HRESULT hr);
    void Signal(ULONG event);

    mutable std::mutex m_mutex;
    std::vector<Sim3ARequest> m_log; // a ring of the last kSim3ARequestLogKept, its oldest at m_logOldest
    size_t m_logOldest = 0;
    Sim3AFailure m_failure = {};
    std::vector<BYTE> m_nvm;
    // The module's mounting in quarter turns (its device settings' rotation): the sensor sees the scene so turned.
    UINT32 m_mountQuarters = 0;
    ULONG m_nvmSize = 0;
    ULONG m_dualModule = 0xFFFFFFFF;
    UINT64 m_flash = 0;
    HANDLE m_events[3] = {};
    std::vector<std::vector<BYTE>> m_updates;
    std::vector<std::vector<BYTE>> m_controls;
    bool m_controlInFlight = false;
    std::vector<std::vector<BYTE>> m_echoes;
    std::vector<std::vector<BYTE>> m_faceReports, m_objectReports;
    Sim3AReportCounts m_reportCounts = {};
    // The driver's settings block: three picture adjustments, power-line frequency (word 7) and flash flags (32).
    BYTE m_settings[40] = {128, 0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0};
    std::vector<BYTE> m_calibration;

    // Sensor side of the 3A loop.
    HRESULT SensorSet(ULONG id, LPVOID data, ULONG dataLength);
    void WriteExposureRecord(const BYTE *record, UINT32 applyFrame);
    ::sim::SensorSettings StartFrameLocked(::sim::SensorState *state, UINT32 width = 0, UINT32 height = 0);
    HRESULT PersistentData(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned);
    HRESULT Render(LPVOID data, ULONG dataLength, ULONG *returned);
    // The IR image of the last colour frame, in RGB-IR verification mode.
    HRESULT RenderIr(LPVOID data, ULONG dataLength, ULONG *returned);
    // Renders one statistics frame with `settings` into `data` (checked to hold it) and answers the mean of its
    // first green histogram; a mono image has every colour of a Bayer cell at the cell's mean.
    HRESULT RenderStatistics(::sim::SensorSettings settings, UINT32 frame, bool mono, LPVOID data, ULONG dataLength,
                             ULONG *returned, float *mean);
    // Keeps a face or object report; false for any other method-2 record.
    bool KeepReport(const BYTE *data, ULONG dataLength);
    ::sim::SensorLatch m_latch;
    UINT32 m_delay = 2;
    // RGB-IR verification mode: the IR image, its exposure and the settings of the last colour frame it shares.
    SimRgbIrChannel m_rgbIr;
    ::sim::SensorSettings m_lastColourSettings;
    float m_brightness = 1.0f;
    Sim3ABrightnessStep m_step = {1.0f, 0};
    std::vector<Sim3ASensorLogEntry> m_sensorLog; // the last kSim3ASensorLogKept
    ULONG m_sensorLogCount = 0;
    size_t m_sensorLogUnapplied = 0; // the first kept entry no frame has been exposed with yet
    // Record 104 against the previous frame's pixels (empty before the first frame).
    bool m_motionRecords = false;
    bool m_pdafRecords = false;
    std::vector<uint16_t> m_previousPixels;
    ::sim::SceneKind m_scene = ::sim::SceneKind::Chart;
    UINT32 m_faces = 0;
    std::string m_illuminant = "daylight";
    double m_kelvin = 6504;
    // The lens shading of the module, as its installed NVM image describes it (no lights when it has none: the
    // lens' own falloff then), and its channels under the light last asked for.
    ::sim::NvmShading m_lensShading;
    std::string m_shadingLight;
    double m_shadingKelvin = 0;
    ::sim::ChannelShading m_shadingUnderLight;
    // The rows of a frame of the mode of width x height that the scene's band falls on.
    static void PlaceScene(::sim::SensorSettings *settings, UINT32 width, UINT32 height);
    // Places the calibration's tables on the frame: the sensor mode's crop of the pixel array (as the mode record
    // answered to the controller gives it) within the field the calibration spans.
    void PlaceShading(::sim::ChannelShading *shading, UINT32 width, UINT32 height) const;
    UINT32 m_seed = 1;
    std::vector<Sim3AFrameInfo> m_frames;
    std::vector<std::vector<BYTE>> m_ulodBuffers; // handed out, not released
    BYTE m_lastReceived[kSim3AExposureRecordSize] = {};
    BYTE m_lastTwoExposures[kSim3ATwoExposureRecordSize] = {};
    ULONG m_ulodAnswerSize = 0xFFFFFFFF;

    // Streaming.
    HRESULT QueueUpdate(const GUID &id, const BYTE *payload, ULONG size);
    std::vector<BYTE> m_modeRecord = Sim3AModeRecord(1, 30);
    std::vector<BYTE> m_modeOverride;
    ULONG m_tuningList = 0;
    // The id-20 block a test set (empty: the sensor's own).
    std::vector<BYTE> m_sensorBlockOverride;
    // The last rendered frame when the last stream-start update was queued (none: never).
    UINT32 m_streamStartFrame = 0xFFFFFFFF;

    // The driver's sensor information and control word.
    bool SensorInformation(PKSPROPERTY property, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    std::vector<BYTE> m_sensorInfo; // empty: the source's effects block answers
    Sim3AControlWord m_controlWord = {};

    // The first frame a setting received now is in effect for, and a lens position (m_lensDelay frames on, or the
    // setting's when 0). A setting counts its delay from the latest streamed frame the PSYS device has measured,
    // the frame whose statistics it was computed on, with the frames after it the sensor has already started in
    // flight; from the last frame started when the device measured none (statistics rendered by the driver are
    // measured as the frame starts).
    UINT32 PendingFrame() const;
    UINT32 PendingLensFrame() const;
    UINT32 LatestMeasuredFrame() const;
    UINT32 m_lensDelay = 0;
    // The fingerprints of the frames streamed lately, by frame.
    std::array<std::pair<UINT32, uint64_t>, 16> m_fingerprints{};

    // The sensor-settings records of a photo sequence.
    HRESULT SchedulerRecord(LPVOID data, ULONG dataLength);
    std::vector<Sim3ASchedulerRecord> m_schedulerRecords;

    // ---- Flash, lens travel and the driver configuration ----
    HRESULT FlashSet(PKSPROPERTY property, LPVOID data, ULONG dataLength, ULONG *returned, bool *handled);
    // The torch and main flash as the driver set them, latched for the next frame; a frame they lit is counted.
    void LatchLights();
    void CountLitFrame(const ::sim::SensorState &state);
    Sim3AFlashState m_flashState = {};
    std::vector<Sim3AFlashLogEntry> m_flashLog; // the last kSim3AFlashLogKept
    ULONG m_flashLogCount = 0;
    // When the last frame started and when the first main-flash frame did, on the system clock (0 before any).
    LONGLONG m_lastExposedAt = 0;
    LONGLONG m_firstMainExposedAt = 0;
    // The frame the main flash fires on (0: none armed), and the flash word of the frames started lately by frame.
    UINT32 m_mainFlashFrame = 0;
    std::array<std::pair<UINT32, UINT32>, 16> m_flashWords{};
    // ORVEX_SIM3A_FRAME_CLOCK's frame time (0: the system clock) and whether a frame was stamped on it since it was
    // set.
    ULONG m_frameClock = 0;
    bool m_frameClockRunning = false;
    INT32 m_focusPeak = 500;
    // The camera-control focus: manual (an application's position) or automatic (the 3A's lens commands).
    bool m_focusManual = false;
    BYTE m_driverConfig[kSim3ADriverConfigSize] = {};
    ULONG m_tuningList13 = 0;
    // ---- end of flash, lens travel and the driver configuration ----
};

} // namespace orvex::simcamera
