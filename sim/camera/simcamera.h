// The simulated camera's driver source: the device source a camera pipeline wraps around the driver.
//
// Streams (ids 0 to 3 of every module; a module description adds more, OrvexSimCameraCreateModuleFilter): preview
// (NV12 and YUY2 at 1280x720 and 1920x1080, 30 and 60 fps), record (NV12 at 1920x1080 30/60 and 3840x2160 30),
// still (NV12 at 4096x3072, 4096x2304, 1920x1080) and raw (GRBG 10-bit at the sensor modes' sizes; a raw-capture stream
// whose buffer starts with the driver's 64-byte descriptor: buffer key at 16, value at 40, frame sequence at 56). Each
// raw frame takes one of the stream's driver buffers (8, or as the knob says); with none free the raw stream stalls
// (MF_E_TRANSFORM_NEED_MORE_INPUT) until PSYS request 14 on the source's IKsControl gives one back with its key and
// value. Each ProcessOutput starts one frame of the sensor model (sim/sensormodel) in the mode the streams need: the
// raw stream carries it as exposed; preview, record and still carry a picture of the frame the raw stream handed out
// last (of the frame just exposed when it handed out none): the NV12 frame the PSYS device wrote for it when that came
// within one frame time, else the ISP model's default rendering, told apart by ORVEX_SIMCAMERA_FRAME_ORIGIN. Every
// sample has capture metadata holding MF_CAPTURE_METADATA_FRAME_RAWSTREAM: a timestamp item and the custom item
// 0x80000000 (frame number at 8, flags at 12, timestamp at 16, the frame time at 24). A still of a raw frame the
// transform took is the still road's picture of it: a frame the still road did not run has none. The scene, its
// illuminant and brightness are the 3A side's knobs (sim_camera_3a.h).
//
// The driver also takes the transform's PSYS streaming requests (16 begin, 17 end, 21 streaming value, 27 still
// value, 28 reconfiguration bracket), counted in knobs, answers the effects control block ({7D921AFF-...} id 0,
// 52 bytes: DVS word at 20, window flag at 32), the restriction flag ({BFC4F790-...} id 0) and takes the
// restriction answer ({91FE7B57-...} id 0) and the stream values ({8D696B3E-...} ids 5 and 6). Methods 3 and 4 of
// the stream-settings set {9EBC8696-...} take the 3,392-byte stream-settings block (sim_camera_stream_settings.h).
//
// The sensor's exposure registers (coarse and fine integration, analog and digital gain codes) are knobs; a value
// written takes effect two frames later, as on the real sensor: written before frame n is rendered, frame n + 2 is
// the first exposed with it. Each raw sample carries the embedded-data lines the sensor sent with its frame as the
// blob ORVEX_SIMCAMERA_EMBEDDED_DATA (the image buffer stays descriptor then frame): two lines of 32 bytes, big-endian
// 16-bit registers, coarse, fine, analog and digital code at bytes 0, 2, 4 and 6 of line 0, line length and frame
// length (4400 pixels, 3200 lines) at bytes 0 and 2 of line 1, the layout the module's characterisation describes.
#pragma once

#include <platform/ks.h>
#include <platform/mf.h>

