// The ISP-acceleration firmware channel the computational-photography library uses: acceleration firmware is
// opened in the ISP and driven by numbered commands, and ISP-visible memory is handed out, each request a method
// of the driver's ISP-acceleration set. The library gets two tables of plain functions (the ACC interface and
// the memory callbacks) whose context is this object.
#pragma once

#include "ctrl3a/AdvCIISP.h"

#include <platform/ks.h>
#include <platform/sync.h>

enum : ULONG
{
    kAccMethodInitApi = 3,
    kAccMethodDeinitApi = 4,
    kAccMethodOpenFirmware = 5,
    kAccMethodCloseFirmware = 6,
    kAccMethodCommand9 = 9,
    kAccMethodCommand10 = 10,
    kAccMethodCommand11 = 11,
    kAccMethodCommand12 = 12,
    kAccMethodCommand13 = 13,
    kAccMethodCommand14 = 14,
    kAccMethodCommand15 = 15,
    kAccMethodOpenFirmwareWithMode = 16,
};

// The header of a firmware blob; the image follows it and the driver reads the whole blob.
struct KS_ISP_ACC_USER_FIRMWARE
{
    UINT64 firmwareHandle; // written by the driver at open
    UINT64 apiHandle;
    UINT32 fwLen;
    UINT32 openKind; // 1 plain open, 2 open with mode
    UINT64 image;    // the blob's own address + 40
    UINT32 modeA;
    UINT32 modeB;
};
static_assert(sizeof(KS_ISP_ACC_USER_FIRMWARE) == 40);

constexpr UINT32 kAccFirmwareIdBase = 0xFF000000u;
constexpr UINT32 kAccTableEntries = 256;
constexpr UINT32 kAccFirmwareSlots = 9;

// The ACC interface as the library takes it: 16 pointer-sized slots. Entries return 0 or -1.
struct AccInterfaceBlock
{
    void *context;
    void *(*loadFirmwareByName)(const char *name, UINT32 *size);
    INT32 (*openFirmware)(void *context, void *blob, UINT32 size, UINT32 *id);
    INT32 (*closeFirmware)(void *context, UINT32 id);
    INT32 (*getBufferWord)(void *context, UINT64 address, const void *unused, UINT32 *word);
    INT32 (*noOpCall)(void *context, UINT32 a, UINT64 b);
    INT32 (*command9)(void *context, UINT32 id, UINT32 a, UINT64 b, UINT64 c);
    INT32 (*command10)(void *context, UINT32 id, UINT32 a, UINT32 b, UINT64 c);
    INT32 (*command11)(void *context, UINT32 id);
    INT32 (*command12)(void *context, UINT32 id);
    INT32 (*command13)(void *context, UINT32 id, UINT32 value);
    UINT32 versionA[2];
    UINT32 versionB[2];
    INT32 (*command14)(void *context, UINT32 id, BYTE flag);
    INT32 (*command15)(void *context, UINT32 id);
    INT32 (*openFirmwareWithMode)(void *context, void *blob, UINT32 size, UINT32 *id, UINT32 mode);
};
static_assert(sizeof(AccInterfaceBlock) == 16 * sizeof(void *));

struct AccMemoryCallbacks
{
    UINT64 (*allocate)(void *context, UINT32 size);
    void (*free)(void *context, UINT64 address);
};

class CAccAPI
{
  public:
    explicit CAccAPI(IKsControl *control);
    virtual ~CAccAPI();
    CAccAPI(const CAccAPI &) = delete;
    CAccAPI &operator=(const CAccAPI &) = delete;

    // Opens the channel (S_OK at once when open); threshold: allocations of at least this size are large.
    HRESULT InitAPI(UINT32 threshold);
    HRESULT DeinitAPI();
    void ResetTables();
    static void FreeFirmwareCache();

    // The two tables for the library: the version pairs come from the ISP buffer object; the entries of slots 4
    // to 6 only when the second pair gives major * 10 + minor above 10.
    void BuildInterface(AccInterfaceBlock *block);
    void BuildMemoryCallbacks(AccMemoryCallbacks *block);

