// Base of every 3A controller: the state the main, IR-companion and variant controllers share (sensor record,
// camera configurations, exposure history, statistics ring, kernel sets, frame-settings queue, tuning files and
// tuning objects, locks, results-ready event) and the small services used all over the 3A side.
#pragma once

#include "ctrl3a/AdvCI3AControlInterfaces.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/IspSettingsQueue.h"
#include "ctrl3a/KernelSet.h"
#include "ctrl3a/KernelStatisticsInput.h"
#include "graph/gqmz_sensorparams.h"
#include "ispctl/ka_isp_vyr_run.h"
#include "ulo/ka_ulo_results.h"

#include "cipr/ka_err.h"

#include <memory>

#include <platform/ks.h>
#include <platform/sync.h>
#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CpfStore;
class CAdvCITuning;
class CAdvCIDvs;
class CLTMAlgo;
struct IClassCallback;
struct ka_cmc;
struct ka_ulo_handle;
struct ka_embedded_data_decoder;
struct ka_isp_vyr_context;
struct ka_mkn;
struct ka_binary_data;
namespace GQMZ
{
class IGcQueries;
class IGcQueryProvider;
class IGraphConfig;
} // namespace GQMZ

// Driver sets the base talks to.
// {7DDC061D-C83E-463B-BDD8-35FEB921A25A}: the sensor set (pipeline depth id 8, embedded-data layout id 11).
DEFINE_GUID(KSPROPSETID_OrvexSensor, 0x7DDC061D, 0xC83E, 0x463B, 0xBD, 0xD8, 0x35, 0xFE, 0xB9, 0x21, 0xA2, 0x5A);
// {662549C3-226C-4158-B8BD-13F76794727E}: the driver method set (embedded-data descriptors id 5, method 10).
DEFINE_GUID(KSMETHODSETID_OrvexDriver, 0x662549C3, 0x226C, 0x4158, 0xB8, 0xBD, 0x13, 0xF7, 0x67, 0x94, 0x72, 0x7E);
constexpr ULONG kSensorPropertyPipelineDepth = 8;
constexpr ULONG kDriverMethod10 = 10;
constexpr HRESULT kHresultMoreData = static_cast<HRESULT>(0x800700EA);

// The sensor information record the 3A extension object hands to the controller. The fields the 3A side reads
// come first and without gaps; the tuning-folder fields are the transform's part that the tuning load reads.
struct CAdvCISensorInfo
{
    GUID moduleId;
    char sensorName[16];
    char moduleString[64];
    char tuningVariant[64];
    UINT8 cameraKind;
    UINT8 sensorClass;
    UINT8 orientationVariant;
    UINT8 repeatExposureSource;
    UINT32 pdafType;
    // 1: the tuning files lie in tuningPath2 (when set) or tuningPath, else beside the module's own file.
    UINT32 tuningFolderSwitch;
    WCHAR tuningPath[260];
    WCHAR tuningPath2[260];
};

// The controller's control state stored with every exposure-history entry.
struct ExposureControlState
{
    UINT32 aeMode;
    UINT32 manualIso; // 0xFFFFFFFF when none is set
    UINT32 words[3];
    void *pointer;
    UINT32 word;
    // The EV compensation the frame was exposed with: its steps, the step size's flags and the EV.
    UINT32 evCompensation;
    UINT64 evStepFlags;
    float evShift;
};

constexpr UINT32 kExposureHistoryExposures = 2;
constexpr UINT32 kExposureHistoryEntries = 4;

// A deep copy of one AE result: the result's pointers point into the entry.
struct ExposureHistoryEntry
{
    ka_ulo_ae_results result;
    ka_ulo_ae_exposure_result exposures[kExposureHistoryExposures];
    ka_ulo_ae_exposure_params params[kExposureHistoryExposures];
    ka_ulo_ae_sensor_params sensor[kExposureHistoryExposures];
    ka_ulo_ae_flash flash;
    ka_ulo_ae_weight_grid grids[kExposureHistoryExposures];
    ExposureControlState state;
    UINT32 modeWord;
};

constexpr UINT32 kStatisticsSlots = 8;
constexpr UINT32 kStatisticsBuffersPerSlot = 4;
constexpr UINT32 kStatisticsBufferSize = 262144;
constexpr UINT32 kStatisticsRecordHeader = 8;
constexpr UINT32 kDvsStatisticsSize = 10088;
constexpr UINT32 kStatisticsTakeEmpty = 0xC000000D;
enum : UINT32
{
    STATS_TAG_AF = 101,
    STATS_TAG_AWB = 102,
    STATS_TAG_AE = 103,
    STATS_TAG_DVS = 104,
    STATS_TAG_PDAF = 105,
};
// Buffer order of a slot of the statistics ring.
enum : UINT32
{
    STATS_SLOT_AWB = 0,
    STATS_SLOT_AF = 1,
    STATS_SLOT_PDAF = 2,
    STATS_SLOT_AE = 3,
};

// One frame of the statistics ring: sizes in the buffer order, the buffers themselves in m_statsBuffers.
struct StatisticsSlot
{
    UINT32 sizes[kStatisticsBuffersPerSlot];
    UINT64 timestamp;
    UINT32 frameNumber;
    BYTE flag;
    UINT32 value;
};

// Routes DVS statistics to the stabilisation object, which the 3A side does not know; the features fill it.
typedef void (*PFN_DvsPushStatistics)(CAdvCIDvs *dvs, const BYTE *record, UINT32 size, UINT32 frameNumber,
                                      UINT64 timestamp);
void SetDvsPushStatistics(PFN_DvsPushStatistics push);
constexpr UINT32 kKernelSetCount = 7;
constexpr UINT32 kIspContextCount = 8;
constexpr UINT32 kDvsStreamKinds = 5;
constexpr UINT32 kTuningFileNameLength = 259;
constexpr UINT32 kMethod10HeaderSize = 32;
// The method-10 payload is a few kilobytes; a driver answer above this is refused.
constexpr UINT32 kMethod10MaxPayload = 4u << 20;
// Base services: embedded data and the published ISP-control input.
constexpr ULONG kSensorPropertyEmbeddedLayout = 11;
constexpr ULONG kDriverMethodEmbeddedData = 5;
constexpr UINT32 kEmbeddedLayoutAnswerSize = 64;
constexpr UINT32 kEmbeddedDataAnswerSize = 40;
constexpr UINT32 kEmbeddedDescriptorSize = 40;
constexpr UINT32 kCameraConfigEmbeddedWord = 46;
constexpr UINT32 kEmbeddedBlockSize = 64;
// One entry of the driver's ring of per-frame embedded-data descriptors.
struct EmbeddedDataDescriptor
{
    UINT64 lineAddress;
    UINT32 lineSize;
    UINT32 lineWidth;
    UINT32 lineStride;
    UINT32 reserved[5];
};
static_assert(sizeof(EmbeddedDataDescriptor) == kEmbeddedDescriptorSize);
struct PublishedIspInput
{
    ka_isp_vyr_input_params input;
    UINT32 valid;
};

// The tone-mapping request of an ISP update: kind 0 none (the input's result cleared), 1 the video's default result,
// 2 the still frame's result; each kind-2 request served takes one from the caller's pending counter.
struct LtmRequest
{
    UINT32 kind;
    LONG volatile *pending;
};

HRESULT KaErrToHResult(ka_err err);

class CAdvCI3ABase
{
  public:
    CAdvCI3ABase(void *owner, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock);
    virtual ~CAdvCI3ABase();
    CAdvCI3ABase(const CAdvCI3ABase &) = delete;
    CAdvCI3ABase &operator=(const CAdvCI3ABase &) = delete;

