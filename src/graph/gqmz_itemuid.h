// Key ids of the graph-configuration tree: the process-wide table that maps key texts (element, attribute
// and node names of the graph files) to 32-bit ids and back, and the key paths built from them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace GQMZ
{

// Built-in key ids. 1 to 72 are structure and text keys, 8193 to 12286 the numeric keys whose attributes hold
// integers; 4095, 8192 and 12287 are range markers.
enum : uint32_t
{
    UID_NA = 0,
    UID_AE_STATS_SINK = 1,
    UID_AF_STATS_SINK = 2,
    UID_AWB_STATS_SINK = 3,
    UID_BASE_NODE = 4,
    UID_BASE_TYPE = 5,
    UID_BUFFER_SRC0 = 6,
    UID_COMPUTE_BLOCK = 7,
    UID_CONNECTION = 8,
    UID_CONTENT_TYPE = 9,
    UID_CONVERSION_GAIN = 10,
    UID_CMC_TAG = 11,
    UID_DEMUX = 12,
    UID_DESTINATION = 13,
    UID_DOL_MODE = 14,
    UID_FLOW = 15,
    UID_FORMAT = 16,
    UID_GRAPH = 17,
    UID_GRAPHS = 18,
    UID_GRAPH_DESCRIPTOR = 19,
    UID_GRAPH_SETTINGS = 20,
    UID_HW = 21,
    UID_INPUT = 22,
    UID_KERNEL = 23,
    UID_KLINK = 24,
    UID_MBR_DATA = 25,
    UID_METADATA = 26,
    UID_MODE_ID = 27,
    UID_MUX = 28,
    UID_NAME = 29,
    UID_NODE = 30,
    UID_NODES = 31,
    UID_OUTPUT = 32,
    UID_PEER = 33,
    UID_PORT = 34,
    UID_PROGRAM_GROUP = 35,
    UID_SENSOR = 36,
    UID_SENSOR_MODES = 37,
    UID_PIXEL_ARRAY = 38,
    UID_BINNER = 39,
    UID_SCALER = 40,
    UID_CSI_BE = 41,
    UID_CSI_BE_DOL = 42,
    UID_CSI_BE_SOC = 43,
    UID_SENSOR_TYPE = 44,
    UID_SETTINGS = 45,
    UID_SINK = 46,
    UID_SOURCE = 47,
    UID_SPLIT = 48,
    UID_STATIC = 49,
    UID_TARGET = 50,
    UID_TYPE = 51,
    UID_VALUE = 52,
    UID_CIPF = 53,
    UID_ATTRIBUTE = 54,
    UID_OPTIONS = 55,
    UID_APPLY = 56,
    UID_TPG = 57,
    UID_SIMULATION = 58,
    UID_VERSION = 59,
    UID_FILE_NAME = 60,
    UID_RBM = 61,
    UID_DESCRIPTION = 62,
    UID_VIDEO_BPP = 63,
    UID_STILLS_BPP = 64,
    UID_EXTERNAL_STAGE = 65,
    UID_PDAF_TYPE = 66,
    UID_SUBSYSTEM = 67,
    UID_HW_BITMAPS = 68,
    UID_DEB = 69,
    UID_TEB = 70,
    UID_REB = 71,
    UID_PIPELINE = 72,
    UID_GENERIC_KEYS_END = 4095,
    UID_NUM_START = 8192,
    UID_ACTIVE_INPUT = 8193,
    UID_ACTIVE_OUTPUTS = 8194,
    UID_ACTIVE_OUTPUT = 8195,
    UID_H_FACTOR = 8196,
    UID_V_FACTOR = 8197,
    UID_BOTTOM = 8198,
    UID_BPP = 8199,
    UID_BRANCH_POINT = 8200,
    UID_BPL = 8201,
    UID_CONCURRENT = 8202,
    UID_DIRECTION = 8203,
    UID_DVS = 8204,
    UID_ENABLED = 8205,
    UID_EXEC_CTX_ID = 8206,
    UID_FLIP_H = 8207,
    UID_FLIP_V = 8208,
    UID_FPS = 8209,
    UID_FRAGMENT_COUNT = 8210,
    UID_HEIGHT = 8211,
    UID_ID = 8212,
    UID_KEY = 8213,
    UID_LEFT = 8214,
    UID_LINK_ID = 8215,
    UID_OPERATION_MODE = 8216,
    UID_PAL_UUID = 8217,
    UID_PG_ID = 8218,
    UID_POWER_FACTOR = 8219,
    UID_PRIVATE = 8220,
    UID_PSYS_FREQUENCY = 8221,
    UID_RCB = 8222,
    UID_RESTORE_POINT = 8223,
    UID_RIGHT = 8224,
    UID_NUM_FACTOR = 8225,
    UID_DENOM_FACTOR = 8226,
    UID_SINK_PORT = 8227,
    UID_STREAM_ID = 8228,
    UID_TNR = 8229,
    UID_TOP = 8230,
    UID_TUNING_MODE = 8231,
    UID_WIDTH = 8232,
    UID_NUM_END = 12287,
};

// A key id. Converts freely to and from its number so that it can index the tree's maps directly.
class ItemUID
{
  public:
    constexpr ItemUID(uint32_t uid = UID_NA) : mUid(uid)
    {
    }
    constexpr operator uint32_t() const
    {
        return mUid;
    }

    // Text of the key, owned by the table for the life of the process. An id that no entry carries yields the
    // text of the table's first entry in text order.
    static const char *KeyToString(ItemUID key);
    // Id of the exact text; 0 for a text the table does not hold (and for "na").
    static ItemUID StringToKey(const std::string &text);
    static ItemUID StringToKey(const char *text);
    static ItemUID StringToKey(std::string_view text);
    // Registers a custom key and returns its id. A text already present keeps and returns its id. A
    // registration whose id would reach the marker and numeric ranges is refused with an error and gives 0.
    static ItemUID AddCustomKey(const std::string &text);
    // The same with a status: 0, or -4 when the table is full (key left at 0).
    static int32_t AddCustomKey(const std::string &text, ItemUID &key);
    // Inserts the caller's (text, id) pairs in order; pairs whose text is present are skipped.
    static void AddCustomKeyMap(const std::map<std::string, ItemUID> &keys);
    static bool IsGenericKey(ItemUID key)
    {
        return key > UID_NUM_START && key < UID_NUM_END;
    }
    // ":"-separated text to key path; pieces the table does not hold become 0 and stay in the path.
    static std::vector<ItemUID> StringToPath(const std::string &text);
    // The name the XML reader and the connection builder use for StringToPath.
    static std::vector<ItemUID> StringToKeyPath(const std::string &text)
    {
        return StringToPath(text);
    }
    // "."-joined key texts, for messages.
    static std::string PathToString(const std::vector<ItemUID> &path);

  private:
    uint32_t mUid;
};

// The key table behind ItemUID. Lookups and registrations may run on any thread at the same time: every
// camera of the process shares one table, and graph files are read and graphs built on work items.
class KeyTable
{
  public:
    // Custom ids are the entry count at registration and must stay below this marker.
    static constexpr uint32_t kCustomKeyLimit = UID_GENERIC_KEYS_END;

    // A table holding the built-in keys.
    KeyTable();
    KeyTable(const KeyTable &) = delete;
    KeyTable &operator=(const KeyTable &) = delete;

    // The process-wide table, filled during static initialisation.
    static KeyTable &Instance();

    const char *KeyToString(uint32_t key) const;
    uint32_t StringToKey(std::string_view text) const;
    // 0 and the id (new, or the one the text already has); -4 when the next id would reach the marker.
    int32_t AddCustomKey(std::string_view text, uint32_t &key);
    void AddCustomKeyMap(const std::map<std::string, ItemUID> &keys);
    size_t Size() const;

  private:
    // Caller holds the exclusive lock.
    void InsertLocked(std::string_view text, uint32_t key);

    struct TextHash
    {
        size_t operator()(std::string_view text) const noexcept
        {
            return std::hash<std::string_view>{}(text);
        }
    };

    mutable std::shared_mutex mLock;
    std::map<std::string, uint32_t, std::less<>> mTexts;
    // The same texts hashed, for the lookups every element and attribute of a graph file makes; the views point
    // into mTexts, whose nodes never move.
    std::unordered_map<std::string_view, uint32_t, TextHash> mLookup;
    // Per id the text that comes first in text order, which is the one KeyToString answers.
    std::unordered_map<uint32_t, const std::string *> mIds;
};

} // namespace GQMZ
