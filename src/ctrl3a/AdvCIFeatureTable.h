// The camera-feature objects the 3A controller creates (HID motion sensors, computational photography, HDR,
// ultra-low light) live above the 3A side; it reaches them only through this table, which the features fill.
#pragma once

#include <platform/ks.h>
#include <platform/types.h>

class CAdvCI3A;
class CHIDSensorService;
class CAdvCICP;
class CAdvCIHDR;
class CAdvCIULL;
class CAdvCI3AIR;
struct CAdvCISensorInfo;
struct ka_ulo_ae_input;
struct IMFSample;
struct IMFMediaType;

// Words the controller hands its IR companion.
enum : UINT32
{
    IR_WORD_LINEAR_CAPTURE = 0,
    IR_WORD_FACE_PRIORITY_MODE = 1,
    IR_WORD_RGBIR_AE_SOLUTION = 2,
    IR_WORD_FIXED_FRAME_RATE = 3,
};

struct AdvCIFeatureTable
{
    // Each creator answers null when the object cannot be made.
    CHIDSensorService *(*createHidSensorService)(UINT32 sampleInterval);
    // Stops the sensors and destroys the service.
    void (*destroyHidSensorService)(CHIDSensorService *service);
    CAdvCICP *(*createCP)(IKsControl *control);
    void (*destroyCP)(CAdvCICP *cp);
    CAdvCIHDR *(*createHDR)(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller);
    void (*destroyHDR)(CAdvCIHDR *hdr);
    UINT32 (*getHdrBusy)(CAdvCIHDR *hdr);
    CAdvCIULL *(*createULL)(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller);
    void (*destroyULL)(CAdvCIULL *ull);
    UINT32 (*getUllCaptureWord)(CAdvCIULL *ull);
    // The per-frame step: whether an HDR capture has started (its frames repeat the last results).
    bool (*isHdrCaptureStarted)(CAdvCIHDR *hdr);
    // The IR companion of an RGB-IR camera (null when it cannot be made) and what the controller forwards to it.
    CAdvCI3AIR *(*createIR)(void *owner, CAdvCI3A *controller, const CAdvCISensorInfo *info, const UINT32 *baseBlock);
    void (*destroyIR)(CAdvCI3AIR *companion);
    HRESULT(*initializeIR)
    (CAdvCI3AIR *companion, IKsControl *control, const void *persistentData, const CAdvCISensorInfo *info);
    HRESULT (*initializeIRCallback)(CAdvCI3AIR *companion, UINT32 queue, UINT32 priority);
    void (*setIRWord)(CAdvCI3AIR *companion, UINT32 word, UINT32 value);
    void (*syncIRAeInput)(CAdvCI3AIR *companion, const ka_ulo_ae_input *input);
    HRESULT (*startIRStream)(CAdvCI3AIR *companion, const BYTE *params, UINT32 size);
    void (*stopIRStream)(CAdvCI3AIR *companion);
    // The HID sensor service's work queues, made over the queue the controller gets for its own work.
    HRESULT (*setHidSensorWorkQueue)(CHIDSensorService *service, UINT32 queue);
    // An exposure region of interest (fractions of 2^31) as the IR AE's one face.
    void (*setIRRoiAsFace)(CAdvCI3AIR *companion, const UINT32 roi[4], UINT8 flag);
    // The IR stream's format mode, given as its kind (the statistics slot's index comes along), and the refresh
    // of the IR format slots by that kind.
    void (*setIRStreamKind)(CAdvCI3AIR *companion, UINT32 index, UINT32 kind);
    void (*updateIRFrameFormat)(CAdvCI3AIR *companion);
    // The IR stream's configuration (the whole camera configuration) with its format.
    void (*applyIRCaptureSettings)(CAdvCI3AIR *companion, const BYTE *configuration, REFGUID category,
                                   IMFMediaType *mediaType, UINT32 streamIndex, BYTE second, BYTE primary);
};

// The stabilisation and tone-mapping objects of the controller base; null until the features register them.
class CAdvCIDvs;
class CLTMAlgo;
struct ka_binary_data;
struct ka_cmc;
struct ka_mkn;
// A tone-mapping result as the ISP updates take it: the result, its second table and the result's size.
struct LtmResultRecord
{
    const void *result;
    const void *secondTable;
    UINT32 size;
};
struct AdvCIBaseObjectTable
{
    CAdvCIDvs *(*createDvs)(IKsControl *control);
    HRESULT (*initDvs)(CAdvCIDvs *dvs, const ka_binary_data *tuning, const ka_cmc *cmc);
    void (*setDvsSecondaryMode)(CAdvCIDvs *dvs, UINT32 mode);
    // Deinitialises and deletes.
    void (*destroyDvs)(CAdvCIDvs *dvs);
    CLTMAlgo *(*createLtm)();
    // Negative on failure.
    HRESULT (*initLtm)(CLTMAlgo *ltm, const ka_binary_data *threshold, ka_mkn *makerNote);
    void (*destroyLtm)(CLTMAlgo *ltm);
    // Drops the object's pending results; gives it the input (kind 0) or output (kind 1) size.
    void (*resetLtmResults)(CLTMAlgo *ltm);
    void (*setLtmResolution)(CLTMAlgo *ltm, UINT32 kind, UINT32 width, UINT32 height);
    // Mode 0 the default result, mode 1 the frame's result when it is ready (negative when none is); the frame's
    // result slot freed once its update is done.
    HRESULT (*getLtmResult)(CLTMAlgo *ltm, LtmResultRecord *result, BYTE mode, UINT32 frame);
    void (*releaseLtmResult)(CLTMAlgo *ltm, UINT32 frame);
};
void SetAdvCIBaseObjectTable(const AdvCIBaseObjectTable *table);
const AdvCIBaseObjectTable *GetAdvCIBaseObjectTable();

