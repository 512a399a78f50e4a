/*
 * Init yields no state, so set_tuning and write_ulod return ka_err_argument when handed its null
 * result; neither reads the tuning nor adds a record.
 */
#include "ulo/af/ka_ulo_af.h"

ka_ulo_af_state *ka_ulo_af_init(ka_ulo_tuning *, const ka_binary_data *, ka_mkn *, const char *)
{
    return nullptr;
}

void ka_ulo_af_deinit(ka_ulo_af_state *)
{
}

ka_err ka_ulo_af_set_tuning(ka_ulo_af_state *state, ka_ulo_tuning *tuning)
{
    return state != nullptr && tuning != nullptr ? ka_err_none : ka_err_argument;
}

ka_err ka_ulo_af_write_ulod(ka_ulo_af_state *state, ka_mkn *ulod)
{
    return state != nullptr && ulod != nullptr ? ka_err_none : ka_err_argument;
}
