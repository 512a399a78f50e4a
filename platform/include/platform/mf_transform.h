// Transforms: IMFTransform, IMFDeviceTransform and the companion interfaces of a camera device transform.
#pragma once

#include <platform/ks.h>
#include <platform/mf_events.h>
#include <platform/mf_media.h>

// These codes travel in ProcessMessage's eMessage. The numeric ranges don't cleanly separate
// commands from notifications: two commands, 0x10000007 and 0x10000008, sit among the 0x1000000x
// notifications, so handle each code by name and not by a range test.
enum MFT_MESSAGE_TYPE
{
    // Flush drops the input and pending output a transform still holds. Drain, the next code, asks
    // it to turn what it holds into output first, so swapping the two loses or replays frames.
    MFT_MESSAGE_COMMAND_FLUSH = 0x00000000,
    MFT_MESSAGE_COMMAND_DRAIN = 0x00000001,
    // ulParam carries an IUnknown pointer cast to an integer. A transform queries it for the
    // manager interface it understands, and zero tells it to let go of the manager it holds.
    MFT_MESSAGE_SET_D3D_MANAGER = 0x00000002,
    MFT_MESSAGE_DROP_SAMPLES = 0x00000003,
    MFT_MESSAGE_COMMAND_TICK = 0x00000004,
    MFT_MESSAGE_NOTIFY_BEGIN_STREAMING = 0x10000000,
    MFT_MESSAGE_NOTIFY_END_STREAMING = 0x10000001,
    MFT_MESSAGE_NOTIFY_END_OF_STREAM = 0x10000002,
    MFT_MESSAGE_NOTIFY_START_OF_STREAM = 0x10000003,
    MFT_MESSAGE_NOTIFY_RELEASE_RESOURCES = 0x10000004,
    MFT_MESSAGE_NOTIFY_REACQUIRE_RESOURCES = 0x10000005,
    MFT_MESSAGE_NOTIFY_EVENT = 0x10000006,
    MFT_MESSAGE_COMMAND_SET_OUTPUT_STREAM_STATE = 0x10000007,
    MFT_MESSAGE_COMMAND_FLUSH_OUTPUT_STREAM = 0x10000008,
    MFT_MESSAGE_COMMAND_MARKER = 0x20000000,
};

// Stop, Pause and Run have the same numbers as the MF_STREAM_STATE values, but Disabled (3) has no
// counterpart there, so a plain cast between the two enums fails for that state.
enum DeviceStreamState
{
    DeviceStreamState_Stop = 0,
    DeviceStreamState_Pause = 1,
    DeviceStreamState_Run = 2,
    DeviceStreamState_Disabled = 3,
};

enum MF_STREAM_STATE
{
    MF_STREAM_STATE_STOPPED = 0,
    MF_STREAM_STATE_PAUSED = 1,
    MF_STREAM_STATE_RUNNING = 2,
};

// With the 64-bit latency first and four DWORDs after it, the structure takes 8 + 16 = 24 bytes
// without padding. Caller and transform share this layout, so the order of the fields is fixed.
typedef struct _MFT_INPUT_STREAM_INFO
{
    // Counted in units of 100 nanoseconds: one frame at 30 frames per second is about 333333.
    LONGLONG hnsMaxLatency;
    // Holds MFT_INPUT_STREAM_* bits. The output structure's dwFlags takes the MFT_OUTPUT_STREAM_*
    // set, where several of the same bits mean something else.
    DWORD dwFlags;
    DWORD cbSize;
    DWORD cbMaxLookahead;
    DWORD cbAlignment;
} MFT_INPUT_STREAM_INFO;

typedef struct _MFT_OUTPUT_STREAM_INFO
{
    DWORD dwFlags;
    // The smallest buffer the caller must supply for this stream when the transform doesn't
    // provide the samples itself.
    DWORD cbSize;
    DWORD cbAlignment;
} MFT_OUTPUT_STREAM_INFO;

