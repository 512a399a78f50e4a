/*
 * Holds the process-wide table that turns key texts into ids and back, and the static ItemUID
 * calls that forward to it. Three containers describe the same entries: an ordered map owns the
 * texts, a hash map of views serves text lookups, and an id map points to the text to print. New
 * entries pass through one insert routine, which keeps the three in step. Lookups take the lock
 * shared and registrations take it exclusively. Entries are not removed once registered, which is
 * why pointers to their texts can be handed out.
 */
#include "graph/gqmz_itemuid.h"

#include <mutex>
#include <new>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"

namespace GQMZ
{
namespace
{
struct BuiltinKey
{
    const char *text;
    uint32_t uid;
};

// 116 entries with distinct texts, and custom ids continue from the entry count. Adding a built-in
// key here therefore shifts the ids that custom keys receive.
constexpr BuiltinKey kBuiltinKeys[] = {
    {"na", UID_NA},
    {"ae_stats_sink", UID_AE_STATS_SINK},
    {"af_stats_sink", UID_AF_STATS_SINK},
    {"awb_stats_sink", UID_AWB_STATS_SINK},
    {"base_node", UID_BASE_NODE},
    {"base_type", UID_BASE_TYPE},
    {"buffer_src0", UID_BUFFER_SRC0},
    {"compute_block", UID_COMPUTE_BLOCK},
    {"connection", UID_CONNECTION},
    {"content_type", UID_CONTENT_TYPE},
    {"conversion_gain", UID_CONVERSION_GAIN},
    {"cmc_tag", UID_CMC_TAG},
    {"demux", UID_DEMUX},
    {"destination", UID_DESTINATION},
    {"dol_mode", UID_DOL_MODE},
    {"flow", UID_FLOW},
    {"format", UID_FORMAT},
    {"graph", UID_GRAPH},
    {"graphs", UID_GRAPHS},
    {"graph_descriptor", UID_GRAPH_DESCRIPTOR},
    {"graph_settings", UID_GRAPH_SETTINGS},
    {"hw", UID_HW},
    {"input", UID_INPUT},
    {"kernel", UID_KERNEL},
    {"klink", UID_KLINK},
    {"mbr_data", UID_MBR_DATA},
    {"metadata", UID_METADATA},
    {"mode_id", UID_MODE_ID},
    {"mux", UID_MUX},
    {"name", UID_NAME},
    {"node", UID_NODE},
    {"nodes", UID_NODES},
    {"output", UID_OUTPUT},
    {"peer", UID_PEER},
    {"port", UID_PORT},
    {"program_group", UID_PROGRAM_GROUP},
    {"sensor", UID_SENSOR},
    {"sensor_modes", UID_SENSOR_MODES},
    {"pixel_array", UID_PIXEL_ARRAY},
    {"binner", UID_BINNER},
    {"scaler", UID_SCALER},
    {"csi_be", UID_CSI_BE},
    {"csi_be_dol", UID_CSI_BE_DOL},
    {"csi_be_soc", UID_CSI_BE_SOC},
    {"sensor_type", UID_SENSOR_TYPE},
    {"settings", UID_SETTINGS},
    {"sink", UID_SINK},
    {"source", UID_SOURCE},
    {"split", UID_SPLIT},
    {"static", UID_STATIC},
    {"target", UID_TARGET},
    {"type", UID_TYPE},
    {"value", UID_VALUE},
    {"cipf", UID_CIPF},
    {"attribute", UID_ATTRIBUTE},
    {"options", UID_OPTIONS},
    {"apply", UID_APPLY},
    {"tpg", UID_TPG},
    {"simulation", UID_SIMULATION},
    {"version", UID_VERSION},
    {"file_name", UID_FILE_NAME},
    {"rbm", UID_RBM},
    {"description", UID_DESCRIPTION},
    {"video_bpp", UID_VIDEO_BPP},
    {"stills_bpp", UID_STILLS_BPP},
    {"external_stage", UID_EXTERNAL_STAGE},
    {"pdaf_type", UID_PDAF_TYPE},
    {"subsystem", UID_SUBSYSTEM},
    {"hw_bitmaps", UID_HW_BITMAPS},
    {"deb", UID_DEB},
    {"teb", UID_TEB},
    {"reb", UID_REB},
    {"pipeline", UID_PIPELINE},
    {"generic_keys_end", UID_GENERIC_KEYS_END},
    {"num_start", UID_NUM_START},
    {"active_input", UID_ACTIVE_INPUT},
    {"active_outputs", UID_ACTIVE_OUTPUTS},
    {"active_output", UID_ACTIVE_OUTPUT},
    {"h_factor", UID_H_FACTOR},
    {"v_factor", UID_V_FACTOR},
    {"bottom", UID_BOTTOM},
    {"bpp", UID_BPP},
    {"branch_point", UID_BRANCH_POINT},
    {"bpl", UID_BPL},
    {"concurrent", UID_CONCURRENT},
    {"direction", UID_DIRECTION},
    {"dvs", UID_DVS},
    {"enabled", UID_ENABLED},
    {"exec_ctx_id", UID_EXEC_CTX_ID},
    {"flip_h", UID_FLIP_H},
    {"flip_v", UID_FLIP_V},
    {"fps", UID_FPS},
    {"fragment_count", UID_FRAGMENT_COUNT},
    {"height", UID_HEIGHT},
    {"id", UID_ID},
    {"key", UID_KEY},
    {"left", UID_LEFT},
    {"link_id", UID_LINK_ID},
    {"operation_mode", UID_OPERATION_MODE},
    {"pal_uuid", UID_PAL_UUID},
    {"pg_id", UID_PG_ID},
    {"power_factor", UID_POWER_FACTOR},
    {"private", UID_PRIVATE},
    {"psys_frequency", UID_PSYS_FREQUENCY},
    {"rcb", UID_RCB},
    {"restore_point", UID_RESTORE_POINT},
    {"right", UID_RIGHT},
    {"num_factor", UID_NUM_FACTOR},
    {"denom_factor", UID_DENOM_FACTOR},
    {"sink_port", UID_SINK_PORT},
    {"stream_id", UID_STREAM_ID},
    {"tnr", UID_TNR},
    {"top", UID_TOP},
    {"tuning_mode", UID_TUNING_MODE},
    {"width", UID_WIDTH},
    {"num_end", UID_NUM_END},
};

// Fills the table before any graph file is read.
[[maybe_unused]] const KeyTable &g_staticTable = KeyTable::Instance();
} // namespace

// Calls the insert routine without the lock, since no other thread can reach the object before its
// constructor ends.
KeyTable::KeyTable()
{
    for (const BuiltinKey &entry : kBuiltinKeys)
        InsertLocked(entry.text, entry.uid);
}

// A function-local static is built on the first call, so another static initialiser that runs
// earlier and asks for a key still finds a filled table. C++ also makes concurrent first calls
// wait for that construction.
KeyTable &KeyTable::Instance()
{
    static KeyTable table;
    return table;
}

// The first registration of a text wins; a later one with another id changes nothing. Several
// texts may share an id, though: after "input" with 22, adding "in" with 22 makes both convert to
// 22, and 22 then prints as "in" because it sorts first.
void KeyTable::InsertLocked(std::string_view text, uint32_t key)
{
    auto [position, inserted] = mTexts.emplace(std::string(text), key);
    if (!inserted)
        return;
    try
    {
        // The view must refer to the string inside the map node and not to the argument, whose
        // characters may be gone after the call.
        mLookup.emplace(std::string_view(position->first), key);
    }
    catch (...)
    {
        // Takes the text out again so that the ordered map and the hash map keep holding the same
        // texts.
        mTexts.erase(position);
        throw;
    }
    auto [slot, added] = mIds.emplace(key, &position->first);
    if (!added && position->first < *slot->second)
        slot->second = &position->first;
}

const char *KeyTable::KeyToString(uint32_t key) const
{
    // The returned pointer outlives this lock because map nodes stay where they are when others
    // are added.
    std::shared_lock guard(mLock);
    auto found = mIds.find(key);
    if (found != mIds.end())
        return found->second->c_str();
    // With the built-in keys alone an unknown id such as 5000 prints as "active_input", the first
    // text in order, so a printed name does not prove that the id is registered.
    return mTexts.empty() ? "" : mTexts.begin()->first.c_str();
}

uint32_t KeyTable::StringToKey(std::string_view text) const
{
    std::shared_lock guard(mLock);
    auto found = mLookup.find(text);
    return found != mLookup.end() ? found->second : UID_NA;
}

int32_t KeyTable::AddCustomKey(std::string_view text, uint32_t &key)
{
    // Set before anything can fail, so the error returns leave the caller with 0.
    key = UID_NA;
    try
    {
        std::unique_lock guard(mLock);
        // Looked up again under the lock: another thread may have registered the text since the caller's
        // lookup, and both must end up with the same id.
        auto found = mLookup.find(text);
        if (found != mLookup.end())
        {
            key = found->second;
            return ka_err_none;
        }
        // The entry count is the next id: with the built-in keys alone the first custom key gets
        // 116 and the second 117. The last id that can be given is 4094.
        size_t next = mTexts.size();
        if (next >= kCustomKeyLimit)
        {
            // Released first so that other threads do not wait for the log call. The length is
            // passed to the message because a string view need not end in a null character.
            guard.unlock();
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Key table full, cannot register custom key %.*s",
                       static_cast<int>(text.size()), text.data());
            return -ka_err_nomemory;
        }
        InsertLocked(text, static_cast<uint32_t>(next));
        key = static_cast<uint32_t>(next);
        return ka_err_none;
    }
    catch (const std::bad_alloc &)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error adding custom key: No memory");
        return -ka_err_nomemory;
    }
}