    // Operations the transform, the work-queue callbacks and the derived controllers drive; the base bodies
    // are the defaults of a controller that has nothing to do there.
    virtual HRESULT Initialize(IKsControl *control);
    virtual void FinalRelease();
    virtual bool IsSpecialCameraKind() const;
    virtual bool IsTransposedModule() const;
    // The use-case manager's use-case id with the sequence-mode flag; ids 1 to 8 set the pipe mode.
    virtual void SetUseCaseMode(UINT32 useCaseId, UINT32 sequenceMode, UINT32 flag)
    {
        m_useCaseMode[0] = useCaseId;
        m_useCaseMode[1] = sequenceMode;
        m_useCaseMode[2] = flag;
        if (useCaseId >= 1 && useCaseId <= 8)
            m_pipeMode = static_cast<INT32>(useCaseId);
    }
    const UINT32 *GetUseCaseMode() const
    {
        return m_useCaseMode;
    }
    INT32 GetPipeMode() const
    {
        return m_pipeMode;
    }
    virtual void OnTimer0();
    virtual void OnTimer1();
    virtual void OnTimer2();
    virtual void OnNewFrameReady();
    virtual void OnISPUpdate();
    virtual void OnControlEvent();
    virtual void SelectOutputFormatCode();
    virtual void SetDeviceOrientation(UINT32 degrees);
    virtual UINT32 QueryControllerWord();
    virtual UINT64 GetDeadline();
    virtual bool UseDeadline();
    // 0 the ISP-update event, 1 the control event, 2 the frame event; null for any other index. Every concrete
    // controller has its own events.
    virtual HANDLE GetEvent(UINT32 index) = 0;
    virtual void PrepareFrame();
    virtual void OnTuningModeChange(UINT32 mode);
    virtual HRESULT ControllerOperation30();
    virtual UINT32 ControllerQuery31();
    virtual UINT32 *ResetAndGetWord();
    virtual void ControllerOperation33();
    virtual UINT32 ControllerQuery34();
    virtual void ControllerOperation35();
    virtual HRESULT ControllerOperation36();
    // The test-pattern sensor's frame parameters from the current graph (a live-tuning controller's); E_NOTIMPL.
    virtual HRESULT SetTPGFrameParams(std::shared_ptr<GQMZ::IGraphConfig> node);
    // The sensor frame parameters of the current graph, whatever the sensor: the roads' frames on the pixel array
    // are placed with them. E_FAIL, and no road placed from then on, when the graph gives none.
    HRESULT SetSensorFrameParams(std::shared_ptr<GQMZ::IGraphConfig> node);
    // A road's frame on the pixel array from the resolution history of its shading kernel (the whole array with the
    // crops before the kernel, in array pixels) and the sensor's scaling; false, nothing written, for a history
    // without a frame or one that leaves the array or the record's fields.
    static bool RoadFrameOnArray(const ulo_sensor_frame_params &sensor, const ka_isp_vyr_resolution_info *history,
                                 ulo_sensor_frame_params *road);
    // Per road (0 the video's, 1 the still's): its frame on the array as the shading adaptor reads it (the record,
    // zero-padded to the 16 bytes the adaptor compares) and as the ISP-control input's sensor frame.
    struct RoadFrame
    {
        uint8_t params[16];
        ka_isp_vyr_sensor_frame isp;
        bool valid;
    };
    virtual void OnBeforeAeRun();
    virtual void OnBeforeSaRun();
    // The capture-mode value goes into the 3A library's inputs; the base holds none.
    virtual void WriteCaptureModeInputs(UINT32 value)
    {
        (void)value;
    }
    // A request that makes the derived capture-mode value 2 runs auto exposure once at once; the base has no 3A
    // library to run.
    virtual void RunCaptureModeAe()
    {
    }
    // The last preparation of the ISP-control input before a run.
    virtual void PrepareIspInput(ka_isp_vyr_input_params *input);
    virtual void OnStillConfiguration();
    virtual bool IsJVSforLiveTune() const;
    virtual void RecordAeResult(const ka_ulo_ae_results *result);
    // An AE result for the frame of the statistics input: the history takes it once per sensor frame since the
    // last statistics frame. The controllers replace it with their own exposure path.
    virtual void OnAeResult(const ka_ulo_ae_results *result);
    // Writes one committed statistics slot to the dump folder.
    virtual void Dump3AStatistics(UINT32 slot);
    // What the statistics and parameter dumps put after their kind in the file name ("" for the main stream).
    virtual const char *DumpNameTag() const
    {
        return "";
    }

    // Statistics intake. False only for a record whose tag is not 101 to 105, or for a malformed buffer.
    bool ReceiveKernelStatistics(const BYTE *buffer, UINT32 size, UINT32 frameNumber, UINT64 timestamp, BYTE flag,
                                 UINT32 value);
    bool StoreKernelStatistics(UINT32 tag, const BYTE *record, UINT32 size);
    // 0, or 0xC000000D when the oldest slot holds no statistics (it stays the oldest).
    UINT32 TakeKernelStatistics();
    // In a ring of eight hand-over records the pipeline fills: the index of the one with the largest frame id
    // (the first of equal ones; 0 when every id is 0).
    static UINT32 NewestStatisticsIndex(const KernelStatisticsInput *ring);
    // Points a histogram set the ISP-control layer converts into at six tables of `bins` counts.
    static void PointHistogramSet(ka_isp_vyr_histogram_set *set, UINT32 *const tables[6], UINT32 bins);
    virtual HRESULT ResetStatisticsInput();
    const KernelStatisticsInput *GetStatisticsInput() const
    {
        return m_statsInput;
    }
    void ResetResultsReadyEvent();
    void SetResultsReadyEvent();
    // Publishes a copy of the current ISP-control input for the ISP updates: valid 1 when the frame's 3A results
    // stand, 0 when the frame is dropped or the stream does not run.
    void PublishIspInput(UINT32 valid);
    // The tone-curve and colour results the ISP input points at belong to the 3A library: when its handle goes,
    // neither the input nor its published copy may keep them.
    void ForgetLibraryResults();
    // Publishes the 3A run's results the same way and releases the ISP updates waiting on them.
    virtual void ApplyISPResult(UINT32 valid);
    // The published snapshot and its validity word.
    void GetPublishedIspInput(ka_isp_vyr_input_params *input, UINT32 *valid) const;
    // Publications so far of either validity (read under the snapshot lock its publication takes).
    UINT32 GetIspInputPublished(UINT32 valid) const;
    // Waits at most 100 ms for the frame's 3A results; false when they did not come.
    bool WaitForResultsReady();
    // Frames the frame event has to run: 1 on an externally supplied statistics descriptor, else the statistics
    // committed since the last call.
    UINT32 TakePendingFrameCount();
    UINT32 GetPendingStatistics() const
    {
        return m_pendingStatistics.load();
    }
    UINT32 GetStatisticsReadIndex() const
    {
        return m_statsReadIndex.load();
    }
    UINT32 GetStatisticsWriteIndex() const
    {
        return m_statsWriteIndex.load();
    }
    const StatisticsSlot &GetStatisticsSlot(UINT32 slot) const
    {
        return m_statsSlots[slot % kStatisticsSlots];
    }
    void SetDriverStateWord(UINT32 word)
    {
        m_driverStateWord = word;
    }
    void SetDumpFlags(UINT32 flags)
    {
        m_dumpFlags = flags;
    }
    void SetExternalStatisticsDescriptor(UINT32 external)
    {
        m_externalDescriptor = external;
    }
    CAdvCIDvs *GetDvs(UINT32 kind) const
    {
        return kind < kDvsStreamKinds ? m_dvs[kind] : nullptr;
    }
    // The ISP-control context of a pipe (null past the contexts or before start-up).
    ka_isp_vyr_context *GetIspContext(UINT32 index) const
    {
        return index < kIspContextCount ? m_ispContexts[index] : nullptr;
    }
    void SetDvs(UINT32 kind, CAdvCIDvs *dvs)
    {
        if (kind < kDvsStreamKinds)
            m_dvs[kind] = dvs;
    }

