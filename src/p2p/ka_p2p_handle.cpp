// Handle creation and release, and the platform's program-group operations.
#include "p2p/ka_p2p.h"

#include "cipr/ka_cipr_memory.h"

ka_p2p_handle *ka_p2p_init(ka_p2p_platform platform)
{
    if (platform == 0 || platform == 2)
        return nullptr;
    auto *handle = static_cast<ka_p2p_handle *>(ka_cipr_calloc(1, sizeof(ka_p2p_handle), __func__, __FILE__, __LINE__));
    if (!handle)
        return nullptr;
    handle->platform = platform;
    handle->cache.external = nullptr;
    handle->cache.external_size = 0;
    ka_p2p_init_kernel_param_uuids(handle->kernels);
    ka_p2p_init_kernel_descriptors(handle->kernels);
    if (platform == KA_P2P_PLATFORM_ZEB6)
        handle->pg_ops = *ka_p2p_get_pg_ops_v5();
    handle->pregdc_valid = 0;
    handle->fragments_by_p2p = 0;
    return handle;
}

void ka_p2p_deinit(ka_p2p_handle *handle)
{
    if (!handle)
        return;
    handle->pregdc_valid = 0;
    ka_cipr_free(handle, __func__);
}

uint32_t ka_p2p_get_work_buffer_size(const ka_p2p_handle *)
{
    return KA_P2P_WORK_BUFFER_SIZE;
}

uint32_t ka_p2p_get_decode_cache_size()
{
    return KA_P2P_DECODE_CACHE_SIZE;
}

const char *ka_p2p_get_version()
{
    return "orvex-p2p 1.0 (platforms 1, 3, 4, 5)";
}
