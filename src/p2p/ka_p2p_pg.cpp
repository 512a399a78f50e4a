// Program-group descriptors of platform 5 and the ten program-group queries over them.
#include "p2p/ka_p2p.h"

#include "psys/psys_kernel_bitmap.h"

#include <cstring>
#include <iterator>

namespace
{

const int32_t pg182_kernel_ids[39] = {-1,  -1,  -1,  129, -1,  48,  49,  69,  85,  19,  160, 21,  261,
                                      -1,  -1,  75,  76,  -1,  103, 163, 164, 165, 166, 167, 168, 169,
                                      162, 170, 171, 231, 223, 104, 246, 77,  78,  79,  -1,  -1,  112};
const uint32_t pg182_user_param_sizes[5] = {1, 48, 48, 48, 48};
const ka_p2p_user_param_entry pg182_user_params[5] = {
    {16, 1, &pg182_user_param_sizes[0]}, {8, 1, &pg182_user_param_sizes[1]},  {33, 1, &pg182_user_param_sizes[2]},
    {34, 1, &pg182_user_param_sizes[3]}, {35, 1, &pg182_user_param_sizes[4]},
};
const int32_t pg183_kernel_ids[41] = {-1,  -1,  -1,  285, 18,  -1,  49,  -1,  85,  19,  160, 21,  261, -1,
                                      -1,  75,  76,  289, 103, 163, 164, 165, 166, 167, 168, 169, 162, 170,
                                      171, 290, 231, 223, 104, 246, 262, 263, 264, -2,  -3,  112, 265};
const uint32_t pg183_user_param_sizes[6] = {1, 48, 48, 48, 48, 2};
const ka_p2p_user_param_entry pg183_user_params[6] = {
    {16, 1, &pg183_user_param_sizes[0]}, {8, 1, &pg183_user_param_sizes[1]},  {34, 1, &pg183_user_param_sizes[2]},
    {35, 1, &pg183_user_param_sizes[3]}, {36, 1, &pg183_user_param_sizes[4]}, {40, 1, &pg183_user_param_sizes[5]},
};
const int32_t pg185_kernel_ids[59] = {236, 250, 268, 176, 266, 286, 288, 287, 128, 173, 184, 291, 157, 190, 199,
                                      158, 200, 276, 277, 279, 259, 217, 220, 222, 260, 218, 219, 232, 209, 210,
                                      188, 189, 201, 202, 247, 151, 154, 152, 258, 257, 256, 172, -1,  -1,  -1,
                                      -2,  268, 267, -3,  -3,  -3,  -3,  -3,  -3,  200, 190, 187, -1,  -2};
const uint32_t pg185_user_param_sizes[16] = {48, 48, 48, 52, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 48, 52};
const ka_p2p_user_param_entry pg185_user_params[16] = {
    {13, 1, &pg185_user_param_sizes[0]},  {16, 1, &pg185_user_param_sizes[1]},  {14, 1, &pg185_user_param_sizes[2]},
    {4, 1, &pg185_user_param_sizes[3]},   {9, 1, &pg185_user_param_sizes[4]},   {30, 1, &pg185_user_param_sizes[5]},
    {31, 1, &pg185_user_param_sizes[6]},  {6, 1, &pg185_user_param_sizes[7]},   {0, 1, &pg185_user_param_sizes[8]},
    {8, 1, &pg185_user_param_sizes[9]},   {11, 1, &pg185_user_param_sizes[10]}, {12, 1, &pg185_user_param_sizes[11]},
    {38, 1, &pg185_user_param_sizes[12]}, {39, 1, &pg185_user_param_sizes[13]}, {41, 1, &pg185_user_param_sizes[14]},
    {2, 1, &pg185_user_param_sizes[15]},
};
const int32_t pg187_kernel_ids[100] = {
    -1,  -1,  -1,  285, 18,  -1,  49,  -1,  85,  19,  160, 21,  261, -1,  -1,  75,  76,  289, 103, 163,
    164, 165, 166, 167, 168, 169, 162, 170, 171, 290, 231, 223, 104, 246, 262, 263, 264, 112, -1,  -1,
    236, 250, 268, 176, 266, 286, 288, 287, 128, 173, 184, 291, 157, 190, 199, 158, 200, 203, 204, 206,
    259, 217, 220, 222, 260, 218, 219, 232, 209, 210, 188, 189, 201, 202, 247, 151, 154, 152, 258, 257,
    256, 172, -1,  -1,  -1,  -2,  268, 267, -3,  -3,  -3,  -3,  -3,  200, 190, 187, -3,  -1,  -2,  265};
const uint32_t pg187_user_param_sizes[23] = {48, 48, 48, 52, 8,  8, 8, 8, 8,  8,  8, 8,
                                             8,  48, 48, 48, 48, 1, 8, 8, 48, 52, 2};
const ka_p2p_user_param_entry pg187_user_params[23] = {
    {53, 1, &pg187_user_param_sizes[0]},  {56, 1, &pg187_user_param_sizes[1]},  {54, 1, &pg187_user_param_sizes[2]},
    {44, 1, &pg187_user_param_sizes[3]},  {49, 1, &pg187_user_param_sizes[4]},  {70, 1, &pg187_user_param_sizes[5]},
    {71, 1, &pg187_user_param_sizes[6]},  {46, 1, &pg187_user_param_sizes[7]},  {40, 1, &pg187_user_param_sizes[8]},
    {48, 1, &pg187_user_param_sizes[9]},  {51, 1, &pg187_user_param_sizes[10]}, {52, 1, &pg187_user_param_sizes[11]},
    {3, 1, &pg187_user_param_sizes[12]},  {8, 1, &pg187_user_param_sizes[13]},  {34, 1, &pg187_user_param_sizes[14]},
    {35, 1, &pg187_user_param_sizes[15]}, {36, 1, &pg187_user_param_sizes[16]}, {16, 1, &pg187_user_param_sizes[17]},
    {78, 1, &pg187_user_param_sizes[18]}, {79, 1, &pg187_user_param_sizes[19]}, {81, 1, &pg187_user_param_sizes[20]},
    {42, 1, &pg187_user_param_sizes[21]}, {99, 1, &pg187_user_param_sizes[22]},
};
const int32_t pg188_kernel_ids[9] = {-1, 181, 207, 208, -1, -1, -1, -1, -1};
const uint32_t pg188_user_param_sizes[3] = {20, 20, 20};
const ka_p2p_user_param_entry pg188_user_params[3] = {
    {1, 1, &pg188_user_param_sizes[0]},
    {2, 1, &pg188_user_param_sizes[1]},
    {3, 1, &pg188_user_param_sizes[2]},
};
const int32_t pg189_kernel_ids[14] = {159, 181, 207, 208, 185, -1, -1, -1, -1, -1, 185, -1, 185, -1};
const uint32_t pg189_user_param_sizes[4] = {56, 20, 20, 20};
const ka_p2p_user_param_entry pg189_user_params[4] = {
    {0, 1, &pg189_user_param_sizes[0]},
    {1, 1, &pg189_user_param_sizes[1]},
    {2, 1, &pg189_user_param_sizes[2]},
    {3, 1, &pg189_user_param_sizes[3]},
};
const int32_t pg196_kernel_ids[9] = {159, 181, 207, 208, -1, -1, -1, -1, -1};
const uint32_t pg196_user_param_sizes[4] = {56, 20, 20, 20};
const ka_p2p_user_param_entry pg196_user_params[4] = {
    {0, 1, &pg196_user_param_sizes[0]},
    {1, 1, &pg196_user_param_sizes[1]},
    {2, 1, &pg196_user_param_sizes[2]},
    {3, 1, &pg196_user_param_sizes[3]},
};
const int32_t pg198_kernel_ids[51] = {236, 250, 268, 176, 266, 196, 197, 198, 285, 18,  173, 283, 282,
                                      281, 284, 157, 175, 190, 199, 158, 200, 276, 277, 278, 279, 217,
                                      220, 221, 222, 232, 247, 151, 154, 152, 153, 172, -1,  -1,  -1,
                                      -2,  268, 267, -3,  -3,  -3,  -3,  200, 190, 187, -1,  -2};
const uint32_t pg198_user_param_sizes[14] = {48, 48, 48, 52, 8, 8, 8, 8, 8, 8, 8, 8, 48, 52};
const ka_p2p_user_param_entry pg198_user_params[14] = {
    {17, 1, &pg198_user_param_sizes[0]},  {20, 1, &pg198_user_param_sizes[1]},  {18, 1, &pg198_user_param_sizes[2]},
    {4, 1, &pg198_user_param_sizes[3]},   {10, 1, &pg198_user_param_sizes[4]},  {6, 1, &pg198_user_param_sizes[5]},
    {0, 1, &pg198_user_param_sizes[6]},   {8, 1, &pg198_user_param_sizes[7]},   {9, 1, &pg198_user_param_sizes[8]},
    {11, 1, &pg198_user_param_sizes[9]},  {15, 1, &pg198_user_param_sizes[10]}, {16, 1, &pg198_user_param_sizes[11]},
    {35, 1, &pg198_user_param_sizes[12]}, {2, 1, &pg198_user_param_sizes[13]},
};

// Routing keys of the routed groups: each key selects one route, a list of kernel-index paths in processing
// order. The statistics paths start at the input kernel and pass the group's data-movement kernels.
const ka_qmz_routing_bitmap key_bits_1_2_5_6 = {{0x66, 0, 0, 0, 0}};
const ka_qmz_routing_bitmap key_bits_0_3_4_7 = {{0x99, 0, 0, 0, 0}};
const ka_qmz_routing_bitmap key_bit_0 = {{0x01, 0, 0, 0, 0}};

const uint32_t pg183_main_a[] = {31, 37, 3, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                 29, 32, 6, 8,  39, 10, 9,  12, 11, 30, 33, 40, 38};
const uint32_t pg183_main_b[] = {31, 37, 3,  4, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                 28, 29, 32, 6, 8,  39, 10, 9,  12, 11, 30, 33, 40, 38};
const uint32_t psa_stats[] = {9, 15, 16, 34, 35, 36};
const ka_p2p_kernel_chain pg183_chains_a[] = {{std::size(pg183_main_a), pg183_main_a},
                                              {std::size(psa_stats), psa_stats}};
const ka_p2p_kernel_chain pg183_chains_b[] = {{std::size(pg183_main_b), pg183_main_b},
                                              {std::size(psa_stats), psa_stats}};
const ka_p2p_kernel_chain_set pg183_chain_sets[] = {{&key_bits_1_2_5_6, 2, pg183_chains_a},
                                                    {&key_bits_0_3_4_7, 2, pg183_chains_b}};

// Program group 187 carries the kernels of 183 at indices 0 to 39 (its data movers and the last two kernels
// moved) and the input-system kernels of 185 from index 40.
const uint32_t pg187_main_a[] = {31, 85, 3, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                 29, 32, 6, 8,  37, 10, 9,  12, 11, 30, 33, 99, 88};
const uint32_t pg187_main_b[] = {31, 85, 3,  4, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                 28, 29, 32, 6, 8,  37, 10, 9,  12, 11, 30, 33, 99, 88};
const uint32_t pg187_isa[] = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                              55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69,
                              70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 86, 87, 89};