// The ids are taken as the caller gives them. Each new text also raises the entry count, and with
// it the next id AddCustomKey hands out. If memory runs out, the pairs inserted so far remain and
// the rest are dropped with a message.
void KeyTable::AddCustomKeyMap(const std::map<std::string, ItemUID> &keys)
{
    try
    {
        std::unique_lock guard(mLock);
        for (const auto &[text, key] : keys)
            InsertLocked(text, key);
    }
    catch (const std::bad_alloc &)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error adding custom key map: No memory");
    }
}

size_t KeyTable::Size() const
{
    std::shared_lock guard(mLock);
    return mTexts.size();
}

const char *ItemUID::KeyToString(ItemUID key)
{
    return KeyTable::Instance().KeyToString(key);
}

ItemUID ItemUID::StringToKey(const std::string &text)
{
    return KeyTable::Instance().StringToKey(text);
}

ItemUID ItemUID::StringToKey(const char *text)
{
    return text != nullptr ? KeyTable::Instance().StringToKey(text) : UID_NA;
}

ItemUID ItemUID::StringToKey(std::string_view text)
{
    return KeyTable::Instance().StringToKey(text);
}

// The status is dropped here, so a refused registration shows as key 0; use the overload with the
// status to learn the reason.
ItemUID ItemUID::AddCustomKey(const std::string &text)
{
    ItemUID key;
    AddCustomKey(text, key);
    return key;
}