// Null until the features register; a controller started without them cannot make its feature objects.
void SetAdvCIFeatureTable(const AdvCIFeatureTable *table);
const AdvCIFeatureTable *GetAdvCIFeatureTable();

// What the still output format and the stream start ask of the HDR and ultra-low-light objects; null until the
// features register them.
struct AdvCIHdrQueries
{
    bool (*isEnabled)(const CAdvCIHDR *hdr);
    bool (*isCaptureStarted)(const CAdvCIHDR *hdr);
    HRESULT (*startCapture)(CAdvCIHDR *hdr);
    void (*endCapture)(CAdvCIHDR *hdr);
    void (*endUllCapture)(CAdvCIULL *ull);
    // The low-light capture a capture stream's start arms.
    bool (*ullCanStart)(const CAdvCIULL *ull);
    HRESULT (*ullArmCapture)(CAdvCIULL *ull);
    // The still path of a running capture: the per-frame still question (take 0: the frame is a still) and the
    // frames themselves (MF_E_TRANSFORM_NEED_MORE_INPUT while the capture still collects; the merged sample then).
    void (*hdrGetFrameRequest)(CAdvCIHDR *hdr, UINT32 *take);
    HRESULT (*hdrAddFrame)(CAdvCIHDR *hdr, IMFSample *in, IMFSample **out, void *bufferCache, const void *toneCurve);
    HRESULT (*ullAddFrame)(CAdvCIULL *ull, IMFSample *in, IMFSample **out, void *bufferCache, const BYTE *exposure);
    // A stream's new media type (only the image pin's sizes the captures).
    HRESULT (*hdrSetMediaType)(CAdvCIHDR *hdr, REFGUID category, IMFMediaType *type);
    HRESULT (*ullSetMediaType)(CAdvCIULL *ull, REFGUID category, IMFMediaType *type);
    // The HDR mode switch: whether HDR applies to the coming stills (the HDR state word), the capture switched on
    // or off with the tuning's threshold record; the low-light object's activity, its mode flags and its capture.
    void (*hdrSetState)(CAdvCIHDR *hdr, UINT32 state);
    HRESULT (*hdrSetCaptureMode)(CAdvCIHDR *hdr, UINT32 on, const void *threshold);
    bool (*ullIsActive)(const CAdvCIULL *ull);
    HRESULT (*ullSetModeFlags)(CAdvCIULL *ull, UINT32 flags, const void *tuning);
    HRESULT (*ullStartCapture)(CAdvCIULL *ull, UINT32 on, const void *threshold);
};
void SetAdvCIHdrQueries(const AdvCIHdrQueries *queries);
const AdvCIHdrQueries *GetAdvCIHdrQueries();

// What the driver's control requests hand the HDR, ultra-low-light and motion-sensor objects; null until the
// features register them.
struct AdvCIControlRequestOps
{
    HRESULT (*hdrSetConfig)(CAdvCIHDR *hdr, const UINT32 config[4]);
    HRESULT (*ullSetConfig)(CAdvCIULL *ull, UINT32 mode, const void *tuning);
    // Requests the sensor's creation unless it was created already.
    HRESULT (*createHidSensor)(CHIDSensorService *service, UINT32 index);
};
void SetAdvCIControlRequestOps(const AdvCIControlRequestOps *ops);
const AdvCIControlRequestOps *GetAdvCIControlRequestOps();

