// A stand-in of the GPU imaging-core library and of the GPU TNR7 library that records what it is asked: each call
// is counted and each data item's key kept in order, for the tests of the session that binds them. It changes no
// pixel. Built without kaic_execute (SIMIC_NO_EXECUTE) it lacks a name the session needs.
#include <platform/types.h>

#include <cstring>

namespace
{
struct RecorderLog
{
    UINT32 versionQueries;
    UINT32 featureQueries;
    UINT32 sessionsCreated;
    UINT32 sessionsClosed;
    UINT32 setData;
    UINT32 executes;
    UINT32 lastKey;
    UINT32 instances;
    char keys[32][64];
    BYTE options[24];
    UINT32 executeKeysOk; // 1 when the last execute's items were out:source -> in:source, with a third item
};
RecorderLog g_log = {};

struct Item
{
    const char *key;
    const char *feature;
    const void *data;
    INT64 size;
    BYTE zero[28];
    BYTE execute;
    BYTE pad[3];
    const Item *next;
};
static_assert(sizeof(Item) == 72);
} // namespace

#define SIMIC_EXPORT extern "C" __attribute__((visibility("default")))

SIMIC_EXPORT RecorderLog *orvexic_recorder_log()
{
    return &g_log;
}
SIMIC_EXPORT INT32 kaic_query_version(UINT32 *a, UINT32 *b, UINT32 *c)
{
    ++g_log.versionQueries;
    *a = 3;
    *b = 1;
    *c = 4;
    return 0;
}
SIMIC_EXPORT INT32 kaic_query_features(char *buffer, UINT64 *length)
{
    static const char text[] = "tnr7us_l0";
    ++g_log.featureQueries;
    if (buffer != nullptr && *length >= sizeof(text) - 1)
        std::memcpy(buffer, text, sizeof(text) - 1);
    *length = sizeof(text) - 1;
    return 0;
}
SIMIC_EXPORT INT32 kaic_startup()
{
    return 0;
}
SIMIC_EXPORT INT32 kaic_shutdown()
{
    return 0;
}
SIMIC_EXPORT INT32 kaic_set_loglevel(INT32)
{
    return 0;
}
SIMIC_EXPORT INT32 kaic_create_session(UINT32, const char *, const BYTE *options)
{
    ++g_log.sessionsCreated;
    std::memcpy(g_log.options, options, sizeof(g_log.options));
    return 0;
}
SIMIC_EXPORT INT32 kaic_clear_session(UINT32, const char *)
{
    return 0;
}
SIMIC_EXPORT INT32 kaic_close_session(UINT32, const char *)
{
    ++g_log.sessionsClosed;
    return 0;
}
SIMIC_EXPORT INT32 kaic_pause_feature(UINT32, const char *)
{
    return 0;
}
SIMIC_EXPORT INT32 kaic_resume_feature(UINT32, const char *)
{
    return 0;
}
#ifndef SIMIC_NO_EXECUTE
SIMIC_EXPORT INT32 kaic_execute(UINT32, const Item *output, const Item *extra)
{
    ++g_log.executes;
    g_log.executeKeysOk = output != nullptr && extra != nullptr && std::strcmp(output->key, "out:source") == 0 &&
                          output->execute == 1 && output->next != nullptr &&
                          std::strcmp(output->next->key, "in:source") == 0 && extra->key == nullptr;
    return 0;
}
#endif
SIMIC_EXPORT INT32 kaic_set_data(UINT32, const Item *item)
{
    if (g_log.lastKey < 32 && item->key != nullptr)
        std::strncpy(g_log.keys[g_log.lastKey++], item->key, 63);
    ++g_log.setData;
    return 0;
}
SIMIC_EXPORT INT32 kaic_get_data(UINT32, Item *)
{
    return 0;
}
SIMIC_EXPORT INT32 kaic_get_status(UINT32, const char *, INT32 *)
{
    return 0;
}
SIMIC_EXPORT bool create_tnr_inst(void *device)
{
    if (device != nullptr)
        ++g_log.instances;
    return device != nullptr;
}
SIMIC_EXPORT void destroy_tnr_inst()
{
    if (g_log.instances != 0)
        --g_log.instances;
}
