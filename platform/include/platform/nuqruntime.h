// The graphics driver's media runtime ("libnuqhw64.dll", "libnuqsw64.dll"), loaded at run time by the
// system's dispatcher: its status values, version and implementation words and the records it exchanges.
#pragma once

#include <platform/types.h>

typedef INT32 nuqStatus;
enum : INT32
{
    NUQ_ERR_NONE = 0,
    NUQ_ERR_UNKNOWN = -1,
    NUQ_ERR_NULL_PTR = -2,
    NUQ_ERR_UNSUPPORTED = -3,
    NUQ_ERR_MEMORY_ALLOC = -4,
    NUQ_ERR_NOT_ENOUGH_BUFFER = -5,
    NUQ_ERR_INVALID_HANDLE = -6,
    NUQ_ERR_LOCK_MEMORY = -7,
    NUQ_ERR_NOT_INITIALIZED = -8,
    NUQ_ERR_NOT_FOUND = -9,
    NUQ_ERR_MORE_DATA = -10,
    NUQ_ERR_MORE_SURFACE = -11,
    NUQ_ERR_ABORTED = -12,
    NUQ_ERR_DEVICE_LOST = -13,
    NUQ_ERR_INCOMPATIBLE_VIDEO_PARAM = -14,
    NUQ_ERR_INVALID_VIDEO_PARAM = -15,
    NUQ_ERR_UNDEFINED_BEHAVIOR = -16,
    NUQ_ERR_DEVICE_FAILED = -17,
    NUQ_ERR_MORE_BITSTREAM = -18,
    NUQ_WRN_IN_EXECUTION = 1,
    NUQ_WRN_DEVICE_BUSY = 2,
    NUQ_WRN_VIDEO_PARAM_CHANGED = 3,
    NUQ_WRN_PARTIAL_ACCELERATION = 4,
    NUQ_WRN_INCOMPATIBLE_VIDEO_PARAM = 5,
    NUQ_WRN_VALUE_NOT_CHANGED = 6,
    NUQ_WRN_OUT_OF_RANGE = 7,
};

// Implementation word: the kind in bits 0 to 7 (0 auto, 1 software, 2 hardware on adapter 0, 3 any adapter,
// 4 to 7 hardware on adapters 1 to 3), the interface in bits 8 to 15, 0x10000 for external threading.
typedef INT32 nuqIMPL;
enum : INT32
{
    NUQ_IMPL_AUTO = 0,
    NUQ_IMPL_SOFTWARE = 1,
    NUQ_IMPL_HARDWARE = 2,
    NUQ_IMPL_AUTO_ANY = 3,
    NUQ_IMPL_HARDWARE_ANY = 4,
    NUQ_IMPL_HARDWARE2 = 5,
    NUQ_IMPL_HARDWARE3 = 6,
    NUQ_IMPL_HARDWARE4 = 7,
    NUQ_IMPL_RUNTIME = 8,
    NUQ_IMPL_VIA_ANY = 0x0100,
    NUQ_IMPL_VIA_D3D9 = 0x0200,
    NUQ_IMPL_VIA_D3D11 = 0x0300,
    NUQ_IMPL_EXTERNAL_THREADING = 0x10000,
};
#define NUQ_IMPL_BASETYPE(x) (0x00ff & (x))
#define NUQ_IMPL_VIA_MASK(x) (0x0f00 & (x))

typedef union {
    struct
    {
        UINT16 Minor;
        UINT16 Major;
    };
    UINT32 Version;
} nuqVersion;

// The platform record the runtime fills for an adapter query.
typedef struct
{
    UINT16 CodeName;
    UINT16 DeviceId;
    UINT16 MediaAdapterType; // 0 unknown, 1 integrated, 2 discrete
    UINT16 reserved[13];
} nuqPlatform;

typedef struct
{
    nuqPlatform Platform;
    UINT32 Number;
    UINT32 reserved[7];
} nuqAdapterInfo;

typedef struct
{
    nuqAdapterInfo *Adapters;
    UINT32 NumAlloc;
    UINT32 NumActual;
} nuqAdaptersInfo;

