// Scene detection of the 3A library. Until the detector lands its creation gives no state.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_ulo_dsd_state;
struct ka_ulo_stats_store;

ka_ulo_dsd_state *ka_ulo_dsd_init(ka_ulo_stats_store *store);
void ka_ulo_dsd_deinit(ka_ulo_dsd_state *state);
ka_err ka_ulo_dsd_set_tuning(ka_ulo_stats_store *store);