// One array element per output stream in a ProcessOutput call. On a 64-bit build each DWORD is
// padded to 8 bytes before the pointer that follows, which makes 32 bytes an element; the array is
// stepped by that size, so a changed field breaks all elements after the first.
typedef struct _MFT_OUTPUT_DATA_BUFFER
{
    DWORD dwStreamID;
    // Who fills this depends on the stream's flags: the caller puts in a sample with a buffer, or
    // leaves it null when the stream has MFT_OUTPUT_STREAM_PROVIDES_SAMPLES and the transform
    // supplies one.
    IMFSample *pSample;
    DWORD dwStatus;
    // Null on entry. If the transform returns a collection here, the caller owns that reference
    // and must release it, even when it ignores the events.
    IMFCollection *pEvents;
} MFT_OUTPUT_DATA_BUFFER, *PMFT_OUTPUT_DATA_BUFFER;

// Values for dwStatus. NO_SAMPLE is 0x300, which is FORMAT_CHANGE (0x100) and STREAM_END (0x200)
// together, so a bit test such as status & 0x100 is also true for NO_SAMPLE. Compare the whole
// value, with INCOMPLETE masked off, to tell the three apart.
#define MFT_OUTPUT_DATA_BUFFER_INCOMPLETE 0x01000000
#define MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE 0x00000100
#define MFT_OUTPUT_DATA_BUFFER_STREAM_END 0x00000200
#define MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE 0x00000300

// These flags belong to different calls, and four of them share the value 1: input status, output
// status, the discard flag of ProcessOutput and the test-only flag of the type setters. Passing
// one in place of another compiles and silently means something else.
#define MFT_INPUT_STATUS_ACCEPT_DATA 0x00000001
#define MFT_OUTPUT_STATUS_SAMPLE_READY 0x00000001
#define MFT_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER 0x00000001
#define MFT_PROCESS_OUTPUT_REGENERATE_LAST_OUTPUT 0x00000002
#define MFT_PROCESS_OUTPUT_STATUS_NEW_STREAMS 0x00000100
// Makes SetInputType or SetOutputType check whether the type would be accepted, while the current
// type stays as it was.
#define MFT_SET_TYPE_TEST_ONLY 0x00000001

// Only the first three bits mean the same for input and output streams.
#define MFT_INPUT_STREAM_WHOLE_SAMPLES 0x00000001
#define MFT_INPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER 0x00000002
#define MFT_INPUT_STREAM_FIXED_SAMPLE_SIZE 0x00000004
#define MFT_INPUT_STREAM_HOLDS_BUFFERS 0x00000008
#define MFT_INPUT_STREAM_DOES_NOT_ADDREF 0x00000100
#define MFT_INPUT_STREAM_REMOVABLE 0x00000200
#define MFT_INPUT_STREAM_OPTIONAL 0x00000400
#define MFT_INPUT_STREAM_PROCESSES_IN_PLACE 0x00000800

// From 0x8 on, the meanings part from the input set: 0x100 is DOES_NOT_ADDREF for an input but
// PROVIDES_SAMPLES for an output, and REMOVABLE is 0x200 there but 0x800 here.
#define MFT_OUTPUT_STREAM_WHOLE_SAMPLES 0x00000001
#define MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER 0x00000002
#define MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE 0x00000004
#define MFT_OUTPUT_STREAM_DISCARDABLE 0x00000008
#define MFT_OUTPUT_STREAM_OPTIONAL 0x00000010
#define MFT_OUTPUT_STREAM_PROVIDES_SAMPLES 0x00000100
#define MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES 0x00000200
#define MFT_OUTPUT_STREAM_LAZY_READ 0x00000400
#define MFT_OUTPUT_STREAM_REMOVABLE 0x00000800

