#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"

#include "cipr/ka_cipr_memory.h"

#include <platform/registry.h>

#include <array>
#include <cstring>

const char ka_mkn_record_key[ka_mkn_key_length + 1] = "Qv7#mE2tLw9!Rk4Z";

namespace
{
// The scrambling tables: a permutation of 0..255 for the key id and a substitution table for the key stream,
// both drawn from fixed xorshift sequences.
constexpr uint32_t NextXorshift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

constexpr std::array<uint8_t, 256> MakePermutation()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
    uint32_t x = 0x6A09E667;
    for (int i = 255; i > 0; --i)
    {
        x = NextXorshift(x);
        const int j = static_cast<int>(x % static_cast<uint32_t>(i + 1));
        const uint8_t t = table[i];
        table[i] = table[j];
        table[j] = t;
    }
    return table;
}

constexpr std::array<uint8_t, 256> MakeSubstitution()
{
    std::array<uint8_t, 256> table{};
    uint32_t x = 0xBB67AE85;
    for (int i = 0; i < 256; ++i)
    {
        x = NextXorshift(x);
        table[i] = static_cast<uint8_t>(x >> 11);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kPermutation = MakePermutation();
constexpr std::array<uint8_t, 256> kSubstitution = MakeSubstitution();

uint8_t *DataArea(ka_mkn *mkn)
{
    return mkn->image + ka_mkn_header_size;
}

ka_mkn_record_header ReadHeader(const uint8_t *p)
{
    return {ka_ulo_get_u32(p), p[4], p[5], ka_ulo_get_u16(p + 6)};
}

void WriteHeader(uint8_t *p, const ka_mkn_record_header &h)
{
    ka_ulo_put_u32(p, h.size);
    p[4] = h.data_format;
    p[5] = h.key_id;
    ka_ulo_put_u16(p + 6, h.record_id);
}

class ExclusiveLock
{
  public:
    explicit ExclusiveLock(SRWLOCK *lock) : lock_(lock)
    {
        AcquireSRWLockExclusive(lock_);
    }
    ~ExclusiveLock()
    {
        ReleaseSRWLockExclusive(lock_);
    }
    ExclusiveLock(const ExclusiveLock &) = delete;
    ExclusiveLock &operator=(const ExclusiveLock &) = delete;

  private:
    SRWLOCK *lock_;
};

class SharedLock
{
  public:
    explicit SharedLock(SRWLOCK *lock) : lock_(lock)
    {
        AcquireSRWLockShared(lock_);
    }
    ~SharedLock()
    {
        ReleaseSRWLockShared(lock_);
    }
    SharedLock(const SharedLock &) = delete;
    SharedLock &operator=(const SharedLock &) = delete;

  private:
    SRWLOCK *lock_;
};

// Offset in the data area of the record (format, id) of the section the id's bit 16 selects, or -1.
int64_t FindRecord(ka_mkn *mkn, uint32_t data_format, uint32_t record_id)
{
    const bool second = (record_id & ka_mkn_section2_bit) != 0;
    uint32_t offset = second ? mkn->section1_capacity : 0;
    const uint32_t count = second ? mkn->section2_count : mkn->section1_count;
    const uint8_t *data = DataArea(mkn);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ka_mkn_record_header h = ReadHeader(data + offset);
        if (h.data_format == static_cast<uint8_t>(data_format) && h.record_id == static_cast<uint16_t>(record_id))
            return offset;
        offset += h.size;
    }
    return -1;
}

void RemoveAt(ka_mkn *mkn, uint32_t offset)
{
    uint8_t *data = DataArea(mkn);
    const uint32_t size = ka_ulo_get_u32(data + offset);
    const bool first = offset < mkn->section1_end;
    uint32_t &end = first ? mkn->section1_end : mkn->section2_end;
    uint32_t &count = first ? mkn->section1_count : mkn->section2_count;
    memmove(data + offset, data + offset + size, end - offset - size);
    memset(data + end - size, 0, size);
    end -= size;
    --count;
}

// Validity of a serialised binary's header as the readers test it: the total size, or 0 when invalid. A total
// below the header's own 24 bytes passes; every walk starts at offset 24 and so finds no record in it.
uint32_t CheckedTotalSize(const ka_binary_data *binary)
{
    if (binary == nullptr || binary->data == nullptr || binary->size < ka_mkn_header_size)
        return 0;
    const uint8_t *p = static_cast<const uint8_t *>(binary->data);
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E)
            return 0;
    const uint32_t total = ka_ulo_get_u32(p + 4);
    if (total == 0 || total > binary->size)
        return 0;
    return total;
}

