// The two tone-curve generations of the 3A library. Until they land their creation gives no state; their arena
// sizes are already what a handle reserves for them.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>

struct ka_ulo_tuning;
struct ka_ulo_stats_store;
struct ka_ulo_gbce_state;
struct ka_ulo_gbce_v2_state;

ka_ulo_gbce_state *ka_ulo_gbce_init(ka_arena *arena, ka_ulo_tuning *tuning, ka_ulo_stats_store *store,
                                    ka_mkn *maker_note, const char *record_key);
void ka_ulo_gbce_deinit(ka_ulo_gbce_state *state);
ka_err ka_ulo_gbce_set_tuning(ka_ulo_gbce_state *state, ka_ulo_stats_store *store, ka_ulo_tuning *tuning);
uint32_t ka_ulo_gbce_get_memory_size();

ka_ulo_gbce_v2_state *ka_ulo_gbce_v2_init(ka_arena *arena, ka_ulo_tuning *tuning, ka_ulo_stats_store *store,
                                          ka_mkn *maker_note, const char *record_key);
void ka_ulo_gbce_v2_deinit(ka_ulo_gbce_v2_state *state);
ka_err ka_ulo_gbce_v2_set_tuning(ka_ulo_gbce_v2_state *state, ka_ulo_stats_store *store, ka_ulo_tuning *tuning);
uint32_t ka_ulo_gbce_v2_get_memory_size();
