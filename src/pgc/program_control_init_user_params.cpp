#include "pgc/program_control_init_user_params.h"

#include "psys/psys_bytes.h"

#include <cstddef>

using namespace ka_qmz_bytes;

namespace
{

using B = ka_qmz_program_control_init_user_params;
using K = ka_qmz_program_control_init_user_kernel;
using S = ka_qmz_program_control_init_user_section;

B header_of(const void *block)
{
    return load<B>(block, 0);
}

// Sum of every section size, rounded up to 8; UINT64 so that no description wraps it.
uint64_t stride_of(const ka_qmz_program_control_init_user_kernel_desc *kernels, uint32_t count)
{
    uint64_t sum = 0;
    for (uint32_t k = 0; k < count; ++k)
        for (uint32_t s = 0; s < kernels[k].section_count && kernels[k].section_sizes != nullptr; ++s)
            sum += kernels[k].section_sizes[s];
    return (sum + 7) & ~uint64_t{7};
}

// The record of one kernel entry. The data area is the writer's statement of what it holds: a record that leaves
// it is not handed out, whatever its offsets say.
uint8_t *record_of(const void *block, const K *kernel, uint32_t section, uint32_t fragment, uint32_t *size)
{
    if (block == nullptr || kernel == nullptr)
        return nullptr;
    const B b = header_of(block);
    if (b.data == 0 || fragment >= b.fragment_count)
        return nullptr;
    const S *entry = ka_qmz_program_control_init_user_params_section(kernel, section);
    if (entry == nullptr)
        return nullptr;
    const S s = load<S>(entry, 0);
    const uint64_t start = uint64_t{fragment} * b.fragment_stride + s.offset;
    if (start + s.size > b.data_size)
        return nullptr;
    if (size != nullptr)
        *size = s.size;
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(b.data)) + start;
}

} // namespace

uint32_t ka_qmz_program_control_init_user_params_size(const ka_qmz_program_control_init_user_params *block)
{
    if (block == nullptr)
        return 0;
    const B b = header_of(block);
    uint64_t size = sizeof(B) + 8ull * b.kernel_count;
    for (uint32_t k = 0; k < b.kernel_count; ++k)
        size += 8ull * load<K>(ka_qmz_program_control_init_user_params_kernel(block, k), 0).section_count;
    return static_cast<uint32_t>(size);
}

