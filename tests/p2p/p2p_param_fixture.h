// Parameter record buffers for the parameter-to-payload tests and benchmark: records are written from a list of
// {uuid, payload size}, where a size of -1 takes the exact size the library requires for that uuid.
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

struct p2p_record_spec
{
    uint32_t uuid;
    int64_t payload_size = -1;
    uint8_t enable = 1;
    uint16_t width = 0;
    uint16_t height = 0;
};

class p2p_param_buffer
{
  public:
    p2p_param_buffer() = default;
    p2p_param_buffer(std::initializer_list<p2p_record_spec> records)
    {
        for (const p2p_record_spec &r : records)
            add(r);
    }
    explicit p2p_param_buffer(const std::vector<p2p_record_spec> &records)
    {
        for (const p2p_record_spec &r : records)
            add(r);
    }

    // Returns the record's index in this buffer.
    size_t add(const p2p_record_spec &r)
    {
        int64_t payload = r.payload_size;
        if (payload < 0)
        {
            uint32_t exact = 0;
            payload = ka_p2p_param_slot(KA_P2P_PLATFORM_ZEB6, r.uuid, &exact) >= 0 ? exact : 8;
        }
        const size_t offset = bytes_.size();
        const uint32_t size = static_cast<uint32_t>(payload + KA_P2P_RECORD_HEADER_SIZE);
        bytes_.resize(offset + size, 0);
        put<uint32_t>(offset, r.uuid);
        put<uint32_t>(offset + 4, size);
        bytes_[offset + 8] = 1;
        bytes_[offset + KA_P2P_RECORD_ENABLE_OFFSET] = r.enable;
        put<uint16_t>(offset + KA_P2P_RECORD_WIDTH_OFFSET, r.width);
        put<uint16_t>(offset + KA_P2P_RECORD_HEIGHT_OFFSET, r.height);
        offsets_.push_back(offset);
        return offsets_.size() - 1;
    }

    // A u32 of the payload of the first record of that uuid.
    void set_u32(uint32_t uuid, uint32_t payload_offset, uint32_t value)
    {
        put<uint32_t>(payload_of(uuid) + payload_offset, value);
    }
    void set_u32_at(size_t record, uint32_t payload_offset, uint32_t value)
    {
        put<uint32_t>(offsets_.at(record) + KA_P2P_RECORD_HEADER_SIZE + payload_offset, value);
    }
    // Overwrites the size field of a record (to make it wrong).
    void set_size_field(size_t record, uint32_t size)
    {
        put<uint32_t>(offsets_.at(record) + 4, size);
    }

    ka_p2p_param_buffer desc() const
    {
        return {bytes_.data(), static_cast<uint32_t>(bytes_.size())};
    }
    const uint8_t *record(size_t index) const
    {
        return bytes_.data() + offsets_.at(index);
    }
    size_t count() const
    {
        return offsets_.size();
    }
    std::vector<uint8_t> &bytes()
    {
        return bytes_;
    }

  private:
    size_t payload_of(uint32_t uuid) const
    {
        for (size_t o : offsets_)
        {
            uint32_t u;
            std::memcpy(&u, bytes_.data() + o, 4);
            if (u == uuid)
                return o + KA_P2P_RECORD_HEADER_SIZE;
        }
        return bytes_.size(); // out of range: vector::at-style failure below
    }
    template <typename T> void put(size_t offset, T value)
    {
        if (offset + sizeof(T) <= bytes_.size())
            std::memcpy(bytes_.data() + offset, &value, sizeof(T));
    }

    std::vector<uint8_t> bytes_;
    std::vector<size_t> offsets_;
};

// The records of a complete frame: every uuid the library knows with its exact size, the debug record, and
// records of the parameter layer's other kernels, 381 in all.
inline std::vector<p2p_record_spec> p2p_complete_record_list()
{
    std::vector<p2p_record_spec> list;
    for (uint32_t i = 0; i < KA_P2P_N_PARAM_UUIDS; ++i)
    {
        uint32_t uuid = 0;
        ka_p2p_param_uuid_at(i, &uuid, nullptr);
        list.push_back({uuid});
    }
    list.push_back({KA_P2P_DEBUG_INFO_UUID, 8});
    for (uint32_t uuid = 100; list.size() < 381; ++uuid)
        if (ka_p2p_param_slot(KA_P2P_PLATFORM_ZEB6, uuid, nullptr) < 0 && uuid != KA_P2P_DEBUG_INFO_UUID)
            list.push_back({uuid, 64 + (uuid % 7) * 8});
    return list;
}