uint32_t ByteSwap32(uint32_t v)
{
    return __builtin_bswap32(v);
}
} // namespace

bool ka_mkn_read_record_key(char key[ka_mkn_key_length + 1])
{
    char value[64] = {};
    DWORD size = sizeof(value);
    DWORD type = 0;
    const LSTATUS status = RegGetValueA(HKEY_LOCAL_MACHINE, ka_mkn_record_key_path, ka_mkn_record_key_value,
                                        RRF_RT_REG_SZ, &type, value, &size);
    const bool set = status == ERROR_SUCCESS && strnlen(value, sizeof(value)) == ka_mkn_key_length;
    memcpy(key, set ? value : ka_mkn_record_key, ka_mkn_key_length);
    key[ka_mkn_key_length] = '\0';
    return set;
}

const char *ka_mkn_get_record_key()
{
    static const struct Key
    {
        char text[ka_mkn_key_length + 1];
        Key()
        {
            ka_mkn_read_record_key(text);
        }
    } key;
    return key.text;
}

uint32_t ka_mkn_word_sum(const void *bytes, uint64_t length)
{
    if (bytes == nullptr)
        return 0;
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    uint32_t sum = 0;
    uint64_t i = 0;
    for (; i + 4 <= length; i += 4)
        sum += ka_ulo_get_u32(p + i);
    uint32_t last = 0;
    for (uint64_t k = 0; i + k < length; ++k)
        last |= static_cast<uint32_t>(p[i + k]) << (8 * k);
    return sum + last;
}

uint32_t ka_mkn_byte_sum(const void *bytes, uint64_t length)
{
    if (bytes == nullptr)
        return 0;
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    uint32_t sum = 0;
    for (uint64_t i = 0; i < length; ++i)
        sum += p[i];
    return sum;
}

uint32_t ka_mkn_element_size(uint32_t data_format)
{
    switch (data_format)
    {
    case 3:
    case 4:
    case 18:
    case 19:
        return 2;
    case 5:
    case 6:
    case 14:
    case 16:
    case 17:
        return 4;
    case 7:
    case 8:
    case 15:
        return 8;
    default:
        return 1;
    }
}

uint8_t ka_mkn_key_id(const char *key)
{
    if (key == nullptr)
        return 0;
    bool seen[256] = {};
    for (uint8_t v : kPermutation)
    {
        if (seen[v])
            return 1;
        seen[v] = true;
    }
    const auto *k = reinterpret_cast<const uint8_t *>(key);
    uint8_t h = static_cast<uint8_t>(kPermutation[k[0]] ^ k[1]);
    for (uint32_t i = 2; i < ka_mkn_key_length; ++i)
        h = static_cast<uint8_t>(kPermutation[h] ^ k[i]);
    h = kPermutation[h];
    return h == 0 ? 1 : h;
}

uint32_t ka_mkn_key_seed(const char *key)
{
    if (key == nullptr)
        return 0;
    char copy[ka_mkn_key_length];
    memcpy(copy, key, ka_mkn_key_length);
    uint32_t seed = 0;
    const int positions[4] = {4, 7, 15, 2};
    for (int step = 0; step < 4; ++step)
    {
        const uint8_t b = static_cast<uint8_t>(copy[positions[step]]);
        copy[positions[step]] = static_cast<char>(b ^ kSubstitution[b]);
        seed |= static_cast<uint32_t>(ka_mkn_key_id(copy)) << (8 * step);
    }
    return seed;
}