uint32_t ka_qmz_program_control_init_user_params_size_of(const ka_qmz_program_control_init_user_kernel_desc *kernels,
                                                         uint32_t count)
{
    uint64_t size = sizeof(B) + 8ull * count;
    for (uint32_t k = 0; kernels != nullptr && k < count; ++k)
        size += 8ull * kernels[k].section_count;
    return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

uint32_t ka_qmz_program_control_init_user_params_data_size(const ka_qmz_program_control_init_user_kernel_desc *kernels,
                                                           uint32_t count, uint16_t fragment_count)
{
    if (kernels == nullptr && count != 0)
        return 0;
    const uint64_t stride = stride_of(kernels, count);
    const uint64_t size = stride * fragment_count;
    return stride > 0xFFFF || size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

int32_t ka_qmz_program_control_init_user_params_build(void *block, uint32_t block_size,
                                                      const ka_qmz_program_control_init_user_kernel_desc *kernels,
                                                      uint32_t count, uint16_t fragment_count)
{
    if (block == nullptr || (kernels == nullptr && count != 0) || count > 0xFFFF)
        return 1;
    const uint32_t size = ka_qmz_program_control_init_user_params_size_of(kernels, count);
    if (size == 0 || size > block_size || size > 0xFFFF + sizeof(B))
        return 1;
    const uint64_t stride = stride_of(kernels, count);
    if (stride > 0xFFFF)
        return 1;
    for (uint32_t k = 0; k < count; ++k)
        if (kernels[k].section_count != 0 && kernels[k].section_sizes == nullptr)
            return 1;

    B header{};
    header.kernel_table_offset = sizeof(B);
    header.kernel_count = static_cast<uint16_t>(count);
    header.fragment_count = fragment_count;
    header.fragment_stride = static_cast<uint16_t>(stride);
    store(block, 0, header);
    uint32_t tables = sizeof(B) + 8 * count;
    uint32_t offset = 0;
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t at_kernel = sizeof(B) + 8 * k;
        // Section table offsets are u16 from the kernel entry; the size check above keeps them in range.
        store(block, at_kernel, K{kernels[k].key, static_cast<uint16_t>(tables - at_kernel), kernels[k].section_count});
        for (uint32_t s = 0; s < kernels[k].section_count; ++s)
        {
            store(block, tables, S{offset, kernels[k].section_sizes[s]});
            offset += kernels[k].section_sizes[s];
            tables += 8;
        }
    }
    return 0;
}

int32_t ka_qmz_program_control_init_user_params_set_data(void *block, void *data, uint32_t data_size)
{
    if (block == nullptr || data == nullptr)
        return 1;
    B header = header_of(block);
    if (data_size < uint32_t{header.fragment_stride} * header.fragment_count)
        return 1;
    header.data = reinterpret_cast<uintptr_t>(data);
    header.data_size = data_size;
    store(block, 0, header);
    return 0;
}

const ka_qmz_program_control_init_user_kernel *ka_qmz_program_control_init_user_params_kernel(const void *block,
                                                                                              uint32_t i)
{
    if (block == nullptr)
        return nullptr;
    const B b = header_of(block);
    if (i >= b.kernel_count)
        return nullptr;
    return at<K>(block, b.kernel_table_offset + 8ull * i);
}

const ka_qmz_program_control_init_user_section *ka_qmz_program_control_init_user_params_section(
    const ka_qmz_program_control_init_user_kernel *kernel, uint32_t i)
{
    if (kernel == nullptr)
        return nullptr;
    const K k = load<K>(kernel, 0);
    if (i >= k.section_count)
        return nullptr;
    return at<S>(kernel, k.section_table_offset + 8ull * i);
}

void *ka_qmz_program_control_init_user_params_record(const void *block, uint32_t kernel, uint32_t section,
                                                     uint32_t fragment, uint32_t *size)
{
    return record_of(block, ka_qmz_program_control_init_user_params_kernel(block, kernel), section, fragment, size);
}

const void *ka_qmz_program_control_init_find_entry(const void *block, uint32_t key, uint32_t section, uint32_t fragment,
                                                   uint32_t *size)
{
    if (block == nullptr)
        return nullptr;
    const B b = header_of(block);
    if (b.data == 0 || fragment >= b.fragment_count)
        return nullptr;
    for (uint32_t k = 0; k < b.kernel_count; ++k)
    {
        const K *kernel = ka_qmz_program_control_init_user_params_kernel(block, k);
        if (load<uint32_t>(kernel, offsetof(K, key)) == key)
            return record_of(block, kernel, section, fragment, size);
    }
    return nullptr;
}

int32_t ka_qmz_program_control_init_get_fragment_dims(uint16_t *width, uint16_t *height, const void *block,
                                                      uint32_t key, uint32_t section, uint32_t fragment)
{
    uint32_t size = 0;
    const void *record = ka_qmz_program_control_init_find_entry(block, key, section, fragment, &size);
    if (record == nullptr || size < 8 || width == nullptr || height == nullptr)
        return 1;
    const auto w = static_cast<uint16_t>(load<uint32_t>(record, 0));
    const auto h = static_cast<uint16_t>(load<uint32_t>(record, 4));
    if (w == 0 || h == 0)
        return 1;
    *width = w;
    *height = h;
    return 0;
}

int32_t ka_qmz_program_control_init_copy_fragment_record(const void *record, uint32_t size, uint16_t out[10],
                                                         uint32_t key)
{
    (void)key;
    static constexpr uint8_t kFields[10] = {8, 9, 10, 11, 4, 5, 2, 3, 0, 1};
    if (record == nullptr || out == nullptr || size < 4 * 12)
        return 1;
    for (uint32_t i = 0; i < 10; ++i)
        out[i] = static_cast<uint16_t>(load<uint32_t>(record, 4u * kFields[i]));
    return 0;
}
