#include "encoding/nuqdispatcher.h"

#include "common/Tracing.h"
#include "encoding/nuqadapter.h"

#include <platform/sync.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

namespace Nuq
{

const FunctionDescriptor APIVideoFunc[NUQ_VIDEO_ENTRY_COUNT] = {
#define NUQ_VIDEO_ROW(name, major, minor, params, args) {#name, {{minor, major}}},
    NUQ_VIDEO_ENTRIES(NUQ_VIDEO_ROW)
#undef NUQ_VIDEO_ROW
};
const FunctionDescriptor APIAudioFunc[NUQ_AUDIO_ENTRY_COUNT] = {
#define NUQ_AUDIO_ROW(name, major, minor, params, args) {#name, {{minor, major}}},
    NUQ_AUDIO_ENTRIES(NUQ_AUDIO_ROW)
#undef NUQ_AUDIO_ROW
};

namespace
{

constexpr UINT32 kSharedSlots = 9;

// The process-wide lock of session opening and closing.
std::atomic<UINT32> g_dispatcherLock{0};

class DispatcherLock
{
  public:
    DispatcherLock()
    {
        UINT32 expected = 0;
        while (!g_dispatcherLock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
        {
            expected = 0;
            SwitchToThread();
        }
    }
    ~DispatcherLock()
    {
        g_dispatcherLock.exchange(0, std::memory_order_release);
    }
    DispatcherLock(const DispatcherLock &) = delete;
    DispatcherLock &operator=(const DispatcherLock &) = delete;
};

// Sessions handed out and not yet closed. A call looks its session up here, so a closed (freed) session
// answers -6 instead of being used, and a close waits until the calls in flight through it are done.
struct LiveSessions
{
    std::mutex lock;
    std::condition_variable idle;
    std::unordered_set<NUQ_DISP_HANDLE *> handles;
};

LiveSessions &Live()
{
    static LiveSessions *live = new LiveSessions;
    return *live;
}

// Holds a session for one forwarded call.
class CallGuard
{
  public:
    explicit CallGuard(nuqSession session)
    {
        NUQ_DISP_HANDLE *h = HandleOf(session);
        std::lock_guard<std::mutex> g(Live().lock);
        if (h != nullptr && Live().handles.count(h) != 0)
        {
            m_handle = h;
            ++h->inFlight;
        }
    }
    ~CallGuard()
    {
        if (m_handle == nullptr)
            return;
        std::lock_guard<std::mutex> g(Live().lock);
        if (--m_handle->inFlight == 0)
            Live().idle.notify_all();
    }
    CallGuard(const CallGuard &) = delete;
    CallGuard &operator=(const CallGuard &) = delete;
    NUQ_DISP_HANDLE *Handle() const
    {
        return m_handle;
    }