const uint32_t pg187_isa_stats[] = {40, 98, 93, 94, 95, 96};
const ka_p2p_kernel_chain pg187_chains_a[] = {{std::size(pg187_isa), pg187_isa},
                                              {std::size(pg187_isa_stats), pg187_isa_stats},
                                              {std::size(pg187_main_a), pg187_main_a},
                                              {std::size(psa_stats), psa_stats}};
const ka_p2p_kernel_chain pg187_chains_b[] = {{std::size(pg187_isa), pg187_isa},
                                              {std::size(pg187_isa_stats), pg187_isa_stats},
                                              {std::size(pg187_main_b), pg187_main_b},
                                              {std::size(psa_stats), psa_stats}};
const ka_p2p_kernel_chain_set pg187_chain_sets[] = {{&key_bits_1_2_5_6, 4, pg187_chains_a},
                                                    {&key_bits_0_3_4_7, 4, pg187_chains_b}};

const uint32_t pg185_isa[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                              15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                              30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 46, 47, 48};
const uint32_t pg185_isa_stats[] = {0, 45, 54, 55, 56, 49};
const ka_p2p_kernel_chain pg185_chains[] = {{std::size(pg185_isa), pg185_isa},
                                            {std::size(pg185_isa_stats), pg185_isa_stats}};
