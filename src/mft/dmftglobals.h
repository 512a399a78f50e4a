// Values shared by every transform of the process: the driver's platform record and the settings copies that the
// pins, the use-case layer and the 3A side read. Each initialisation overwrites them; the last one wins.
#pragma once

#include <platform/com.h>
#include <platform/types.h>

#include <atomic>
#include <cstring>

// The camera driver's private property set, and the set of its platform answer.
DEFINE_GUID(DMFT_DRIVER_PROPSET, 0x7ddc061d, 0xc83e, 0x463b, 0xbd, 0xd8, 0x35, 0xfe, 0xb9, 0x21, 0xa2, 0x5a);
DEFINE_GUID(DMFT_DRIVER_PLATFORM_SET, 0xfeb9695c, 0xc7df, 0x4d40, 0x80, 0x19, 0x00, 0xfa, 0x04, 0x72, 0x88, 0xff);

struct DmftPlatformRecord
{
    alignas(4) BYTE bytes[92] = {};

    UINT32 Word(size_t offset) const
    {
        UINT32 value = 0;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    }
    UINT32 UnitKind() const
    {
        return Word(0);
    }
    UINT32 PlatformKind() const
    {
        return Word(4);
    }
    UINT32 RunMode() const
    {
        return Word(8);
    }
    UINT32 OsBuild() const
    {
        return Word(20);
    }
};

struct DmftProcessValues
{
    DmftPlatformRecord platform;
    UINT32 enableDropRud = 1;                 // 11
    UINT32 enablePalSettingsInGC = 1;         // 29
    UINT32 enablePalKernelDump = 0;           // 30
    UINT32 enablePostgdcV4 = 0;               // 31
    UINT32 readPdafStatsFromFile = 0;         // 32
    UINT32 enablePdafOsPin = 1;               // 36
    UINT32 syncProcessing = 0;                // 39, or the synchronous-processing profile
    UINT32 enableHPPipe = 1;                  // 44
    UINT32 enableSvePipe = 0;                 // 45
    UINT32 enableMDPipe = 0;                  // 46
    UINT32 verifyRgbIrWithNonRealSensor = 0;  // 48
    UINT32 verifyRgbIrWithDravo = 0;          // 49
    UINT32 verifyMonoIrWithNonRealSensor = 0; // 50
    UINT32 streamingToGenMode = 15;           // 51
    UINT32 streamToGenBufferSize = 2160;      // 52
    UINT32 setFragmentToXos = 0;              // 56
    UINT32 enableGpuSofAlign = 0;             // 59
    UINT32 disableNewFd = 1;                  // 96
    UINT32 enableSensorOrient = 0;            // 98
    UINT32 externalTnrSwitch = 0;             // 99 when 1
    UINT32 externalTnrMode = 0;               // 99 when 10 or 11
    UINT32 enableTnr7Dump = 0;                // 100
    UINT32 enablePeloxTnrDump = 0;            // 101
    UINT32 enableExtZoom = 0;                 // 102
    UINT32 enableExtScaling = 0;              // 103
    UINT32 enableExtFlip = 0;                 // 104
    UINT32 enableGfxVpp = 0;                  // 105
    UINT32 enableTnr7ApuSerial = 1;           // 106
    UINT32 enableDualStillPipeline = 1;       // 107
    UINT32 enableStillCopyFromVideo = 0;      // 110
    UINT32 stillTnrTriggerMode = 2;           // 111
    UINT32 stillTnrTriggerCount = 5;          // 112
    UINT32 stillTnr7usInvertedOrderCount = 2; // 113
    UINT32 enablePlexaPerfChecking = 0;       // 115
    UINT32 useSwJpegEncoder = 0;              // 116
    UINT32 enableSaRudUloLock = 1;            // 118
    UINT32 setMaxZoomFactor = 61;             // 126
    UINT32 disableIcControl = 2;              // 127
    UINT32 enableDeadlineDriven = 0;          // 128
};

DmftProcessValues &DmftGlobals();