    UINT32 GetSensorPipelineDepth();
    static void CopySensorExposure(const ka_ulo_ae_sensor_params *source, ka_ulo_ae_sensor_params *destination);
    void FreeExposureHistory();
    // Forgets the exposures the entries hold (the entries keep their storage), index 0 and first use again: the
    // next AE result fills every entry, and no frame of a new stream is matched with an exposure of the last one.
    void ResetSensorSettingsHistory();
    // The driver's method-10 exchange; null when a buffer could not be allocated or the driver's answer was
    // refused.
    BYTE *ReadKsMethod10();
    void InitializeKernelSets(UINT32 kind);
    CLTMAlgo *GetLtmForStream(INT32 kind);
    void ReadLtmSetting();
    static UINT32 GetLtmSwitch()
    {
        return s_ltmSwitch.load();
    }
    bool ReadDsdSetting();
    UINT8 GetIrPathFlag() const;
    // The exposure a seeding colour and shading run takes until the first exposure result: a frame time at unit
    // gains, no aperture.
    static ka_ulo_ae_exposure_params NominalSeedExposure()
    {
        ka_ulo_ae_exposure_params seed = {};
        seed.exposure_time = 33333;
        seed.analog_gain = seed.digital_gain = 1.0f;
        seed.aperture = -1.0f;
        return seed;
    }
    // Out words 0 to 3: the position in the first exposure's gain list of the stage of kind 0 to 3.
    static bool ParserCMCGainIndex(const ka_ulo_ae_exposure_params *params, UINT32 out[4]);
    const TuningFaceControlDefaults *GetFaceControlTuning() const
    {
        return &m_faceControlTuning;
    }
    // Fills the face-control defaults from record 269 of a tuning blob; they stay as they were without one.
    HRESULT ReadFaceControlTuning(const ka_binary_data *blob);
    // The device setting "RGBIRAESolution", kept only when below 4.
    void StoreRgbIrAeSolution(UINT32 value);
    bool IsRgbIrAeSolutionSet() const;
    UINT32 GetCameraStateWord() const
    {
        return m_cameraState[6];
    }

    HRESULT GetTuningFileName(const CAdvCISensorInfo *info, char name[kTuningFileNameLength]);
    HRESULT LoadTuningFiles(const CAdvCISensorInfo *info);
    HRESULT CreateTuningObject(CpfStore *file, CAdvCITuning **tuning);
    // The four tuning records the 3A-library side is built from; false (traced as `who`'s) when the tuning or any
    // record is missing.
    struct UloRecords
    {
        const ka_binary_data *cmc;
        const ka_binary_data *ulo;
        const ka_binary_data *isp;
        const ka_binary_data *threshold;
    };
    bool GetUloRecords(const char *who, UloRecords *records) const;
    // Unloads and destroys the tuning objects, then the tuning files they point into.
    void ReleaseTuning();
    // A reload's loaded tuning stays the controller's; the previous objects and files are released.
    void ReleasePreviousTuning(CAdvCITuning *previous, CpfStore *previousFile);

    // Base services: GPU TNR7 still trigger, embedded data, stabilisation and tone-mapping objects.
    // The still-trigger count of the table entry whose gain is nearest (the earlier one on a tie); 0 without a
    // table.
    UINT32 GetStillTnr7usTriggerCount(float gain) const;
    // E_FAIL without a table or with a threshold of 0.0.
    HRESULT GetTnr7Threshold(float *threshold) const;
    // 1 when the camera configuration asks for embedded data (the layout is then chosen), else 0.
    UINT32 SelectEmbeddedDataLayout();
    INT32 GetEmbeddedLayoutCount() const
    {
        return m_embeddedLayoutCount;
    }
    const UINT32 *GetEmbeddedLayout() const
    {
        return m_embeddedLayout;
    }
    // Finds the driver's ring of four per-frame embedded-data descriptors once, then points at the current
    // frame's descriptor.
    HRESULT GetEmbeddedDataInfo();
    const void *GetEmbeddedDataDescriptor() const
    {
        return m_sharedBufferEntry;
    }
    // Refreshes the ring, then copies the 64 bytes that the ring's record (frameNumber mod 4) designates; E_FAIL
    // without the ring or when that record designates nothing.
    HRESULT GetEmbeddedDataBlock(UINT32 frameNumber, BYTE block[kEmbeddedBlockSize]);
    void InitEmbeddedDataDecoder(const ka_cmc *cmc);
    // The current frame's embedded-data line into the decoder's output, read with the sensor's descriptor; E_FAIL
    // when switched off, without a decoder or descriptor, for a line of another size than expected or a failed
    // decode.
    HRESULT DecodeEmbeddedLine(const ka_ulo_ae_sensor_descriptor *sensor);
    // Five stabilisation objects (stream kinds 0 to 4; kinds 1 to 4 in their still mode).
    HRESULT CreateDvsObjects(const ka_binary_data *tuning, const ka_cmc *cmc);
    void DestroyDvsObjects();
    // The maker-note container serialised into the frame-settings entry being filled; false without a container.
    bool PublishMakerNote(ka_mkn *makerNote);
    // Two tone-mapping objects: video, then still.
    HRESULT CreateLtmObjects(const ka_binary_data *threshold, ka_mkn *makerNote);
    void DestroyLtmObjects();
    // The published snapshot followed by its validity word, as one record.
    void GetPublishedIspInput(PublishedIspInput *out) const;
    // The capture-state word to the driver ({662549C3...} id 0, 4 bytes; a word past 3 goes as 0); the driver's
    // answer. Every controller sends its own, the IR companion too.
    virtual HRESULT SendCaptureModeProperty();
    void SetCaptureStateWord(UINT32 word)
    {
        m_captureState = word;
    }
    // The graph's answers per pipe type (0 video, 1 still, 2 burst, 3 still with TNR, 4 without); the video
    // pipe asks the banked graph settings. Nothing without settings. Virtual so that the other controllers can
    // answer for their own graphs.
    virtual UINT32 GetStreamIdByPipeType(GQMZ::IGcQueries *node, UINT32 pipeType);
    // Whether a pipe type's queries take the banked (video) graph settings: the video pipe's alone here.
    virtual bool UsesBankedGraph(UINT32 pipeType) const
    {
        return pipeType == 0;
    }
    virtual std::string GetOutputFormatName(GQMZ::IGcQueryProvider *graph, UINT32 pipeType);
    // The graph's lists have three fields (count, entries, tuning mode); the run-kernel list these hand out is the
    // controller's own copy of them with no items, from a ring of kGraphListSlots: it stays valid until that many
    // further lists were handed out, as the graph's own cache slots do. The entries stay the graph's.
    virtual ka_isp_vyr_run_kernel_list *GetGraphKernelList(GQMZ::IGcQueryProvider *graph, UINT32 pipeType);
    // Id 0: the stream's first group of the kind; else the group numbered by the id's upper 16 bits.
    virtual ka_isp_vyr_run_kernel_list *GetProgramGroupForSinglePGById(GQMZ::IGcQueryProvider *graph, UINT32 pipeType,
                                                                       UINT32 kind, UINT32 id);
    // The first of the stream's program groups that is of the kind (its number), 0 when none.
    virtual UINT32 getPgId(GQMZ::IGcQueries *node, UINT32 kind, INT32 streamId, std::vector<uint32_t> &ids);
    virtual UINT32 GetTuningMode(GQMZ::IGcQueryProvider *graph, UINT32 pipeType);
    // The first GDC5 kernel of the list, or null.
    static const ka_isp_vyr_run_kernels *FindGdcKernel(const ka_isp_vyr_run_kernel_list *list);
    // Sets the ISP-control input to its construction values: zero, call-rate mode and interval from the device
    // settings.
    static void ResetIspInput(ka_isp_vyr_input_params *input);
    // Adds ten counters of an exposure-statistics record into another; the seventh and eighth are copied.
    static void AddExposureCounters(const UINT32 from[10], UINT32 to[10]);
    // 0 and 1 give 0, 2 to 4 the code minus 1, 5 gives 4, any other 1.
    static UINT32 MapControlCode(UINT32 code);
    // The IR path back to its construction state: no IR path flag, valid word 1, no IR index.
    void ResetIrBlock()
    {
        m_irPathFlag = 0;
        m_irPathValid = 1;
        m_irIndex = -1;
    }
    INT32 GetIrIndex() const
    {
        return m_irIndex;
    }
    // Reads a whole file into a buffer of the given capacity; its size, or 0 when it could not be read whole.
    static size_t ReadWholeFile(const char *path, void *buffer, size_t capacity);