  private:
    NUQ_DISP_HANDLE *m_handle = nullptr;
};

// Takes a session out of the live set once no call is in flight through it; false when it was not live.
bool Retire(NUQ_DISP_HANDLE *h)
{
    std::unique_lock<std::mutex> g(Live().lock);
    if (Live().handles.erase(h) == 0)
        return false;
    Live().idle.wait(g, [h] { return h->inFlight.load() == 0; });
    return true;
}

void Publish(NUQ_DISP_HANDLE *h)
{
    std::lock_guard<std::mutex> g(Live().lock);
    Live().handles.insert(h);
}

void *SlotOf(const NUQ_DISP_HANDLE *h, UINT32 videoSlot, INT32 audioSlot)
{
    if (h->IsAudio())
        return audioSlot < 0 ? nullptr : h->callAudioTable[audioSlot];
    return videoSlot < NUQ_VIDEO_ENTRY_COUNT ? h->callTable[videoSlot] : nullptr;
}

thread_local std::vector<RefusedCandidate> t_refused;

// The implementation values and adapters a method tries, in order.
struct CandidateEntry
{
    UINT32 kind;
    UINT32 impl;
    UINT32 adapter;
};

std::vector<CandidateEntry> EntriesOf(UINT32 method, bool audio)
{
    if (audio)
        return {{LIBRARY_SW, NUQ_IMPL_SOFTWARE | NUQ_IMPL_AUDIO, 0}};
    const CandidateEntry hw[4] = {{LIBRARY_HW, NUQ_IMPL_HARDWARE, 0},
                                  {LIBRARY_HW, NUQ_IMPL_HARDWARE2, 1},
                                  {LIBRARY_HW, NUQ_IMPL_HARDWARE3, 2},
                                  {LIBRARY_HW, NUQ_IMPL_HARDWARE4, 3}};
    const CandidateEntry sw = {LIBRARY_SW, NUQ_IMPL_SOFTWARE, 0};
    switch (method)
    {
    case 0:
        return {hw[0], sw};
    case 1:
        return {sw};
    case 2:
        return {hw[0]};
    case 3:
    case 8:
        return {hw[0], hw[1], hw[2], hw[3], sw};
    case 4:
        return {hw[0], hw[1], hw[2], hw[3]};
    case 5:
    case 6:
    case 7:
        return {hw[method - 4]};
    case 9: {
        std::vector<CandidateEntry> v(hw, hw + 4);
        for (auto &e : v)
            e.impl |= NUQ_IMPL_EXTERNAL_THREADING;
        return v;
    }
    default:
        return {};
    }
}

} // namespace

int CompareCandidates(const NUQ_DISP_HANDLE *a, const NUQ_DISP_HANDLE *b)
{
    if (a->actualApiVersion.Major != b->actualApiVersion.Major)
        return a->actualApiVersion.Major < b->actualApiVersion.Major ? -1 : 1;
    if (a->actualApiVersion.Minor != b->actualApiVersion.Minor)
        return a->actualApiVersion.Minor < b->actualApiVersion.Minor ? -1 : 1;
    if (a->loadStatus == NUQ_ERR_NONE && b->loadStatus == NUQ_WRN_PARTIAL_ACCELERATION)
        return -1;
    if (a->loadStatus == NUQ_WRN_PARTIAL_ACCELERATION && b->loadStatus == NUQ_ERR_NONE)
        return 1;
    return 0;
}

const std::vector<RefusedCandidate> &LastRefusedCandidates()
{
    return t_refused;
}

nuqStatus LoadRuntime(NUQ_DISP_HANDLE *handle, const WCHAR *path, UINT32 kind, UINT32 implementation,
                      UINT32 implInterface, const nuqInitSettings &settings)
{
    return handle->LoadSelectedDLL(path, kind, implementation, implInterface, settings);
}

nuqStatus CloseRuntime(NUQ_DISP_HANDLE *handle)
{
    return handle->UnLoadSelectedDLL();
}

} // namespace Nuq

using namespace Nuq;

NUQ_DISP_HANDLE::NUQ_DISP_HANDLE(UINT32 requiredVersion) : apiVersion(requiredVersion)
{
}

NUQ_DISP_HANDLE::~NUQ_DISP_HANDLE()
{
    UnLoadSelectedDLL();
}

nuqStatus NUQ_DISP_HANDLE::LoadSelectedDLL(const WCHAR *path, UINT32 kind, UINT32 implementation,
                                           UINT32 implInterfaceValue, const nuqInitSettings &settings)
{
    const bool audio = (implementation & NUQ_IMPL_AUDIO) != 0;
    const UINT32 base = implementation;
    if (kind > LIBRARY_SW || !(audio || (base & NUQ_IMPL_EXTERNAL_THREADING) || base == 1 || base == 2 || base == 5 ||
                               base == 6 || base == 7))
        return loadStatus = NUQ_ERR_ABORTED;
    if (settings.NumExtParam > 1)
        return loadStatus = NUQ_ERR_ABORTED;
    if (settings.NumExtParam == 1)
    {
        const nuqExtBuffer *ext = settings.ExtParam != nullptr ? settings.ExtParam[0] : nullptr;
        if (ext == nullptr || ext->BufferId != NUQ_EXTBUFF_THREADS_PARAM || ext->BufferSz != 132)
            return loadStatus = NUQ_ERR_ABORTED;
    }
    UnLoadSelectedDLL();
    impl = implementation;
    implType = kind;
    implInterface = implInterfaceValue;
    // Only a library inside the dispatcher's own folder or the system folder is ever loaded.
    if (path == nullptr || !IsTrustedLibraryPath(path))
        return loadStatus = NUQ_ERR_UNSUPPORTED;
    hModule = LoadLibraryQuiet(path);
    if (hModule == nullptr)
        return loadStatus = NUQ_ERR_UNSUPPORTED;
    wcsncpy(libraryPath, path, kMaxPath - 1);
    const FunctionDescriptor *rows = audio ? APIAudioFunc : APIVideoFunc;
    void **table = audio ? callAudioTable : callTable;
    const UINT32 count = audio ? NUQ_AUDIO_ENTRY_COUNT : NUQ_VIDEO_ENTRY_COUNT;
    for (UINT32 i = 0; i < count; ++i)
    {
        table[i] = reinterpret_cast<void *>(GetProcChecked(hModule, rows[i].name));
        if (table[i] == nullptr && apiVersion >= rows[i].apiVersion.Version)
            return loadStatus = NUQ_ERR_UNSUPPORTED;
    }
    nuqVersion required = {};
    required.Version = apiVersion;
    nuqStatus status = NUQ_ERR_UNSUPPORTED;
    const nuqIMPL requested = static_cast<nuqIMPL>(implementation | implInterfaceValue);
    if (!audio && callTable[VIDEO_SLOT_NuqInitEx] != nullptr)
    {
        nuqInitSettings copy = settings;
        copy.Implementation = requested;
        copy.Version = required;
        status = reinterpret_cast<PFN_NuqInitEx>(callTable[VIDEO_SLOT_NuqInitEx])(copy, &session);
    }
    else if (table[VIDEO_SLOT_NuqInit] != nullptr)
        status = reinterpret_cast<PFN_NuqInit>(table[VIDEO_SLOT_NuqInit])(requested, &required, &session);
    if (status != NUQ_ERR_NONE)
        return loadStatus = status;
    auto queryVersion = reinterpret_cast<PFN_NuqQueryVersion>(table[VIDEO_SLOT_NuqQueryVersion]);
    status = queryVersion != nullptr ? queryVersion(session, &actualApiVersion) : NUQ_ERR_UNSUPPORTED;
    return loadStatus = status;
}

nuqStatus NUQ_DISP_HANDLE::UnLoadSelectedDLL()
{
    nuqStatus status = NUQ_ERR_NONE;
    pluginFactory.Close();
    if (session != nullptr)
    {
        auto close = reinterpret_cast<PFN_NuqClose>(IsAudio() ? callAudioTable[AUDIO_SLOT_NuqClose]
                                                              : callTable[VIDEO_SLOT_NuqClose]);
        nuqStatus closed = close != nullptr ? close(session) : NUQ_ERR_NONE;
        if (closed == NUQ_ERR_UNDEFINED_BEHAVIOR)
            return NUQ_ERR_UNDEFINED_BEHAVIOR;
        session = nullptr;
        status = closed;
    }
    if (hModule != nullptr)
    {
        if (!FreeLibraryChecked(hModule))
            status = NUQ_ERR_UNDEFINED_BEHAVIOR;
        hModule = nullptr;
    }
    std::fill(std::begin(callTable), std::end(callTable), nullptr);
    std::fill(std::begin(callPlugsTable), std::end(callPlugsTable), nullptr);
    std::fill(std::begin(callAudioTable), std::end(callAudioTable), nullptr);
    loadStatus = NUQ_ERR_NOT_FOUND;
    implType = LIBRARY_SW;
    dispVersion = kDispatcherVersion;
    libraryPath[0] = L'\0';
    return status;
}

extern "C" nuqStatus NuqInitEx(nuqInitSettings par, nuqSession *session)
{
    DispatcherLock lock;
    t_refused.clear();
    const bool audio = (static_cast<UINT32>(par.Implementation) & NUQ_IMPL_AUDIO) != 0;
    const UINT32 method = audio ? 10 : NUQ_IMPL_BASETYPE(static_cast<UINT32>(par.Implementation));
    const UINT32 requestedInterface = static_cast<UINT32>(par.Implementation) & ~0xFFu;
    if (session == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (method > 9 && !audio)
        return NUQ_ERR_UNSUPPORTED;
    *session = nullptr;
    std::vector<std::unique_ptr<NUQ_DISP_HANDLE>> candidates;
    std::unique_ptr<NUQ_DISP_HANDLE> handle(new (std::nothrow) NUQ_DISP_HANDLE(par.Version.Version));
    if (!handle)
        return NUQ_ERR_MEMORY_ALLOC;
    const std::vector<CandidateEntry> entries = EntriesOf(method, audio);
    auto refuse = [](INT32 storage, const WCHAR *path, nuqStatus status) {
        try
        {
            t_refused.push_back({storage, path, status});
        }
        catch (const std::bad_alloc &)
        {
        }
    };
    LibrarySearch search;
    // The registry, the dispatcher's folder and the driver store. The current user's key and the executable's
    // folder are not searched: anyone can place a library there.
    bool found = false;
    for (const CandidateEntry &entry : entries)
    {
        UINT32 iface = requestedInterface & 0xFFFFu;
        for (INT32 storage : {STORAGE_SYSTEM_REGISTRY, STORAGE_MODULE_FOLDER, STORAGE_DRIVER_STORE})
        {
            if (search.Init(entry.kind, iface, entry.adapter, storage) != NUQ_ERR_NONE)
                continue;
            if (entry.kind == LIBRARY_HW && (iface == 0 || iface == NUQ_IMPL_VIA_ANY))
                iface = search.GetInterface();
            WCHAR path[kMaxPath];
            UINT32 kind = entry.kind;
            while (search.SelectLibrary(path, kMaxPath, &kind, par.Version.Version) == NUQ_ERR_NONE)
            {
                nuqStatus st = LoadRuntime(handle.get(), path, kind, entry.impl, iface, par);
                if (st == NUQ_ERR_NONE)
                {
                    search.GetSubkeyName(handle->subkeyName, 256);
                    handle->storageID = storage;
                    handle->merit = storage == STORAGE_SYSTEM_REGISTRY ? search.GetLastMerit() : 0;
                    found = true;
                    break;
                }
                refuse(storage, path, st);
                CloseRuntime(handle.get());
            }
            if (found)
                break;
        }
        if (found)
            break;
    }
    if (found)
    {
        candidates.push_back(std::move(handle));
        handle.reset(new (std::nothrow) NUQ_DISP_HANDLE(par.Version.Version));
        if (!handle)
            return NUQ_ERR_MEMORY_ALLOC;
    }
    // The default name, by its full path in the system folder rather than through the library search order.
    for (const CandidateEntry &entry : entries)
    {
        WCHAR name[64];
        if ((audio ? GetAudioRuntimeLibraryName(name, 64, entry.kind) : GetRuntimeLibraryName(name, 64, entry.kind)) !=
            NUQ_ERR_NONE)
            continue;
        WCHAR path[kMaxPath];
        const UINT length = GetSystemDirectoryW(path, kMaxPath);
        if (length == 0 || length + wcslen(name) + 2 > kMaxPath)
            continue;
        wcscat(path, L"\\");
        wcscat(path, name);
        UINT32 iface = requestedInterface & 0xFFFFu;
        if (entry.kind == LIBRARY_HW)
        {
            if (iface == 0)
                iface = NUQ_IMPL_VIA_ANY;
            UINT32 vendor = 0, device = 0;
            ProbeAdapter(entry.adapter, &iface, &vendor, &device);
            if (vendor != NUQ_VENDOR_ID)
            {
                CloseRuntime(handle.get());
                continue;
            }
        }
        nuqStatus st = LoadRuntime(handle.get(), path, entry.kind, entry.impl, iface, par);
        if (st == NUQ_ERR_NONE || st == NUQ_WRN_PARTIAL_ACCELERATION)
        {
            handle->storageID = -1;
            candidates.push_back(std::move(handle));
            break;
        }
        if (st != NUQ_ERR_UNSUPPORTED || handle->hModule != nullptr)
            refuse(-1, path, st);
        CloseRuntime(handle.get());
        if (st > 0)
            break;
    }
    handle.reset();
    if (candidates.empty())
        return NUQ_ERR_UNSUPPORTED;
    if (candidates.size() > 1)
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto &a, const auto &b) { return CompareCandidates(a.get(), b.get()) < 0; });
    NUQ_DISP_HANDLE *chosen = candidates.front().get();
    nuqVersion version = {};
    auto queryVersion =
        reinterpret_cast<PFN_NuqQueryVersion>(chosen->IsAudio() ? chosen->callAudioTable[AUDIO_SLOT_NuqQueryVersion]
                                                                : chosen->callTable[VIDEO_SLOT_NuqQueryVersion]);
    if (queryVersion != nullptr && queryVersion(chosen->session, &version) == NUQ_ERR_NONE)
    {
        try
        {
            auto add = [chosen](const PluginRecords &more) {
                chosen->pluginHive.insert(chosen->pluginHive.size(), more.begin(), more.end());
            };
            for (const auto &c : candidates)
            {
                add(NuqDefaultPlugins(version.Version, c.get(), c->implType));
                if (c->storageID != -1)
                    add(NuqPluginsInHive(c->storageID, c->subkeyName, version.Version));
            }
            for (INT32 storage = 0; storage < STORAGE_COUNT; ++storage)
                add(NuqPluginsInHive(storage, nullptr, version.Version));
            add(NuqPluginsInFS(version.Version));
        }
        catch (const std::exception &)
        {
            // What was appended before stays; no exception leaves the dispatcher.
        }
    }
    chosen->callPlugsTable[0] = reinterpret_cast<void *>(&LoadVideoPlugin);
    chosen->callPlugsTable[1] = reinterpret_cast<void *>(&LoadVideoPluginFromPath);
    chosen->callPlugsTable[2] = reinterpret_cast<void *>(&UnloadVideoPlugin);
    chosen->callPlugsTable[3] = reinterpret_cast<void *>(&LoadAudioPlugin);
    chosen->callPlugsTable[4] = reinterpret_cast<void *>(&UnloadAudioPlugin);
    candidates.front().release();
    candidates.erase(candidates.begin());
    candidates.clear();
    const nuqStatus result = chosen->loadStatus;
    Publish(chosen);
    *session = reinterpret_cast<nuqSession>(chosen);
    return result;
}

