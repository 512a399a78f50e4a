// The camera module's NVM calibration as the 3A controller reads it from the driver, brought into the standard
// layout the 3A library parses: most modules through the library's converter, one module's fixed 432-byte
// layout from one of its calibration slots here.
#pragma once

#include "cipr/ka_binary_data.h"

#include <platform/types.h>

#include <cstdint>

// {012395E3-6D6D-43EB-BEAA-7AE5EC4BC9D8}: the module whose NVM has the fixed layout.
DEFINE_GUID(ORVEX_MODULE_FIXED_NVM, 0x012395E3, 0x6D6D, 0x43EB, 0xBE, 0xAA, 0x7A, 0xE5, 0xEC, 0x4B, 0xC9, 0xD8);

constexpr UINT32 kSensorNvmFixedSize = 432;
constexpr UINT32 kSensorNvmSlotSize = 32;

class CSensorNvm
{
  public:
    CSensorNvm() = default;
    ~CSensorNvm();
    CSensorNvm(const CSensorNvm &) = delete;
    CSensorNvm &operator=(const CSensorNvm &) = delete;

    // A zeroed buffer of size data bytes behind its size prefix; null when it cannot be allocated.
    BYTE *Allocate(UINT32 size);
    // Data size + 4 (4 without a buffer).
    UINT32 GetSize() const;
    bool Assign(const void *data, UINT32 size);
    void Free();
    HRESULT Parse(const GUID &moduleId, const char *hardwareId);
    HRESULT ParseFixedLayout();
    HRESULT ConvertSlot(const BYTE *slot, UINT32 size);

    BYTE *GetBuffer() const
    {
        return m_buffer;
    }
    UINT32 GetDataSize() const;
    const BYTE *GetData() const
    {
        return m_buffer != nullptr ? m_buffer + 4 : nullptr;
    }
    // The module's lens positions (near, far, start, end) as the conversion found them; the manual focus reads
    // the first two.
    const UINT16 *GetIdentification() const
    {
        return m_identification;
    }

  private:
    BYTE *m_buffer = nullptr;
    UINT16 m_identification[4] = {};
    // The converter writes three identification characters here.
    char m_converterText[4] = {};
};
