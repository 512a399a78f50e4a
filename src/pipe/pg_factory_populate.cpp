#include <cstring>

#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_property.h"
#include "cipr/ka_cipr_device.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "pipe/cipf_stage_interleaved.h"
#include "pipe/pg_factory.h"
#include "psys/psys_manifest.h"

namespace
{
const char kTag[] = "PROGRAM_GROUP_FACTORY[XOS]";

constexpr uint32_t kCapabilitiesSize = 60;
constexpr uint32_t kCapabilitiesCountOffset = 56;
constexpr uint32_t kManifestRequestSize = 40;
constexpr uint32_t kManifestSizeOffset = 24;
constexpr uint32_t kManifestIndexOffset = 28;
constexpr uint32_t kManifestAddressOffset = 32;
constexpr uint32_t kManifestAlignment = 4096;

void entry(const char *function)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", function);
}

// The device fd for the length of one population.
class psys_session
{
  public:
    psys_session() : m_fd(ka_cipr_open(nullptr))
    {
    }
    ~psys_session()
    {
        if (m_fd != 0)
            ka_cipr_close(m_fd);
    }
    psys_session(const psys_session &) = delete;
    psys_session &operator=(const psys_session &) = delete;

    uint64_t fd() const
    {
        return m_fd;
    }

  private:
    uint64_t m_fd;
};

int32_t manifest_count(uint64_t fd, uint32_t *count)
{
    uint8_t block[kCapabilitiesSize] = {};
    int32_t status = ka_cipr_ioctl(fd, KA_CIPR_IOC_CAPABILITIES, block);
    if (status == 0)
        std::memcpy(count, block + kCapabilitiesCountOffset, sizeof(*count));
    return status;
}

// 0 with the size when the device has the manifest (read into the buffer when one is given); -64 otherwise.
int32_t read_manifest(uint64_t fd, uint32_t index, uint32_t *size, void *buffer)
{
    uint8_t block[kManifestRequestSize] = {};
    uint64_t address = reinterpret_cast<uintptr_t>(buffer);
    std::memcpy(block + kManifestIndexOffset, &index, sizeof(index));
    std::memcpy(block + kManifestAddressOffset, &address, sizeof(address));
    if (ka_cipr_ioctl(fd, KA_CIPR_IOC_MANIFEST, block) != 0)
        return -ka_err_unsupported;
    std::memcpy(size, block + kManifestSizeOffset, sizeof(*size));
    return *size != 0 ? 0 : -ka_err_unsupported;
}

// Holds the published uids of the device; the PSYS stage backend that creates stages from them is not part of
// this build, so a creation is refused with a clear message rather than given a stage without behaviour.
ka_cipf_stage *psys_stage_create(ka_cipf_pipe *, uint32_t uid, ka_cipf_property *)
{
    entry(__func__);
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: no PSYS stage backend for stage uid:0x%x", __func__, uid);
    return nullptr;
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
    uint32_t size() const
    {
        return m_size;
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
        if (session.fd() == 0)
            return -ka_err_data;
        uint32_t count = 0;
        status = manifest_count(session.fd(), &count);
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
            status = read_manifest(session.fd(), index, &size, nullptr);
            if (status == -ka_err_unsupported)
                continue;
            if (size > ZEB_PGF_MAX_MANIFEST_SIZE)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: manifest index %d reports size %u, larger than any manifest",
                           __func__, static_cast<int>(index), size);
                continue;
            }
            auto *manifest = static_cast<ka_qmz_program_group_manifest *>(buffer.reserve(size));
            if (manifest == nullptr)
                return -ka_err_nomemory;
            uint32_t read_size = 0;
            status = read_manifest(session.fd(), index, &read_size, manifest);
            if (status != 0)
                return status;
            int32_t id = ka_qmz_manifest_get_id(manifest);
            if (read_size != size || !ka_qmz_manifest_fits(manifest, size) ||
                ka_qmz_manifest_get_size(manifest) != size)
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
