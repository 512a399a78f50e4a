#include "pipe/pg_dump.h"

#include <cstddef>
#include <cstring>

#include "cipr/ka_cipr_dumpfile.h"
#include "cipr/ka_cipr_file.h"
#include "cipr/ka_log.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

namespace
{
constexpr const char *kGroupName = "psys_process_group_ver_0_1";
constexpr const char *kLightGroupName = "process_group_light";
// Every kind that carries its payload outside the frame keeps the payload's device address here.
constexpr size_t kBufferFieldOffset = 24;

struct payload_kind
{
    const char *name;
    bool input;
};

bool payload_kind_of(uint32_t type, payload_kind *kind)
{
    switch (type)
    {
    case KA_QMZ_TERMINAL_TYPE_DATA_IN:
        *kind = {"data_in_payload", true};
        return true;
    case KA_QMZ_TERMINAL_TYPE_DATA_OUT:
        *kind = {"data_out_payload", false};
        return true;
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
        *kind = {"param_cached_in_payload", true};
        return true;
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
        *kind = {"param_cached_out_payload", false};
        return true;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
        *kind = {"param_spatial_in_payload", true};
        return true;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
        *kind = {"param_spatial_out_payload", false};
        return true;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN:
        *kind = {"param_sliced_in_payload", true};
        return true;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT:
        *kind = {"param_sliced_out_payload", false};
        return true;
    case KA_QMZ_TERMINAL_TYPE_PROGRAM:
        *kind = {"program_payload", true};
        return true;
    case KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT:
        *kind = {"program_contron_init_payload", true};
        return true;
    default:
        return false;
    }
}

uint64_t host_address_of(const void *pointer)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

const uint8_t *pointer_of(uint64_t host_address)
{
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(host_address));
}

// Bytes from the start of a terminal that the dump reads: the header, and for a kind with a payload record
// also the field that holds the payload's device address.
size_t bytes_read_from(const ka_qmz_terminal *terminal)
{
    payload_kind kind{};
    const uint32_t type = ka_qmz_terminal_get_type(terminal);
    if (!payload_kind_of(type, &kind))
        return sizeof(ka_qmz_terminal);
    if (type == KA_QMZ_TERMINAL_TYPE_DATA_IN || type == KA_QMZ_TERMINAL_TYPE_DATA_OUT)
        return offsetof(ka_qmz_data_terminal, frame) + offsetof(ka_qmz_frame, buffer) + sizeof(uint32_t);
    return kBufferFieldOffset + sizeof(uint32_t);
}

uint32_t load_u32(const void *at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// Closes the dump and returns the first failure: the body's, else the close's.
int32_t finish(FILE *file, int32_t status)
{
    const int32_t closed = ka_pgd_close(file);
    return status != KA_PGD_OK ? status : closed;
}

int32_t write_group(const char *prefix, const ka_pgd_process_group_desc *desc, uint32_t number, const char *name,
                    bool light)
{
    if (desc == nullptr)
        return KA_PGD_MISSING_ARGUMENT;
    FILE *file = nullptr;
    int32_t status = ka_pgd_open(prefix, number, &file);
    if (status != KA_PGD_OK)
        return status;

    auto *group = const_cast<uint8_t *>(pointer_of(desc->host_address));
    uint32_t size = 0;
    if (group != nullptr)
        size = light ? load_u32(group) : ka_qmz_process_group_get_size(reinterpret_cast<ka_qmz_process_group *>(group));
    status = ka_pgd_write_info(number, file);
    if (status == KA_PGD_OK)
        status = ka_pgd_write_buffer(name, desc->host_address, desc->device_address, size, true, true, file);
    if (status != KA_PGD_OK)
        return finish(file, status);

    if (light)
    {
        auto *record = reinterpret_cast<ka_qmz_process_group_light *>(group);
        uint16_t count = 0;
        std::memcpy(&count, group + offsetof(ka_qmz_process_group_light, terminal_count), sizeof(count));
        // Without an offset table the group has no terminals to follow.
        const bool has_table = ka_qmz_process_group_light_get_terminal_offset(record, 0) != nullptr;
        for (uint32_t i = 0; has_table && i < count; ++i)
        {
            const uint16_t *entry = ka_qmz_process_group_light_get_terminal_offset(record, i);
            // The table entry itself is read from the group, so it must lie inside it too.
            if (static_cast<uint64_t>(reinterpret_cast<const uint8_t *>(entry) - group) + sizeof(uint16_t) > size)
                return finish(file, KA_PGD_NO_TERMINAL);
            uint16_t offset = 0;
            std::memcpy(&offset, entry, sizeof(offset));
            // An offset past the group's own size would have the dump read memory the group does not own.
            if (static_cast<uint64_t>(offset) + sizeof(ka_qmz_terminal) > size)
                return finish(file, KA_PGD_NO_TERMINAL);
            const auto *terminal = reinterpret_cast<const ka_qmz_terminal *>(group + offset);
            if (static_cast<uint64_t>(offset) + bytes_read_from(terminal) > size)
                return finish(file, KA_PGD_NO_TERMINAL);
            ka_pgd_write_terminal_payload(name, terminal, desc->buffers, desc->buffer_count, file);
        }
    }
    else
    {
        auto *pg = reinterpret_cast<const ka_qmz_process_group *>(group);
        const uint8_t count = ka_qmz_process_group_get_terminal_count(pg);
        for (uint32_t i = 0; i < count; ++i)
        {
            const ka_qmz_terminal *terminal = ka_qmz_process_group_get_terminal(pg, i);
            if (terminal == nullptr)
                return finish(file, KA_PGD_NO_TERMINAL);
            ka_pgd_write_terminal_payload(name, terminal, desc->buffers, desc->buffer_count, file);
        }
    }
    return finish(file, KA_PGD_OK);
}
} // namespace