    // Read access for the other controllers, the HAL and the tests.
    const CAdvCISensorInfo &GetSensorInfo() const
    {
        return m_sensorInfo;
    }
    UINT32 GetMaxExposures() const
    {
        return m_maxExposures;
    }
    const ExposureHistoryEntry &GetExposureHistoryEntry(UINT32 index) const
    {
        return m_exposureHistory[index];
    }
    UINT32 GetExposureHistoryIndex() const
    {
        return m_historyIndex;
    }
    CKernelSet *GetKernelSet(UINT32 index) const
    {
        return index < kKernelSetCount ? m_kernelSetTable[index] : nullptr;
    }
    CIspSettingsQueue &GetFrameSettingsQueue()
    {
        return m_ispSettingsQueue;
    }
    CpfStore *GetTuningFile() const
    {
        return m_tuningFile;
    }
    CAdvCITuning *GetTuning() const
    {
        return m_tuning;
    }
    const UINT32 *GetCurrentCameraConfig() const
    {
        return m_currentConfig;
    }
    HANDLE GetResultsReadyEvent() const
    {
        return m_resultsReadyEvent;
    }
    BYTE *GetStatisticsBuffer(UINT32 slot, UINT32 buffer) const
    {
        return slot < kStatisticsSlots && buffer < kStatisticsBuffersPerSlot ? m_statsBuffers[slot][buffer] : nullptr;
    }

    // Regions and faces: rotations into sensor coordinates, the 3A face input and the normalized 0..8192 space.
    static void RotateRegion(INT32 rect[4], UINT32 rotation, INT32 h, INT32 w);
    void RotateFaces90(INT32 a, INT32 b);
    void RotateFaces180(INT32 a, INT32 b);
    void RotateFaces270(INT32 a, INT32 b);
    static HRESULT ConvertFaceState(const Ci3AFaceDetectionResult *result, ka_ulo_face_list *out);
    virtual void SetFaceState(const Ci3AFaceDetectionResult *result, UINT32 width, UINT32 height, UINT8 flag,
                              UINT32 rotation);
    // The capture-mode request of the driver's code table and the value stored with it.
    virtual void SetCaptureModeRequest(INT32 code, INT32 flag, UINT32 value);
    void SetCaptureModeValue(UINT32 value);
    // The base's capture-mode word and the value stored with it, set directly.
    void SetCaptureModeRequest(UINT32 mode, UINT32 value)
    {
        m_captureMode = mode;
        m_captureModeValue = value;
    }
    UINT32 GetCaptureModeValue() const
    {
        return m_captureModeValue;
    }
    UINT32 GetCaptureModeWord() const
    {
        return m_captureMode;
    }
    // The camera configuration the next stream start (or ISP update) makes current.
    void SetPendingCameraConfig(const BYTE *configuration);
    // Reconfigures the context when the kind's tuning mode changed: 1 then, else 0.
    UINT32 ReconfigureIspContext(ka_isp_vyr_context *context, UINT32 tuningMode, UINT32 kind);
    // A mode's sensor-mode blocks in its stream-information record, from a copy of the camera configuration's
    // sub-record (at least 58 words).
    static constexpr UINT32 kStreamInfoModes = 7;
    static constexpr UINT32 kStreamInfoWords = 828 / 4;
    void DeriveSensorModeInfo(INT32 mode, const UINT32 *subRecord);
    const UINT32 *GetStreamInfoRecord(UINT32 mode) const
    {
        return m_streamInfo[mode < kStreamInfoModes ? mode : 0];
    }
    // Words of a camera configuration's sub-record (it begins at word 58) that the stream information reads.
    // The resolution table holds a video and a still block of kResolutionBlockWords words each.
    enum : UINT32
    {
        CFG_SUB_RECORD = 58,
        SUB_STILL_SIZE = 0,
        SUB_VIDEO_SIZE = 2,
        SUB_MARGINS = 4, // top, bottom
        SUB_VIDEO_BLOCK = 8,
        SUB_STILL_BLOCK = 20,
        SUB_LTM_VIDEO_INPUT = 58,
        SUB_LTM_VIDEO_OUTPUT = 60,
        SUB_LTM_STILL_OUTPUT = 62,
        SUB_LTM_STILL_INPUT = 64,
        SUB_LTM_VIDEO_LTM_INPUT = 66,
        SUB_DEFAULT_FORMAT = 68,
        SUB_WORDS = 69,
    };
    // A resolution block: ISYS output size, four offsets, two window values, three output-format codes.
    enum : UINT32
    {
        BLOCK_ISYS_SIZE = 0,
        BLOCK_OFFSETS = 2,
        BLOCK_WINDOW = 6,
        BLOCK_FORMATS = 8,
        kResolutionBlockWords = 12,
    };
    // Words of a mode's stream-information record beside the sensor-mode blocks.
    enum : UINT32
    {
        SI_INPUT_SIZE = 0,
        SI_MAIN_SIZE = 2,
        SI_MAIN_SIZE_COPY = 4,
        SI_ISYS_SIZE = 6,
        SI_POSTGDC_BLOCK = 8, // eight words
        SI_OUTPUT_SIZE = 16,
        SI_FORMATS = 18,
        SI_OFFSETS = 86,
        SI_WINDOW = 90,
        SI_FINAL_SIZE = 92,
        SI_FINAL_WINDOW = 94,
    };
    // Fills the mode's record from the current (or pending) camera configuration; with updateLtm the tone-mapping
    // objects get the mode's sizes.
    void DeriveStreamInfo(INT32 mode, UINT8 useCurrent, UINT32 updateLtm);
    // Derives the mode's record from the current configuration, then hands it to the mode's kernel set: group 1
    // the pre-GDC records, group 2 the post-GDC records, the output sizes and the three pipes' formats.
    void UpdateKernelSetStreamInfo(INT32 mode, UINT32 group);
    // The stream format tables (selector 0 and 1) that the stream media types fill, one entry per stream kind.
    struct StreamFormatEntry
    {
        UINT32 width;
        UINT32 height;
        UINT32 formatCode;
        UINT32 value;
    };
    static constexpr UINT32 kFormatTableEntries = 10;
    void SetFaceDetectionInfo(UINT32 source, UINT32 state);
    // The face detector's video-conference profile, kept in the AE input's face block; returns the mode stored.
    virtual UINT32 SetVideoConferenceFaceMode(INT32 value);
    // How often the face detector examines frames and which face source of the effects library it uses, for the
    // 3A step.
    // The main lock, for owners that change the controller's state from outside its own calls.
    CRITICAL_SECTION *GetMainLock() const
    {
        return &m_mainLock;
    }
    void SetFaceDetectionCadence(UINT32 interval, UINT32 implementationType)
    {
        m_faceDetectionInterval = interval;
        m_faceImplementationType = implementationType;
    }
    UINT32 GetFaceDetectionInterval() const
    {
        return m_faceDetectionInterval;
    }
    UINT32 GetFaceImplementationType() const
    {
        return m_faceImplementationType;
    }
    virtual void MapPointToNormalized(const UINT32 point[2], UINT32 out[2]);
    virtual void MapRectToNormalized(const UINT32 in[4], UINT32 out[4]);
    HRESULT DetectCropAlignment(const ka_cmc *cmc);
    const ka_ulo_face_list &GetFaceInput() const
    {
        return m_faceInput;
    }
    const FaceMakerNoteRecord &GetFaceMakerNote() const
    {
        return m_faceMakerNote;
    }
    UINT32 GetCropAlignment() const
    {
        return m_cropAlignment;
    }
    // Toward zero, held inside the 32-bit range.
    static INT32 TruncSaturated(double x);
    // The sensor geometry the faces' window is built from (null: unknown; faces map from their own frame).
    void SetFaceSensorGeometry(const FaceSensorGeometry *geometry)
    {
        m_faceGeometryKnown = geometry != nullptr ? 1 : 0;
        if (geometry != nullptr)
            m_faceGeometry = *geometry;
    }
    // Frame gating: while it is on, the transform counts its frames and runs the synchronous tone-mapping job
    // only on every fifth.
    bool IsFrameGating() const
    {
        return m_frameGating.load() != 0;
    }
    void SetFrameGating(bool on)
    {
        m_frameGating.store(on ? 1 : 0);
    }
    // The sensor frame the 3A run last recorded (0: not recorded yet).
    void SetRunFrameSize(UINT32 width, UINT32 height)
    {
        m_runFrameWidth = width;
        m_runFrameHeight = height;
    }