ka_err ka_mkn_scramble(uint32_t seed, void *bytes, uint64_t length)
{
    if (bytes == nullptr || length == 0)
        return ka_err_argument;
    uint8_t *p = static_cast<uint8_t *>(bytes);
    uint32_t state = seed;
    for (uint64_t i = 0; i < length; ++i)
    {
        p[i] ^= kSubstitution[state & 0xFF];
        state = (state >> 3) | (state << 29);
    }
    return ka_err_none;
}

ka_mkn *ka_mkn_create(uint32_t config, uint32_t section1_capacity, uint32_t section2_capacity)
{
    const uint64_t image_size =
        static_cast<uint64_t>(ka_mkn_header_size) + section1_capacity + static_cast<uint64_t>(section2_capacity);
    if (image_size > UINT32_MAX)
        return nullptr;
    // With a second section a first section of 1 to 7 bytes could never take the filler that leads a reader
    // over its unused tail into section 2.
    if (section2_capacity != 0 && section1_capacity != 0 && section1_capacity < ka_mkn_record_header_size)
        return nullptr;
    ka_mkn *mkn = static_cast<ka_mkn *>(KA_CIPR_CALLOC(1, sizeof(ka_mkn)));
    if (mkn == nullptr)
        return nullptr;
    mkn->image = static_cast<uint8_t *>(KA_CIPR_CALLOC(1, image_size));
    if (mkn->image == nullptr)
    {
        KA_CIPR_FREE(mkn);
        return nullptr;
    }
    mkn->section1_capacity = section1_capacity;
    mkn->section2_capacity = section2_capacity;
    mkn->section2_end = section1_capacity;
    mkn->enabled = 1;
    InitializeSRWLock(&mkn->lock);
    ka_ulo_put_u32(mkn->image, ka_mkn_magic);
    ka_ulo_put_u32(mkn->image + 4, ka_mkn_header_size);
    ka_ulo_put_u32(mkn->image + 8, ka_mkn_word2);
    ka_ulo_put_u32(mkn->image + 12, ka_mkn_word3);
    ka_ulo_put_u32(mkn->image + 16, config);
    return mkn;
}

ka_err ka_mkn_add_record(ka_mkn *mkn, uint32_t data_format, uint32_t record_id, const void *elements,
                         uint32_t element_count, const char *key)
{
    if (mkn == nullptr || elements == nullptr)
        return ka_err_argument;
    ExclusiveLock lock(&mkn->lock);
    if (!mkn->enabled)
        return ka_err_none;
    const uint64_t payload_size = static_cast<uint64_t>(ka_mkn_element_size(data_format)) * element_count;
    const uint64_t record_size = payload_size + ka_mkn_record_header_size;
    const bool second = (record_id & ka_mkn_section2_bit) != 0;
    uint8_t *data = DataArea(mkn);

    const int64_t existing = FindRecord(mkn, data_format, record_id);
    uint64_t write_at = 0;
    if (existing >= 0 && ka_ulo_get_u32(data + existing) == record_size)
    {
        write_at = static_cast<uint64_t>(existing);
    }
    else
    {
        const uint64_t end = second ? mkn->section2_end : mkn->section1_end;
        const uint64_t limit =
            second ? static_cast<uint64_t>(mkn->section1_capacity) + mkn->section2_capacity : mkn->section1_capacity;
        const uint64_t freed = existing >= 0 ? ka_ulo_get_u32(data + existing) : 0;
        const uint64_t room = limit - end + freed;
        if (record_size > room)
            return ka_err_nomemory;
        // A first-section tail of 1 to 7 bytes would leave no room for the filler in front of section 2.
        const uint64_t tail = room - record_size;
        if (!second && mkn->section2_capacity != 0 && tail != 0 && tail < ka_mkn_record_header_size)
            return ka_err_nomemory;
        if (existing >= 0)
            RemoveAt(mkn, static_cast<uint32_t>(existing));
        write_at = second ? mkn->section2_end : mkn->section1_end;
        if (second)
        {
            mkn->section2_end += static_cast<uint32_t>(record_size);
            ++mkn->section2_count;
        }
        else
        {
            mkn->section1_end += static_cast<uint32_t>(record_size);
            ++mkn->section1_count;
        }
    }
    const uint8_t key_id = key != nullptr ? ka_mkn_key_id(key) : 0;
    WriteHeader(data + write_at, {static_cast<uint32_t>(record_size), static_cast<uint8_t>(data_format), key_id,
                                  static_cast<uint16_t>(record_id)});
    uint8_t *payload = data + write_at + ka_mkn_record_header_size;
    memmove(payload, elements, payload_size);
    if (key_id != 0 && payload_size != 0)
        ka_mkn_scramble(ka_mkn_key_seed(key), payload, payload_size);
    return ka_err_none;
}

