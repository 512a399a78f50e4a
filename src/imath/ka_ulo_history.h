// History filters: the most recent fixed-width vectors pushed once per frame, filtered on request.
// Modes: 0 moving mean, 1 trimmed moving mean, 2 time-windowed trimmed mean, 3 moving median,
// 4 time-windowed weighted mean, 5 time-windowed mean with weights falling linearly with age.
#pragma once

#include <cstdint>

struct ka_ulo_history;

ka_ulo_history *ka_ulo_history_create_int(int32_t mode, uint32_t depth, const int32_t *initial, uint32_t width);
ka_ulo_history *ka_ulo_history_create_float(int32_t mode, uint32_t depth, const float *initial, uint32_t width);
void ka_ulo_history_destroy(ka_ulo_history *h);

void ka_ulo_history_push_int(ka_ulo_history *h, const int32_t *v, uint64_t timestamp, uint32_t max_age,
                             uint32_t min_count);
void ka_ulo_history_push_float(ka_ulo_history *h, const float *v, uint64_t timestamp, uint32_t max_age,
                               uint32_t min_count);
void ka_ulo_history_push_trimmed_int(ka_ulo_history *h, const int32_t *v, uint64_t timestamp, uint32_t max_age,
                                     uint32_t min_count);
void ka_ulo_history_push_trimmed_float(ka_ulo_history *h, const float *v, uint64_t timestamp, uint32_t max_age,
                                       uint32_t min_count);
void ka_ulo_history_push_windowed_int(ka_ulo_history *h, const int32_t *v, uint64_t timestamp, uint32_t max_age,
                                      uint32_t min_count);
void ka_ulo_history_push_windowed_float(ka_ulo_history *h, const float *v, uint64_t timestamp, uint32_t max_age,
                                        uint32_t min_count);
void ka_ulo_history_push_decaying_int(ka_ulo_history *h, const int32_t *v, uint64_t timestamp, uint32_t max_age,
                                      uint32_t min_count);
void ka_ulo_history_push_decaying_float(ka_ulo_history *h, const float *v, uint64_t timestamp, uint32_t max_age,
                                        uint32_t min_count);
void ka_ulo_history_push_weighted_int(ka_ulo_history *h, const int32_t *v, float weight, uint64_t timestamp,
                                      uint32_t max_age, uint32_t min_count);
void ka_ulo_history_push_weighted_float(ka_ulo_history *h, const float *v, float weight, uint64_t timestamp,
                                        uint32_t max_age, uint32_t min_count);

void ka_ulo_history_get_int(const ka_ulo_history *h, int32_t *out);
void ka_ulo_history_get_float(const ka_ulo_history *h, float *out);
uint32_t ka_ulo_history_get_count(const ka_ulo_history *h);
uint32_t ka_ulo_history_get_depth(const ka_ulo_history *h);
void ka_ulo_history_get_newest_int(const ka_ulo_history *h, int32_t *out);
void ka_ulo_history_get_newest_float(const ka_ulo_history *h, float *out);
void ka_ulo_history_get_oldest_float(const ka_ulo_history *h, float *out);
void ka_ulo_history_mean_abs_diff_int(const ka_ulo_history *h, const int32_t *reference, int32_t *out);
void ka_ulo_history_sum_abs_diff(const ka_ulo_history *h, const float *reference, float *out);

// Both return a history of the new depth keeping the newest entries (the old one is then gone), or the history
// itself, unchanged, when it is null, the depth is 0 or unchanged, or the new one cannot be made.
ka_ulo_history *ka_ulo_history_resize_int(ka_ulo_history *h, uint32_t depth);
ka_ulo_history *ka_ulo_history_resize_float(ka_ulo_history *h, uint32_t depth);
void ka_ulo_history_reset_int(ka_ulo_history *h, const int32_t *initial);
void ka_ulo_history_reset_float(ka_ulo_history *h, const float *initial);
void ka_ulo_history_seed_int(ka_ulo_history *h, const int32_t *initial);
void ka_ulo_history_seed_float(ka_ulo_history *h, const float *initial);