// The order of the declarations is the order of the slots in the virtual table, which callers and
// implementations must agree on. Adding, removing or moving a method shifts the later slots and
// sends calls to the wrong function.
struct IMFTransform : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD *pdwInputMinimum, DWORD *pdwInputMaximum,
                                                      DWORD *pdwOutputMinimum, DWORD *pdwOutputMaximum) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD *pcInputStreams, DWORD *pcOutputStreams) = 0;
    // E_NOTIMPL is a normal answer here: it means that the identifiers simply run from 0, so a
    // caller with two inputs uses 0 and 1. The arrays must have room for the counts that
    // GetStreamCount gives.
    virtual HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD dwInputIDArraySize, DWORD *pdwInputIDs,
                                                   DWORD dwOutputIDArraySize, DWORD *pdwOutputIDs) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD dwInputStreamID, MFT_INPUT_STREAM_INFO *pStreamInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD dwOutputStreamID,
                                                          MFT_OUTPUT_STREAM_INFO *pStreamInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes **pAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD dwInputStreamID, IMFAttributes **pAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD dwOutputStreamID,
                                                                IMFAttributes **pAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD dwStreamID) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD cStreams, DWORD *adwStreamIDs) = 0;
    // Callers list types by raising dwTypeIndex from 0 until MF_E_NO_MORE_TYPES. A transform may
    // first want the type of the other side, and then answers MF_E_TRANSFORM_TYPE_NOT_SET.
    virtual HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                                            IMFMediaType **ppType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                             IMFMediaType **ppType) = 0;
    // A null pType clears the type already set.
    virtual HRESULT STDMETHODCALLTYPE SetInputType(DWORD dwInputStreamID, IMFMediaType *pType, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputType(DWORD dwOutputStreamID, IMFMediaType *pType, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType **ppType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType **ppType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD dwInputStreamID, DWORD *pdwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD *pdwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG hnsLowerBound, LONGLONG hnsUpperBound) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD dwInputStreamID, IMFMediaEvent *pEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) = 0;
    // MF_E_NOTACCEPTING isn't a fault: the transform wants its output collected before it takes
    // more, and the caller offers the same sample again afterwards.
    virtual HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamID, IMFSample *pSample, DWORD dwFlags) = 0;
    // The counterpart of ProcessInput: callers repeat it until MF_E_TRANSFORM_NEED_MORE_INPUT,
    // then go back to feeding input. MF_E_TRANSFORM_STREAM_CHANGE means that an output type must
    // be set again before more output comes.
    virtual HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                                    MFT_OUTPUT_DATA_BUFFER *pOutputSamples, DWORD *pdwStatus) = 0;
};
ORVEX_DECLARE_IID(IMFTransform, 0xbf94c121, 0x5b05, 0x4e6f, 0x80, 0x00, 0xba, 0x59, 0x89, 0x61, 0x41, 0x4d);

