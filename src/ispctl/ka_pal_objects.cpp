/*
 * Connects listed kernels to the objects that compute them and gives those objects their inputs.
 * For a run, setRunKernels indexes the caller's list by uuid, setInputBlob and setDirectInputs
 * store pointers to the caller's data, and then runKernel or runAll calls the callbacks that the
 * objects registered. The indexes hold pointers rather than copies, so list, blob and direct
 * inputs must stay alive until the run is over. Default payloads are built once, in the provider's
 * constructor, and serve ids the blob does not carry.
 */
#include "ispctl/ka_pal_objects.h"

#include "cipr/ka_err.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

constexpr int32_t direct_input_count = static_cast<int32_t>(ka_pal_run_info_count);
constexpr uint32_t input_record_header_size = 8;

// Kernels with records whose inputs the table does not give: their computes take the descriptor's own data.
constexpr std::array<uint32_t, 7> kernels_outside_input_table = {8682, 13026, 13395, 26055, 33260, 55073, 64138};

} // namespace

PalObjectRegistry::~PalObjectRegistry()
{
    // The callbacks go before the objects because they may hold an object's address, as those of
    // Lca_1_0 do.
    run_kernels_.clear();
    callbacks_.clear();
    objects_.clear();
}

void PalObjectRegistry::addObject(std::unique_ptr<PalObject> object)
{
    if (object == nullptr)
    {
        return;
    }
    // Stored before it registers, so the callbacks it adds refer to an object the registry already
    // owns.
    objects_.push_back(std::move(object));
    objects_.back()->registerKernels(*this);
}

void PalObjectRegistry::registerKernel(std::function<bool(const ka_isp_vyr_run_kernels &)> isChanged,
                                       std::function<uint32_t(const ka_isp_vyr_run_kernels &)> run, int32_t uuid)
{
    callbacks_.push_back(PalKernelCallbacks{std::move(isChanged), std::move(run), uuid});
}

uint32_t PalObjectRegistry::setRunKernels(const ka_isp_vyr_kernel_list *list)
{
    run_kernels_.clear();
    if (list == nullptr)
    {
        return ka_err_argument;
    }
    if (list->kernel_count != 0 && list->run_kernels == nullptr)
    {
        return ka_err_argument;
    }
    for (uint32_t i = 0; i < list->kernel_count; ++i)
    {
        const ka_isp_vyr_run_kernels &rk = list->run_kernels[i];
        run_kernels_.add(static_cast<int32_t>(rk.kernel_uuid), &rk);
    }
    // find is a binary search and works after seal has sorted the entries; the stable sort keeps
    // the first of two entries with the same uuid.
    run_kernels_.seal();
    return ka_err_none;
}

uint32_t PalObjectRegistry::runKernel(int32_t uuid, bool force, bool *ran)
{
    uint32_t result = ka_err_argument;
    if (ran != nullptr)
    {
        *ran = false;
    }
    const ka_isp_vyr_run_kernels *rk = findRunKernel(uuid);
    if (rk == nullptr)
    {
        return result;
    }
    for (PalKernelCallbacks &entry : callbacks_)
    {
        // force skips the isChanged question but not the uuid match; a uuid that is listed but has
        // no callback leaves the result at 32.
        if (entry.uuid != uuid || (!force && !entry.isChanged(*rk)))
        {
            continue;
        }
        result = entry.run(*rk);
        if (ran != nullptr)
        {
            *ran = true;
        }
    }
    return result;
}

void PalObjectRegistry::runAll()
{
    for (PalKernelCallbacks &entry : callbacks_)
    {
        const ka_isp_vyr_run_kernels *rk = findRunKernel(entry.uuid);
        if (rk != nullptr && entry.isChanged(*rk))
        {
            entry.run(*rk);
        }
    }
}

const ka_isp_vyr_run_kernels *PalObjectRegistry::findRunKernel(int32_t uuid) const
{
    const ka_isp_vyr_run_kernels *const *found = run_kernels_.find(uuid);
    return found != nullptr ? *found : nullptr;
}

