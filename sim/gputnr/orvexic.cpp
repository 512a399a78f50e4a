// The simulated camera's GPU imaging-core library ("orvexic.dll" as the system loads it from the module's folder):
// sessions named by a key and a feature, the data items the session's caller sets (the TNR7us parameters of each
// still frame) and the execute that runs the feature on the stand-in Direct3D device's textures: for "tnr7us_l0" the
// recursive temporal denoise of tnr_filter.cpp from the input texture into the output texture. Statuses: 0 success,
// -1 no such session, -3 an argument it cannot use.
#include "gputnr/tnr_filter.h"

#include <platform/d3d11.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#define KAIC_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
constexpr int32_t kNoSession = -1;
constexpr int32_t kInvalidArgument = -3;
constexpr char kTnrFeature[] = "tnr7us_l0";
constexpr char kParameterPrefix[] = "tnr7us/pal:";
// The largest item the session's caller sends (the 128-byte tables).
constexpr int64_t kMaxItemBytes = 4096;

struct Item
{
    const char *key;
    const char *feature;
    const void *data;
    int64_t size;
    uint8_t zero[28];
    uint8_t execute;
    uint8_t pad[3];
    const Item *next;
};
static_assert(sizeof(Item) == 72);

struct Session
{
    std::map<std::string, std::vector<uint8_t>> parameters;
    gputnr::TemporalDenoiser denoiser;
    uint32_t executes = 0, filtered = 0;
};

std::mutex g_lock;
std::map<std::pair<uint32_t, std::string>, Session> g_sessions;
// Of every session of the process, closed ones too.
uint32_t g_executes = 0, g_filtered = 0;

// The first double of a parameter, or the fallback when it was not sent.
double Parameter(const Session &s, const char *name, double fallback)
{
    const auto it = s.parameters.find(name);
    if (it == s.parameters.end() || it->second.size() < sizeof(double))
        return fallback;
    double value = 0;
    std::memcpy(&value, it->second.data(), sizeof(value));
    return value;
}

bool FeatureOf(const Item *item, std::string *feature)
{
    if (item == nullptr || item->feature == nullptr)
        return false;
    feature->assign(item->feature, strnlen(item->feature, 64));
    return true;
}

// A texture's NV12 frame as the GPU sees it.
bool ViewOf(const void *resource, gputnr::Nv12View *view)
{
    auto *texture = static_cast<ID3D11Texture2D *>(const_cast<void *>(resource));
    if (texture == nullptr)
        return false;
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    BYTE *data = nullptr;
    UINT pitch = 0, size = 0;
    if (desc.Format != DXGI_FORMAT_NV12 || FAILED(OrvexD3D11GetTextureMemory(texture, &data, &pitch, &size)))
        return false;
    *view = {data, desc.Width, desc.Height, pitch, size};
    return gputnr::ValidView(*view);
}
} // namespace

KAIC_EXPORT int32_t kaic_query_version(uint32_t *major, uint32_t *minor, uint32_t *patch)
{
    if (major == nullptr || minor == nullptr || patch == nullptr)
        return kInvalidArgument;
    *major = 1, *minor = 0, *patch = 0;
    return 0;
}

KAIC_EXPORT int32_t kaic_query_features(char *buffer, uint64_t *length)
{
    if (length == nullptr)
        return kInvalidArgument;
    const size_t n = sizeof(kTnrFeature) - 1;
    if (buffer != nullptr && *length >= n)
        std::memcpy(buffer, kTnrFeature, n);
    *length = n;
    return 0;
}

KAIC_EXPORT int32_t kaic_startup()
{
    return 0;
}
KAIC_EXPORT int32_t kaic_shutdown()
{
    return 0;
}
KAIC_EXPORT int32_t kaic_set_loglevel(uint32_t)
{
    return 0;
}

KAIC_EXPORT int32_t kaic_create_session(uint32_t key, const char *feature, const uint8_t *options)
{
    if (feature == nullptr || options == nullptr || std::strncmp(feature, kTnrFeature, sizeof(kTnrFeature)) != 0)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(g_lock);
    // A session made again under its key starts afresh.
    g_sessions[{key, kTnrFeature}] = Session{};
    return 0;
}

