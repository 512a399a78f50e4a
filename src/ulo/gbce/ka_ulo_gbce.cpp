#include "ulo/gbce/ka_ulo_gbce.h"

ka_ulo_gbce_state *ka_ulo_gbce_init(ka_arena *, ka_ulo_tuning *, ka_ulo_stats_store *, ka_mkn *, const char *)
{
    return nullptr;
}

void ka_ulo_gbce_deinit(ka_ulo_gbce_state *)
{
}

ka_err ka_ulo_gbce_set_tuning(ka_ulo_gbce_state *state, ka_ulo_stats_store *, ka_ulo_tuning *tuning)
{
    return state != nullptr && tuning != nullptr ? ka_err_none : ka_err_argument;
}

uint32_t ka_ulo_gbce_get_memory_size()
{
    return 25400;
}

ka_ulo_gbce_v2_state *ka_ulo_gbce_v2_init(ka_arena *, ka_ulo_tuning *, ka_ulo_stats_store *, ka_mkn *, const char *)
{
    return nullptr;
}

void ka_ulo_gbce_v2_deinit(ka_ulo_gbce_v2_state *)
{
}

ka_err ka_ulo_gbce_v2_set_tuning(ka_ulo_gbce_v2_state *state, ka_ulo_stats_store *, ka_ulo_tuning *tuning)
{
    return state != nullptr && tuning != nullptr ? ka_err_none : ka_err_argument;
}

uint32_t ka_ulo_gbce_v2_get_memory_size()
{
    return 130664;
}