const ka_p2p_kernel_chain_set pg185_chain_sets[] = {{&key_bit_0, 2, pg185_chains}};

const uint32_t pg198_isa[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                              20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 40, 41, 42};
const uint32_t pg198_isa_stats[] = {0, 39, 46, 47, 48, 43};
const ka_p2p_kernel_chain pg198_chains[] = {{std::size(pg198_isa), pg198_isa},
                                            {std::size(pg198_isa_stats), pg198_isa_stats}};
const ka_p2p_kernel_chain_set pg198_chain_sets[] = {{&key_bit_0, 2, pg198_chains}};

#define PG_DESC(id, chains, chain_count)                                                                               \
    {                                                                                                                  \
        id, std::size(pg##id##_kernel_ids), 0, std::size(pg##id##_user_params), pg##id##_kernel_ids, nullptr,          \
            pg##id##_user_params, chain_count, chains                                                                  \
    }

const ka_p2p_pg_desc pg1_desc = {1, KA_P2P_N_KERNELS, 0, 0, nullptr, nullptr, nullptr, 0, nullptr};
const ka_p2p_pg_desc pg182_desc = PG_DESC(182, nullptr, 0);
const ka_p2p_pg_desc pg183_desc = PG_DESC(183, pg183_chain_sets, std::size(pg183_chain_sets));
const ka_p2p_pg_desc pg185_desc = PG_DESC(185, pg185_chain_sets, std::size(pg185_chain_sets));
const ka_p2p_pg_desc pg187_desc = PG_DESC(187, pg187_chain_sets, std::size(pg187_chain_sets));
const ka_p2p_pg_desc pg188_desc = PG_DESC(188, nullptr, 0);
const ka_p2p_pg_desc pg189_desc = PG_DESC(189, nullptr, 0);
const ka_p2p_pg_desc pg196_desc = PG_DESC(196, nullptr, 0);
const ka_p2p_pg_desc pg198_desc = PG_DESC(198, pg198_chain_sets, std::size(pg198_chain_sets));

// Parameter slot of the TNR 6.0 record, whose first word switches the TNR kernels of group 189 on.
constexpr uint32_t TNR_6_0_SLOT = 115;

uint32_t get_init_entry_count(uint32_t pg_id)
{
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    return d ? d->init_entry_count : 0;
}

int32_t get_init_entry(uint32_t pg_id, uint32_t kernel_index)
{
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    if (!d || kernel_index >= d->kernel_count)
        return -2;
    if (d->init_entry_count == 0 || !d->init_entries)
        return -1;
    return static_cast<int32_t>(d->init_entries[kernel_index]);
}

uint32_t get_kernel_count(uint32_t pg_id)
{
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    return d ? d->kernel_count : 0;
}

ka_p2p_kernel_id get_kernel_id(uint32_t pg_id, uint32_t kernel_index)
{
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    if (!d || kernel_index >= d->kernel_count)
        return KA_P2P_KERNEL_ID_UNKNOWN;
    return d->kernel_ids ? d->kernel_ids[kernel_index] : static_cast<ka_p2p_kernel_id>(kernel_index);
}

uint32_t get_user_param_kernel_count(uint32_t pg_id)
{
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    return d ? d->user_param_kernel_count : 0;
}

uint32_t get_user_param_section_count(uint32_t pg_id, uint32_t entry)
{
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    if (!d || !d->user_params || entry >= d->user_param_kernel_count)
        return 0;
    return d->user_params[entry].section_count;
}

int32_t get_user_param_kernel_index(uint32_t pg_id, uint32_t entry)
{
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    if (!d || !d->user_params || entry >= d->user_param_kernel_count)
        return -1;
    const uint32_t index = d->user_params[entry].kernel_index;
    return index < d->kernel_count ? static_cast<int32_t>(index) : -1;
}

const ka_p2p_user_param_entry *get_user_param_table(uint32_t pg_id)
{
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    return d ? d->user_params : nullptr;
}

ka_qmz_kernel_bitmap get_extra_kernel_bitmap(uint32_t pg_id, const ka_p2p_param_table *params)
{
    ka_qmz_kernel_bitmap bitmap = ka_qmz_kernel_bitmap_clear();
    if (pg_id != 189 || !params || !params->slots[TNR_6_0_SLOT])
        return bitmap;
    uint32_t first;
    std::memcpy(&first, params->slots[TNR_6_0_SLOT], sizeof first);
    if (first != 0)
        for (uint32_t k = 9; k <= 12; ++k)
            bitmap = ka_qmz_kernel_bitmap_set(bitmap, k);
    return bitmap;
}

const ka_p2p_kernel_chain_set *get_kernel_chains(uint32_t pg_id, ka_qmz_routing_bitmap key)
{
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    if (!d || !d->kernel_chains)
        return nullptr;
    for (uint32_t i = 0; i < d->kernel_chain_set_count; ++i)
        if (d->kernel_chains[i].key && ka_qmz_routing_bitmap_is_equal(*d->kernel_chains[i].key, key))
            return &d->kernel_chains[i];
    return nullptr;
}

const ka_p2p_pg_ops pg_ops_v5 = {get_init_entry_count,
                                 get_init_entry,
                                 get_kernel_count,
                                 get_kernel_id,
                                 get_user_param_kernel_count,
                                 get_user_param_section_count,
                                 get_user_param_kernel_index,
                                 get_user_param_table,
                                 get_extra_kernel_bitmap,
                                 get_kernel_chains};

} // namespace