// ---- Motion sensors and the stabilisation object's configure and run ----
// One reading of a HID motion sensor as its ring holds it; a time stamp of 0 marks a slot never written.
struct MotionSensorReading
{
    double x;
    double y;
    double z;
    UINT64 timestamp;
};
constexpr UINT32 kHidGyroSensor = 0;
constexpr UINT32 kHidAccelerometerSensor = 1;
constexpr UINT32 kHidDeviceMotionSensor = 2;
constexpr UINT32 kHidSensorSlots = 3;
constexpr UINT32 kHidNoSensor = 3;
constexpr UINT32 kGyroRingReadings = 100;
constexpr UINT32 kAccelerometerRingReadings = 3;
struct AdvCIMotionSensorOps
{
    // Sensors that were created and hold a device.
    UINT32 (*sensorCount)(const CHIDSensorService *service);
    bool (*hasSensor)(const CHIDSensorService *service, UINT32 index);
    // Starts or stops a sensor's reporting.
    void (*runSensor)(CHIDSensorService *service, UINT32 index, bool run);
    // Copies at most `capacity` readings of the sensor's ring, in ring order, under the sensor's lock; answers the
    // count the sensor reports, which the caller must not trust beyond its own capacity.
    UINT32 (*getReadings)(CHIDSensorService *service, UINT32 index, MotionSensorReading *out, UINT32 capacity);
    // The device-motion sensor's byte; E_FAIL without that sensor.
    HRESULT (*getDeviceMotion)(CHIDSensorService *service, BYTE *value);
    // Waits at most `timeoutMs` for a requested sensor's creation to end; S_OK once it did.
    HRESULT (*waitForSensor)(CHIDSensorService *service, UINT32 index, UINT32 timeoutMs);
};
void SetAdvCIMotionSensorOps(const AdvCIMotionSensorOps *ops);
const AdvCIMotionSensorOps *GetAdvCIMotionSensorOps();

// The motion block the stabilisation run takes: accelerometer samples, device-motion record, gyro samples.
struct DvsMotionPair
{
    const void *samples;
    UINT32 count;
};
struct DvsMotionBlock
{
    DvsMotionPair accelerometer;
    DvsMotionPair deviceMotion;
    DvsMotionPair gyro;
};
// The configuration block of one stream's stabilisation, passed by value to the object's configure operation.
struct DvsConfiguration
{
    UINT32 inputSize[2];
    UINT32 outputSize[2];
    UINT32 reserved[4];
    UINT32 cropOffset[2];
    UINT32 scaledInput[2];
    UINT32 outputWindow[2];
    UINT32 stabilise;
    UINT32 frameRate;
    float readoutRatio;
    BYTE configByte;
    UINT32 margins[4];
};
struct AdvCIDvsOps
{
    void (*setFrameRate)(CAdvCIDvs *dvs, UINT32 frameRate);
    void (*setMotionMode)(CAdvCIDvs *dvs, UINT32 mode);
    // 0 on success.
    HRESULT (*configure)(CAdvCIDvs *dvs, DvsConfiguration configuration);
    void (*setRunValue)(CAdvCIDvs *dvs, UINT32 value);
    // mode 0 runs, any other resets (bypass); the inputs may be null on a reset.
    void (*run)(CAdvCIDvs *dvs, UINT32 mode, const void *ispContext, const void *exposure, const void *afResult,
                const DvsMotionBlock *motion, UINT64 startTime, UINT64 endTime);
    // The zoom ratio the object crops by (1.0 = no zoom).
    void (*setZoomRatio)(CAdvCIDvs *dvs, float ratio);
    // The crop rectangle {left, top, right, bottom} in input pixels; 1 when accepted, 0 when refused.
    UINT32 (*setCropRect)(CAdvCIDvs *dvs, const UINT32 rect[4]);
    // Whether the object stabilises (the video stream's DVS activity).
    void (*setStabilisationEnabled)(CAdvCIDvs *dvs, UINT32 enabled);
};
void SetAdvCIDvsOps(const AdvCIDvsOps *ops);
const AdvCIDvsOps *GetAdvCIDvsOps();
// ---- end of motion sensors and stabilisation ----

// What the driver's control requests and its sensor information hand the extension object that owns the
// controller: its face, object-tracking, video-conferencing and mode setters. Each takes the controller's owner
// (the extension object's IUnknown); null until the features register them. The controller ignores the results.
struct AdvCIExtControlOps
{
    // The face-control block of a face-detection request and its flag (1 extended control, 0 private set).
    HRESULT (*updateFaceControl)(IUnknown *owner, const BYTE *block, UINT32 flag);
    HRESULT (*setFaceControlValue)(IUnknown *owner, UINT32 value);
    HRESULT (*setObjectTrackingRequest)(IUnknown *owner, const BYTE *block);
    // The value of device setting 91 and the driver's whole 52-byte sensor-information record.
    HRESULT (*setYoqaControls)(IUnknown *owner, UINT32 setting, const BYTE *info);
    HRESULT (*setModeFromDriver)(IUnknown *owner, UINT32 mode);
    // ORs the mask into the face detector's and the effects object's feature masks.
    void (*addFaceFeatures)(IUnknown *owner, UINT32 mask);
    // The privacy state (1 on, 0 off) to the effects object, which pauses while privacy is on.
    void (*setPrivacyState)(IUnknown *owner, UINT32 on);
};
void SetAdvCIExtControlOps(const AdvCIExtControlOps *ops);
const AdvCIExtControlOps *GetAdvCIExtControlOps();