// The driver's own knobs, on the source's (and every stream's) IKsControl. Values are ULONG.
DEFINE_GUID(ORVEX_SIMCAMERA_PROPSET, 0x5e3a7c10, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x01, 0xca, 0x3e);
enum : ULONG
{
    ORVEX_SIMCAMERA_BUFFER_KIND = 1,     // 0 memory, 1 2-D, 2 texture (needs a device manager)
    ORVEX_SIMCAMERA_FRAME_NUMBER = 2,    // number of the next frame
    ORVEX_SIMCAMERA_BOTTOM_UP = 3,       // 2-D buffers laid out bottom-up
    ORVEX_SIMCAMERA_REFUSE_ID = 4,       // a driver record id (below) answered with a failure; 0 none
    ORVEX_SIMCAMERA_RAW_POOL = 5,        // driver buffers of the raw stream (1 to 12, 8 by default)
    ORVEX_SIMCAMERA_RAW_OUTSTANDING = 6, // raw buffers handed out and not yet returned (read only)
    ORVEX_SIMCAMERA_RAW_RETURNED = 7,    // raw buffers returned with PSYS request 14 (read only)
    ORVEX_SIMCAMERA_COARSE = 8, // coarse integration in lines (1000 by default; 0 to 65535 for all four; set before the
                                // first frame, they apply from it)
    ORVEX_SIMCAMERA_FINE = 9,   // fine integration in pixels (0)
    ORVEX_SIMCAMERA_ANALOG_CODE = 10,  // analog gain code (0, gain 1)
    ORVEX_SIMCAMERA_DIGITAL_CODE = 11, // digital gain code (256, gain 1)
    // PSYS streaming requests the driver took (read only): 16 begin, 17 end, 28 with 1 and with 0.
    ORVEX_SIMCAMERA_PSYS_BEGIN = 12,
    ORVEX_SIMCAMERA_PSYS_END = 13,
    ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN = 14,
    ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE = 15,
    ORVEX_SIMCAMERA_PSYS_STREAMING = 16,      // the last value of request 21 (read only)
    ORVEX_SIMCAMERA_PSYS_STILL = 17,          // the last value of request 27 (read only)
    ORVEX_SIMCAMERA_PSYS_REFUSE_BRACKET = 18, // request 28 fails this many more times (0 none)
    ORVEX_SIMCAMERA_DVS = 19,                 // DVS word of the effects block ({7D921AFF-...} id 0); 0
    ORVEX_SIMCAMERA_RESTRICTED = 20,          // restriction flag ({BFC4F790-...} id 0); 0
    ORVEX_SIMCAMERA_RESTRICTION_ANSWER = 21,  // last value set on {91FE7B57-...} id 0 (read only)
    ORVEX_SIMCAMERA_STREAM_VALUE = 22,        // last value set on {8D696B3E-...} id 5 (read only)
    // 23 and 24 are the photo controls' counters (simcamera_photo.h).
    // Unit kind of the platform answer (1); 4 and above stand for an imaging unit with infrared tuning records,
    // the platform of an RGB-IR camera.
    ORVEX_SIMCAMERA_UNIT_KIND = 25,
    // Non-zero: PSYS request 26 answers that the driver shares no completion ring (0).
    ORVEX_SIMCAMERA_PSYS_NO_RING = 26,
    // The module's GPU still denoise: the word at offset 12 of the sensor-mode record the driver reports (0, a
    // module without it). Set before the transform initialises, which reads the record once.
    ORVEX_SIMCAMERA_GPU_STILL_DENOISE = 27,
    // Frames the preview, record and still streams delivered as the PSYS device made them, and as the driver's
    // default rendering (read only).
    ORVEX_SIMCAMERA_DELIVERED_PSYS = 40,
    ORVEX_SIMCAMERA_DELIVERED_DEFAULT = 41,
    // Frame commands the PSYS device behind the driver completed without an error, of program groups 187, 189,
    // 198 and 196 (read only; dropped and failed commands are not counted).
    ORVEX_SIMCAMERA_PSYS_COMMANDS_187 = 42,
    ORVEX_SIMCAMERA_PSYS_COMMANDS_189 = 43,
    ORVEX_SIMCAMERA_PSYS_COMMANDS_198 = 44,
    ORVEX_SIMCAMERA_PSYS_COMMANDS_196 = 45,
    // Frames the preview, record and still streams skipped because the PSYS device failed their raw frame (read only).
    ORVEX_SIMCAMERA_SKIPPED_PSYS = 46,
    // The PSYS streaming requests of 12 to 15 (16 begin, 17 end, 28 with 1 and with 0) the camera refused because
    // it was removed (read only): a session's begins and opens are its ends and closes, taken or refused.
    ORVEX_SIMCAMERA_PSYS_BEGIN_REFUSED = 47,
    ORVEX_SIMCAMERA_PSYS_END_REFUSED = 48,
    ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN_REFUSED = 49,
    ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE_REFUSED = 50,
    // Commands the PSYS device behind the driver completed as cancelled (read only).
    ORVEX_SIMCAMERA_PSYS_CANCELLED = 51,
    // The ISP stages whose parameter sections the PSYS device applies (its PsysIspStage bits, 0 to 63; every stage by
    // default); the others keep the device's model defaults.
    ORVEX_SIMCAMERA_PSYS_ISP_STAGES = 52,
    // CPU time the simulated camera spent on its own work, in microseconds (the low 32 bits; read only): its driver
    // calls (painting the frames and the driver's default pictures among them), its PSYS device's worker thread and
    // the row threads of both, so that a measurement of the transform's road can leave the camera out.
    ORVEX_SIMCAMERA_CAMERA_CPU_US = 90,
    // Of the delivered pictures, the still stream's: as the PSYS device made them of the raw frame shown (the still
    // road's output at the still size), and as the driver's default rendering (read only).
    ORVEX_SIMCAMERA_STILLS_PSYS = 60,
    ORVEX_SIMCAMERA_STILLS_DEFAULT = 61,
    // Still frames asked for of a raw frame the transform took and the still road did not run: no still is handed
    // out for them (read only).
    ORVEX_SIMCAMERA_STILLS_NOT_MADE = 62,
    // Outputs the PSYS device scaled as their output scaler's program said, and outputs whose program it could not
    // use (read only).
    ORVEX_SIMCAMERA_PSYS_SCALER_PROGRAMS = 63,
    ORVEX_SIMCAMERA_PSYS_SCALER_REFUSED = 64,
    // Statistics the PSYS device measured on the infrared road (on the images group 187's RGB-IR unit wrote)
    // (read only); ORVEX_SIMCAMERA_PSYS_IR_MEAN below gives the last one's level.
    ORVEX_SIMCAMERA_PSYS_IR_STATISTICS = 65,
    // The fragments of the last command whose output was scaled as its program said (read only).
    ORVEX_SIMCAMERA_PSYS_SCALER_FRAGMENTS = 66,
    // SET only, before the stream: the widest frame fragment the PSYS device's group 189 takes (64 to 4096; 0 for
    // 4096), so that a frame wider than it is cut into fragments.
    ORVEX_SIMCAMERA_PSYS_FRAGMENT_WIDTH = 67,
    // The mean level of the last infrared statistics' first AE histogram, in hundredths of a level (read only).
    ORVEX_SIMCAMERA_PSYS_IR_MEAN = 68,
    // Frame commands of 189 the PSYS device ran with its TNR reference and similarity pairs bound, and the bytes of
    // the reference frame and of the similarity map the last of them bound (read only).
    ORVEX_SIMCAMERA_PSYS_TNR_COMMANDS = 120,
    ORVEX_SIMCAMERA_PSYS_TNR_REFERENCE = 121,
    ORVEX_SIMCAMERA_PSYS_TNR_SIMILARITY = 122,
    // Free frame buffers the driver keeps to hand out again (read only): none once every stream has stopped.
    ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT = 123,
    // The sequence number of the raw frame the last still handed out was made of (read only), as the other streams'
    // samples carry it in their origin: the encoded still that reaches the host carries none.
    ORVEX_SIMCAMERA_STILL_RAW_FRAME = 124,
};
enum : UINT32
{
    ORVEX_SIMCAMERA_MEMORY = 0,
    ORVEX_SIMCAMERA_2D = 1,
    ORVEX_SIMCAMERA_TEXTURE = 2,
};
// The streams of the module of SIMCAMERA.md; a variant of it (OrvexSimCameraCreateModuleFilter) offers more.
constexpr DWORD ORVEX_SIMCAMERA_STREAMS = 4;
// The raw sample's embedded-data lines (blob).
DEFINE_GUID(ORVEX_SIMCAMERA_EMBEDDED_DATA, 0x5e3a7c10, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x02, 0xca, 0x3e);
constexpr UINT32 ORVEX_SIMCAMERA_EMBEDDED_LINES = 2;
constexpr UINT32 ORVEX_SIMCAMERA_EMBEDDED_STRIDE = 32;
// Where a preview, record or still sample came from (blob SimFrameOrigin): "psys" when it is what the PSYS device
// wrote for the raw frame, "default" for the driver's own rendering of it with the ISP model's defaults.
DEFINE_GUID(ORVEX_SIMCAMERA_FRAME_ORIGIN, 0x5e3a7c10, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x05, 0xca, 0x3e);
// made_of is a digest of what the device made the picture of: the ISP values it ran the raw frame with (whatever
// fragments the command cut it into) and the exposure, gains, lens position and light the sensor exposed the frame
// with. Two pictures of the same raw frame sequence and digest at one size are the same picture, whatever the
// threads' timing gave the frame (0 for the default rendering).
struct SimFrameOrigin
{
    char origin[8];  // "psys" or "default", NUL-terminated
    UINT32 sequence; // the raw frame's sequence number
    UINT64 made_of;
};

