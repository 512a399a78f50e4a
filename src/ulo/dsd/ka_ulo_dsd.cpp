#include "ulo/dsd/ka_ulo_dsd.h"

ka_ulo_dsd_state *ka_ulo_dsd_init(ka_ulo_stats_store *)
{
    return nullptr;
}

void ka_ulo_dsd_deinit(ka_ulo_dsd_state *)
{
}

ka_err ka_ulo_dsd_set_tuning(ka_ulo_stats_store *)
{
    return ka_err_none;
}