extern "C" nuqStatus NuqInit(nuqIMPL impl, nuqVersion *ver, nuqSession *session)
{
    nuqInitSettings par;
    std::memset(&par, 0, sizeof(par));
    par.Implementation = impl;
    par.Version.Version = ver != nullptr ? ver->Version : kDefaultApiVersion;
    return NuqInitEx(par, session);
}

extern "C" nuqStatus NuqClose(nuqSession session)
{
    DispatcherLock lock;
    NUQ_DISP_HANDLE *h = HandleOf(session);
    if (h == nullptr || !Retire(h))
        return NUQ_ERR_INVALID_HANDLE;
    nuqStatus status = CloseRuntime(h);
    if (status == NUQ_ERR_UNDEFINED_BEHAVIOR)
    {
        // The runtime keeps its session: so does the caller.
        Publish(h);
        return status;
    }
    delete h;
    return status;
}

namespace
{
nuqStatus Join(NUQ_DISP_HANDLE *parent, NUQ_DISP_HANDLE *child)
{
    auto join =
        reinterpret_cast<PFN_NuqJoinSession>(SlotOf(parent, VIDEO_SLOT_NuqJoinSession, AUDIO_SLOT_NuqJoinSession));
    if (join == nullptr)
        return NUQ_ERR_INVALID_HANDLE;
    return join(parent->session, child->session);
}
} // namespace