// The driver's private records (GET only): 4 module information (1,212 bytes), 11 sensor mode (64), 18 a node
// value of node 59 (4), 23 frame-rate table (224), 24 capture purpose (1), 26 feature flag (1). The platform
// answer is id 12 of the driver-private set {FEB9695C-...} (640 bytes) and names this settings key.
DEFINE_GUID(ORVEX_SIMCAMERA_DRIVER_PROPSET, 0x7ddc061d, 0xc83e, 0x463b, 0xbd, 0xd8, 0x35, 0xfe, 0xb9, 0x21, 0xa2, 0x5a);
#define ORVEX_SIMCAMERA_SETTINGS_KEY                                                                                   \
    L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\OrvexSimCamera\\Parameters"
// The camera profile the filter object carries.
DEFINE_GUID(ORVEX_SIMCAMERA_PROFILE, 0x0e1f6a52, 0x3c4d, 0x4b7a, 0x8e, 0x21, 0x5d, 0x6c, 0x7b, 0x8a, 0x99, 0x01);
constexpr UINT32 ORVEX_SIMCAMERA_PROFILE_INDEX = 0;

typedef HRESULT (*PFN_OrvexSimCameraCreateSource)(IMFTransform **source);
extern "C" __attribute__((visibility("default"))) HRESULT OrvexSimCameraCreateSource(IMFTransform **source);

// The filter object a camera pipeline hands the device transform: an attribute store with the camera profile id
// and index, whose QueryInterface gives a new device source (IMFTransform) it holds.
typedef HRESULT (*PFN_OrvexSimCameraCreateFilter)(IMFAttributes **filter);
extern "C" __attribute__((visibility("default"))) HRESULT OrvexSimCameraCreateFilter(IMFAttributes **filter);
// The filter object of a variant of the module: `description` is the text of a module description
// (sim/module/sim_module.h; sim/data/modules holds the variants), whose streams and camera kind the driver takes.
// ERROR_INVALID_DATA, with the faulty line on stderr, for a description that does not read.
typedef HRESULT (*PFN_OrvexSimCameraCreateModuleFilter)(const char *description, IMFAttributes **filter);
extern "C" __attribute__((visibility("default"))) HRESULT OrvexSimCameraCreateModuleFilter(const char *description,
                                                                                           IMFAttributes **filter);