// What an adapter query asks for: a component (1 encoder, 2 decoder, 3 VPP) and its parameters.
typedef struct nuqComponentInfo nuqComponentInfo;

// The maker's PCI vendor id: only its adapters are served by the hardware runtime.
inline constexpr UINT32 NUQ_VENDOR_ID = 0x7E3D;

// --- Sessions and the records the runtime exchanges ---

typedef struct _nuqSession *nuqSession;
typedef struct _nuqSyncp *nuqSyncPoint;
typedef void *nuqMemId;
typedef void *nuqHDL;
typedef INT32 nuqPriority;
typedef INT32 nuqSkipMode;

enum : UINT32
{
    NUQ_CODEC_JPEG = 0x4745504A, // "JPEG"
    NUQ_CODEC_HEVC = 0x43564548, // "HEVC"
    NUQ_FOURCC_NV12 = 0x3231564E,
    NUQ_FOURCC_RGB4 = 0x34424752,
};

enum : UINT16
{
    NUQ_CHROMAFORMAT_YUV420 = 1,
    NUQ_PICSTRUCT_PROGRESSIVE = 1,
    NUQ_IOPATTERN_IN_VIDEO_MEMORY = 0x01,
    NUQ_IOPATTERN_IN_SYSTEM_MEMORY = 0x02,
    NUQ_MEMTYPE_DXVA2_DECODER_TARGET = 0x0010,
    NUQ_MEMTYPE_SYSTEM_MEMORY = 0x0040,
    NUQ_MEMTYPE_FROM_ENCODE = 0x0100,
    NUQ_MEMTYPE_EXTERNAL_FRAME = 0x0200,
};

typedef enum
{
    NUQ_HANDLE_D3D9_DEVICE_MANAGER = 1,
    NUQ_HANDLE_D3D11_DEVICE = 3,
} nuqHandleType;

typedef struct
{
    UINT32 BufferId;
    UINT32 BufferSz;
} nuqExtBuffer;

// The one extension buffer the dispatcher passes on to a runtime: the threading parameters.
inline constexpr UINT32 NUQ_EXTBUFF_THREADS_PARAM = 0x50444854; // "THDP"
typedef struct
{
    nuqExtBuffer Header;
    UINT16 NumThread;
    INT32 SchedulingType;
    INT32 Priority;
    UINT16 reserved[55];
} nuqExtThreadsParam;

typedef struct
{
    UINT32 FourCC;
    UINT16 Width;
    UINT16 Height;
    UINT16 CropX;
    UINT16 CropY;
    UINT16 CropW;
    UINT16 CropH;
    UINT32 FrameRateExtN;
    UINT32 FrameRateExtD;
    UINT16 ChromaFormat;
    UINT16 PicStruct;
    UINT32 reserved[4];
} nuqFrameInfo;

typedef struct
{
    UINT32 CodecId;
    UINT16 TargetUsage;
    UINT16 Quality; // JPEG quality 1 to 100
    UINT16 Interleaved;
    UINT16 RestartInterval;
    UINT32 BufferSizeInKB;
    nuqFrameInfo FrameInfo;
    UINT32 reserved[8];
} nuqInfoMFX;

typedef struct
{
    UINT16 AsyncDepth;
    UINT16 IOPattern;
    UINT16 Protected;
    UINT16 NumExtParam;
    nuqExtBuffer **ExtParam;
    nuqInfoMFX mfx;
    UINT32 reserved[8];
} nuqVideoParam;

typedef struct
{
    BYTE *Y;
    BYTE *UV;
    UINT32 Pitch;
    UINT16 Locked;
    UINT16 reserved;
    nuqMemId MemId;
    UINT64 TimeStamp;
} nuqFrameData;

typedef struct
{
    nuqFrameInfo Info;
    nuqFrameData Data;
    UINT32 reserved[4];
} nuqFrameSurface1;

typedef struct
{
    BYTE *Data;
    UINT32 DataOffset;
    UINT32 DataLength;
    UINT32 MaxLength;
    UINT16 FrameType;
    UINT16 DataFlag;
    UINT64 TimeStamp;
    UINT32 reserved[4];
} nuqBitstream;