KAIC_EXPORT int32_t kaic_close_session(uint32_t key, const char *feature)
{
    if (feature == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(g_lock);
    return g_sessions.erase({key, std::string(feature, strnlen(feature, 64))}) != 0 ? 0 : kNoSession;
}

KAIC_EXPORT int32_t kaic_clear_session(uint32_t key, const char *feature)
{
    if (feature == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_sessions.find({key, std::string(feature, strnlen(feature, 64))});
    if (it == g_sessions.end())
        return kNoSession;
    it->second.denoiser.Reset();
    return 0;
}

KAIC_EXPORT int32_t kaic_pause_feature(uint32_t, const char *)
{
    return 0;
}
KAIC_EXPORT int32_t kaic_resume_feature(uint32_t, const char *)
{
    return 0;
}

KAIC_EXPORT int32_t kaic_set_data(uint32_t key, const Item *item)
{
    std::string feature;
    if (!FeatureOf(item, &feature) || item->key == nullptr || item->data == nullptr || item->size <= 0 ||
        item->size > kMaxItemBytes || item->execute != 0)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_sessions.find({key, feature});
    if (it == g_sessions.end())
        return kNoSession;
    const std::string name(item->key, strnlen(item->key, 128));
    if (name.rfind(kParameterPrefix, 0) != 0)
        return kInvalidArgument;
    const auto *bytes = static_cast<const uint8_t *>(item->data);
    it->second.parameters[name.substr(sizeof(kParameterPrefix) - 1)].assign(bytes, bytes + item->size);
    return 0;
}

KAIC_EXPORT int32_t kaic_get_data(uint32_t, const Item *)
{
    return kInvalidArgument;
}
KAIC_EXPORT int32_t kaic_get_status(uint32_t, const char *)
{
    return 0;
}

// The output item leads to the input item; the third item carries nothing this feature reads.
KAIC_EXPORT int32_t kaic_execute(uint32_t key, const Item *output, const Item *)
{
    std::string feature;
    if (!FeatureOf(output, &feature) || output->execute != 1 || output->key == nullptr || output->next == nullptr ||
        output->next->key == nullptr || std::strcmp(output->key, "out:source") != 0 ||
        std::strcmp(output->next->key, "in:source") != 0)
        return kInvalidArgument;
    gputnr::Nv12View in{}, out{};
    if (!ViewOf(output->next->data, &in) || !ViewOf(output->data, &out))
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_sessions.find({key, feature});
    if (it == g_sessions.end())
        return kNoSession;
    Session &s = it->second;
    ++s.executes;
    ++g_executes;
    if (Parameter(s, "is_first_frame", 0.0) != 0.0)
        s.denoiser.Reset();
    // The filter measures the frames' noise itself; the parameter layer's values are kept, not interpreted.
    const gputnr::FilterSettings settings;
    if (!s.denoiser.Process(in, out, settings))
        return kInvalidArgument;
    ++s.filtered;
    ++g_filtered;
    return 0;
}

// For the host: the frames a session filtered and the executes it was given; -1 for no such session.
KAIC_EXPORT int32_t kaic_sim_session_frames(uint32_t key, uint32_t *executes, uint32_t *filtered)
{
    if (executes == nullptr || filtered == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_sessions.find({key, kTnrFeature});
    if (it == g_sessions.end())
        return kNoSession;
    *executes = it->second.executes;
    *filtered = it->second.filtered;
    return 0;
}

// For the host: the frames every session of the process filtered and the executes they were given, the sessions a
// transform closed included.
KAIC_EXPORT int32_t kaic_sim_process_frames(uint32_t *executes, uint32_t *filtered)
{
    if (executes == nullptr || filtered == nullptr)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard(g_lock);
    *executes = g_executes;
    *filtered = g_filtered;
    return 0;
}
