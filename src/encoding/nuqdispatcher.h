// The media dispatcher: every entry point of the graphics driver's media runtime, offered here under the
// runtime's own name. NuqInit / NuqInitEx find, load and open a runtime; every other entry forwards to it.
#pragma once

#include "encoding/nuqlibrary.h"
#include "encoding/nuqplugin.h"

#include <platform/nuqruntime.h>

#include <atomic>
#include <string>
#include <vector>

#define NUQ_DECLARE_DISPATCHER_ENTRY(name, major, minor, params, args) extern "C" nuqStatus name params;
NUQ_VIDEO_ENTRIES(NUQ_DECLARE_DISPATCHER_ENTRY)
NUQ_AUDIO_OWN_ENTRIES(NUQ_DECLARE_DISPATCHER_ENTRY)
#undef NUQ_DECLARE_DISPATCHER_ENTRY

namespace Nuq
{

enum VideoSlot : UINT32
{
#define NUQ_VIDEO_SLOT(name, major, minor, params, args) VIDEO_SLOT_##name,
    NUQ_VIDEO_ENTRIES(NUQ_VIDEO_SLOT)
#undef NUQ_VIDEO_SLOT
};
enum AudioSlot : UINT32
{
#define NUQ_AUDIO_SLOT(name, major, minor, params, args) AUDIO_SLOT_##name,
    NUQ_AUDIO_ENTRIES(NUQ_AUDIO_SLOT)
#undef NUQ_AUDIO_SLOT
};

struct FunctionDescriptor
{
    const char *name;
    nuqVersion apiVersion;
};
extern const FunctionDescriptor APIVideoFunc[NUQ_VIDEO_ENTRY_COUNT];
extern const FunctionDescriptor APIAudioFunc[NUQ_AUDIO_ENTRY_COUNT];

inline constexpr UINT32 NUQ_IMPL_AUDIO = 0x8000;
inline constexpr UINT32 kDispatcherVersion = 0x00010002;
inline constexpr UINT32 kDefaultApiVersion = 0x0001001E;

} // namespace Nuq

// One dispatcher session: the chosen runtime's session, its call tables and where it came from.
struct NUQ_DISP_HANDLE
{
    explicit NUQ_DISP_HANDLE(UINT32 requiredVersion);
    NUQ_DISP_HANDLE(const NUQ_DISP_HANDLE &) = delete;
    NUQ_DISP_HANDLE &operator=(const NUQ_DISP_HANDLE &) = delete;
    ~NUQ_DISP_HANDLE();

    nuqSession session = nullptr;
    void *callTable[NUQ_VIDEO_ENTRY_COUNT] = {};
    void *callPlugsTable[5] = {};
    void *callAudioTable[NUQ_AUDIO_ENTRY_COUNT] = {};
    UINT32 impl = NUQ_IMPL_SOFTWARE;
    UINT32 reserved = 0;
    UINT32 implType = Nuq::LIBRARY_SW;
    UINT32 implInterface = 4;
    UINT32 dispVersion = Nuq::kDispatcherVersion;
    UINT32 apiVersion = 0;
    nuqVersion actualApiVersion = {};
    nuqStatus loadStatus = NUQ_ERR_NOT_FOUND;
    WCHAR subkeyName[256] = {};
    INT32 storageID = 0;
    // The dispatch sub-key's merit of a registry runtime, for reports.
    UINT32 merit = 0;
    HMODULE hModule = nullptr;
    // The library's full path, for reports.
    WCHAR libraryPath[Nuq::kMaxPath] = {};

    Nuq::PluginRecords pluginHive;
    Nuq::NuqPluginFactory pluginFactory{this};

    // Calls in flight through this handle; a close waits for them.
    std::atomic<UINT32> inFlight{0};

    nuqStatus LoadSelectedDLL(const WCHAR *path, UINT32 kind, UINT32 implementation, UINT32 implInterfaceValue,
                              const nuqInitSettings &settings);
    nuqStatus UnLoadSelectedDLL();
    bool IsAudio() const
    {
        return (impl & Nuq::NUQ_IMPL_AUDIO) != 0;
    }
};

namespace Nuq
{

nuqStatus LoadRuntime(NUQ_DISP_HANDLE *handle, const WCHAR *path, UINT32 kind, UINT32 implementation,
                      UINT32 implInterface, const nuqInitSettings &settings);
nuqStatus CloseRuntime(NUQ_DISP_HANDLE *handle);
// Negative when a goes first: lower actual version, then load status 0 before 4.
int CompareCandidates(const NUQ_DISP_HANDLE *a, const NUQ_DISP_HANDLE *b);

// A refused candidate, for reports: where it came from and why.
struct RefusedCandidate
{
    INT32 storage;
    std::wstring path;
    nuqStatus status;
};
// The candidates refused by the last NuqInitEx on this thread.
const std::vector<RefusedCandidate> &LastRefusedCandidates();

// The handle behind a session, or null.
inline NUQ_DISP_HANDLE *HandleOf(nuqSession session)
{
    return reinterpret_cast<NUQ_DISP_HANDLE *>(session);
}

} // namespace Nuq
