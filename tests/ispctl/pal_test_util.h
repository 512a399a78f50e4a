// Input-record blobs and run-kernel lists for the parameter-layer object tests.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_context.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace pal_test
{

// Back-to-back input records, each at a multiple of 8 from the start.
class Blob
{
  public:
    // A record of the id's required payload size, zero apart from the words given.
    Blob &add(uint32_t id, std::vector<std::pair<uint32_t, uint32_t>> words = {})
    {
        const int32_t slot = ka_pal_input_slot(id);
        const uint32_t size = slot < 0 ? 8 : ka_pal_input_rows[slot].required_size;
        std::vector<uint8_t> payload(size, 0);
        for (const auto &[offset, value] : words)
        {
            std::memcpy(payload.data() + offset, &value, 4);
        }
        return raw(id, 8 + size, payload);
    }

    // A record with any size field and payload.
    Blob &raw(uint32_t id, uint32_t size_field, const std::vector<uint8_t> &payload)
    {
        const size_t at = bytes_.size();
        bytes_.resize(at + (8 + payload.size() + 7) / 8 * 8, 0);
        std::memcpy(bytes_.data() + at, &id, 4);
        std::memcpy(bytes_.data() + at + 4, &size_field, 4);
        if (!payload.empty())
        {
            std::memcpy(bytes_.data() + at + 8, payload.data(), payload.size());
        }
        return *this;
    }

    // Payload of the n-th record (0 first).
    uint8_t *payload(size_t n)
    {
        size_t at = 0;
        for (size_t i = 0; i < n; ++i)
        {
            uint32_t size = 0;
            std::memcpy(&size, data() + at + 4, 4);
            at += (size + 7) / 8 * 8;
        }
        return data() + at + 8;
    }

    ka_binary_data view()
    {
        storage_.assign((bytes_.size() + 7) / 8, 0);
        std::memcpy(storage_.data(), bytes_.data(), bytes_.size());
        return ka_binary_data{storage_.data(), static_cast<uint32_t>(bytes_.size())};
    }

    uint8_t *data()
    {
        return reinterpret_cast<uint8_t *>(storage_.data());
    }

  private:
    std::vector<uint8_t> bytes_;
    std::vector<uint64_t> storage_;
};

inline ka_isp_vyr_run_kernels Kernel(uint32_t uuid, int32_t enable = 1)
{
    ka_isp_vyr_run_kernels rk{};
    rk.kernel_uuid = uuid;
    rk.enable = enable;
    return rk;
}

inline uint32_t U32(const void *p, uint32_t offset = 0)
{
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t *>(p) + offset, 4);
    return value;
}

inline void SetU32(void *p, uint32_t offset, uint32_t value)
{
    std::memcpy(static_cast<uint8_t *>(p) + offset, &value, 4);
}

inline void *Input(ka_pal_context *context, uint32_t id)
{
    return context->input_ptr[ka_pal_input_slot(id)];
}

} // namespace pal_test
