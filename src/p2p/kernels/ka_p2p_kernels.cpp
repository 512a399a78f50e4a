#include "p2p/kernels/ka_p2p_kernels.h"

const ka_p2p_kernel_registration ka_p2p_kernel_registrations[] = {
    {-1, -1, nullptr},
};

const ka_p2p_kernel_module ka_p2p_kernel_modules[] = {
    {.first = -1, .last = -1},
};

const ka_p2p_scaler_geometry ka_p2p_scaler_geometry_ops = {};

const ka_p2p_kernel_module *ka_p2p_find_kernel_module(ka_p2p_kernel_id id)
{
    if (id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
        return nullptr;
    // Built once from the list so that each dispatch is one index.
    static const auto *const by_id = [] {
        static const ka_p2p_kernel_module *table[KA_P2P_N_KERNELS] = {};
        for (const ka_p2p_kernel_module *m = ka_p2p_kernel_modules; m->first >= 0; ++m)
            for (ka_p2p_kernel_id k = m->first; k <= m->last && k < static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS);
                 ++k)
                if (!table[k])
                    table[k] = m;
        return table;
    }();
    return by_id[id];
}
