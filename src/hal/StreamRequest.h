// The stream request that travels with every output-stream state change, and the driver stream-settings block
// embedded in it. The block is exchanged with the camera driver byte for byte, so every offset is fixed and
// checked at compile time; fields the manager does not write keep what the transform or the driver put there.
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/types.h>

class IStreamConfigProvider;
struct CallbackParams;

// Use-case flags, the stream request's first word.
enum : uint32_t
{
    UCFLAG_STILL = 0x1,
    UCFLAG_BURST = 0x2,
    UCFLAG_TNR7_STILL = 0x8,
    UCFLAG_HDR_STILL = 0x10,
    UCFLAG_SEQUENCE_MODE = 0x20,
    UCFLAG_VIDEO0 = 0x100,
    UCFLAG_VIDEO1 = 0x200,
    UCFLAG_RGBIR = 0x400,
    UCFLAG_CHAINED_OBSERVERS = 0x800,
    UCFLAG_TWO_RAW_INPUTS = 0x1000,
    UCFLAG_STILL_MASK = 0x3F,
    UCFLAG_VIDEO_MASK = 0xF00,
};

// Port classes of the port map.
enum : uint32_t
{
    PORT_CLASS_MAIN = 0,
    PORT_CLASS_SECOND = 1,
    PORT_CLASS_THIRD = 2,
    PORT_CLASS_NONE = 3,
};

constexpr uint32_t kDriverStreamSettingsSize = 3392;
// The stream-state transition compares this range (frame-rate copy and sensor geometry) with its last block.
constexpr uint32_t kDriverStreamSettingsCompareOffset = 248;
constexpr uint32_t kDriverStreamSettingsCompareSize = 112;
// Port-map slots, in this order of stream-descriptor kinds: 1, 2, 3, 5, 4, 9, 8.
constexpr uint32_t kPortMapSlots = 7;

#pragma pack(push, 4)

struct DssSize
{
    uint32_t width;
    uint32_t height;
};

// Written left, right, top, bottom (the kernel resolution record keeps left, top, right, bottom).
struct DssCrop
{
    uint32_t left;
    uint32_t right;
    uint32_t top;
    uint32_t bottom;
};

struct DssOutputPort
{
    uint32_t width;
    uint32_t height;
    uint32_t width2;
    uint32_t height2;
    uint32_t reserved0;
    uint32_t frameRate;
    uint32_t enabled;
    uint32_t reserved1;
};

// The output kernels of one tuning mode; the set repeats 156 bytes further for the other modes and copies.
struct DssOutputKernels
{
    DssCrop crop41165;
    DssSize out41165;
    uint8_t reserved24[32]; // read by the stage configuration, written by the driver
    DssCrop crop16233;
    DssCrop crop18275;
    DssCrop crop16427;
    DssSize out16233;
    DssSize out18275;
    DssSize out16427;
};

struct DriverStreamSettings
{
    uint32_t useCaseId;
    uint8_t reserved4[16];
    uint32_t frameRate;
    uint8_t reserved24[4];
    uint32_t rawInputSelector;
    uint8_t reserved32[4];
    uint32_t twoInputSelector;
    uint32_t transformValue;
    uint8_t reserved44[4];
    uint32_t isaLoopback;
    // Bit 0 raw input, bit 1 planar YUV, bit 2 TNR reference, bit 3 compressed video output.
    uint32_t compression;
    uint32_t planarYuvVeto;
    uint32_t tnrKeep;
    uint8_t reserved64[8];
    DssOutputPort ports[4];
    uint8_t reserved200[8];
    DssSize irOutput;
    uint8_t reserved216[32];
    uint32_t frameRateCopy;
    uint32_t zero252;
    DssSize sensorOutput;
    DssSize sensorOutput2;
    DssSize pdafOutput;
    uint32_t pixelArrayCropLeft;
    uint32_t zero284;
    uint32_t pixelArrayCropTop;
    uint32_t zero292;
    uint32_t binningHorizontal;
    uint32_t binningVertical;
    uint32_t scalingNumerator;
    uint32_t scalingDenominator;
    uint8_t reserved312[48];
    DssCrop crop41023;
    DssSize in41023;
    DssSize out41023;
    DssSize out10497;
    DssCrop crop34076;
    DssCrop crop9082;
    DssCrop crop33476;
    DssSize out34076;
    DssSize out9082;
    DssSize out33476;
    DssSize in44134;
    DssSize in7487;
    DssSize out38128;
    DssSize out3437;
    DssCrop crop19728;
    DssCrop crop40136;
    uint8_t reserved536[16];
    DssCrop crop42698;
    DssCrop crop54484;
    uint32_t sensorCropConsistent;
    uint8_t reserved588[24];
    // Video-only copies.
    DssSize videoOut41023;
    DssSize videoOut10497;
    DssCrop videoCrop34076;
    DssCrop videoCrop9082;
    DssCrop videoCrop33476;
    DssSize videoOut34076;
    DssSize videoOut9082;
    DssSize videoOut33476;
    uint8_t reserved700[136];
    DssOutputKernels outputKernels0; // tuning mode 0
    uint8_t reserved964[28];
    DssOutputKernels outputKernels1; // any other tuning mode
    uint8_t reserved1120[496];
    DssOutputKernels videoOutputKernels;
    uint8_t reserved1744[12];
    uint32_t videoPortMap[kPortMapSlots];
    uint8_t reserved1784[24];
    // Infrared stream.
    DssSize irIn41023;
    DssSize irIn41023Copy;
    uint8_t reserved1824[88];
    DssCrop irCrop41023;
    uint8_t reserved1928[8];
    DssSize irOut41023;
    DssSize irOut10497;
    DssCrop irCrop34076;
    DssCrop irCrop9082;
    uint8_t reserved1984[16];
    DssSize irOut34076;
    DssSize irOut9082;
    uint8_t reserved2016[120];
    uint32_t irZero2136;
    uint8_t reserved2140[248];
    DssOutputKernels irOutputKernels;
    uint8_t reserved2516[820];
    uint32_t portMap[kPortMapSlots];
    uint8_t reserved3364[28];
};