ka_err ka_mkn_remove_record(ka_mkn *mkn, uint32_t data_format, uint32_t record_id)
{
    if (mkn == nullptr)
        return ka_err_argument;
    ExclusiveLock lock(&mkn->lock);
    const int64_t existing = FindRecord(mkn, data_format, record_id);
    if (existing < 0)
        return ka_err_argument;
    RemoveAt(mkn, static_cast<uint32_t>(existing));
    return ka_err_none;
}

ka_err ka_mkn_reset(ka_mkn *mkn)
{
    if (mkn == nullptr)
        return ka_err_argument;
    ExclusiveLock lock(&mkn->lock);
    mkn->section1_end = 0;
    mkn->section2_end = mkn->section1_capacity;
    mkn->section1_count = 0;
    mkn->section2_count = 0;
    ka_ulo_put_u32(mkn->image + 4, ka_mkn_header_size);
    memset(DataArea(mkn), 0, static_cast<size_t>(mkn->section1_capacity) + mkn->section2_capacity);
    return ka_err_none;
}

ka_err ka_mkn_enable(ka_mkn *mkn, uint8_t flag)
{
    if (mkn == nullptr)
        return ka_err_argument;
    ExclusiveLock lock(&mkn->lock);
    mkn->enabled = flag;
    return ka_err_none;
}

ka_binary_data ka_mkn_serialize(ka_mkn *mkn, uint32_t mode)
{
    if (mkn == nullptr)
        return {nullptr, 0};
    SharedLock lock(&mkn->lock);
    uint32_t length = mkn->section1_end;
    if (mode == ka_mkn_mode_both_sections && mkn->section2_count != 0)
    {
        const uint32_t gap = mkn->section1_capacity - mkn->section1_end;
        // Adds and creation keep the gap at 0 or at least one header.
        if (gap >= ka_mkn_record_header_size)
            WriteHeader(DataArea(mkn) + mkn->section1_end, {gap, 0, 0, 0});
        length = mkn->section2_end;
    }
    ka_ulo_put_u32(mkn->image + 4, length + ka_mkn_header_size);
    ka_ulo_put_u32(mkn->image + 20, ka_mkn_word_sum(DataArea(mkn), length));
    return {mkn->image, length + ka_mkn_header_size};
}

void ka_mkn_destroy(ka_mkn *mkn)
{
    if (mkn == nullptr)
        return;
    AcquireSRWLockExclusive(&mkn->lock);
    ReleaseSRWLockExclusive(&mkn->lock);
    KA_CIPR_FREE(mkn->image);
    KA_CIPR_FREE(mkn);
}