PalInputProvider::PalInputProvider(const ka_isp_vyr_kernel_list *list)
{
    if (list != nullptr && list->run_kernels != nullptr)
    {
        std::vector<int32_t> ids;
        for (uint32_t i = 0; i < list->kernel_count; ++i)
        {
            if (ka_pal_get_kernel_inputs(static_cast<int32_t>(list->run_kernels[i].kernel_uuid), &ids) != 0)
            {
                continue;
            }
            for (int32_t id : ids)
            {
                if (default_inputs_.count(id) != 0)
                {
                    continue;
                }
                const uint32_t size = ka_pal_get_input_size(static_cast<uint32_t>(id));
                // Whole 64-bit words keep the payload 8-byte aligned: a size of 12 gives (12 + 7)
                // / 8 = 2 words, 16 bytes.
                std::vector<uint64_t> buffer((size + 7) / 8, 0);
                ka_pal_set_input_defaults(static_cast<uint32_t>(id), buffer.data());
                default_inputs_.emplace(id, std::move(buffer));
            }
        }
    }
    // Every slot exists from the start, so getDirectInput tells an index out of range (32) from a
    // pointer not supplied yet (0 with null).
    for (int32_t index = 0; index < direct_input_count; ++index)
    {
        direct_inputs_.emplace(index, nullptr);
    }
}

uint32_t PalInputProvider::setInputBlob(const ka_binary_data *blob)
{
    run_inputs_.clear();
    if (blob == nullptr || blob->data == nullptr || blob->size == 0)
    {
        return ka_err_argument;
    }
    uint8_t *data = static_cast<uint8_t *>(blob->data);
    uint64_t at = 0;
    while (at < blob->size)
    {
        if (blob->size - at < input_record_header_size)
        {
            break;
        }
        uint32_t id = 0;
        uint32_t size = 0;
        std::memcpy(&id, data + at, sizeof(id));
        std::memcpy(&size, data + at + 4, sizeof(size));
        // The size counts the header, so 8 means an empty payload. A size of 0 would stall the
        // walk if it were let through; the loop condition keeps the subtraction from wrapping.
        if (size < input_record_header_size || size > blob->size - at)
        {
            break;
        }
        // The stored pointer leads into the caller's blob, just past the header. A record of size
        // 20 then moves the walk by 24, and an unpadded last record may step past the end, which
        // ends the loop.
        run_inputs_.add(static_cast<int32_t>(id), data + at + input_record_header_size);
        // The same step as the context's walk, so that both see the same records.
        at += (static_cast<uint64_t>(size) + 7) / 8 * 8;
    }
    run_inputs_.seal();
    return ka_err_none;
}

uint32_t PalInputProvider::setDirectInputs(void *const *direct_inputs)
{
    if (direct_inputs == nullptr)
    {
        return ka_err_argument;
    }
    for (int32_t index = 0; index < direct_input_count; ++index)
    {
        direct_inputs_[index] = direct_inputs[index];
    }
    return ka_err_none;
}

uint32_t PalInputProvider::getDirectInput(int32_t index, void **pointer) const
{
    const auto it = direct_inputs_.find(index);
    if (it == direct_inputs_.end() || pointer == nullptr)
    {
        return ka_err_argument;
    }
    *pointer = it->second;
    return ka_err_none;
}

uint32_t PalInputProvider::getInput(int32_t id, void **pointer) const
{
    if (pointer == nullptr)
    {
        return ka_err_argument;
    }
    if (void *const *run = run_inputs_.find(id))
    {
        *pointer = *run;
        return ka_err_none;
    }
    if (const auto fallback = default_inputs_.find(id); fallback != default_inputs_.end())
    {
        *pointer = const_cast<uint64_t *>(fallback->second.data());
        return ka_err_none;
    }
    return ka_err_argument;
}

uint32_t ka_pal_get_kernel_inputs(int32_t uuid, std::vector<int32_t> *inputs)
{
    // A negative uuid is refused before the cast to unsigned could turn it into a large one.
    const int32_t slot = uuid < 0 ? -1 : ka_pal_record_slot(static_cast<uint32_t>(uuid));
    if (slot < 0 || inputs == nullptr ||
        std::find(kernels_outside_input_table.begin(), kernels_outside_input_table.end(),
                  static_cast<uint32_t>(uuid)) != kernels_outside_input_table.end())
    {
        return ka_err_argument;
    }
    // The record slot leads to the record row, which names the kernel row whose arguments are
    // filtered for inputs; other argument kinds are left out.
    const ka_pal_kernel_row &kernel = ka_pal_kernel_rows[ka_pal_record_rows[slot].kernel];
    inputs->clear();
    for (uint8_t a = 0; a < kernel.arg_count; ++a)
    {
        if (kernel.args[a].kind == ka_pal_arg_input)
        {
            inputs->push_back(static_cast<int32_t>(kernel.args[a].id));
        }
    }
    return ka_err_none;
}
