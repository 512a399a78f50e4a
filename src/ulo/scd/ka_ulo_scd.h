// Scene-change detection of the 3A library. Until the detector lands its creation gives no state.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>

struct ka_ulo_tuning;
struct ka_ulo_scd_state;

ka_ulo_scd_state *ka_ulo_scd_init(ka_ulo_tuning *tuning, uint32_t max_width, uint32_t max_height, ka_mkn *maker_note);
void ka_ulo_scd_deinit(ka_ulo_scd_state *state);
ka_err ka_ulo_scd_set_tuning(ka_ulo_scd_state *state, ka_ulo_tuning *tuning);
