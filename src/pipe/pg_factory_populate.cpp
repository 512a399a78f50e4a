#include <cstring>

#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_property.h"
#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_cipr_psys.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "pipe/cipf_stage_interleaved.h"
#include "pipe/pg_factory.h"
#include "psys/psys_manifest.h"

namespace
{
const char kTag[] = "PROGRAM_GROUP_FACTORY[XOS]";

constexpr uint32_t kManifestAlignment = 4096;

void entry(const char *function)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", function);
}

// A PSYS context for the length of one call.
class psys_session
{
  public:
    psys_session() : m_context(ka_cipr_psys_create_context(nullptr))
    {
    }
    ~psys_session()
    {
        ka_cipr_psys_destroy_context(m_context);
    }
    psys_session(const psys_session &) = delete;
    psys_session &operator=(const psys_session &) = delete;

    ka_cipr_psys_context *get() const
    {
        return m_context;
    }

  private:
    ka_cipr_psys_context *m_context;
};

int32_t manifest_count(ka_cipr_psys_context *context, uint32_t *count)
{
    uint8_t block[KA_CIPR_PSYS_CAPABILITIES_SIZE] = {};
    int32_t status = ka_cipr_psys_get_capabilities(context, block);
    if (status == 0)
        std::memcpy(count, block + KA_CIPR_PSYS_CAPABILITIES_COUNT_OFFSET, sizeof(*count));
    return status;
}

// A manifest read from the device is only taken when it fits the size the device reported and states that size.
bool manifest_agrees(const ka_qmz_program_group_manifest *manifest, uint32_t reported, uint32_t read_size)
{
    return read_size == reported && ka_qmz_manifest_fits(manifest, reported) &&
           ka_qmz_manifest_get_size(manifest) == reported;
}

ka_cipf_stage *interleaved_stage_create(ka_cipf_pipe *, uint32_t, ka_cipf_property *)
{
    return psys_interleaved_code_stage_create();
}

int32_t publish(ka_cipf_registry *registry, uint32_t uid, uint32_t index)
{
    ka_cipf_property *property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    if (property == nullptr)
        return -ka_err_nomemory;
    int32_t status = ka_cipf_property_set_uint32_value(property, index);
    if (status != 0)
    {
        ka_cipf_property_destroy(property);
        return status;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s, stage uid:0x%x", __func__, uid);
    status = ka_cipf_registry_publish_stage(registry, uid, psys_stage_create, property);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Failed to publish stage %d", __func__, static_cast<int>(uid));
        ka_cipf_property_destroy(property);
    }
    return status;
}

class manifest_buffer
{
  public:
    ~manifest_buffer()
    {
        ka_cipr_free(m_memory, "zeb_pgf_populate");
    }
    // At least size bytes, zeroed; reused while large enough.
    void *reserve(uint32_t size)
    {
        uint32_t rounded = (size + kManifestAlignment - 1) / kManifestAlignment * kManifestAlignment;
        if (m_memory == nullptr || m_size < rounded)
        {
            ka_cipr_free(m_memory, "zeb_pgf_populate");
            m_memory = ka_cipr_calloc(1, rounded, "zeb_pgf_populate", __FILE__, __LINE__);
            m_size = m_memory != nullptr ? rounded : 0;
        }
        else
            std::memset(m_memory, 0, m_size);
        return m_memory;
    }

  private:
    void *m_memory = nullptr;
    uint32_t m_size = 0;
};
} // namespace

