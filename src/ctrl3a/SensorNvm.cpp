#include "ctrl3a/SensorNvm.h"

#include "common/Tracing.h"
#include "ulo/nvm/ka_nvm.h"

#include <platform/crt.h>

#include <cstdlib>
#include <cstring>

namespace
{
constexpr UINT32 kSlotMarkers[3] = {320, 368, 416};
constexpr UINT32 kSlotOffsets[2] = {336, 384};
constexpr UINT32 kIdentificationOffset = 5;

bool MarkerSet(const BYTE *data, UINT32 offset)
{
    return data[offset] != 0 && data[offset + 1] != 0;
}
} // namespace

CSensorNvm::~CSensorNvm()
{
    Free();
}

void CSensorNvm::Free()
{
    free(m_buffer);
    m_buffer = nullptr;
}

BYTE *CSensorNvm::Allocate(UINT32 size)
{
    Free();
    if (size > 0xFFFFFFFFu - 4)
        return nullptr;
    m_buffer = static_cast<BYTE *>(calloc(static_cast<size_t>(size) + 4, 1));
    if (m_buffer == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CSensorNvm::Allocate: %u bytes not allocated", size);
        return nullptr;
    }
    memcpy(m_buffer, &size, 4);
    return m_buffer;
}

UINT32 CSensorNvm::GetDataSize() const
{
    UINT32 size = 0;
    if (m_buffer != nullptr)
        memcpy(&size, m_buffer, 4);
    return size;
}

UINT32 CSensorNvm::GetSize() const
{
    return GetDataSize() + 4;
}

bool CSensorNvm::Assign(const void *data, UINT32 size)
{
    if (data == nullptr || size == 0)
        return false;
    BYTE *buffer = static_cast<BYTE *>(malloc(static_cast<size_t>(size) + 4));
    if (buffer == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CSensorNvm::Assign: %u bytes not allocated", size);
        return false;
    }
    memcpy(buffer, &size, 4);
    memcpy(buffer + 4, data, size);
    Free();
    m_buffer = buffer;
    return true;
}

HRESULT CSensorNvm::Parse(const GUID &moduleId, const char *hardwareId)
{
    if (m_buffer == nullptr || GetDataSize() == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CSensorNvm::Parse: no NVM data");
        return E_POINTER;
    }
    memset(m_identification, 0, sizeof(m_identification));
    if (IsEqualGUID(moduleId, ORVEX_MODULE_FIXED_NVM) &&
        (hardwareId == nullptr || _stricmp(hardwareId, "QHWX0070") != 0))
        return ParseFixedLayout();

    const ka_binary_data input{m_buffer + 4, GetDataSize()};
    ka_binary_data *converted = nullptr;
    const int32_t result =
        ka_nvm_convert(&moduleId, &input, &converted, m_identification, m_converterText, nullptr, hardwareId);
    HRESULT hr = S_OK;
    if (result == ka_nvm_convert_ok && converted != nullptr && Assign(converted->data, converted->size))
        DmftTrace(DMFT_TRACE_INFO, "CSensorNvm::Parse: converted to %u bytes", GetDataSize());
    else if (result == ka_nvm_convert_not_needed)
        DmftTrace(DMFT_TRACE_INFO, "CSensorNvm::Parse: data already in the standard layout");
    else
    {
        DmftTrace(DMFT_TRACE_ERROR, "CSensorNvm::Parse: conversion failed (%d)", result);
        Free();
        hr = E_FAIL;
    }
    ka_nvm_free_binary(converted);
    return hr;
}

HRESULT CSensorNvm::ParseFixedLayout()
{
    if (m_buffer == nullptr || GetDataSize() == 0)
        return E_POINTER;
    if (GetDataSize() != kSensorNvmFixedSize)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CSensorNvm::ParseFixedLayout: %u bytes kept as they are", GetDataSize());
        return S_OK;
    }
    const BYTE *data = m_buffer + 4;
    const bool valid[3] = {MarkerSet(data, kSlotMarkers[0]), MarkerSet(data, kSlotMarkers[1]),
                           MarkerSet(data, kSlotMarkers[2])};
    if (!valid[0])
    {
        memcpy(m_identification, data + kIdentificationOffset, sizeof(m_identification));
        DmftTrace(DMFT_TRACE_INFO, "CSensorNvm::ParseFixedLayout: no valid slot");
        return S_OK;
    }
    // The slot is copied first: the conversion replaces the buffer it lies in.
    BYTE slot[kSensorNvmSlotSize];
    if (!valid[1])
        memcpy(slot, data + kSlotOffsets[0], sizeof(slot));
    else if (!valid[2])
        memcpy(slot, data + kSlotOffsets[1], sizeof(slot));
    else
        return S_OK;
    return ConvertSlot(slot, sizeof(slot));
}

HRESULT CSensorNvm::ConvertSlot(const BYTE *slot, UINT32 size)
{
    if (slot == nullptr || size != kSensorNvmSlotSize)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CSensorNvm::ConvertSlot: slot of %u bytes", size);
        return E_INVALIDARG;
    }
    memcpy(m_identification, slot + 2, sizeof(m_identification));
    // The parsed record points into an aligned copy of the slot.
    alignas(8) BYTE copy[kSensorNvmSlotSize];
    memcpy(copy, slot, sizeof(copy));
    auto i16 = [&](UINT32 offset) { return reinterpret_cast<int16_t *>(copy + offset); };
    auto u16 = [&](UINT32 offset) { return reinterpret_cast<uint16_t *>(copy + offset); };
    ka_nvm nvm = {};
    nvm.major_version = copy[0];
    nvm.minor_version = copy[1];
    nvm.n_pos = 1;
    nvm.vcm_lps_bits = 0;
    nvm.vcm_bits = 16;
    nvm.vcm_af_near = i16(2);
    nvm.vcm_af_far = i16(4);
    nvm.vcm_af_start = i16(6);
    nvm.vcm_af_end = i16(8);
    nvm.num_lights = 2;
    nvm.cie_x = copy + 10;
    nvm.cie_y = copy + 12;
    nvm.awb_sensitivities[0] = u16(14);
    nvm.awb_sensitivities[1] = u16(18);
    nvm.awb_sensitivities[2] = u16(22);
    nvm.awb_sensitivities[3] = u16(26);
    ka_binary_data *serialised = ka_nvm_serialize(&nvm);
    const bool replaced = serialised != nullptr && Assign(serialised->data, serialised->size);
    ka_nvm_free_binary(serialised);
    if (!replaced)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CSensorNvm::ConvertSlot: slot not serialised");
        return E_FAIL;
    }
    return S_OK;
}