// Derives from IUnknown and not from IMFTransform, so one can't be cast to the other although many
// methods share a name and parameters. Their slots differ too: GetStreamCount is the second method
// there and the eighth here.
struct IMFDeviceTransform : public IUnknown
{
    // Comes before the other calls, since the transform sets up its streams here and can report
    // counts and types only afterwards.
    virtual HRESULT STDMETHODCALLTYPE InitializeTransform(IMFAttributes *pAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                                            IMFMediaType **pMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType **pMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD dwInputStreamID, IMFAttributes **ppAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                             IMFMediaType **pMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType **pMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD dwOutputStreamID,
                                                                IMFAttributes **ppAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD *pcInputStreams, DWORD *pcOutputStreams) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD dwInputIDArraySize, DWORD *pdwInputStreamIds,
                                                   DWORD dwOutputIDArraySize, DWORD *pdwOutputStreamIds) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD dwInputStreamID, IMFMediaEvent *pEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamID, IMFSample *pSample, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                                    MFT_OUTPUT_DATA_BUFFER *pOutputSample, DWORD *pdwStatus) = 0;
    // There is no SetInputType in this interface: the media type arrives together with the new
    // state, so one call changes both.
    virtual HRESULT STDMETHODCALLTYPE SetInputStreamState(DWORD dwStreamID, IMFMediaType *pMediaType,
                                                          DeviceStreamState value, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamState(DWORD dwStreamID, DeviceStreamState *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputStreamState(DWORD dwStreamID, IMFMediaType *pMediaType,
                                                           DeviceStreamState value, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamState(DWORD dwStreamID, DeviceStreamState *value) = 0;
    // Lets the transform ask for a change on its input side: it reports the state and type it
    // would like, and the pipeline applies them with SetInputStreamState.
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamPreferredState(DWORD dwStreamID, DeviceStreamState *value,
                                                                   IMFMediaType **ppMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE FlushInputStream(DWORD dwStreamIndex, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE FlushOutputStream(DWORD dwStreamIndex, DWORD dwFlags) = 0;
};
ORVEX_DECLARE_IID(IMFDeviceTransform, 0xd818fbd8, 0xfc46, 0x42f2, 0x87, 0xac, 0x1e, 0xa2, 0xd1, 0xf9, 0xbf, 0x32);

// The camera transform's own slots after the IMFDeviceTransform ones.
struct IMFDeviceTransform2 : public IMFDeviceTransform
{
    // The transform's attribute store, with a reference added.
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes **ppAttributes) = 0;
    // Live-tuning property requests of ids 10 and above.
    virtual HRESULT STDMETHODCALLTYPE HandleLiveTuneProperty(PKSPROPERTY pProperty, ULONG ulPropertyLength,
                                                        LPVOID pPropertyData, ULONG ulDataLength,
                                                        ULONG *pBytesReturned) = 0;
    // Takes the same parameters as the inherited GetInputStreamAttributes but has a slot of its
    // own, so an implementation must supply both.
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamAttributesEx(DWORD dwInputStreamID,
                                                                 IMFAttributes **ppAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAttributesEx(DWORD dwOutputStreamID,
                                                                  IMFAttributes **ppAttributes) = 0;
    // The per-frame drop query: the caller sets *pDrop to 0 first and drops the frame when it comes back 1.
    virtual HRESULT STDMETHODCALLTYPE ShouldDropFrame(UINT32 *pDrop) = 0;
    // Called after a stream configuration is stored and handed to the 3A side, then the second right after it.
    virtual void STDMETHODCALLTYPE OnStreamConfigured() = 0;
    // Like OnStreamConfigured it returns nothing, so an implementation has no way to report a
    // failure to the caller through it.
    virtual void STDMETHODCALLTYPE ApplyTestPatternParams() = 0;
};
// An identifier separate from the base interface's. The added slots may be called only on a
// pointer obtained with this one, because an object that has just the base methods has no table
// entries there.
ORVEX_DECLARE_IID(IMFDeviceTransform2, 0xf5980fed, 0xb521, 0x488f, 0x90, 0x9f, 0x1a, 0x5f, 0xce, 0xce, 0xdb, 0x14);

// The pipeline's callback for a transform's events (not used by the camera pipeline's device transforms).
enum MFSHUTDOWN_STATUS
{
    MFSHUTDOWN_INITIATED = 0,
    MFSHUTDOWN_COMPLETED = 1,
};

struct IMFShutdown : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
    // Shutdown may return while work is still going on; this tells whether it has finished.
    virtual HRESULT STDMETHODCALLTYPE GetShutdownStatus(MFSHUTDOWN_STATUS *pStatus) = 0;
};
ORVEX_DECLARE_IID(IMFShutdown, 0x97ec2ea4, 0x0e42, 0x4937, 0x97, 0xac, 0x9d, 0x6d, 0x32, 0x88, 0x24, 0xe1);

// Lets the pipeline put a component's work on its own scheduling class: worker threads are
// registered before streaming and unregistered after it, while a component that uses work queues
// takes the queue given by SetWorkQueueEx.
struct IMFRealTimeClientEx : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE RegisterThreadsEx(DWORD *pdwTaskIndex, LPCWSTR wszClassName,
                                                        LONG lBasePriority) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterThreads() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWorkQueueEx(DWORD dwMultithreadedWorkQueueId, LONG lWorkItemBasePriority) = 0;
};
ORVEX_DECLARE_IID(IMFRealTimeClientEx, 0x03910848, 0xab16, 0x4611, 0xb1, 0x00, 0x17, 0xb8, 0x8a, 0xe2, 0xf2, 0x48);

struct IMFCapturePhotoConfirmation : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetPhotoConfirmationCallback(IMFAsyncCallback *pNotificationCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelFormat(GUID subtype) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelFormat(GUID *subtype) = 0;
};
ORVEX_DECLARE_IID(IMFCapturePhotoConfirmation, 0x19f68549, 0xca8a, 0x4706, 0xa4, 0xef, 0x48, 0x1d, 0xbc, 0x95, 0xe1,
                  0x2c);

struct IMFGetService : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetService(REFGUID guidService, REFIID riid, LPVOID *ppvObject) = 0;
};
ORVEX_DECLARE_IID(IMFGetService, 0xfa993888, 0x4383, 0x415a, 0xa9, 0x30, 0xdd, 0x47, 0x2a, 0x8c, 0xf6, 0xf7);

enum MFSampleAllocatorUsage
{
    MFSampleAllocatorUsage_UsesProvidedAllocator = 0,
    MFSampleAllocatorUsage_UsesCustomAllocator = 1,
    MFSampleAllocatorUsage_DoesNotAllocate = 2,
};

// GetAllocatorUsage tells the pipeline whether handing over an allocator with SetDefaultAllocator
// has any use for that output stream.
struct IMFSampleAllocatorControl : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetDefaultAllocator(DWORD dwOutputStreamID, IUnknown *pAllocator) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllocatorUsage(DWORD dwOutputStreamID, DWORD *pdwInputStreamID,
                                                        MFSampleAllocatorUsage *peUsage) = 0;
};
ORVEX_DECLARE_IID(IMFSampleAllocatorControl, 0xda62b958, 0x3a38, 0x4a97, 0xbd, 0x27, 0x14, 0x9c, 0x64, 0x0c, 0x07,
                  0x71);