#pragma pack(pop)

static_assert(sizeof(DssOutputKernels) == 128);
static_assert(sizeof(DriverStreamSettings) == kDriverStreamSettingsSize, "driver stream-settings block size");

#define ORVEX_DSS_AT(member, offset)                                                                                   \
    static_assert(offsetof(DriverStreamSettings, member) == (offset), "driver stream-settings offset of " #member)
ORVEX_DSS_AT(useCaseId, 0);
ORVEX_DSS_AT(frameRate, 20);
ORVEX_DSS_AT(rawInputSelector, 28);
ORVEX_DSS_AT(twoInputSelector, 36);
ORVEX_DSS_AT(transformValue, 40);
ORVEX_DSS_AT(isaLoopback, 48);
ORVEX_DSS_AT(compression, 52);
ORVEX_DSS_AT(planarYuvVeto, 56);
ORVEX_DSS_AT(tnrKeep, 60);
ORVEX_DSS_AT(ports[0], 72);
ORVEX_DSS_AT(ports[1], 104);
ORVEX_DSS_AT(ports[2], 136);
ORVEX_DSS_AT(ports[3], 168);
ORVEX_DSS_AT(ports[0].frameRate, 92);
ORVEX_DSS_AT(ports[0].enabled, 96);
ORVEX_DSS_AT(irOutput, 208);
ORVEX_DSS_AT(frameRateCopy, 248);
ORVEX_DSS_AT(zero252, 252);
ORVEX_DSS_AT(sensorOutput, 256);
ORVEX_DSS_AT(sensorOutput2, 264);
ORVEX_DSS_AT(pdafOutput, 272);
ORVEX_DSS_AT(pixelArrayCropLeft, 280);
ORVEX_DSS_AT(zero284, 284);
ORVEX_DSS_AT(pixelArrayCropTop, 288);
ORVEX_DSS_AT(zero292, 292);
ORVEX_DSS_AT(binningHorizontal, 296);
ORVEX_DSS_AT(scalingDenominator, 308);
ORVEX_DSS_AT(crop41023, 360);
ORVEX_DSS_AT(in41023, 376);
ORVEX_DSS_AT(out41023, 384);
ORVEX_DSS_AT(out10497, 392);
ORVEX_DSS_AT(crop34076, 400);
ORVEX_DSS_AT(crop9082, 416);
ORVEX_DSS_AT(crop33476, 432);
ORVEX_DSS_AT(out34076, 448);
ORVEX_DSS_AT(out9082, 456);
ORVEX_DSS_AT(out33476, 464);
ORVEX_DSS_AT(in44134, 472);
ORVEX_DSS_AT(in7487, 480);
ORVEX_DSS_AT(out38128, 488);
ORVEX_DSS_AT(out3437, 496);
ORVEX_DSS_AT(crop19728, 504);
ORVEX_DSS_AT(crop40136, 520);
ORVEX_DSS_AT(crop42698, 552);
ORVEX_DSS_AT(crop54484, 568);
ORVEX_DSS_AT(sensorCropConsistent, 584);
ORVEX_DSS_AT(videoOut41023, 612);
ORVEX_DSS_AT(videoOut10497, 620);
ORVEX_DSS_AT(videoCrop34076, 628);
ORVEX_DSS_AT(videoCrop9082, 644);
ORVEX_DSS_AT(videoCrop33476, 660);
ORVEX_DSS_AT(videoOut34076, 676);
ORVEX_DSS_AT(videoOut9082, 684);
ORVEX_DSS_AT(videoOut33476, 692);
ORVEX_DSS_AT(outputKernels0, 836);
ORVEX_DSS_AT(outputKernels0.out41165, 852);
ORVEX_DSS_AT(outputKernels0.reserved24, 860);
ORVEX_DSS_AT(outputKernels0.crop16233, 892);
ORVEX_DSS_AT(outputKernels0.crop18275, 908);
ORVEX_DSS_AT(outputKernels0.crop16427, 924);
ORVEX_DSS_AT(outputKernels0.out16233, 940);
ORVEX_DSS_AT(outputKernels0.out18275, 948);
ORVEX_DSS_AT(outputKernels0.out16427, 956);
ORVEX_DSS_AT(outputKernels1, 836 + 156);
ORVEX_DSS_AT(videoOutputKernels, 836 + 780);
ORVEX_DSS_AT(videoPortMap, 1756);
ORVEX_DSS_AT(irIn41023, 1808);
ORVEX_DSS_AT(irIn41023Copy, 1816);
ORVEX_DSS_AT(irCrop41023, 1912);
ORVEX_DSS_AT(irOut41023, 1936);
ORVEX_DSS_AT(irOut10497, 1944);
ORVEX_DSS_AT(irCrop34076, 1952);
ORVEX_DSS_AT(irCrop9082, 1968);
ORVEX_DSS_AT(irOut34076, 2000);
ORVEX_DSS_AT(irOut9082, 2008);
ORVEX_DSS_AT(irZero2136, 2136);
ORVEX_DSS_AT(irOutputKernels, 836 + 1552);
ORVEX_DSS_AT(irOutputKernels.crop16233, 2444);
ORVEX_DSS_AT(irOutputKernels.out16427, 2508);
ORVEX_DSS_AT(portMap, 3336);
#undef ORVEX_DSS_AT

// Slot of a stream-descriptor kind in the port map, or -1 for a kind without one.
constexpr int PortMapSlotOfKind(uint32_t kind)
{
    switch (kind)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 5:
        return 3;
    case 4:
        return 4;
    case 9:
        return 5;
    case 8:
        return 6;
    default:
        return -1;
    }
}