extern "C" nuqStatus NuqJoinSession(nuqSession session, nuqSession child)
{
    CallGuard parent(session);
    CallGuard kid(child);
    if (parent.Handle() == nullptr || kid.Handle() == nullptr ||
        parent.Handle()->apiVersion != kid.Handle()->apiVersion)
        return NUQ_ERR_INVALID_HANDLE;
    return Join(parent.Handle(), kid.Handle());
}

extern "C" nuqStatus NuqCloneSession(nuqSession session, nuqSession *clone)
{
    nuqInitSettings par;
    std::memset(&par, 0, sizeof(par));
    {
        CallGuard guard(session);
        NUQ_DISP_HANDLE *h = guard.Handle();
        if (h == nullptr)
            return NUQ_ERR_INVALID_HANDLE;
        par.Implementation = static_cast<nuqIMPL>(h->impl | h->implInterface);
        par.Version.Version = h->apiVersion;
    }
    nuqStatus status = NuqInitEx(par, clone);
    if (status != NUQ_ERR_NONE && status != NUQ_WRN_PARTIAL_ACCELERATION)
        return status;
    nuqStatus joined = NUQ_ERR_INVALID_HANDLE;
    {
        CallGuard parent(session);
        CallGuard kid(*clone);
        if (parent.Handle() != nullptr && kid.Handle() != nullptr &&
            parent.Handle()->apiVersion == kid.Handle()->apiVersion)
            joined = Join(parent.Handle(), kid.Handle());
    }
    if (joined != NUQ_ERR_NONE)
    {
        NuqClose(*clone);
        *clone = nullptr;
        return joined;
    }
    return status;
}