// The input-side records of a frame as the parameter layer writes them: every stream crop enabled over the whole
// frame, the downscalers at 1:1 with the frame as their output. Zero records would crop a multi-fragment frame
// to a negative window, which the crop kernels refuse.
inline constexpr uint32_t p2p_crop_record_uuids[] = {38128, 3437,  34076, 9082,  33476, 64756, 9544,  49322,
                                                     12123, 44733, 1739,  40056, 46549, 45913, 42698, 54005};

// The gamma-star grid of `columns` x `rows` points on 64-pixel blocks, enabled, point n numbered n + 1 in its first
// word.
inline void p2p_set_gammastar_points(p2p_param_buffer &buffer, uint32_t columns, uint32_t rows)
{
    buffer.set_u32(42751, 0, 1);
    buffer.set_u32(42751, 56, rows);
    buffer.set_u32(42751, 60, columns);
    buffer.set_u32(42751, 320, 6);
    for (uint32_t n = 0; n < columns * rows; ++n)
        buffer.set_u32(42751, 576 + 44 * n, n + 1);
}

// The grid as the parameter layer lays it over a frame: one more point than blocks on each axis.
inline void p2p_set_gammastar_grid(p2p_param_buffer &buffer, uint32_t width, uint32_t height)
{
    p2p_set_gammastar_points(buffer, (width + 63) / 64 + 1, (height + 63) / 64 + 1);
}

inline void p2p_set_front_records(p2p_param_buffer &buffer, uint32_t width, uint32_t height)
{
    for (uint32_t uuid : p2p_crop_record_uuids)
    {
        buffer.set_u32(uuid, 0, 1);
        buffer.set_u32(uuid, 12, width - 1);
        buffer.set_u32(uuid, 16, height - 1);
    }
    for (uint32_t uuid : {10497u, 20739u})
    {
        buffer.set_u32(uuid, 4, 65536);
        buffer.set_u32(uuid, 16, height);
        buffer.set_u32(uuid, 20, width);
    }
}

// A zeroed handle on platform 5 that frees itself.
struct p2p_handle_ptr
{
    ka_p2p_handle *h;
    explicit p2p_handle_ptr(ka_p2p_platform platform = KA_P2P_PLATFORM_ZEB6) : h(ka_p2p_init(platform))
    {
    }
    ~p2p_handle_ptr()
    {
        ka_p2p_deinit(h);
    }
    p2p_handle_ptr(const p2p_handle_ptr &) = delete;
    p2p_handle_ptr &operator=(const p2p_handle_ptr &) = delete;
    ka_p2p_handle *operator->() const
    {
        return h;
    }
    operator ka_p2p_handle *() const
    {
        return h;
    }
};

// The parameter records of one frame straight in a parameter table, one buffer per slot of the exact size the
// parser gives it.
struct p2p_slot_records
{
    ka_p2p_param_table table{};
    std::map<uint32_t, std::vector<uint8_t>> payloads;

    std::vector<uint8_t> &add(uint32_t slot, uint8_t fill = 0)
    {
        std::vector<uint8_t> &p = payloads[slot];
        p.assign(ka_p2p_slot_payload_size(slot), fill);
        table.slots[slot] = p.data();
        return p;
    }
    void remove(uint32_t slot)
    {
        payloads.erase(slot);
        table.slots[slot] = nullptr;
    }
    // A value set in a slot not yet added adds it.
    void set(uint32_t slot, uint32_t offset, int64_t value)
    {
        if (!payloads.count(slot))
            add(slot);
        const uint32_t v = static_cast<uint32_t>(value);
        std::memcpy(payloads.at(slot).data() + offset, &v, 4);
    }
    int32_t get(uint32_t slot, uint32_t offset) const
    {
        int32_t v;
        std::memcpy(&v, payloads.at(slot).data() + offset, 4);
        return v;
    }
};
