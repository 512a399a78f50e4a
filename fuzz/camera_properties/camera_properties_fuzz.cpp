// The transform's camera-property dispatch over any request an application can make: set, id, flags, the
// property's length and the data buffer come from the input. The transform has no driver behind it, so the
// requests it passes on fail; those it answers itself (rotation, pin properties, the PSYS pass-through, which an
// administrator's value enables here) must never read or write outside the buffers they were given.
// Input: u8 set index, u32 id, u32 flags, u8 property length, u16 data length, then the property tail and data.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <platform/ks.h>
#include <platform/registry.h>

#include "fuzz_seeds.h"
#include "mft/multipinmft.h"

namespace
{
const GUID kSets[] = {
    {0x8d696b3e, 0xbd2a, 0x4604, {0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a}},
    {0xeb7f39d8, 0x878c, 0x43b9, {0x87, 0x01, 0xb1, 0x99, 0x43, 0xb6, 0xda, 0x4d}},
    {0x654244bb, 0xd4e7, 0x4547, {0x86, 0x6a, 0xfd, 0xf2, 0xe9, 0x65, 0x44, 0x03}},
    {0x2cf8a6d2, 0x2688, 0x4859, {0xb8, 0x30, 0x80, 0x7b, 0x08, 0x2f, 0xa4, 0xd7}},
    PROPSETID_VIDCAP_VIDEOCONTROL,
    PROPSETID_VIDCAP_CAMERACONTROL,
    KSPROPSETID_Pin,
    KSPROPERTYSETID_ExtendedCameraControl,
    KSPROPERTYSETID_PerFrameSettingControl,
    {0x5f2dcb33, 0xd51b, 0x43ec, {0xbd, 0xa3, 0xb7, 0x7d, 0xca, 0x68, 0x7f, 0x86}},
    {0xbc2851d0, 0xd901, 0x4fe2, {0xa5, 0x7e, 0xbf, 0x93, 0x79, 0x44, 0xfc, 0x78}},
    {0x4fc1f2c6, 0xaa97, 0x49c7, {0x8c, 0x66, 0x9f, 0xe0, 0x40, 0xe7, 0x67, 0x7a}},
    {0x729b4acc, 0x22f9, 0x4653, {0x9e, 0x86, 0x2f, 0x47, 0xe5, 0x6e, 0x13, 0x4a}},
};

std::vector<uint8_t> Seed(uint8_t set, uint32_t id, uint32_t flags, uint8_t propertyLength, uint16_t dataLength)
{
    std::vector<uint8_t> out = {set};
    out.insert(out.end(), reinterpret_cast<uint8_t *>(&id), reinterpret_cast<uint8_t *>(&id) + 4);
    out.insert(out.end(), reinterpret_cast<uint8_t *>(&flags), reinterpret_cast<uint8_t *>(&flags) + 4);
    out.push_back(propertyLength);
    out.insert(out.end(), reinterpret_cast<uint8_t *>(&dataLength), reinterpret_cast<uint8_t *>(&dataLength) + 2);
    out.resize(out.size() + std::max<size_t>(propertyLength, 24) - 24 + dataLength, 0);
    return out;
}

CMultipinMft *Transform()
{
    static CMultipinMft *transform = [] {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\Camera", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) == ERROR_SUCCESS)
        {
            const DWORD on = 1;
            RegSetValueExW(key, L"EnablePsysPassThrough", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&on),
                           sizeof(on));
            RegCloseKey(key);
        }
        auto *mft = new CMultipinMft();
        mft->AddRef();
        return mft;
    }();
    return transform;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked({Seed(4, 3, KSPROPERTY_TYPE_SET, 24, 32),
                                   Seed(5, 2, KSPROPERTY_TYPE_BASICSUPPORT, 24, 72),
                                   Seed(5, 2, KSPROPERTY_TYPE_SET, 24, 40), Seed(6, 0, KSPROPERTY_TYPE_GET, 32, 8),
                                   Seed(3, 9, KSPROPERTY_TYPE_GET, 24, 104), Seed(3, 1, KSPROPERTY_TYPE_GET, 24, 20),
                                   Seed(7, 22, KSPROPERTY_TYPE_SET, 24, 64), Seed(7, 42, KSPROPERTY_TYPE_GET, 24, 40),
                                   Seed(8, 1, KSPROPERTY_TYPE_SET, 24, 80), Seed(8, 0, KSPROPERTY_TYPE_GET, 24, 168),
                                   Seed(11, 0, KSPROPERTY_TYPE_SET, 24, 112)},
                                  "property_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12)
        return 0;
    const GUID &set = kSets[data[0] % (sizeof(kSets) / sizeof(kSets[0]))];
    uint32_t id = 0, flags = 0;
    uint16_t dataLength = 0;
    std::memcpy(&id, data + 1, 4);
    std::memcpy(&flags, data + 5, 4);
    const uint8_t propertyLength = std::max<uint8_t>(data[9], sizeof(KSPROPERTY));
    std::memcpy(&dataLength, data + 10, 2);
    data += 12;
    size -= 12;
    // Exactly the lengths the caller states, so that a read or write past them is seen.
    std::vector<uint8_t> property(propertyLength, 0);
    const size_t tail = std::min<size_t>(size, propertyLength - sizeof(KSPROPERTY));
    if (tail != 0)
        std::memcpy(property.data() + sizeof(KSPROPERTY), data, tail);
    data += tail;
    size -= tail;
    KSPROPERTY header{};
    header.Set = set;
    header.Id = id;
    header.Flags = flags;
    std::memcpy(property.data(), &header, sizeof(header));
    std::vector<uint8_t> buffer(std::min<size_t>(dataLength, 4096), 0);
    // An empty vector's data() may be null, which memcpy must never see, even for no bytes.
    if (!buffer.empty() && size != 0)
        std::memcpy(buffer.data(), data, std::min(size, buffer.size()));
    ULONG returned = 0;
    Transform()->KsProperty(reinterpret_cast<PKSPROPERTY>(property.data()), static_cast<ULONG>(property.size()),
                            buffer.empty() ? nullptr : buffer.data(), static_cast<ULONG>(buffer.size()), &returned);
    return 0;
}