    // Member forms: E_INVALIDARG for an unknown id or a missing argument, E_FAIL for a refused mode or blob.
    HRESULT OpenFirmware(void *blob, UINT32 size, UINT32 *id);
    HRESULT OpenFirmwareWithMode(void *blob, UINT32 size, UINT32 *id, UINT32 mode);
    HRESULT CloseFirmware(UINT32 id);
    HRESULT GetBufferWord(UINT64 address, UINT32 *word);
    HRESULT Command9(UINT32 id, UINT32 a, UINT64 b, UINT64 c);
    HRESULT Command10(UINT32 id, UINT32 a, UINT32 b, UINT64 c);
    HRESULT Command11(UINT32 id);
    HRESULT Command12(UINT32 id);
    HRESULT Command13(UINT32 id, UINT32 value);
    HRESULT Command14(UINT32 id, BYTE flag);
    HRESULT Command15(UINT32 id);
    HRESULT AllocateBuffer(UINT64 *address, UINT32 size);
    HRESULT AllocateLargeBuffer(UINT64 *address, UINT32 size);
    HRESULT FreeBuffer(UINT64 address);

    // The allocation record of a buffer handed out, or null.
    CAdvCIISPRequest *FindBuffer(UINT64 address);

    // The firmware slot a name maps to (exact comparison), -1 for an unknown name.
    static INT32 FirmwareSlotForName(const char *name);

    UINT64 GetApiHandle() const
    {
        return m_apiHandle;
    }
    UINT32 GetThreshold() const
    {
        return m_threshold;
    }
    UINT32 GetFirmwareCount() const
    {
        return m_firmwareCount;
    }
    UINT32 GetBufferCount() const
    {
        return m_bufferCount;
    }
    bool HasIsp() const
    {
        return m_isp != nullptr;
    }

    // The library-facing entries (context first, as the library calls them).
    static void *AccLoadFirmwareByName(const char *name, UINT32 *size);
    static INT32 AccOpenFirmware(void *context, void *blob, UINT32 size, UINT32 *id);
    static INT32 AccOpenFirmwareWithMode(void *context, void *blob, UINT32 size, UINT32 *id, UINT32 mode);
    static INT32 AccCloseFirmware(void *context, UINT32 id);
    static INT32 AccGetBufferWord(void *context, UINT64 address, const void *unused, UINT32 *word);
    static INT32 AccNoOpCall(void *context, UINT32 a, UINT64 b);
    static INT32 AccCommand9(void *context, UINT32 id, UINT32 a, UINT64 b, UINT64 c);
    static INT32 AccCommand10(void *context, UINT32 id, UINT32 a, UINT32 b, UINT64 c);
    static INT32 AccCommand11(void *context, UINT32 id);
    static INT32 AccCommand12(void *context, UINT32 id);
    static INT32 AccCommand13(void *context, UINT32 id, UINT32 value);
    static INT32 AccCommand14(void *context, UINT32 id, BYTE flag);
    static INT32 AccCommand15(void *context, UINT32 id);
    static UINT64 AccAllocate(void *context, UINT32 size);
    static void AccFree(void *context, UINT64 address);

  private:
    struct FirmwareEntry
    {
        UINT32 inUse;
        UINT32 id;
        KS_ISP_ACC_USER_FIRMWARE *blob;
    };
    struct BufferEntry
    {
        UINT32 inUse;
        UINT32 reserved;
        CAdvCIISPRequest *record;
    };

    HRESULT Open(void *blob, UINT32 size, UINT32 *id, UINT32 kind, UINT32 modeA, UINT32 modeB);
    HRESULT Allocate(UINT64 *address, UINT32 size, bool large);
    // An 8-byte command: the firmware handle of the id's blob.
    HRESULT SendHandleCommand(ULONG method, UINT32 id);
    HRESULT SendCommand(ULONG method, UINT32 id, const UINT32 *words, UINT32 wordCount);

    UINT32 RegisterFirmware(KS_ISP_ACC_USER_FIRMWARE *blob);
    KS_ISP_ACC_USER_FIRMWARE *FindFirmware(UINT32 id);
    UINT32 FindFirmwareId(const KS_ISP_ACC_USER_FIRMWARE *blob);
    void ReleaseFirmwareId(UINT32 id);
    HRESULT RegisterBuffer(CAdvCIISPRequest *record);
    void ReleaseBuffer(UINT64 address);

    CRITICAL_SECTION m_firmwareLock;
    CRITICAL_SECTION m_bufferLock;
    CAdvCIISP *m_isp = nullptr;
    UINT64 m_apiHandle = 0;
    FirmwareEntry m_firmware[kAccTableEntries] = {};
    UINT32 m_firmwareCount = 0;
    BufferEntry m_buffers[kAccTableEntries] = {};
    UINT32 m_bufferCount = 0;
    UINT32 m_threshold = 0;
};