bool ka_mkn_check_binary(const ka_binary_data *binary, uint32_t expected_magic)
{
    const uint32_t total = CheckedTotalSize(binary);
    if (total == 0)
        return false;
    const uint8_t *p = static_cast<const uint8_t *>(binary->data);
    if (expected_magic != 0 && ka_ulo_get_u32(p) != expected_magic)
        return false;
    const uint32_t checksum = ka_ulo_get_u32(p + 20);
    const uint64_t body = total > ka_mkn_header_size ? total - ka_mkn_header_size : 0;
    const uint8_t *records = p + ka_mkn_header_size;
    if (ka_mkn_word_sum(records, body) == checksum)
        return true;
    if (ka_mkn_word_sum(p, total) - checksum == checksum)
        return true;
    return ka_mkn_byte_sum(records, body) == checksum;
}

ka_err ka_mkn_get_record(const ka_binary_data *binary, const char *key, ka_mkn_record_header *query, void *destination)
{
    const uint32_t total = CheckedTotalSize(binary);
    if (total == 0)
        return ka_err_corrupted;
    if (query == nullptr)
        return ka_err_argument;
    const uint8_t *p = static_cast<const uint8_t *>(binary->data);
    for (uint32_t offset = ka_mkn_header_size; offset < total;)
    {
        if (total - offset < ka_mkn_record_header_size)
            return ka_err_argument;
        const ka_mkn_record_header h = ReadHeader(p + offset);
        if (h.size == 0 || h.size > total - offset)
            return ka_err_argument;
        if (h.size < ka_mkn_record_header_size)
            return ka_err_corrupted;
        const uint32_t payload_size = h.size - ka_mkn_record_header_size;
        if (h.data_format == query->data_format && h.record_id == query->record_id)
        {
            if (query->size == 0)
            {
                query->size = payload_size;
                query->data_format = h.data_format;
                return ka_err_none;
            }
            if (query->size <= payload_size)
            {
                if (destination == nullptr)
                    return ka_err_argument;
                memcpy(destination, p + offset + ka_mkn_record_header_size, query->size);
                const uint32_t seed = key != nullptr ? ka_mkn_key_seed(key) : 0;
                if (seed != 0)
                    ka_mkn_scramble(seed, destination, query->size);
                return ka_err_none;
            }
        }
        offset += h.size;
    }
    return ka_err_argument;
}

ka_err ka_mkn_list_records(const ka_binary_data *binary, int32_t *count, ka_mkn_record_header *destination)
{
    const uint32_t total = CheckedTotalSize(binary);
    if (total == 0 || count == nullptr)
        return ka_err_corrupted;
    if (total == ka_mkn_header_size)
        return ka_err_none;
    const uint8_t *p = static_cast<const uint8_t *>(binary->data);
    int32_t listed = 0;
    for (uint32_t offset = ka_mkn_header_size; offset < total;)
    {
        if (destination != nullptr && listed >= *count)
            return ka_err_none;
        if (total - offset < ka_mkn_record_header_size)
            return ka_err_corrupted;
        const ka_mkn_record_header h = ReadHeader(p + offset);
        if (h.size < ka_mkn_record_header_size || h.size > total - offset)
            return ka_err_corrupted;
        if (destination != nullptr)
            destination[listed] = h;
        ++listed;
        offset += h.size;
    }
    if (destination == nullptr)
        *count = listed;
    return ka_err_none;
}

ka_mkn *ka_mkn_open(const ka_binary_data *binary)
{
    if (binary == nullptr || binary->data == nullptr || binary->size < ka_mkn_header_size)
        return nullptr;
    const uint32_t capacity = binary->size - ka_mkn_header_size;
    ka_mkn *mkn = ka_mkn_create(0, capacity, 0);
    if (mkn == nullptr)
        return nullptr;
    memcpy(mkn->image, binary->data, binary->size);
    const uint8_t *data = DataArea(mkn);
    uint32_t offset = 0;
    uint32_t count = 0;
    // Stops at a record that is empty, shorter than its header or not inside the buffer.
    while (capacity - offset >= ka_mkn_record_header_size)
    {
        const uint32_t size = ka_ulo_get_u32(data + offset);
        if (size < ka_mkn_record_header_size || size > capacity - offset)
            break;
        offset += size;
        ++count;
    }
    mkn->section1_end = offset;
    mkn->section1_count = count;
    ka_ulo_put_u32(mkn->image + 16, ka_ulo_get_u32(mkn->image + 16) | ka_mkn_config_opened);
    return mkn;
}

