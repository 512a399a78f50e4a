// The records the simulated driver reports: the identity of SIMCAMERA.md, its sensor modes and the settings key
// that sim/data/registry/simcamera.reg carries.
#include "sim/camera/simcamera_driver.h"
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/simcamera.h"

#include <cstring>
#include <cwchar>

namespace orvex::simcamera
{
namespace
{

DEFINE_GUID(SIM_DRIVER_PLATFORM_SET, 0xfeb9695c, 0xc7df, 0x4d40, 0x80, 0x19, 0x00, 0xfa, 0x04, 0x72, 0x88, 0xff);

constexpr ULONG kModuleInfoSize = 1212;
constexpr ULONG kSensorModeSize = 64;
constexpr ULONG kPlatformAnswerSize = 640;
constexpr ULONG kFrameRateTableSize = 224;
constexpr ULONG kDriverNodeId = 59;

void PutU32(BYTE *at, UINT32 value)
{
    std::memcpy(at, &value, sizeof(value));
}

void PutWide(BYTE *at, const wchar_t *text)
{
    // The driver speaks 16-bit characters whatever the host's wchar_t.
    for (size_t i = 0; text[i] != L'\0'; ++i)
    {
        const UINT16 c = static_cast<UINT16>(text[i]);
        std::memcpy(at + 2 * i, &c, sizeof(c));
    }
}

void FillModuleInfo(BYTE *record)
{
    std::memcpy(record + 16, "SIMS4K", 6);
    std::memcpy(record + 32, "QHWX9001", 8);
    std::memcpy(record + 96, "DEFAULT", 7);
    record[160] = 0; // module variant
    record[161] = 1; // module type
    // The sensor takes every frame with an exposure of its own (colour and infrared alike): no frame repeats the
    // exposure of the one before, which a 0 here would tell the 3A side.
    record[163] = 1;
    record[164] = 0; // plain graph file names
    PutWide(record + 166, L"c:/windows/system32/drivers/");
    PutU32(record + 1208, 1); // the graph files lie in the driver's graph directory
}

void FillSensorMode(BYTE *record)
{
    PutU32(record + 0, 3);    // sensor modes
    PutU32(record + 4, 2);    // default mode
    PutU32(record + 8, 2048); // default mode's output width
    PutU32(record + 12, 0);   // GPU still denoise: the module's (HandleDriverRecord)
    PutU32(record + 16, 1);   // still denoise trigger
    PutU32(record + 20, 1);   // dual still capable
}

void FillPlatformAnswer(BYTE *answer)
{
    BYTE *platform = answer + 28;
    PutU32(platform + 0, 1);      // unit kind
    PutU32(platform + 4, 1);      // platform kind
    PutU32(platform + 8, 0);      // run mode
    PutU32(platform + 20, 26100); // operating-system build
    PutWide(answer + 120, ORVEX_SIMCAMERA_SETTINGS_KEY);
}

// Each sensor mode's output size at 30 frames a second, and at 60 for a mode that runs 60.
void FillFrameRateTable(BYTE *table)
{
    UINT32 count = 0;
    for (const orvex::simcamera::Sim3AModeGeometry &mode : orvex::simcamera::kSim3AModes)
        for (UINT32 rate = 30; rate <= mode.fastest; rate += 30)
        {
            const UINT32 entry[3] = {mode.width, mode.height, rate};
            for (UINT32 w = 0; w < 3; ++w)
                PutU32(table + 8 + count * 36 + w * 4, entry[w]);
            ++count;
        }
    PutU32(table + 4, count);
}

} // namespace

HRESULT HandleDriverRecord(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                           ULONG refusedId, ULONG gpuStillDenoise, bool *handled)
{
    *handled = false;
    const bool driverSet = property->Set == ORVEX_SIMCAMERA_DRIVER_PROPSET;
    const bool platformSet = property->Set == SIM_DRIVER_PLATFORM_SET && property->Id == 12;
    if (!driverSet && !platformSet)
        return S_OK;
    *handled = true;
    if ((property->Flags & KSPROPERTY_TYPE_GET) == 0)
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    if (refusedId != 0 && property->Id == refusedId)
        return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    ULONG size = 0;
    void (*fill)(BYTE *) = nullptr;
    BYTE small[4] = {};
    if (platformSet)
    {
        size = kPlatformAnswerSize;
        fill = FillPlatformAnswer;
    }
    else
    {
        switch (property->Id)
        {
        case 4:
            size = kModuleInfoSize;
            fill = FillModuleInfo;
            break;
        case 11:
            size = kSensorModeSize;
            fill = FillSensorMode;
            break;
        case 18: {
            if (length < sizeof(KSP_NODE) || reinterpret_cast<const KSP_NODE *>(property)->NodeId != kDriverNodeId)
                return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
            size = 4;
            PutU32(small, 1);
            break;
        }
        case 23:
            size = kFrameRateTableSize;
            fill = FillFrameRateTable;
            break;
        case 24:
            size = 1;
            small[0] = 1; // capture purpose: video conferencing
            break;
        case 26:
            size = 1;
            small[0] = 1;
            break;
        default:
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        }
    }
    *returned = size;
    if (data == nullptr || dataLength < size)
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    BYTE *out = static_cast<BYTE *>(data);
    std::memset(out, 0, size);
    if (fill != nullptr)
        fill(out);
    else
        std::memcpy(out, small, size);
    if (fill == FillSensorMode)
        PutU32(out + 12, gpuStillDenoise);
    return S_OK;
}

} // namespace orvex::simcamera