int32_t ItemUID::AddCustomKey(const std::string &text, ItemUID &key)
{
    uint32_t id = UID_NA;
    int32_t status = KeyTable::Instance().AddCustomKey(text, id);
    key = id;
    return status;
}

void ItemUID::AddCustomKeyMap(const std::map<std::string, ItemUID> &keys)
{
    KeyTable::Instance().AddCustomKeyMap(keys);
}

// "sensor:port:" gives {36, 34}, and "sensor::port" gives {36, 0, 34}. The zeros keep their place,
// so the path's length still matches the pieces of the text.
std::vector<ItemUID> ItemUID::StringToPath(const std::string &text)
{
    std::vector<ItemUID> path;
    size_t start = 0;
    // Pieces end at each ":"; a trailing ":" adds no piece, an empty piece inside converts to 0.
    while (start < text.size())
    {
        size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        path.push_back(StringToKey(text.substr(start, end - start)));
        start = end + 1;
    }
    return path;
}

// {36, 34} gives "sensor.port". StringToPath splits at ":" and would read that as a single piece,
// so the result cannot be turned back into a path.
std::string ItemUID::PathToString(const std::vector<ItemUID> &path)
{
    std::string text;
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (i != 0)
            text += '.';
        text += KeyToString(path[i]);
    }
    return text;
}

} // namespace GQMZ