ka_err ka_mkn_merge(ka_mkn *destination, ka_mkn *source)
{
    if (destination == nullptr || source == nullptr)
        return ka_err_argument;
    if (source->section1_capacity == 0 && source->section2_capacity == 0)
        return ka_err_none;
    ka_err result = ka_err_none;
    const uint8_t *data = DataArea(source);
    for (int section = 0; section < 2; ++section)
    {
        uint32_t offset = section == 0 ? 0 : source->section1_capacity;
        const uint32_t count = section == 0 ? source->section1_count : source->section2_count;
        for (uint32_t i = 0; i < count; ++i)
        {
            const ka_mkn_record_header h = ReadHeader(data + offset);
            const uint32_t element = ka_mkn_element_size(h.data_format);
            const uint32_t id = h.record_id | (section == 1 ? ka_mkn_section2_bit : 0);
            const ka_err r =
                ka_mkn_add_record(destination, h.data_format, id, data + offset + ka_mkn_record_header_size,
                                  (h.size - ka_mkn_record_header_size) / element, nullptr);
            if (r != ka_err_none && result == ka_err_none)
                result = r;
            offset += h.size;
        }
    }
    return result;
}

ka_err ka_mkn_swap_byte_order(ka_binary_data *binary)
{
    if (binary == nullptr || binary->data == nullptr || binary->size < ka_mkn_header_size)
        return ka_err_corrupted;
    uint8_t *p = static_cast<uint8_t *>(binary->data);
    const uint32_t magic = ka_ulo_get_u32(p);
    bool native;
    if (magic == ka_mkn_magic)
        native = true;
    else if (ByteSwap32(magic) == ka_mkn_magic)
        native = false;
    else
        return ka_err_corrupted;
    auto read = [native](const uint8_t *q) { return native ? ka_ulo_get_u32(q) : ByteSwap32(ka_ulo_get_u32(q)); };
    const uint32_t total = read(p + 4);
    if (total > binary->size)
        return ka_err_corrupted;
    for (int i = 0; i < 6; ++i)
        ka_ulo_put_u32(p + 4 * i, ByteSwap32(ka_ulo_get_u32(p + 4 * i)));
    if (total < ka_mkn_header_size + 1)
        return ka_err_none;
    for (uint32_t offset = ka_mkn_header_size; offset < total && total - offset >= ka_mkn_record_header_size;)
    {
        uint8_t *r = p + offset;
        const uint32_t size = read(r);
        if (size == 0 || size > total - offset)
            break;
        if (size < ka_mkn_record_header_size)
            return ka_err_corrupted;
        ka_ulo_put_u32(r, ByteSwap32(ka_ulo_get_u32(r)));
        const uint8_t t = r[6];
        r[6] = r[7];
        r[7] = t;
        const uint32_t element = ka_mkn_element_size(r[4]);
        if (element > 1)
        {
            uint8_t *payload = r + ka_mkn_record_header_size;
            const uint32_t elements = (size - ka_mkn_record_header_size) / element;
            for (uint32_t e = 0; e < elements; ++e)
            {
                uint8_t *q = payload + static_cast<uint64_t>(e) * element;
                for (uint32_t a = 0, b = element - 1; a < b; ++a, --b)
                {
                    const uint8_t s = q[a];
                    q[a] = q[b];
                    q[b] = s;
                }
            }
        }
        offset += size;
    }
    return ka_err_none;
}
