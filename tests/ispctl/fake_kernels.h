// A kernel layer of a few records for running the parameter-layer object without real kernels: record sizes
// by uuid, layouts that write the header as the real ones do, and computes that log what they saw and fail
// where a test says so.
#pragma once

#include "ispctl/ka_pal.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_record.h"

#include <cstdint>
#include <map>
#include <vector>

namespace fake
{

struct computed
{
    uint32_t uuid;
    int32_t enable; // as the kernel saw it
    const ka_isp_vyr_run_kernels *entry;
};

struct state
{
    // Records in layout order of the complete buffer; the call-info record is always first.
    std::vector<std::pair<uint32_t, uint32_t>> records;
    std::map<uint32_t, int32_t> failures;
    std::vector<computed> log;
    std::map<uint32_t, uint8_t *> payloads;
    int32_t lca_result = 0;
    std::vector<const void *> lca_cmc;
    std::vector<const ka_pal_lca_1_0_input *> lca_tuning;
};

inline state &current()
{
    static state s;
    return s;
}

inline uint32_t record_size(int32_t uuid)
{
    for (const auto &[u, size] : current().records)
    {
        if (u == static_cast<uint32_t>(uuid))
        {
            return size;
        }
    }
    return 0;
}

inline uint32_t full_size()
{
    uint32_t total = 0;
    for (const auto &record : current().records)
    {
        total += record.second;
    }
    return total;
}

inline void layout(ka_pal_context *, uint8_t **cursor, int32_t uuid)
{
    const uint32_t size = record_size(uuid);
    if (size == 0)
    {
        return;
    }
    ka_pal_write_record_header(*cursor, static_cast<uint32_t>(uuid), size);
    current().payloads[static_cast<uint32_t>(uuid)] = *cursor + ka_pal_record_header_size;
    *cursor += size;
}

inline void layout_all(ka_pal_context *context, uint8_t **cursor)
{
    for (const auto &record : current().records)
    {
        layout(context, cursor, static_cast<int32_t>(record.first));
    }
}

// A computed record's payload holds the uuid and how many computes it has seen.
inline int32_t compute(ka_pal_context *, const ka_isp_vyr_run_kernels *rk)
{
    state &s = current();
    s.log.push_back({rk->kernel_uuid, rk->enable, rk});
    uint8_t *payload = s.payloads[rk->kernel_uuid];
    uint32_t count = 0;
    std::memcpy(&count, payload + 4, 4);
    ++count;
    std::memcpy(payload, &rk->kernel_uuid, 4);
    std::memcpy(payload + 4, &count, 4);
    const auto failure = s.failures.find(rk->kernel_uuid);
    return failure == s.failures.end() ? 0 : failure->second;
}

inline int32_t compute_all(ka_pal_context *, uint32_t *failed)
{
    state &s = current();
    for (const auto &record : s.records)
    {
        s.log.push_back({record.first, -1, nullptr});
        if (const auto failure = s.failures.find(record.first); failure != s.failures.end())
        {
            *failed = record.first;
            return failure->second;
        }
    }
    return 0;
}

inline int32_t compute_lca(const ka_isp_vyr_run_kernels *rk, const ka_pal_lca_1_0_input *tuning, void *cmc,
                           void *payload)
{
    state &s = current();
    s.log.push_back({rk->kernel_uuid, rk->enable, rk});
    s.lca_cmc.push_back(cmc);
    s.lca_tuning.push_back(tuning);
    std::memset(payload, 0x11, 8);
    return s.lca_result;
}

inline const ka_pal_operations operations = {&record_size, &full_size,   &layout,     &layout_all,
                                             &compute,     &compute_all, &compute_lca};

} // namespace fake