#define KA_P2P_PG_DESC_GETTER(id)                                                                                      \
    const ka_p2p_pg_desc *ka_p2p_get_pg_desc_##id()                                                                    \
    {                                                                                                                  \
        return &pg##id##_desc;                                                                                         \
    }
KA_P2P_PG_DESC_GETTER(182)
KA_P2P_PG_DESC_GETTER(183)
KA_P2P_PG_DESC_GETTER(185)
KA_P2P_PG_DESC_GETTER(187)
KA_P2P_PG_DESC_GETTER(188)
KA_P2P_PG_DESC_GETTER(189)
KA_P2P_PG_DESC_GETTER(196)
KA_P2P_PG_DESC_GETTER(198)
#undef KA_P2P_PG_DESC_GETTER

const ka_p2p_pg_desc *ka_p2p_get_pg_desc(uint32_t pg_id)
{
    static const struct
    {
        uint32_t id;
        const ka_p2p_pg_desc *(*get)();
    } getters[] = {{182, ka_p2p_get_pg_desc_182}, {183, ka_p2p_get_pg_desc_183}, {185, ka_p2p_get_pg_desc_185},
                   {187, ka_p2p_get_pg_desc_187}, {188, ka_p2p_get_pg_desc_188}, {189, ka_p2p_get_pg_desc_189},
                   {196, ka_p2p_get_pg_desc_196}, {198, ka_p2p_get_pg_desc_198}};
    if (pg_id == 1)
        return &pg1_desc;
    for (const auto &g : getters)
        if (g.id == pg_id)
            return g.get();
    return nullptr;
}

const ka_p2p_pg_ops *ka_p2p_get_pg_ops_v5()
{
    return &pg_ops_v5;
}