// The order of calls matters: the device manager, if there is one, is set first, then
// InitializeSampleAllocator builds the pool, and only then can AllocateSample succeed.
struct IMFVideoSampleAllocator : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetDirectXManager(IUnknown *pManager) = 0;
    virtual HRESULT STDMETHODCALLTYPE UninitializeSampleAllocator() = 0;
    virtual HRESULT STDMETHODCALLTYPE InitializeSampleAllocator(DWORD cRequestedFrames, IMFMediaType *pMediaType) = 0;
    // A sample goes back to the pool when its last reference is released. While all of them are
    // out, the call fails with MF_E_SAMPLEALLOCATOR_EMPTY, so a leaked sample shrinks the pool for
    // good.
    virtual HRESULT STDMETHODCALLTYPE AllocateSample(IMFSample **ppSample) = 0;
};
ORVEX_DECLARE_IID(IMFVideoSampleAllocator, 0x86cbc910, 0xe533, 0x4751, 0x8e, 0x3b, 0xf1, 0x9b, 0x5b, 0x80, 0x6a, 0x03);

// The graphics device manager handed to a transform with MFT_MESSAGE_SET_D3D_MANAGER.
struct IMFDXGIDeviceManager : public IUnknown
{
    // The slots are in alphabetical order, not in order of use. A user opens a handle, locks the
    // device, works, unlocks it and closes the handle.
    virtual HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE hDevice) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE hDevice, REFIID riid, void **ppService) = 0;
    // With fBlock TRUE the call waits for another holder to unlock; with FALSE it fails at once if
    // the device is locked.
    virtual HRESULT STDMETHODCALLTYPE LockDevice(HANDLE hDevice, REFIID riid, void **ppUnkDevice, BOOL fBlock) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE *phDevice) = 0;
    // Replaces the device, after which handles opened earlier are stale: TestDevice reports it,
    // and the user must close the handle and open a new one.
    virtual HRESULT STDMETHODCALLTYPE ResetDevice(IUnknown *pUnkDevice, UINT resetToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE TestDevice(HANDLE hDevice) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockDevice(HANDLE hDevice, BOOL fSaveState) = 0;
};
ORVEX_DECLARE_IID(IMFDXGIDeviceManager, 0xeb533d5d, 0x2db6, 0x40f8, 0x97, 0xa9, 0x49, 0x46, 0x92, 0x01, 0x4f, 0x07);
// The Direct3D 9 device manager a pipeline may hand over instead; a transform only recognises and holds it.
DEFINE_GUID(IID_IDirect3DDeviceManager9, 0xa0cade0f, 0x06d5, 0x4cf4, 0xa1, 0xc7, 0xf3, 0xcd, 0xd7, 0x25, 0xaa, 0x75);

// Transform registration and enumeration. Only transforms registered in this process (MFTRegisterLocal)
// are found: the stand-in has no system-wide transform store.
typedef struct _MFT_REGISTER_TYPE_INFO
{
    GUID guidMajorType;
    GUID guidSubtype;
} MFT_REGISTER_TYPE_INFO;