int32_t zeb_pgf_populate(ka_cipf_registry *registry)
{
    entry(__func__);
    if (registry == nullptr)
        return -ka_err_argument;
    int32_t status = 0;
    {
        psys_session session;
        if (session.get() == nullptr)
            return -ka_err_data;
        uint32_t count = 0;
        status = manifest_count(session.get(), &count);
        if (status != 0)
            return status;
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: psys program group count %d", __func__, static_cast<int>(count));
        if (count > ZEB_PGF_MAX_MANIFEST_COUNT)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: device reports %u manifests, more than %u", __func__, count,
                       static_cast<uint32_t>(ZEB_PGF_MAX_MANIFEST_COUNT));
            return -ka_err_data;
        }
        manifest_buffer buffer;
        for (uint32_t index = 0; index < count; ++index)
        {
            uint32_t size = 0;
            status = ka_cipr_psys_get_manifest(session.get(), index, &size, nullptr);
            if (status == -ka_err_unsupported)
                continue;
            if (status != 0)
                return status;
            if (size > ZEB_PGF_MAX_MANIFEST_SIZE)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: manifest index %d reports size %u, larger than any manifest",
                           __func__, static_cast<int>(index), size);
                continue;
            }
            auto *manifest = static_cast<ka_qmz_program_group_manifest *>(buffer.reserve(size));
            if (manifest == nullptr)
                return -ka_err_nomemory;
            uint32_t read_size = size;
            status = ka_cipr_psys_get_manifest(session.get(), index, &read_size, manifest);
            if (status != 0)
                return status;
            int32_t id = ka_qmz_manifest_get_id(manifest);
            if (!manifest_agrees(manifest, size, read_size))
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: size mismatch in manifest index %d, ID: %d!", __func__,
                           static_cast<int>(index), id);
                continue;
            }
            // The id becomes the upper half of a stage uid; a wider one would alias another program group.
            if (id < 0 || id > 0xFFFF)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: manifest index %d carries program group id %d out of range",
                           __func__, static_cast<int>(index), id);
                continue;
            }
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: create property and payload for idx %d, pg ID: %d!", __func__,
                       static_cast<int>(index), id);
            status = publish(registry, zeb_pgf_stage_uid(static_cast<uint32_t>(id)), index);
            if (status == 0 && id == ZEB_PGF_SHARED_MANIFEST_ID)
                status = publish(registry, zeb_pgf_stage_uid(ZEB_PGF_SHARED_MANIFEST_ALIAS), index);
            if (status != 0)
                return status;
        }
    }
    status = ka_cipf_registry_publish_stage(registry, INTERLEAVED_CODE_STAGE_UID, interleaved_stage_create, nullptr);
    if (status != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Failed to publish interleaved code stage", __func__);
    return status;
}

int32_t zeb_pgf_get_program_group(ka_cipr_psys_context *context, uint32_t stage_uid, zeb_pgf_program_group *record,
                                  uint32_t index)
{
    entry(__func__);
    if (context == nullptr || record == nullptr)
        return -ka_err_argument;
    uint32_t count = 0;
    int32_t status = manifest_count(context, &count);
    if (status != 0)
        return status;
    uint32_t size = 0;
    if (index >= count)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no program group with index %d!", __func__, static_cast<int>(index));
        return -ka_err_argument;
    }
    status = ka_cipr_psys_get_manifest(context, index, &size, nullptr);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no program group with index %d!", __func__, static_cast<int>(index));
        return status;
    }
    if (size > ZEB_PGF_MAX_MANIFEST_SIZE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: manifest index %d reports size %u, larger than any manifest", __func__,
                   static_cast<int>(index), size);
        return -ka_err_data;
    }
    ka_cipr_memory memory{};
    ka_cipr_buffer *buffer =
        ka_cipr_psys_create_device_buffer(context, size, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, &memory, &status);
    if (buffer == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no memory for manifest (size:%d)!", __func__, static_cast<int>(size));
        return status;
    }
    uint32_t read_size = size;
    status = ka_cipr_psys_get_manifest(context, index, &read_size, memory.cpu_ptr);
    auto *manifest = static_cast<ka_qmz_program_group_manifest *>(memory.cpu_ptr);
    if (status == 0 && !manifest_agrees(manifest, size, read_size))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: size mismatch in manifest index %d, ID: %d!", __func__,
                   static_cast<int>(index), ka_qmz_manifest_get_id(manifest));
        status = -ka_err_not_found;
    }
    if (status != 0)
    {
        ka_cipr_buffer_destroy(buffer);
        return status;
    }
    record->manifest = manifest;
    record->manifest_buffer = buffer;
    record->manifest_size = size;
    const uint32_t terminals = ka_qmz_manifest_get_terminal_count(manifest);
    for (uint32_t i = 0; i < terminals && i < ZEB_PGF_MAX_TERMINAL_UIDS; ++i)
        record->terminal_uids[i] = stage_uid + 1 + i;
    return 0;
}