typedef struct
{
    UINT16 FrameType;
    UINT16 NumExtParam;
    nuqExtBuffer **ExtParam;
} nuqEncodeCtrl;

typedef struct
{
    nuqFrameInfo Info;
    UINT16 Type;
    UINT16 NumFrameMin;
    UINT16 NumFrameSuggested;
    UINT16 reserved;
} nuqFrameAllocRequest;

typedef struct
{
    nuqMemId *mids;
    UINT16 NumFrameActual;
    UINT16 reserved[3];
} nuqFrameAllocResponse;

// The caller's frame allocator: the runtime takes frames it does not hold mapped through this table.
typedef struct
{
    void *pthis;
    nuqStatus (*Alloc)(void *pthis, nuqFrameAllocRequest *request, nuqFrameAllocResponse *response);
    nuqStatus (*Lock)(void *pthis, nuqMemId mid, nuqFrameData *ptr);
    nuqStatus (*Unlock)(void *pthis, nuqMemId mid, nuqFrameData *ptr);
    nuqStatus (*GetHDL)(void *pthis, nuqMemId mid, nuqHDL *handle);
    nuqStatus (*Free)(void *pthis, nuqFrameAllocResponse *response);
} nuqFrameAllocator;

typedef struct
{
    void *pthis;
    void *reserved[4];
} nuqBufferAllocator;

typedef struct
{
    UINT32 NumFrame;
    UINT64 NumBit;
    UINT32 NumCachedFrame;
    UINT32 reserved[8];
} nuqEncodeStat;

// Settings of NuqInitEx (80 bytes).
typedef struct
{
    nuqIMPL Implementation;
    nuqVersion Version;
    UINT16 ExternalThreads;
    UINT16 reserved0[3];
    nuqExtBuffer **ExtParam;
    UINT16 NumExtParam;
    UINT16 reserved[27];
} nuqInitSettings;
static_assert(sizeof(nuqInitSettings) == 80, "runtime settings are 80 bytes");