// Every other entry forwards through the session's call table with the runtime's session in front.
#define NUQ_SECOND(a, b, ...) b
#define NUQ_CHECK(...) NUQ_SECOND(__VA_ARGS__, 0, )
#define NUQ_CAT(a, b) NUQ_CAT_(a, b)
#define NUQ_CAT_(a, b) a##b
#define NUQ_SPECIAL_NuqInit ~, 1
#define NUQ_SPECIAL_NuqInitEx ~, 1
#define NUQ_SPECIAL_NuqClose ~, 1
#define NUQ_SPECIAL_NuqCloneSession ~, 1
#define NUQ_SPECIAL_NuqJoinSession ~, 1
#define NUQ_CALL_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#define NUQ_DISPATCH_CALL(name, videoSlot, audioSlot, args)                                                            \
    CallGuard guard(session);                                                                                          \
    NUQ_DISP_HANDLE *h = guard.Handle();                                                                               \
    if (h == nullptr)                                                                                                  \
        return NUQ_ERR_INVALID_HANDLE;                                                                                 \
    auto fn = reinterpret_cast<decltype(&name)>(SlotOf(h, videoSlot, audioSlot));                                      \
    if (fn == nullptr)                                                                                                 \
        return NUQ_ERR_INVALID_HANDLE;                                                                                 \
    return fn(h->session NUQ_CALL_ARGS args);
#define NUQ_FORWARD_1(name, params, args)
#define NUQ_FORWARD_0(name, params, args)                                                                              \
    extern "C" nuqStatus name params                                                                                   \
    {                                                                                                                  \
        NUQ_DISPATCH_CALL(name, VIDEO_SLOT_##name,                                                                     \
                          VIDEO_SLOT_##name < kSharedSlots ? static_cast<INT32>(VIDEO_SLOT_##name) : -1, args)         \
    }
#define NUQ_FORWARD_VIDEO(name, major, minor, params, args)                                                            \
    NUQ_CAT(NUQ_FORWARD_, NUQ_CHECK(NUQ_SPECIAL_##name))(name, params, args)
#define NUQ_FORWARD_AUDIO(name, major, minor, params, args)                                                            \
    extern "C" nuqStatus name params                                                                                   \
    {                                                                                                                  \
        NUQ_DISPATCH_CALL(name, NUQ_VIDEO_ENTRY_COUNT, static_cast<INT32>(AUDIO_SLOT_##name), args)                    \
    }

NUQ_VIDEO_ENTRIES(NUQ_FORWARD_VIDEO)
NUQ_AUDIO_OWN_ENTRIES(NUQ_FORWARD_AUDIO)
