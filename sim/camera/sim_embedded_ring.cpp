#include "sim/camera/sim_embedded_ring.h"

#include <cstring>

namespace
{
// {662549C3-226C-4158-B8BD-13F76794727E}: the driver's method set.
const GUID kDriverMethodSet = {0x662549c3, 0x226c, 0x4158, {0xb8, 0xbd, 0x13, 0xf7, 0x67, 0x94, 0x72, 0x7e}};

void Put32(BYTE *at, UINT32 value)
{
    std::memcpy(at, &value, sizeof(value));
}
} // namespace

SimEmbeddedRing::SimEmbeddedRing()
{
    // Each slot's buffer is made once at its largest, so an address handed out stays valid for the driver's life.
    for (std::vector<BYTE> &lines : m_lines)
        lines.assign(kMaxLines, 0);
}

bool SimEmbeddedRing::Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                             HRESULT *hr)
{
    if (method == nullptr || length < sizeof(KSMETHOD) || method->Set != kDriverMethodSet || method->Id != kMethodId)
        return false;
    if (returned != nullptr)
        *returned = 0;
    if ((method->Flags & KSMETHOD_TYPE_SEND) == 0)
    {
        *hr = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        return true;
    }
    if (data == nullptr || dataLength < kAnswerSize)
    {
        if (returned != nullptr)
            *returned = kAnswerSize;
        *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        return true;
    }
    BYTE *answer = static_cast<BYTE *>(data);
    std::memset(answer, 0, kAnswerSize);
    const UINT64 base = reinterpret_cast<uintptr_t>(m_descriptors.data());
    std::memcpy(answer + kAddressAt, &base, sizeof(base));
    if (returned != nullptr)
        *returned = kAnswerSize;
    *hr = S_OK;
    return true;
}

bool SimEmbeddedRing::Publish(UINT32 frame, const BYTE *lines, UINT32 size, UINT32 stride)
{
    if (lines == nullptr || size == 0 || size > kMaxLines || stride == 0 || size % stride != 0)
        return false;
    const UINT32 slot = frame % kSlots;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::memcpy(m_lines[slot].data(), lines, size);
    BYTE *descriptor = m_descriptors.data() + slot * kDescriptorSize;
    std::memset(descriptor, 0, kDescriptorSize);
    const UINT64 address = reinterpret_cast<uintptr_t>(m_lines[slot].data());
    std::memcpy(descriptor, &address, sizeof(address));
    Put32(descriptor + 8, size);
    Put32(descriptor + 12, stride);
    Put32(descriptor + 16, stride);
    return true;
}
