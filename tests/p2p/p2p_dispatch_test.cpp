// The kernel ids each kernel-id dispatcher serves, over every id the library knows: a kernel without a module
// function of its own for an operation takes the dispatcher's default: the global black level (kernel 1) has
// param-in sections only, so a program encode through the dispatcher gives zeros and success.
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernels.h"

namespace
{
using Ranges = std::vector<std::pair<int, int>>;

std::set<int> Ids(const Ranges &ranges)
{
    std::set<int> ids;
    for (const auto &[first, last] : ranges)
        for (int id = first; id <= last; ++id)
            ids.insert(id);
    return ids;
}

std::string Listed(const std::set<int> &ids)
{
    std::string text;
    for (int id : ids)
        text += std::to_string(id) + " ";
    return text;
}

// Every kernel id the library knows is served exactly when the table lists it.
void ExpectServed(const char *name, const Ranges &ids, const std::function<bool(const ka_p2p_kernel_module *)> &served)
{
    const std::set<int> wanted = Ids(ids);
    std::set<int> missing, extra;
    for (int id = 0; id < static_cast<int>(KA_P2P_N_KERNELS); ++id)
    {
        const bool is = served(ka_p2p_find_kernel_module(id));
        if (is && wanted.count(id) == 0)
            extra.insert(id);
        if (!is && wanted.count(id) != 0)
            missing.insert(id);
    }
    EXPECT_TRUE(missing.empty()) << name << " lacks " << Listed(missing);
    EXPECT_TRUE(extra.empty()) << name << " also serves " << Listed(extra);
}

TEST(P2pDispatch, EachDispatcherServesItsKernels)
{
    const struct
    {
        const char *name;
        uint8_t kind;
        Ranges ids;
    } cases[] = {
        // The stream crop 146 reads its enable word from slot 95, which only the platforms other than the ZEB6 fill.
        {"param-in encode",
         KA_P2P_SECTION_PARAM_IN,
         {{0, 20},    {22, 26},   {34, 38},   {40, 40},   {43, 49},   {55, 60},   {64, 75},   {85, 97},
          {100, 104}, {106, 111}, {113, 115}, {121, 122}, {125, 126}, {136, 144}, {146, 147}, {151, 155},
          {177, 178}, {191, 192}, {239, 239}, {243, 243}, {245, 245}, {268, 273}, {280, 280}}},
        {"program encode",
         KA_P2P_SECTION_PROGRAM,
         {{2, 4},     {6, 10},    {12, 14},   {16, 16},   {18, 18},   {21, 21},   {23, 23},   {27, 27},
          {35, 37},   {42, 42},   {44, 47},   {50, 54},   {57, 58},   {65, 65},   {67, 67},   {69, 70},
          {73, 73},   {76, 76},   {85, 85},   {87, 89},   {91, 91},   {93, 93},   {95, 95},   {97, 99},
          {102, 102}, {106, 106}, {113, 115}, {125, 126}, {142, 143}, {146, 146}, {151, 154}, {161, 161},
          {178, 179}, {239, 239}, {243, 244}, {268, 268}, {271, 271}, {273, 275}}},
    };
    for (const auto &c : cases)
        ExpectServed(c.name, c.ids, [&](const ka_p2p_kernel_module *m) { return ka_p2p_module_has(m, c.kind); });
    // The grid operations: module functions only.
    const struct
    {
        const char *name;
        bool (*served)(const ka_p2p_kernel_module *);
        Ranges ids;
    } grids[] = {
        {"spatial-in encode",
         [](const ka_p2p_kernel_module *m) { return m->spatial_in_encode != nullptr; },
         {{2, 4}, {6, 8}, {28, 30}, {39, 39}, {41, 41}, {59, 59}, {77, 79}, {112, 115}, {145, 145}, {243, 243}}},
        // The DVS statistics (31 to 33, 116 to 118, 262 to 264) decode through their own form only: the terminal
        // decode sends them there, so the plain form never meets them.
        {"spatial-out decode",
         [](const ka_p2p_kernel_module *m) { return m->spatial_out_decode != nullptr; },
         {{13, 14}, {61, 63}, {68, 68}, {80, 82}, {187, 187}, {240, 242}}},
        {"spatial-out decode (DVS)",
         [](const ka_p2p_kernel_module *m) { return m->spatial_out_decode_ex != nullptr; },
         {{31, 33}, {116, 118}, {262, 264}}},
        {"frame grid",
         [](const ka_p2p_kernel_module *m) { return m->frame_grid != nullptr; },
         {{2, 4},
          {6, 8},
          {13, 14},
          {28, 33},
          {39, 39},
          {41, 41},
          {59, 59},
          {61, 63},
          {68, 68},
          {77, 82},
          {112, 118},
          {145, 145},
          {187, 187},
          {240, 243},
          {262, 264}}},
    };
    for (const auto &c : grids)
        ExpectServed(c.name, c.ids, [&](const ka_p2p_kernel_module *m) { return m != nullptr && c.served(m); });
    uint8_t section[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ka_p2p_program_encode_kernel(nullptr, KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL, 0, nullptr, section,
                                           sizeof(section), nullptr, 0, 1),
              ka_err_none);
    EXPECT_EQ(std::vector<uint8_t>(section, section + 8), std::vector<uint8_t>(8, 0));
}
} // namespace
