// Kernel names and the kernel records written at handle creation.
#include "p2p/ka_p2p.h"

#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/ka_p2p_tables.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <initializer_list>

namespace
{

struct section
{
    uint16_t size;
    bool always;
};

void set_param_in(ka_p2p_kernel_desc &k, std::initializer_list<section> sections)
{
    for (const section &s : sections)
    {
        k.param_in_sizes[k.param_in_count] = s.size;
        k.param_in_always[k.param_in_count] = s.always;
        ++k.param_in_count;
    }
}

void set_program(ka_p2p_kernel_desc &k, std::initializer_list<section> sections)
{
    for (const section &s : sections)
    {
        k.program_sizes[k.program_count] = s.size;
        k.program_always[k.program_count] = s.always;
        ++k.program_count;
    }
}

void set_spatial_in(ka_p2p_kernel_desc &k, uint16_t count, uint16_t element_size)
{
    k.spatial_in_count = count;
    for (uint16_t i = 0; i < count; ++i)
        k.spatial_in_element_sizes[i] = element_size;
}

void set_spatial_out(ka_p2p_kernel_desc &k, uint16_t count, uint16_t element_size)
{
    k.spatial_out_count = count;
    for (uint16_t i = 0; i < count; ++i)
        k.spatial_out_element_sizes[i] = element_size;
}

} // namespace

const char *ka_p2p_kernel_id_to_string(ka_p2p_kernel_id id)
{
    switch (id)
    {
    case KA_P2P_KERNEL_ID_UNKNOWN:
        return "KA_P2P_KERNEL_ID_UNKNOWN";
    case KA_P2P_KERNEL_ID_UNKNOWN_GET:
        return "KA_P2P_KERNEL_ID_UNKNOWN_GET";
    case KA_P2P_KERNEL_ID_UNKNOWN_PUT:
        return "KA_P2P_KERNEL_ID_UNKNOWN_PUT";
    default:
        if (id >= 0 && id < static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
            return ka_p2p_kernel_names[id];
        return "INVALID_P2P_KERNEL_ID";
    }
}

void ka_p2p_init_kernel_param_uuids(ka_p2p_kernel_desc *kernels)
{
    if (!kernels)
        return;
    for (const ka_p2p_dependency_list &list : ka_p2p_dependency_lists)
        for (uint32_t i = 0; i < list.kernel_count; ++i)
        {
            ka_p2p_kernel_desc &k = kernels[list.kernels[i]];
            k.dependency_count = list.uuid_count;
            for (uint32_t u = 0; u < list.uuid_count; ++u)
                k.dependency_uuids[u] = list.uuids[u];
        }
}

namespace
{

void run_registrations(ka_p2p_kernel_desc *kernels, bool before_core_records)
{
    for (const ka_p2p_kernel_registration *r = ka_p2p_kernel_registrations; r->init; ++r)
        if (r->before_core_records == before_core_records)
            for (ka_p2p_kernel_id id = r->first; id <= r->last; ++id)
                if (id >= 0 && id < static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
                    r->init(id, &kernels[id]);
}

} // namespace

void ka_p2p_init_kernel_descriptors(ka_p2p_kernel_desc *kernels)
{
    if (!kernels)
        return;
    run_registrations(kernels, true);
    for (ka_p2p_kernel_id id : {KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0, KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_1,
                                KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_2})
    {
        set_param_in(kernels[id], {{4, false}});
        set_program(kernels[id], {{8, false}});
        set_spatial_in(kernels[id], id == KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_2 ? 8 : 4, 4);
    }
    ka_p2p_kernel_desc &demosaic = kernels[KA_P2P_PSYS_KERNEL_ID_DEMOSAIC_DEMOSAIC];
    set_param_in(demosaic, {{48, false}});
    set_program(demosaic, {{4, true}});
    demosaic.fragment_param_size = 8;
    set_param_in(kernels[KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS], {{4, true}, {24, false}});
    set_program(kernels[KA_P2P_PSYS_KERNEL_ID_YUV1_SPLITTER], {{4, true}});
    set_param_in(kernels[KA_P2P_PSYS_KERNEL_ID_ACM_ACM], {{4, true}, {856, false}});
    set_param_in(kernels[KA_P2P_PSYS_KERNEL_ID_DVS_2_YBIN], {{4, true}});
    set_program(kernels[KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS], {{52, true}});
    for (ka_p2p_kernel_id id = KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_IN; id <= KA_P2P_PSYS_KERNEL_ID_DVS_2_L2_IN; ++id)
        set_spatial_in(kernels[id], 1, 40);
    for (ka_p2p_kernel_id id = KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT; id <= KA_P2P_PSYS_KERNEL_ID_DVS_2_L2_OUT; ++id)
        set_spatial_out(kernels[id], 1, 40);
    ka_p2p_kernel_desc &gammastar = kernels[KA_P2P_PSYS_KERNEL_ID_GAMMASTAR];
    set_param_in(gammastar, {{200, true}});
    set_program(gammastar, {{8, true}});
    gammastar.fragment_param_size = 48;
    set_param_in(kernels[KA_P2P_PSYS_KERNEL_ID_GLTM], {{4, true}, {56, false}, {768, false}});
    set_param_in(kernels[KA_P2P_PSYS_KERNEL_ID_GLIM], {{4, true}, {36, false}, {768, false}});
    // The grid kernel has no program section of its own but its first one is always laid out.
    ka_p2p_kernel_desc &grid = kernels[KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID];
    grid.program_always[0] = 1;
    set_spatial_in(grid, 1, 44);
    for (ka_p2p_kernel_id id = KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT; id <= KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L2_OUT; ++id)
        set_spatial_out(kernels[id], 1, 16);
    const uint16_t dvs_stats_sizes[3] = {6160, 4800, 3400};
    for (uint32_t level = 0; level < 3; ++level)
    {
        ka_p2p_kernel_desc &k = kernels[KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0 + level];
        set_program(k, {{dvs_stats_sizes[level], false}});
        set_spatial_out(k, 1, 16);
        k.param_out_count = 1;
        k.param_out_size = dvs_stats_sizes[level];
    }
    ka_p2p_kernel_desc &blc_grid = kernels[KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB];
    set_param_in(blc_grid, {{4, false}});
    set_program(blc_grid, {{8, false}});
    blc_grid.fragment_param_size = 52;

    run_registrations(kernels, false);
}

const ka_p2p_record_entry *ka_p2p_get_kernel_param_record(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    if (!handle || id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
        return nullptr;
    const ka_p2p_kernel_desc &k = handle->kernels[id];
    const uint32_t count = k.dependency_count <= KA_P2P_MAX_DEPENDENCIES ? k.dependency_count : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const ka_p2p_record_entry *r = ka_p2p_find_param_record(&handle->records, k.dependency_uuids[i]))
            return r;
    return nullptr;
}