    // ---- Debug dumps (AdvCI3ADumps.cpp) ----
    // Dump flags (bit 0 ISP parameters, bit 2 statistics), interval, first frame and count, as the transform
    // copies them from its raw-pin dump settings.
    void SetDumpSettings(UINT32 flags, UINT32 interval, UINT32 first, UINT32 count)
    {
        m_dumpFlags = flags;
        m_dumpInterval = interval;
        m_dumpStart = first;
        m_dumpCount = count;
    }
    // Frame n is dumped when it is a multiple of interval + 1, not below the first frame and, with a count,
    // within count frames of the first.
    static bool IsDumpFrame(UINT64 frameNumber, UINT32 interval, UINT32 first, UINT32 count);
    // Writes the buffer to the file (created or truncated); a write that fails leaves no file.
    static void WriteDumpFile(const void *data, UINT32 size, const char *path);
    // The camera data folder "%ProgramData%\Orvex\Camera", expanded (on this system below the system root).
    static bool ExpandCameraDataFolder(char (&folder)[MAX_PATH]);
    // The sensor name as it goes into dump file names: letters, digits, '_' and '-' only, else "Unknown".
    // The sensor name for a file name, into a buffer of the given size (with its terminator); "Unknown" when it
    // does not fit or holds anything but letters, digits, '_' and '-'.
    void GetDumpSensorName(char *name, size_t size) const;
    virtual bool DumpISPConfigParams(const char *name, UINT32 frameNumber, UINT32 mode, const void *buffer,
                                     UINT32 size);
    virtual void DumpPALParams(const char *name, INT32 frameNumber, UINT32 mode, const void *buffer, UINT32 size);
    virtual bool DumpTNR7Params(const char *name, INT32 frameNumber, UINT32 ignored, UINT32 width, UINT32 height,
                                const void *buffer, UINT32 size);
    // ---- end of debug dumps ----

    // The driver's sensor information (AdvCI3ADriverInfo.cpp): its control word goes back as a 4-byte SET of the
    // driver's control-word set (a failure is traced); its poor-light report (bit 0) becomes the tone-curve input's
    // poor-light flag while that input is in use.
    void SendKsPropertyE335(UINT32 value);
    void SetPoorLightCondition(INT8 flag);
    UINT8 GetPoorLightCondition() const
    {
        return m_poorLightCondition;
    }

  protected:
    // Whether the controller's tone-curve input is in use; the main controller answers for its own.
    virtual bool IsToneCurveInputEnabled() const
    {
        return false;
    }
    UINT8 m_poorLightCondition = 0;

  protected:
    // Identity.
    IKsControl *m_ksControl = nullptr;
    void *m_owner = nullptr;
    CAdvCISensorInfo m_sensorInfo = {};
    IClassCallback *m_callbacks[8] = {};
    UINT32 m_baseBlock[16] = {};

    CIspSettingsQueue m_ispSettingsQueue;

    // Library handles.
    ka_cmc *m_cmc = nullptr;
    void *m_nvmData = nullptr;
    ka_ulo_handle *m_uloHandle = nullptr;
    CpfStore *m_tuningFile = nullptr;
    CpfStore *m_mainTuningFile = nullptr;
    CpfStore *m_secondTuningFile = nullptr;
    ka_embedded_data_decoder *m_embeddedDecoder = nullptr;
    // The stream's embedded-data switch, whether the frame's embedded data are there, the line size the decode
    // expects (learnt from the first frame) and the line's offset.
    UINT32 m_embeddedDataSwitch = 0;
    UINT32 m_embeddedDataValid = 0;
    UINT32 m_embeddedExpectedLineSize = 0xFFFFFFFF;
    UINT64 m_embeddedLineOffset = 0;

    UINT32 m_stateWord = 2;
    UINT32 m_useCaseMode[3] = {};
    UINT32 m_maxExposures = 1;
    INT32 m_pipeMode = -1;
    UINT32 m_frameRate = 0;

    // Exposure-control defaults; their readers are the manual controls.
    UINT32 m_aeMode = 0;
    INT32 m_exposureControl[4] = {-6, 300000, 30000, 200};
    UINT32 m_exposureLimits[2] = {200, 300000};
    UINT32 m_colourTemperature[2] = {6500, 6500};
    UINT32 m_colourTemperatureEnable[2] = {1, 1};
    UINT32 m_wordsAt4096[2] = {4096, 4096};
    UINT32 m_moduleFlag = 0;

    ExposureHistoryEntry m_exposureHistory[kExposureHistoryEntries] = {};
    UINT32 m_historyIndex = 0;
    // What the base's AE-result step keeps: the statistics frame it last recorded for, the result's third 64-bit
    // word, the history entry it made current and that entry's exposure parameters.
    UINT32 m_lastAeStatisticsFrame = 0;
    UINT64 m_aeResultWord = 0;
    ExposureHistoryEntry *m_currentExposureEntry = nullptr;
    const ka_ulo_ae_exposure_params *m_currentExposureParams = nullptr;
    UINT32 m_historyFirstUse = 1;
    ExposureControlState m_controlState = {0, 0xFFFFFFFF, {}, nullptr, 0, 0, 0, 0.0f};
    UINT32 m_sensorPipelineDepth = 4;