int32_t ka_pgd_open(const char *prefix, uint32_t number, FILE **file)
{
    if (prefix == nullptr || file == nullptr)
        return KA_PGD_MISSING_ARGUMENT;
    *file = nullptr;
    char name[KA_PGD_MAX_NAME + 1];
    // A cut name would be a different file.
    if (ka_cipr_snprintf(name, sizeof(name), KA_PGD_MAX_NAME, "%s_%d.pgd", prefix, static_cast<int32_t>(number)) < 0)
        return KA_PGD_OPEN_FAILED;
    *file = ka_cipr_create_file_folders(name) ? ka_cipr_dump_open(name, false) : nullptr;
    return *file != nullptr ? KA_PGD_OK : KA_PGD_OPEN_FAILED;
}

int32_t ka_pgd_close(FILE *file)
{
    if (file == nullptr)
        return KA_PGD_MISSING_ARGUMENT;
    return ka_cipr_fclose(file) == 0 ? KA_PGD_OK : KA_PGD_WRITE_FAILED;
}

int32_t ka_pgd_write_info(uint32_t number, FILE *file)
{
    if (file == nullptr)
        return KA_PGD_MISSING_ARGUMENT;
    return std::fprintf(file, "::INFO %s %08x\n", "ID", number) < 0 ? KA_PGD_WRITE_FAILED : KA_PGD_OK;
}

int32_t ka_pgd_write_buffer(const char *name, uint64_t host_address, uint32_t device_address, uint32_t size, bool words,
                            bool input, FILE *file)
{
    if (name == nullptr || host_address == 0 || device_address == 0 || file == nullptr)
        return KA_PGD_MISSING_ARGUMENT;
    if (std::fprintf(file, "::BUFFER %s %s %016llx %s %08x %s %08x %s\n", name, "HOST_ADDRESS",
                     static_cast<unsigned long long>(host_address), "QMZ_ADDRESS", device_address, "SIZE", size,
                     input ? "INPUT" : "OUTPUT") < 0)
        return KA_PGD_WRITE_FAILED;
    if (!words)
        return KA_PGD_OK;
    const uint8_t *data = pointer_of(host_address);
    for (uint32_t i = 0; i < size / 4; ++i)
    {
        if (std::fprintf(file, "%08x\n", load_u32(data + 4 * static_cast<size_t>(i))) < 0)
            return KA_PGD_WRITE_FAILED;
    }
    return KA_PGD_OK;
}

int32_t ka_pgd_write_link(const char *group_name, uint64_t field_host_address, uint32_t device_address, FILE *file)
{
    if (group_name == nullptr || field_host_address == 0 || device_address == 0 || file == nullptr)
        return KA_PGD_MISSING_ARGUMENT;
    return std::fprintf(file, "::LINK %s %s %016llx %s %08x\n", group_name, "LINK_HOST_ADDRESS",
                        static_cast<unsigned long long>(field_host_address), "QMZ_ADDRESS", device_address) < 0
               ? KA_PGD_WRITE_FAILED
               : KA_PGD_OK;
}

int32_t ka_pgd_write_terminal_payload(const char *group_name, const ka_qmz_terminal *terminal,
                                      const ka_pgd_buffer_entry *buffers, uint16_t buffer_count, FILE *file)
{
    if (group_name == nullptr || terminal == nullptr || file == nullptr)
        return KA_PGD_MISSING_ARGUMENT;
    payload_kind kind{};
    const uint32_t type = ka_qmz_terminal_get_type(terminal);
    if (!payload_kind_of(type, &kind))
        return KA_PGD_OK;

    const uint8_t *field = nullptr;
    if (type == KA_QMZ_TERMINAL_TYPE_DATA_IN || type == KA_QMZ_TERMINAL_TYPE_DATA_OUT)
    {
        const ka_qmz_frame *frame = ka_qmz_data_terminal_get_frame(const_cast<ka_qmz_terminal *>(terminal));
        if (frame == nullptr)
            return KA_PGD_OK;
        field = reinterpret_cast<const uint8_t *>(frame) + offsetof(ka_qmz_frame, buffer);
    }
    else
    {
        field = reinterpret_cast<const uint8_t *>(terminal) + kBufferFieldOffset;
    }
    const uint32_t device_address = load_u32(field);
    if (device_address == 0)
        return KA_PGD_OK;

    const ka_pgd_buffer_entry *entry = nullptr;
    for (uint32_t i = 0; buffers != nullptr && i < buffer_count; ++i)
    {
        if (buffers[i].device_address == device_address)
        {
            entry = &buffers[i];
            break;
        }
    }
    if (entry == nullptr)
        return KA_PGD_NO_PAYLOAD;
    if (entry->host_address == 0)
        return KA_PGD_MISSING_ARGUMENT;
    if (entry->size == 0)
        return KA_PGD_NO_PAYLOAD;
    int32_t status =
        ka_pgd_write_buffer(kind.name, entry->host_address, device_address, entry->size, true, kind.input, file);
    if (status != KA_PGD_OK)
        return status;
    return ka_pgd_write_link(group_name, host_address_of(field), device_address, file);
}

int32_t ka_pgd_dump_process_group(const char *prefix, const ka_pgd_process_group_desc *desc, uint32_t number)
{
    return write_group(prefix, desc, number, kGroupName, false);
}

int32_t ka_pgd_dump_process_group_light(const char *prefix, const ka_pgd_process_group_desc *desc, uint32_t number)
{
    return write_group(prefix, desc, number, kLightGroupName, true);
}