// --- Entry points ---
//
// Each row: X(name, minimum major, minimum minor, parameter list, argument list after the session). The row's
// position is the entry's slot in the dispatcher's call table.
#define NUQ_VIDEO_ENTRIES(X)                                                                                           \
    X(NuqInit, 1, 0, (nuqIMPL impl, nuqVersion * ver, nuqSession * session), (ver, session))                           \
    X(NuqClose, 1, 0, (nuqSession session), ())                                                                        \
    X(NuqQueryIMPL, 1, 0, (nuqSession session, nuqIMPL * impl), (impl))                                                \
    X(NuqQueryVersion, 1, 0, (nuqSession session, nuqVersion * version), (version))                                    \
    X(NuqJoinSession, 1, 1, (nuqSession session, nuqSession child), (child))                                           \
    X(NuqDisjoinSession, 1, 1, (nuqSession session), ())                                                               \
    X(NuqCloneSession, 1, 1, (nuqSession session, nuqSession * clone), (clone))                                        \
    X(NuqSetPriority, 1, 1, (nuqSession session, nuqPriority priority), (priority))                                    \
    X(NuqGetPriority, 1, 1, (nuqSession session, nuqPriority * priority), (priority))                                  \
    X(NuqInitEx, 14, 1, (nuqInitSettings par, nuqSession * session), (session))                                        \
    X(NuqVideoCORE_SetBufferAllocator, 1, 0, (nuqSession session, nuqBufferAllocator * allocator), (allocator))        \
    X(NuqVideoCORE_SetFrameAllocator, 1, 0, (nuqSession session, nuqFrameAllocator * allocator), (allocator))          \
    X(NuqVideoCORE_SetHandle, 1, 0, (nuqSession session, nuqHandleType type, nuqHDL hdl), (type, hdl))                 \
    X(NuqVideoCORE_GetHandle, 1, 0, (nuqSession session, nuqHandleType type, nuqHDL * hdl), (type, hdl))               \
    X(NuqVideoCORE_SyncOperation, 1, 0, (nuqSession session, nuqSyncPoint syncp, UINT32 wait), (syncp, wait))          \
    X(NuqVideoENCODE_Query, 1, 0, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))            \
    X(NuqVideoENCODE_QueryIOSurf, 1, 0, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),     \
      (par, request))                                                                                                  \
    X(NuqVideoENCODE_Init, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                     \
    X(NuqVideoENCODE_Reset, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                    \
    X(NuqVideoENCODE_Close, 1, 0, (nuqSession session), ())                                                            \
    X(NuqVideoENCODE_GetVideoParam, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                            \
    X(NuqVideoENCODE_GetEncodeStat, 1, 0, (nuqSession session, nuqEncodeStat * stat), (stat))                          \
    X(NuqVideoENCODE_EncodeFrameAsync, 1, 0,                                                                           \
      (nuqSession session, nuqEncodeCtrl * ctrl, nuqFrameSurface1 * surface, nuqBitstream * bs, nuqSyncPoint * syncp), \
      (ctrl, surface, bs, syncp))                                                                                      \
    X(NuqVideoDECODE_Query, 1, 0, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))            \
    X(NuqVideoDECODE_DecodeHeader, 1, 0, (nuqSession session, nuqBitstream * bs, nuqVideoParam * par), (bs, par))      \
    X(NuqVideoDECODE_QueryIOSurf, 1, 0, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),     \
      (par, request))                                                                                                  \
    X(NuqVideoDECODE_Init, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                     \
    X(NuqVideoDECODE_Reset, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                    \
    X(NuqVideoDECODE_Close, 1, 0, (nuqSession session), ())                                                            \
    X(NuqVideoDECODE_GetVideoParam, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                            \
    X(NuqVideoDECODE_GetDecodeStat, 1, 0, (nuqSession session, void *stat), (stat))                                    \
    X(NuqVideoDECODE_SetSkipMode, 1, 0, (nuqSession session, nuqSkipMode mode), (mode))                                \
    X(NuqVideoDECODE_GetPayload, 1, 0, (nuqSession session, UINT64 * ts, void *payload), (ts, payload))                \
    X(NuqVideoDECODE_DecodeFrameAsync, 1, 0,                                                                           \
      (nuqSession session, nuqBitstream * bs, nuqFrameSurface1 * work, nuqFrameSurface1 * *out, nuqSyncPoint * syncp), \
      (bs, work, out, syncp))                                                                                          \
    X(NuqVideoVPP_Query, 1, 0, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))               \
    X(NuqVideoVPP_QueryIOSurf, 1, 0, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),        \
      (par, request))                                                                                                  \
    X(NuqVideoVPP_Init, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                        \
    X(NuqVideoVPP_Reset, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                       \
    X(NuqVideoVPP_Close, 1, 0, (nuqSession session), ())                                                               \
    X(NuqVideoVPP_GetVideoParam, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                               \
    X(NuqVideoVPP_GetVPPStat, 1, 0, (nuqSession session, void *stat), (stat))                                          \
    X(NuqVideoVPP_RunFrameVPPAsync, 1, 0,                                                                              \
      (nuqSession session, nuqFrameSurface1 * in, nuqFrameSurface1 * out, void *aux, nuqSyncPoint *syncp),             \
      (in, out, aux, syncp))                                                                                           \
    X(NuqVideoUSER_Register, 1, 1, (nuqSession session, UINT32 type, const void *plugin), (type, plugin))              \
    X(NuqVideoUSER_Unregister, 1, 1, (nuqSession session, UINT32 type), (type))                                        \
    X(NuqVideoUSER_ProcessFrameAsync, 1, 1,                                                                            \
      (nuqSession session, void *const *in, UINT32 in_num, void *const *out, UINT32 out_num, nuqSyncPoint *syncp),     \
      (in, in_num, out, out_num, syncp))                                                                               \
    X(NuqVideoENC_Query, 1, 10, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))              \
    X(NuqVideoENC_QueryIOSurf, 1, 10, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),       \
      (par, request))                                                                                                  \
    X(NuqVideoENC_Init, 1, 10, (nuqSession session, nuqVideoParam * par), (par))                                       \
    X(NuqVideoENC_Reset, 1, 10, (nuqSession session, nuqVideoParam * par), (par))                                      \
    X(NuqVideoENC_Close, 1, 10, (nuqSession session), ())                                                              \
    X(NuqVideoENC_ProcessFrameAsync, 1, 10, (nuqSession session, void *in, void *out, nuqSyncPoint *syncp),            \
      (in, out, syncp))                                                                                                \
    X(NuqVideoVPP_RunFrameVPPAsyncEx, 1, 10,                                                                           \
      (nuqSession session, nuqFrameSurface1 * in, nuqFrameSurface1 * work, nuqFrameSurface1 * *out,                    \
       nuqSyncPoint * syncp),                                                                                          \
      (in, work, out, syncp))                                                                                          \
    X(NuqVideoPAK_Query, 1, 13, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))              \
    X(NuqVideoPAK_QueryIOSurf, 1, 13, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),       \
      (par, request))                                                                                                  \
    X(NuqVideoPAK_Init, 1, 13, (nuqSession session, nuqVideoParam * par), (par))                                       \
    X(NuqVideoPAK_Reset, 1, 13, (nuqSession session, nuqVideoParam * par), (par))                                      \
    X(NuqVideoPAK_Close, 1, 13, (nuqSession session), ())                                                              \
    X(NuqVideoPAK_ProcessFrameAsync, 1, 13, (nuqSession session, void *in, void *out, nuqSyncPoint *syncp),            \
      (in, out, syncp))                                                                                                \
    X(NuqDoWork, 1, 14, (nuqSession session), ())                                                                      \
    X(NuqVideoENC_GetVideoParam, 1, 19, (nuqSession session, nuqVideoParam * par), (par))                              \
    X(NuqVideoPAK_GetVideoParam, 1, 19, (nuqSession session, nuqVideoParam * par), (par))                              \
    X(NuqVideoCORE_QueryPlatform, 1, 19, (nuqSession session, nuqPlatform * platform), (platform))                     \
    X(NuqVideoUSER_GetPlugin, 1, 19, (nuqSession session, UINT32 type, void **plugin), (type, plugin))

#define NUQ_AUDIO_SHARED_ENTRIES(X)                                                                                    \
    X(NuqInit, 1, 8, (nuqIMPL impl, nuqVersion * ver, nuqSession * session), (ver, session))                           \
    X(NuqClose, 1, 8, (nuqSession session), ())                                                                        \
    X(NuqQueryIMPL, 1, 8, (nuqSession session, nuqIMPL * impl), (impl))                                                \
    X(NuqQueryVersion, 1, 8, (nuqSession session, nuqVersion * version), (version))                                    \
    X(NuqJoinSession, 1, 8, (nuqSession session, nuqSession child), (child))                                           \
    X(NuqDisjoinSession, 1, 8, (nuqSession session), ())                                                               \
    X(NuqCloneSession, 1, 8, (nuqSession session, nuqSession * clone), (clone))                                        \
    X(NuqSetPriority, 1, 8, (nuqSession session, nuqPriority priority), (priority))                                    \
    X(NuqGetPriority, 1, 8, (nuqSession session, nuqPriority * priority), (priority))

#define NUQ_AUDIO_OWN_ENTRIES(X)                                                                                       \
    X(NuqAudioCORE_SyncOperation, 1, 8, (nuqSession session, nuqSyncPoint syncp, UINT32 wait), (syncp, wait))          \
    X(NuqAudioENCODE_Query, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                      \
    X(NuqAudioENCODE_QueryIOSize, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                \
    X(NuqAudioENCODE_Init, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                       \
    X(NuqAudioENCODE_Reset, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                      \
    X(NuqAudioENCODE_Close, 1, 8, (nuqSession session), ())                                                            \
    X(NuqAudioENCODE_GetAudioParam, 1, 8, (nuqSession session, void *a, void *b), (a, b))                              \
    X(NuqAudioENCODE_EncodeFrameAsync, 1, 8, (nuqSession session, void *frame, void *buffer, nuqSyncPoint *syncp),     \
      (frame, buffer, syncp))                                                                                          \
    X(NuqAudioDECODE_Query, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                      \
    X(NuqAudioDECODE_DecodeHeader, 1, 8, (nuqSession session, void *a, void *b), (a, b))                               \
    X(NuqAudioDECODE_Init, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                       \
    X(NuqAudioDECODE_Reset, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                      \
    X(NuqAudioDECODE_Close, 1, 8, (nuqSession session), ())                                                            \
    X(NuqAudioDECODE_QueryIOSize, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                \
    X(NuqAudioDECODE_GetAudioParam, 1, 8, (nuqSession session, void *a, void *b), (a, b))                              \
    X(NuqAudioDECODE_DecodeFrameAsync, 1, 8, (nuqSession session, void *bs, void *frame, nuqSyncPoint *syncp),         \
      (bs, frame, syncp))                                                                                              \
    X(NuqAudioUSER_Register, 1, 9, (nuqSession session, UINT32 type, const void *plugin), (type, plugin))              \
    X(NuqAudioUSER_Unregister, 1, 9, (nuqSession session, UINT32 type), (type))                                        \
    X(NuqAudioUSER_ProcessFrameAsync, 1, 9,                                                                            \
      (nuqSession session, void *const *in, UINT32 in_num, void *const *out, UINT32 out_num, nuqSyncPoint *syncp),     \
      (in, in_num, out, out_num, syncp))

#define NUQ_AUDIO_ENTRIES(X) NUQ_AUDIO_SHARED_ENTRIES(X) NUQ_AUDIO_OWN_ENTRIES(X)

inline constexpr UINT32 NUQ_VIDEO_ENTRY_COUNT = 63;
inline constexpr UINT32 NUQ_AUDIO_ENTRY_COUNT = 28;

// The runtime library's entry points (the dispatcher offers the same names with the same signatures).
#define NUQ_DECLARE_ENTRY_TYPE(name, major, minor, params, args) typedef nuqStatus(*PFN_##name) params;
NUQ_VIDEO_ENTRIES(NUQ_DECLARE_ENTRY_TYPE)
#define NUQ_DECLARE_AUDIO_ENTRY_TYPE(name, major, minor, params, args) typedef nuqStatus(*PFN_AUDIO_##name) params;
NUQ_AUDIO_ENTRIES(NUQ_DECLARE_AUDIO_ENTRY_TYPE)
#undef NUQ_DECLARE_ENTRY_TYPE
#undef NUQ_DECLARE_AUDIO_ENTRY_TYPE

// --- Plug-ins ---

typedef struct
{
    BYTE Data[16];
} nuqPluginUID;

// What a plug-in reports of itself (64 bytes).
typedef struct
{
    UINT32 reserved[6];
    UINT16 reserved2;
    UINT16 PluginVersion;
    nuqVersion APIVersion;
    nuqPluginUID PluginUID;
    UINT32 Type; // 1 to 4 video kinds, 5 and 6 audio kinds
    UINT32 CodecId;
    UINT32 ThreadPolicy;
    UINT32 MaxThreadNum;
} nuqPluginParams;
static_assert(sizeof(nuqPluginParams) == 64, "plug-in parameters are 64 bytes");

typedef nuqStatus (*nuqPluginCallback)(void *context, void *a, void *b);

// The table a plug-in's "CreatePlugin" fills (128 bytes).
typedef struct
{
    void *pthis;
    nuqStatus (*PluginInit)(void *pthis, void *core);
    nuqStatus (*PluginClose)(void *pthis);
    nuqStatus (*GetPluginParam)(void *pthis, nuqPluginParams *par);
    nuqStatus (*Submit)(void *pthis, const void *const *in, UINT32 in_num, const void *const *out, UINT32 out_num,
                        void **task);
    nuqStatus (*Execute)(void *pthis, void *task, UINT32 uid_p, UINT32 uid_a);
    nuqStatus (*FreeResources)(void *pthis, void *task, nuqStatus sts);
    nuqPluginCallback *Codec; // entries 0 to 12
    void *reserved[8];
} nuqPlugin;
static_assert(sizeof(nuqPlugin) == 128, "the plug-in table is 128 bytes");

typedef nuqStatus (*PFN_CreatePlugin)(nuqPluginUID uid, nuqPlugin *plugin);

struct nuqComponentInfo
{
    UINT32 Type;
    UINT32 reserved;
    nuqVideoParam Requirements;
};