// Bits to be combined. ALL is 0x3F, the sum of the six bits from 0x01 to 0x20, so it leaves out
// SORTANDFILTER (0x40), which has to be added explicitly.
enum _MFT_ENUM_FLAG
{
    MFT_ENUM_FLAG_SYNCMFT = 0x00000001,
    MFT_ENUM_FLAG_ASYNCMFT = 0x00000002,
    MFT_ENUM_FLAG_HARDWARE = 0x00000004,
    MFT_ENUM_FLAG_FIELDOFUSE = 0x00000008,
    MFT_ENUM_FLAG_LOCALMFT = 0x00000010,
    MFT_ENUM_FLAG_TRANSCODE_ONLY = 0x00000020,
    MFT_ENUM_FLAG_SORTANDFILTER = 0x00000040,
    MFT_ENUM_FLAG_ALL = 0x0000003F,
};

DEFINE_GUID(MFT_CATEGORY_VIDEO_ENCODER, 0xf79eac7d, 0xe545, 0x4387, 0xbd, 0xee, 0xd6, 0x47, 0xd7, 0xbd, 0xe4, 0x2a);
DEFINE_GUID(MFT_CATEGORY_VIDEO_DECODER, 0xd6c02d4b, 0x6833, 0x45b4, 0x97, 0x1a, 0x05, 0xa4, 0xb0, 0x4b, 0xab, 0x91);
DEFINE_GUID(MFT_CATEGORY_VIDEO_PROCESSOR, 0x302ea3fc, 0xaa5f, 0x47f9, 0x9f, 0x7a, 0xc2, 0x18, 0x8b, 0xb1, 0x63, 0x02);
// This and the next two are attribute keys, not categories. They can be read straight from an
// activation object, because IMFActivate is itself an attribute store, without creating the
// transform.
DEFINE_GUID(MFT_ENUM_HARDWARE_URL_Attribute, 0x2fb866ac, 0xb078, 0x4942, 0xab, 0x6c, 0x00, 0x3d, 0x05, 0xcd, 0xa6,
            0x74);
DEFINE_GUID(MFT_TRANSFORM_CLSID_Attribute, 0x6821c42b, 0x65a4, 0x4e82, 0x99, 0xbc, 0x9a, 0x88, 0x20, 0x5e, 0xcd, 0x0c);
DEFINE_GUID(MFT_ENUM_TRANSFORM_FLAGS_Attribute, 0x9359bb7e, 0x6275, 0x46c4, 0xa0, 0x25, 0x1c, 0x01, 0xe4, 0x5f, 0x1a,
            0x86);

// Creates the object it stands for; the activation object keeps it until ShutdownObject or DetachObject.
struct IMFActivate : public IMFAttributes
{
    // Since the object is kept, a second call gives the same one and not a new instance.
    virtual HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void **ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShutdownObject() = 0;
    // Drops the kept object without shutting it down, unlike ShutdownObject, so a caller that
    // still uses the object can carry on.
    virtual HRESULT STDMETHODCALLTYPE DetachObject() = 0;
};
ORVEX_DECLARE_IID(IMFActivate, 0x7fee9e9a, 0x4a89, 0x47a6, 0x89, 0x9c, 0xb6, 0xa5, 0x3a, 0x70, 0xfb, 0x67);

// Registers a transform for this process; its factory creates it. Flags are MFT_ENUM_FLAG_* values.
STDAPI MFTRegisterLocal(IClassFactory *pClassFactory, REFGUID guidCategory, LPCWSTR pszName, UINT32 Flags,
                        UINT32 cInputTypes, const MFT_REGISTER_TYPE_INFO *pInputTypes, UINT32 cOutputTypes,
                        const MFT_REGISTER_TYPE_INFO *pOutputTypes);
// Removes every registration of the factory (all of them for a null factory); MF_E_NOT_FOUND when none.
STDAPI MFTUnregisterLocal(IClassFactory *pClassFactory);
// Registered transforms of the category whose flags match and which accept the input and produce the output
// type (a null type matches any); the array is task memory, each element holds a reference. A null GUID_NULL
// subtype in a filter matches any subtype of its major type.
STDAPI MFTEnumEx(GUID guidCategory, UINT32 Flags, const MFT_REGISTER_TYPE_INFO *pInputType,
                 const MFT_REGISTER_TYPE_INFO *pOutputType, IMFActivate ***pppMFTActivate, UINT32 *pnumMFTActivate);
