#include "hal/GraphConfigManager.h"

namespace
{
constexpr uint32_t kFirstCustomKeyId = 32769;

// In id order from kFirstCustomKeyId.
constexpr const char *kCustomKeyTexts[] = {"bayer_order",
                                           "analogue_gain",
                                           "csi_port",
                                           "exposure",
                                           "min_fll",
                                           "interlaced",
                                           "hflip",
                                           "link_freq",
                                           "min_llp",
                                           "port_0",
                                           "scaler_pad",
                                           "sensor_name",
                                           "still_post_gdc",
                                           "vflip",
                                           "video0",
                                           "video1",
                                           "video2",
                                           "still0",
                                           "still1",
                                           "still2",
                                           "burst0",
                                           "burst1",
                                           "burst2",
                                           "stilltnr0",
                                           "stilltnr1",
                                           "stilltnr2",
                                           "stillnotnr0",
                                           "stillnotnr1",
                                           "stillnotnr2",
                                           "raw",
                                           "ir0",
                                           "sve_pipe",
                                           "md_pipe_t1",
                                           "md_pipe_t3",
                                           "dpc_pipe_t3",
                                           "rgbir_pipe",
                                           "paf"};
static_assert(sizeof(kCustomKeyTexts) / sizeof(kCustomKeyTexts[0]) == 37);
} // namespace

const std::map<std::string, GQMZ::ItemUID> &GraphConfigManager::CustomKeys()
{
    static const std::map<std::string, GQMZ::ItemUID> keys = [] {
        std::map<std::string, GQMZ::ItemUID> table;
        uint32_t id = kFirstCustomKeyId;
        for (const char *text : kCustomKeyTexts)
            table.emplace(text, GQMZ::ItemUID(id++));
        return table;
    }();
    return keys;
}

void GraphConfigManager::AddCustomKeys()
{
    GQMZ::ItemUID::AddCustomKeyMap(CustomKeys());
}