    // Statistics ring and hand-over holders.
    BYTE *m_statsBuffers[kStatisticsSlots][kStatisticsBuffersPerSlot] = {};
    StatisticsSlot m_statsSlots[kStatisticsSlots] = {};
    // Written by the 3A thread, read by the writer under the statistics lock.
    std::atomic<UINT32> m_statsReadIndex{0};
    std::atomic<UINT32> m_statsWriteIndex{0};
    std::atomic<UINT32> m_pendingStatistics{0};
    std::atomic<UINT32> m_driverStateWord{0};
    UINT32 m_externalDescriptor = 0;
    UINT32 m_readPdafFromFile = 0;
    KernelStatisticsInput *m_statsInput = nullptr;
    UINT32 m_statsInputSize = 0;
    UINT32 m_statsInputCount = 0;
    CRITICAL_SECTION m_statsLock;
    // A run of frames the full ring turned away, under the statistics lock: its first frame is traced when it comes,
    // the whole run with its count when the ring takes a frame again or is reset, so that a stalled reader cannot
    // flood the trace.
    UINT32 m_fullRunFrames = 0;
    UINT32 m_fullRunFirst = 0;
    UINT32 m_fullRunLast = 0;
    void EndFullRun();
    UINT32 m_dumpFlags = 0;
    UINT32 m_dumpInterval = 0;
    UINT32 m_dumpStart = 0;
    UINT32 m_dumpCount = 0;
    BYTE *m_gridHolders[2] = {};
    IspHistogramHolder *m_histogramHolders[2] = {};

