#include "ulo/scd/ka_ulo_scd.h"

ka_ulo_scd_state *ka_ulo_scd_init(ka_ulo_tuning *, uint32_t, uint32_t, ka_mkn *)
{
    return nullptr;
}

void ka_ulo_scd_deinit(ka_ulo_scd_state *)
{
}

ka_err ka_ulo_scd_set_tuning(ka_ulo_scd_state *state, ka_ulo_tuning *tuning)
{
    return state != nullptr && tuning != nullptr ? ka_err_none : ka_err_argument;
}