// The owner callback of use cases and pipelines; the low byte of the answer is the success flag.
using HalOwnerCallback = uint64_t (*)(void *ownerContext, CallbackParams *params);

// Zeroed and partly filled by the transform, completed by the use-case manager, copied whole by use cases and
// pipelines.
struct StreamRequest
{
    uint32_t useCaseFlags;
    uint32_t rawInputStride;
    uint32_t infraredStride;
    DriverStreamSettings driverSettings;
    uint8_t categoryMask;
    uint8_t powerFactor;
    uint8_t twoInputSelector;
    uint8_t packedRaw;
    uint8_t stillOutputDummy;
    uint8_t videoOnly;
    uint8_t stabilisation;
    uint8_t outputMemory;
    uint8_t burst;
    uint8_t rawCompressionVeto;
    uint32_t stagePriority;
    uint32_t packedRawOverride;
    // Copied to the block's transform value; 15 when the transform's setting is not present.
    uint32_t transformValue;
    uint32_t rawBitsPerSample;
    uint64_t psysDevice;
    IStreamConfigProvider *provider;
    void *ownerContext;
    void *plexa;
    HalOwnerCallback ownerCallback;
    uint32_t *parentWorkQueueId;
    uint8_t stillTnr7Path;
    uint8_t tnr7Video;
    uint8_t peloxTnrVideo;
    uint32_t auxiliaryPort;
    uint8_t stillWithoutTnr;
};

static_assert(offsetof(StreamRequest, driverSettings) == 12);
static_assert(offsetof(StreamRequest, categoryMask) == 12 + kDriverStreamSettingsSize);
static_assert(offsetof(StreamRequest, stagePriority) % 4 == 0 && offsetof(StreamRequest, psysDevice) % 8 == 0);
static_assert(offsetof(StreamRequest, provider) < offsetof(StreamRequest, ownerContext) &&
              offsetof(StreamRequest, ownerCallback) < offsetof(StreamRequest, parentWorkQueueId) &&
              offsetof(StreamRequest, auxiliaryPort) < offsetof(StreamRequest, stillWithoutTnr));

// The private method set with which the block is exchanged with the camera driver (method ids 3 and 4, send).
constexpr GUID kDriverStreamSettingsMethodSet = {
    0x9EBC8696, 0xEE08, 0x47B6, {0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48, 0x59}};
constexpr uint32_t kDriverStreamSettingsMethodBefore = 3;
constexpr uint32_t kDriverStreamSettingsMethodAfter = 4;
constexpr uint32_t kDriverStreamSettingsMethodFlags = 1;