    UINT32 m_currentConfig[CAMERA_CONFIG_WORDS] = {};
    UINT32 m_pendingConfig[CAMERA_CONFIG_WORDS] = {};
    StreamFormatEntry m_formatTables[2][kFormatTableEntries] = {};
    UINT32 m_streamInfo[kStreamInfoModes][kStreamInfoWords] = {};
    // The tuning mode each context kind was last configured for (none yet: all ones).
    UINT32 m_lastTuningModes[kIspContextCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                                  0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // The capture mode of the request code, the value stored with it and the two words that follow the mode.
    UINT32 m_captureMode = 0;
    UINT32 m_captureModeValue = 0;
    UINT32 m_captureState = 0;
    UINT32 m_captureCompanion = 1;
    float m_captureFloat = -1.0f;
    UINT32 m_captureSettings = 0;

    CVideoPipeKernelSet m_videoKernelSet0;
    CVideoPipeKernelSet m_videoKernelSet1;
    CStillPipeKernelSet m_stillKernelSet0;
    CStillPipeKernelSet m_stillKernelSet1;
    CStillPipeKernelSet m_stillKernelSet2;
    CStillPipeKernelSet m_stillKernelSet3;
    CVideoPipeKernelSet m_videoKernelSet2;
    CKernelSet *m_kernelSetTable[kKernelSetCount] = {};

    CAdvCIDvs *m_dvs[kDvsStreamKinds] = {};
    UINT32 m_dvsGeometryChanged[kDvsStreamKinds] = {1, 1, 1, 1, 1};
    CLTMAlgo *m_ltm[2] = {};
    // The process-wide LTM switch ("EnableLTM"), read at start-up.
    static std::atomic<UINT32> s_ltmSwitch;
    ka_isp_vyr_context *m_ispContexts[kIspContextCount] = {};

    float m_zoomRatio = 1.0f;
    float m_externalZoomRatio = 1.0f;
    UINT32 m_sceneDetection = 0;
    UINT32 m_sceneWords[3] = {0, 0, 4095};
    UINT8 m_irPathFlag = 0;
    UINT32 m_irPathValid = 1;
    INT32 m_irIndex = -1;

    INT32 m_embeddedLayoutCount = -1;
    const UINT32 *m_embeddedLayout = nullptr;
    void *m_sharedBufferBase = nullptr;
    void *m_sharedBufferEntry = nullptr;
    BYTE *m_method10Buffer = nullptr;
    // Payload bytes the buffer holds behind its header; the size word the driver leaves in it is held to this.
    UINT32 m_method10Capacity = 0;

    CAdvCITuning *m_tuning = nullptr;
    CAdvCITuning *m_mainTuning = nullptr;
    CAdvCITuning *m_secondTuning = nullptr;
    UINT8 m_dualModule = 0;
    // From the driver at start-up: non-zero for a dual-module camera, 1 when the main module is active.
    UINT32 m_dualModuleWord = 0;
    // Non-zero selects the rotated tuning-file name for modules mounted rotated.
    UINT32 m_moduleRotation = 0;

    TuningFaceControlDefaults m_faceControlTuning = {};
    UINT32 m_rgbIrAeSolution = 0;
    // Written by the extension object; the controller reads its seventh word.
    UINT32 m_cameraState[640 / 4] = {};

    HANDLE m_resultsReadyEvent = nullptr;
    UINT32 m_ispInputPublished[2] = {};
    // The 3A results as the ISP-control layer takes them (under the main lock) and their published copy with its
    // validity word (under the snapshot lock).
    ka_isp_vyr_input_params m_ispInput = {};
    ka_isp_vyr_input_params m_publishedIspInput = {};
    UINT32 m_ispInputValid = 1;
    UINT32 m_resultsReadyWaiting = 0;
    UINT32 m_resetWord = 0;

    mutable CRITICAL_SECTION m_mainLock;
    mutable CRITICAL_SECTION m_ltmLock;
    mutable CRITICAL_SECTION m_pipelineLock;
    // The current graph's sensor frame parameters and the roads placed with them (under the pipeline lock).
    ulo_sensor_frame_params m_graphSensorFrame = {};
    bool m_graphSensorFrameValid = false;
    RoadFrame m_roadFrames[2] = {};
    // The shading result made for the still road's frame, its grids held here (under the pipeline lock).
    ka_ulo_sa_output m_stillShading = {};
    uint8_t m_stillShadingFrame[16] = {};
    bool m_stillShadingValid = false;
    std::vector<uint16_t> m_stillShadingGrids;
    mutable CRITICAL_SECTION m_snapshotLock;
    mutable CRITICAL_SECTION m_programGroupLocks[8];
    mutable CRITICAL_SECTION m_plexaLock;
    mutable CRITICAL_SECTION m_furtherLock;
    mutable CRITICAL_SECTION m_stillRunLock;
    mutable CRITICAL_SECTION m_reconfigureLock;

    // Regions and faces.
    virtual ka_mkn *FaceMakerNoteContainer() const
    {
        return nullptr;
    }
    // The maker-note record id the face block goes in.
    virtual UINT32 FaceMakerNoteRecordId() const;
    // The ISP input size and the statistics grid's block size the faces are placed in; false while unknown.
    virtual bool GetFaceStatisticsGrid(UINT32 *ispWidth, UINT32 *ispHeight, UINT32 *blockWidth,
                                       UINT32 *blockHeight) const
    {
        (void)ispWidth, (void)ispHeight, (void)blockWidth, (void)blockHeight;
        return false;
    }
    // Along one axis of size `size`: the largest run of `block` times a power of two that fits, centred, its
    // offset aligned by the crop alignment. False for a block of 0 or larger than the axis.
    bool StatisticsCrop(UINT32 size, UINT32 block, UINT32 *offset, UINT32 *length) const;
    ka_ulo_face m_faceRecords[kFaceInputRecords] = {};
    ka_ulo_face_list m_faceInput = {0, m_faceRecords, 0, 0, 0};
    UINT32 m_faceDetectionInterval = 0;
    UINT32 m_faceImplementationType = 0;
    ka_ulo_face m_transposedFaceRecords[kFaceInputRecords] = {};
    ka_ulo_face_list m_transposedFaceInput = {0, m_transposedFaceRecords, 0, 0, 0};
    FaceMakerNoteRecord m_faceMakerNote = {};
    UINT32 m_faceDetectionMode = 1;
    UINT32 m_runFrameWidth = 0;
    UINT32 m_runFrameHeight = 0;
    UINT32 m_cropAlignment = 0;
    FaceSensorGeometry m_faceGeometry = {};
    UINT32 m_faceGeometryKnown = 0;
    std::atomic<UINT32> m_frameGating{0};
    // The sensor window in the faces' frame; false when it has no size.
    bool FaceSensorWindow(UINT32 width, UINT32 height, ka_coord_rect *window) const;

    // The deep copy of an AE result into a history entry (the capture exposure copies into its own entries too).
    // An entry's weight grids are its own allocations; PointEntry makes its pointers lead into it.
    void CopyAeResult(const ka_ulo_ae_results *result, ExposureHistoryEntry *entry);
    static void PointEntry(ExposureHistoryEntry *entry, UINT32 maxExposures);

    // The ISP updates of the program groups (AdvCI3AIspUpdate.cpp, AdvCI3AGpuTnr.cpp, AdvCI3AKernelList.cpp): each
    // runs the ISP-control layer over the group's run kernels and the latest published 3A results. Virtual where
    // the instrumented and companion controllers gate or share them.
  public:
    // The part of a kernel set's run-kernel list a program group runs (the group's entries, count and tuning bank
    // of the list): the input-system part ends before the first white-balance kernel, the pre-GDC part runs from
    // it to the first GDC kernel, the post-GDC part from that to the end. A marker missing stands for the end.
    enum : UINT32
    {
        KERNELS_ISL = 0,
        KERNELS_ISL_PREGDC = 1,
        KERNELS_PREGDC = 2,
        KERNELS_POSTGDC = 3,
    };
    static ka_isp_vyr_run_kernel_list KernelRange(const ka_isp_vyr_run_kernel_list &list, UINT32 group);
    // The input-system group's ISP parameters from the latest published 3A results into the caller's buffer of
    // *size bytes (0x800000 forces a run before any results): true with *size the bytes written; false when nothing
    // was written (no results yet or dropped, a list larger than the buffer, a run that failed or wrote nothing).
    // The input-system run is serialised with the other video or still runs.
    virtual bool UpdateISPConfigIsl(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                    ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph = nullptr,
                                    LtmRequest *ltm = nullptr);
    // The pre-GDC group the same way.
    virtual bool UpdateISPConfigPregdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                       ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph = nullptr,
                                       LtmRequest *ltm = nullptr);
    // The input-system and pre-GDC groups together, over the graph's run kernels of the mode's stream.
    virtual bool UpdateISPConfigIslPregdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                                          GQMZ::IGcQueryProvider *graph, LtmRequest *ltm = nullptr);
    // The post-GDC group: its video run tells the denoiser of a new stream setup once (with the frame + 1), a still
    // one runs without the denoiser.
    virtual bool UpdateISPConfigPostgdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                        ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph = nullptr);
    // The burst ISP's parameters (one kernel) into the caller's buffer; false without a camera configuration.
    // The still kind comes back, and with a tuning container the first word of its threshold record (else 0).
    virtual bool UpdatePlexaConfig(BYTE *output, UINT32 *size, UINT32 *stillKind, INT32 mode, UINT32 frameNumber,
                                   UINT64 *threshold);
    // The whole pipeline's program group `pgId` of the mode's stream, after the frame's 3A results (false when they
    // do not come within 100 ms): the group's list is copied and handed back through `listOut` (one copy per group,
    // valid while the controller lives), the tuning mode (with the tuning container) through `tuningOut`.
    virtual bool UpdateISPConfigPipeline(BYTE *output, UINT32 *size, INT32 mode, UINT32 pgId, UINT32 *tuningOut,
                                         ka_isp_vyr_run_kernel_list **listOut, GQMZ::IGcQueryProvider *graph);
    // The ISP's input size {width, height} as the crop kernel of the first pipeline run gives it.
    UINT16 GetIspInputWidth() const
    {
        return m_ispInputWidth;
    }
    UINT16 GetIspInputHeight() const
    {
        return m_ispInputHeight;
    }
    // The GPU TNR7 parameter records of a run (null until one was found); they point into the controller's buffer
    // and stay valid until the next run.
    struct Tnr7Params
    {
        UINT64 reserved;
        void *control;
        void *statistics;
        void *blend;
    };
    // The GPU denoisers' parameters: each program group's list is fetched from the graph once (a failed fetch is
    // tried again next time); false without graph lists, without a list, when a run fails or, for the
    // video-enhancement denoiser, when its output would not fit the caller's buffer.
    bool UpdateGPUTnr7Config(Tnr7Params *params, const void *unused, UINT32 mode, UINT32 frameNumber,
                             GQMZ::IGcQueryProvider *graph);
    bool UpdatePELOXTnrConfig(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                              GQMZ::IGcQueryProvider *graph);
    UINT32 GetTnrListFetches() const
    {
        return m_tnrListFetches;
    }
    size_t GetTnr7BufferSize() const
    {
        return m_tnr7Buffer.size();
    }
    // The pins' forms of the GPU denoisers' parameters (AdvCI3ATnr.cpp).
    static constexpr UINT32 kTnr7ControlBytes = 488;   // record 48987
    static constexpr UINT32 kTnr7StatisticsBytes = 80; // record 54840
    static constexpr UINT32 kTnr7BlendBytes = 608;     // record 32696
    // The video-enhancement denoiser's list as last fetched (count 0 before).
    const ka_isp_vyr_run_kernel_list &GetPeloxList() const
    {
        return m_peloxList;
    }
    // Drops the cached still run-kernel list of the GPU TNR so the next still configuration fetches it again.
    void ResetStillTnrKernelList()
    {
        m_tnr7Lists[1] = {};
    }
    // The name of a parameter-layer kernel uuid, for the kernel-list dumps.
    static const char *GetKernelName(UINT32 uuid);
    // Appends the list to the text file at `path` (a dump file of the writer's own, cipr/ka_cipr_dumpfile.h); a file
    // that does not open is skipped, and so is a list that would take the file past kKernelListDumpLimit bytes.
    static void DumpKernelList(const ka_isp_vyr_run_kernel_list *list, const char *path);
    static constexpr UINT64 kKernelListDumpLimit = 4u << 20;
    // The stabilisation statistics kernel runs only while stabilisation is on.
    void UpdateDVSKernel(ka_isp_vyr_run_kernel_list *list);
    // On the still roads of the dual still pipeline: every kernel not disabled takes the stream id.
    void SetStreamId(UINT32 index, ka_isp_vyr_input_params *input, INT32 streamId);
    // The output formatters and the denoiser of a still configuration (1 or 3) write the alternative format.
    void UpdateKernelOutputFormats(UINT32 index, ka_isp_vyr_input_params *input, GQMZ::IGcQueryProvider *graph);
    bool IsTuningContainerActive() const;
    // On the dual still pipeline's roads the kernels take the stream id of the still kind's pipe.
    void UpdateStreamId(GQMZ::IGcQueryProvider *graph, UINT32 index, ka_isp_vyr_input_params *input);
    // The kind of still the raw frames are taken for: 0 single still, 1 and 2 burst, 3 still with temporal
    // denoising, 4 still without it. Each still use case takes the frames of its own kind.
    void SetStillKind(UINT32 kind)
    {
        m_stillKind = kind;
    }
    UINT32 GetStillKind() const
    {
        return m_stillKind;
    }
    // Set while a burst capture of still kind 1 or 2 runs: the still tone-mapping result is not taken then.
    UINT32 m_burstCaptureFlag = 0;

  protected:
    // The output format code of the mode's stream, which the updates hand the ISP-control layer; a controller
    // without stream formats keeps the code it has.
    virtual HRESULT SelectOutputFormatCode(UINT32 useCase)
    {
        (void)useCase;
        return S_OK;
    }
    // The post-GDC update's stabilisation step for the stream; a controller without stabilisation has none.
    virtual void UpdateDvsForStream(const CKernelSet *kernelSet, UINT32 kind, UINT32 value, UINT64 timestamp,
                                    UINT32 stabilise, const UINT32 window[4])
    {
        (void)kernelSet, (void)kind, (void)value, (void)timestamp, (void)stabilise, (void)window;
    }
    // The same step for a controller that sets its pin's stabilisation up from the distortion-correction kernel
    // of the update's run-kernel list: the pin (configuration index), whether the stream is stabilised, and the
    // configuration's margin block {left, right, top, bottom}. Runs under the pipeline lock.
    virtual void ConfigureDvsKernel(const ka_isp_vyr_run_kernel_list *kernels, UINT32 pin, UINT32 flag,
                                    const UINT32 margins[4])
    {
        (void)kernels, (void)pin, (void)flag, (void)margins;
    }
    // The pin's stabilisation result, the image transformation record (648 bytes) the distortion correction of
    // the post-GDC update takes; null when the controller hands it none.
    virtual const uint8_t *DvsResultForPin(UINT32 pin) const
    {
        (void)pin;
        return nullptr;
    }
    // The camera configuration's stabilisation margin block: left, right, top, bottom.
    static constexpr UINT32 kConfigMarginBlock = 108;
    enum : UINT32
    {
        GROUP_ISL = 0,
        GROUP_PREGDC = 1,
        GROUP_POSTGDC = 2,
        GROUP_ISL_PREGDC = 3,
    };
    // What tells one program group's update from another's.
    struct GroupUpdate
    {
        const char *name;
        UINT32 group;
        UINT32 lock;
        UINT32 context;
        bool waitResults;   // waits for the frame's 3A results first
        bool dropTest;      // skips the run without published results
        bool selectsFormat; // takes the output format code of the mode
        bool prepares;      // gives the input its last preparation before the run
        bool runLocks;      // runs under the video or still run lock
        const char *dumpName;
        bool streamIds; // runs the still roads with their still kind's stream id
        UINT32 ltm;     // how the group takes a tone-mapping request (LTM_*)
    };
    enum : UINT32
    {
        LTM_NONE = 0,
        LTM_ALL = 1,       // every request; the still result not during a burst capture
        LTM_NO_BURST = 2,  // every request, the still result whatever runs
        LTM_BURST_ISP = 3, // only a request of a non-zero kind with the burst ISP switched on
    };
    // tuningMode is the list's; contextMode the one the group's context is reconfigured with under a tuning
    // container.
    // Under the pipeline lock: places the road of the list's shading kernel on the array, points the input's sensor
    // frame at it, and gives a still road the shading result made for its frame when there is one. Without the
    // graph's sensor frame parameters or a shading kernel the input stays as it is.
    void PlaceRoadFrame(UINT32 index, const ka_isp_vyr_run_kernel_list *list, ka_isp_vyr_input_params *input);
    bool RunGroupUpdate(const GroupUpdate &group, BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                        UINT32 tuningMode, UINT32 contextMode, ka_isp_vyr_run_kernel_list *list,
                        GQMZ::IGcQueryProvider *graph, LtmRequest *ltm = nullptr);
    // Without the graph's lists: the mode's kernel-set range and the tuning mode of entry `entry` of the camera
    // configuration record (0 with a tuning container); false without a kernel set or a configuration.
    bool KernelSetList(INT32 mode, UINT32 range, UINT32 entry, ka_isp_vyr_run_kernel_list *list, UINT32 *tuningMode);
    // Puts the request's tone-mapping result into the input; true when a still frame's result was taken.
    bool TakeLtmResult(UINT32 use, LtmRequest *request, UINT32 index, UINT32 frameNumber,
                       ka_isp_vyr_input_params *input);
    void EditKernels(UINT32 group, UINT32 index, UINT32 frameNumber, ka_isp_vyr_run_kernel_list *list);
    void DumpGroupKernels(const char *group, UINT32 index, const ka_isp_vyr_run_kernel_list *list);
    // The configuration whose suffix a group's kernel-list dump takes: the input-system groups name all five,
    // pre-GDC keeps the still, burst and HDR stills apart, post-GDC the still and burst stills; the rest go with
    // the video's.
    static UINT32 KernelDumpIndex(UINT32 group, UINT32 index);
    bool FetchTnrList(ka_isp_vyr_run_kernel_list *cached, GQMZ::IGcQueryProvider *graph, UINT32 pipeType, UINT32 kind,
                      const char *name);

    // The current camera configuration's tail (the tuning table), null before one is made current.
    const UINT32 *m_currentConfigTail = nullptr;
    // Written by the ISL update on the pipeline's thread, read by the frame step on the 3A side's.
    std::atomic<UINT32> m_lastIslFrame{0};
    // The burst-ISP switch: it gives the instances its own two-exposure ISP context.
    UINT32 m_burstIspSwitch = 0;
    UINT32 m_dvsEnabled = 0;
    // Per configuration index and group (ISL, PREGDC, POSTGDC, ISL+PREGDC): the next output starts from a
    // zero-filled buffer; set by a stream-setup change.
    UINT32 m_freshOutput[5][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    UINT32 m_outputFormatCode = 0;
    // Set by the stream set-up under the main lock, taken by the post-GDC update on the pipeline's thread.
    UINT32 m_tnrReset = 0;
    UINT32 m_stillKind = 0;
    // The whole-pipeline update's copy of each program group's list, by group id: the pipeline keeps the copy it was
    // handed for its stage's later requests, so one group's update must not overwrite another's.
    std::map<UINT32, ka_isp_vyr_run_kernel_list> m_pipelineLists;
    // The run-kernel lists the graph queries hand out, in turn (threads of different pipes take different ones).
    static constexpr UINT32 kGraphListSlots = 8;
    ka_isp_vyr_run_kernel_list m_graphLists[kGraphListSlots] = {};
    std::atomic<UINT32> m_graphListNext{0};
    ka_isp_vyr_run_kernel_list *GraphRunList(const ka_isp_vyr_kernel_list *graph);
    UINT16 m_ispInputWidth = 0;
    UINT16 m_ispInputHeight = 0;
    ka_isp_vyr_run_kernel_list m_tnr7Lists[2] = {};
    ka_isp_vyr_run_kernel_list m_peloxList = {};
    ka_isp_vyr_resolution_info m_peloxResolution = {};
    std::vector<BYTE> m_tnr7Buffer;
    UINT32 m_tnrListFetches = 0;
    LtmResultRecord m_videoLtmResult = {};
    LtmResultRecord m_stillLtmResult = {};
    ka_isp_vyr_run_kernels m_plexaKernel = {};
    ka_isp_vyr_resolution_info m_plexaResolution = {};
    ka_isp_vyr_run_kernel_list m_plexaList = {};

  private:
};
