#include "features/AccAPI.h"

#include "common/Tracing.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Each firmware slot is reached by its two names.
constexpr const char *kFirmwareNames[kAccFirmwareSlots][2] = {
    {"multires_v2_qmz21_gx1", "multires_v2_qmz21_gx2"},
    {"warping_v2_qmz21_gx1", "warping_v2_qmz21_gx2"},
    {"deghosting_v2_qmz21_gx1", "deghosting_v2_qmz21_gx2"},
    {"lumaproc_qmz21_gx1", "lumaproc_qmz21_gx2"},
    {"chromaproc_qmz21_gx1", "chromaproc_qmz21_gx2"},
    {"mfnr_qmz21_gx1", "mfnr_qmz21_gx2"},
    {"warping_v2_em_qmz21_gx1", "warping_v2_em_qmz21_gx2"},
    {"mfnr_em_qmz21_gx1", "mfnr_em_qmz21_gx2"},
    {"sce_em_qmz21_gx1", "sce_em_qmz21_gx2"},
};

// The module ships no firmware images: every slot's resource id is 0, so a load by name finds nothing.
struct FirmwareSlot
{
    UINT32 resourceId;
    KS_ISP_ACC_USER_FIRMWARE *blob;
};
FirmwareSlot g_firmwareSlots[kAccFirmwareSlots] = {};

// Open-with-mode words by mode.
constexpr UINT32 kModeWords[4][2] = {{3, 1}, {3, 2}, {0, 2}, {4, 2}};

INT32 ToLibrary(HRESULT hr)
{
    return FAILED(hr) ? -1 : 0;
}

CAccAPI *Self(void *context)
{
    return static_cast<CAccAPI *>(context);
}
} // namespace

// The driver's control goes to the ISP object, through which every firmware command is sent.
CAccAPI::CAccAPI(IKsControl *control)
{
    InitializeCriticalSection(&m_firmwareLock);
    InitializeCriticalSection(&m_bufferLock);
    m_isp = new (std::nothrow) CAdvCIISP(control);
    if (m_isp != nullptr)
        ResetTables();
    else
        DmftTrace(DMFT_TRACE_ERROR, "CAccAPI: no ISP buffer object");
}

CAccAPI::~CAccAPI()
{
    delete m_isp;
    DmftTrace(DMFT_TRACE_INFO, "CAccAPI: %u firmware, %u buffers at destruction", m_firmwareCount, m_bufferCount);
    DeleteCriticalSection(&m_bufferLock);
    DeleteCriticalSection(&m_firmwareLock);
}

HRESULT CAccAPI::InitAPI(UINT32 threshold)
{
    if (m_apiHandle != 0)
        return S_OK;
    if (m_isp == nullptr)
        return E_POINTER;
    m_apiHandle = 0;
    const HRESULT hr = m_isp->SendMethod(kAccMethodInitApi, &m_apiHandle, sizeof(m_apiHandle));
    if (FAILED(hr))
        m_apiHandle = 0;
    m_threshold = threshold;
    return hr;
}

HRESULT CAccAPI::DeinitAPI()
{
    if (m_apiHandle == 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAccAPI::DeinitAPI: the channel is not open");
        return S_OK;
    }
    const HRESULT hr =
        m_isp != nullptr ? m_isp->SendMethod(kAccMethodDeinitApi, &m_apiHandle, sizeof(m_apiHandle)) : E_POINTER;
    m_apiHandle = 0;
    return hr;
}

void CAccAPI::ResetTables()
{
    EnterCriticalSection(&m_firmwareLock);
    for (UINT32 i = 0; i < kAccTableEntries; ++i)
        m_firmware[i] = {0, kAccFirmwareIdBase + i, nullptr};
    LeaveCriticalSection(&m_firmwareLock);
    EnterCriticalSection(&m_bufferLock);
    for (BufferEntry &entry : m_buffers)
        entry = {};
    LeaveCriticalSection(&m_bufferLock);
}

void CAccAPI::FreeFirmwareCache()
{
    for (FirmwareSlot &slot : g_firmwareSlots)
    {
        std::free(slot.blob);
        slot.blob = nullptr;
    }
}

void CAccAPI::BuildInterface(AccInterfaceBlock *block)
{
    std::memset(block, 0, sizeof(*block));
    UINT32 pairA[2] = {24, 0}, pairB[2] = {2, 1};
    if (m_isp != nullptr)
        m_isp->QueryVersions(pairA, pairB);
    const bool extended = pairB[0] * 10 + pairB[1] > 10;
    block->context = this;
    block->loadFirmwareByName = AccLoadFirmwareByName;
    block->openFirmware = AccOpenFirmware;
    block->closeFirmware = AccCloseFirmware;
    block->getBufferWord = extended ? AccGetBufferWord : nullptr;
    block->noOpCall = extended ? AccNoOpCall : nullptr;
    block->command9 = extended ? AccCommand9 : nullptr;
    block->command10 = AccCommand10;
    block->command11 = AccCommand11;
    block->command12 = AccCommand12;
    block->command13 = AccCommand13;
    std::memcpy(block->versionA, pairA, sizeof(pairA));
    std::memcpy(block->versionB, pairB, sizeof(pairB));
    block->command14 = AccCommand14;
    block->command15 = AccCommand15;
    block->openFirmwareWithMode = AccOpenFirmwareWithMode;
}

void CAccAPI::BuildMemoryCallbacks(AccMemoryCallbacks *block)
{
    block->allocate = AccAllocate;
    block->free = AccFree;
}

INT32 CAccAPI::FirmwareSlotForName(const char *name)
{
    if (name == nullptr)
        return -1;
    for (UINT32 slot = 0; slot < kAccFirmwareSlots; ++slot)
        for (const char *known : kFirmwareNames[slot])
            if (std::strcmp(name, known) == 0)
                return static_cast<INT32>(slot);
    return -1;
}

// ---- firmware ----

HRESULT CAccAPI::Open(void *blob, UINT32 size, UINT32 *id, UINT32 kind, UINT32 modeA, UINT32 modeB)
{
    if (blob == nullptr || id == nullptr || m_isp == nullptr)
        return E_INVALIDARG;
    // The driver reads 40 + fw_len bytes: a blob that is not exactly that long is refused before anything is sent.
    if (size < sizeof(KS_ISP_ACC_USER_FIRMWARE))
        return E_FAIL;
    auto *header = static_cast<KS_ISP_ACC_USER_FIRMWARE *>(blob);
    if (static_cast<UINT64>(header->fwLen) + sizeof(KS_ISP_ACC_USER_FIRMWARE) != size)
        return E_FAIL;
    // A full table could never name the firmware again: the open is refused instead of handing out id 0.
    EnterCriticalSection(&m_firmwareLock);
    bool room = false;
    for (const FirmwareEntry &entry : m_firmware)
        room = room || entry.inUse == 0;
    LeaveCriticalSection(&m_firmwareLock);
    if (!room)
        return E_OUTOFMEMORY;
    header->apiHandle = m_apiHandle;
    header->openKind = kind;
    if (kind == 2)
    {
        header->modeA = modeA;
        header->modeB = modeB;
    }
    const HRESULT hr =
        m_isp->SendMethod(kind == 2 ? kAccMethodOpenFirmwareWithMode : kAccMethodOpenFirmware, blob, size);
    if (FAILED(hr))
        return hr;
    const UINT32 registered = RegisterFirmware(header);
    if (registered == 0)
    {
        m_isp->SendMethod(kAccMethodCloseFirmware, blob, sizeof(UINT64));
        return E_OUTOFMEMORY;
    }
    *id = registered;
    return hr;
}

HRESULT CAccAPI::OpenFirmware(void *blob, UINT32 size, UINT32 *id)
{
    return Open(blob, size, id, 1, 0, 0);
}

HRESULT CAccAPI::OpenFirmwareWithMode(void *blob, UINT32 size, UINT32 *id, UINT32 mode)
{
    if (mode > 3)
        return E_FAIL;
    return Open(blob, size, id, 2, kModeWords[mode][0], kModeWords[mode][1]);
}

HRESULT CAccAPI::CloseFirmware(UINT32 id)
{
    KS_ISP_ACC_USER_FIRMWARE *blob = FindFirmware(id);
    if (blob == nullptr || m_isp == nullptr)
        return E_INVALIDARG;
    const HRESULT hr = m_isp->SendMethod(kAccMethodCloseFirmware, blob, sizeof(UINT64));
    if (SUCCEEDED(hr))
        ReleaseFirmwareId(id);
    return hr;
}

HRESULT CAccAPI::SendHandleCommand(ULONG method, UINT32 id)
{
    KS_ISP_ACC_USER_FIRMWARE *blob = FindFirmware(id);
    if (blob == nullptr || m_isp == nullptr)
        return E_INVALIDARG;
    return m_isp->SendMethod(method, blob, sizeof(UINT64));
}

HRESULT CAccAPI::SendCommand(ULONG method, UINT32 id, const UINT32 *words, UINT32 wordCount)
{
    KS_ISP_ACC_USER_FIRMWARE *blob = FindFirmware(id);
    if (blob == nullptr || m_isp == nullptr)
        return E_INVALIDARG;
    // {u64 firmware handle, the words, u32 0}
    BYTE payload[24] = {};
    std::memcpy(payload, &blob->firmwareHandle, sizeof(UINT64));
    std::memcpy(payload + 8, words, wordCount * sizeof(UINT32));
    return m_isp->SendMethod(method, payload, 8 + (wordCount + 1) * sizeof(UINT32));
}

HRESULT CAccAPI::Command9(UINT32 id, UINT32 a, UINT64 b, UINT64 c)
{
    if (b == 0 || c == 0)
        return E_INVALIDARG;
    const UINT32 words[3] = {a, static_cast<UINT32>(b), static_cast<UINT32>(c)};
    return SendCommand(kAccMethodCommand9, id, words, 3);
}

HRESULT CAccAPI::Command10(UINT32 id, UINT32 a, UINT32 b, UINT64 c)
{
    if (b == 0 || c == 0)
        return E_INVALIDARG;
    const UINT32 words[3] = {a, b, static_cast<UINT32>(c)};
    return SendCommand(kAccMethodCommand10, id, words, 3);
}

HRESULT CAccAPI::Command11(UINT32 id)
{
    return SendHandleCommand(kAccMethodCommand11, id);
}

HRESULT CAccAPI::Command12(UINT32 id)
{
    return SendHandleCommand(kAccMethodCommand12, id);
}

HRESULT CAccAPI::Command13(UINT32 id, UINT32 value)
{
    return SendCommand(kAccMethodCommand13, id, &value, 1);
}

HRESULT CAccAPI::Command14(UINT32 id, BYTE flag)
{
    const UINT32 word = flag;
    return SendCommand(kAccMethodCommand14, id, &word, 1);
}

HRESULT CAccAPI::Command15(UINT32 id)
{
    return SendHandleCommand(kAccMethodCommand15, id);
}

// ---- memory ----

HRESULT CAccAPI::Allocate(UINT64 *address, UINT32 size, bool large)
{
    if (address == nullptr || m_isp == nullptr)
        return E_POINTER;
    *address = 0;
    CAdvCIISPRequest *record = m_isp->CreatePropertyRequest(size, large ? 1 : 0);
    if (record == nullptr)
        return E_POINTER;
    if (FAILED(RegisterBuffer(record)))
    {
        m_isp->SendAndFreeRequest(record);
        return E_FAIL;
    }
    *address = record->handle;
    return S_OK;
}

HRESULT CAccAPI::AllocateBuffer(UINT64 *address, UINT32 size)
{
    return Allocate(address, size, m_threshold != 0 && size >= m_threshold);
}

HRESULT CAccAPI::AllocateLargeBuffer(UINT64 *address, UINT32 size)
{
    return Allocate(address, size, true);
}

HRESULT CAccAPI::FreeBuffer(UINT64 address)
{
    CAdvCIISPRequest *record = address != 0 ? FindBuffer(address) : nullptr;
    if (record == nullptr || m_isp == nullptr)
        return E_POINTER;
    ReleaseBuffer(address);
    return m_isp->SendAndFreeRequest(record);
}

HRESULT CAccAPI::GetBufferWord(UINT64 address, UINT32 *word)
{
    if (word == nullptr)
        return E_INVALIDARG;
    CAdvCIISPRequest *record = FindBuffer(address);
    if (record == nullptr)
        return E_POINTER;
    *word = record->word;
    return S_OK;
}

// ---- tables ----

UINT32 CAccAPI::RegisterFirmware(KS_ISP_ACC_USER_FIRMWARE *blob)
{
    UINT32 id = 0;
    EnterCriticalSection(&m_firmwareLock);
    for (FirmwareEntry &entry : m_firmware)
        if (entry.inUse == 0)
        {
            entry.inUse = 1;
            entry.blob = blob;
            id = entry.id;
            ++m_firmwareCount;
            break;
        }
    LeaveCriticalSection(&m_firmwareLock);
    return id;
}

KS_ISP_ACC_USER_FIRMWARE *CAccAPI::FindFirmware(UINT32 id)
{
    KS_ISP_ACC_USER_FIRMWARE *blob = nullptr;
    EnterCriticalSection(&m_firmwareLock);
    for (const FirmwareEntry &entry : m_firmware)
        if (entry.inUse != 0 && entry.id == id && id != 0)
            blob = entry.blob;
    LeaveCriticalSection(&m_firmwareLock);
    return blob;
}

UINT32 CAccAPI::FindFirmwareId(const KS_ISP_ACC_USER_FIRMWARE *blob)
{
    UINT32 id = 0;
    EnterCriticalSection(&m_firmwareLock);
    for (const FirmwareEntry &entry : m_firmware)
        if (entry.inUse != 0 && entry.blob == blob)
            id = entry.id;
    LeaveCriticalSection(&m_firmwareLock);
    return id;
}

void CAccAPI::ReleaseFirmwareId(UINT32 id)
{
    EnterCriticalSection(&m_firmwareLock);
    for (FirmwareEntry &entry : m_firmware)
        if (entry.inUse != 0 && entry.id == id)
        {
            entry.inUse = 0;
            entry.blob = nullptr;
            --m_firmwareCount;
        }
    LeaveCriticalSection(&m_firmwareLock);
}

HRESULT CAccAPI::RegisterBuffer(CAdvCIISPRequest *record)
{
    if (record == nullptr)
        return E_POINTER;
    HRESULT hr = E_FAIL;
    EnterCriticalSection(&m_bufferLock);
    for (BufferEntry &entry : m_buffers)
        if (entry.inUse == 0)
        {
            entry.inUse = 1;
            entry.record = record;
            ++m_bufferCount;
            hr = S_OK;
            break;
        }
    LeaveCriticalSection(&m_bufferLock);
    return hr;
}

CAdvCIISPRequest *CAccAPI::FindBuffer(UINT64 address)
{
    CAdvCIISPRequest *record = nullptr;
    EnterCriticalSection(&m_bufferLock);
    for (const BufferEntry &entry : m_buffers)
        if (entry.inUse != 0 && entry.record != nullptr && entry.record->handle == address)
            record = entry.record;
    LeaveCriticalSection(&m_bufferLock);
    return record;
}

void CAccAPI::ReleaseBuffer(UINT64 address)
{
    EnterCriticalSection(&m_bufferLock);
    for (BufferEntry &entry : m_buffers)
        if (entry.inUse != 0 && entry.record != nullptr && entry.record->handle == address)
        {
            entry = {};
            --m_bufferCount;
            break;
        }
    LeaveCriticalSection(&m_bufferLock);
}

// ---- library-facing entries ----

void *CAccAPI::AccLoadFirmwareByName(const char *name, UINT32 *size)
{
    if (name == nullptr || size == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAccAPI::AccLoadFirmwareByName: no name or size");
        return nullptr;
    }
    const INT32 slot = FirmwareSlotForName(name);
    if (slot < 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAccAPI::AccLoadFirmwareByName: unknown firmware %s", name);
        return nullptr;
    }
    FirmwareSlot &cached = g_firmwareSlots[slot];
    std::free(cached.blob);
    cached.blob = nullptr;
    if (cached.resourceId == 0)
        DmftTrace(DMFT_TRACE_WARNING, "CAccAPI::AccLoadFirmwareByName: no image of %s ships with the module", name);
    return cached.blob;
}

INT32 CAccAPI::AccOpenFirmware(void *context, void *blob, UINT32 size, UINT32 *id)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->OpenFirmware(blob, size, id));
}

INT32 CAccAPI::AccOpenFirmwareWithMode(void *context, void *blob, UINT32 size, UINT32 *id, UINT32 mode)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->OpenFirmwareWithMode(blob, size, id, mode));
}

INT32 CAccAPI::AccCloseFirmware(void *context, UINT32 id)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->CloseFirmware(id));
}

INT32 CAccAPI::AccGetBufferWord(void *context, UINT64 address, const void *unused, UINT32 *word)
{
    if (context == nullptr || unused == nullptr)
        return -1;
    return ToLibrary(Self(context)->GetBufferWord(address, word));
}

INT32 CAccAPI::AccNoOpCall(void *context, UINT32 a, UINT64 b)
{
    return context != nullptr && a != 0 && b != 0 ? 0 : -1;
}

INT32 CAccAPI::AccCommand9(void *context, UINT32 id, UINT32 a, UINT64 b, UINT64 c)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->Command9(id, a, b, c));
}

INT32 CAccAPI::AccCommand10(void *context, UINT32 id, UINT32 a, UINT32 b, UINT64 c)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->Command10(id, a, b, c));
}

INT32 CAccAPI::AccCommand11(void *context, UINT32 id)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->Command11(id));
}

INT32 CAccAPI::AccCommand12(void *context, UINT32 id)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->Command12(id));
}

INT32 CAccAPI::AccCommand13(void *context, UINT32 id, UINT32 value)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->Command13(id, value));
}

INT32 CAccAPI::AccCommand14(void *context, UINT32 id, BYTE flag)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->Command14(id, flag));
}

INT32 CAccAPI::AccCommand15(void *context, UINT32 id)
{
    return context == nullptr ? -1 : ToLibrary(Self(context)->Command15(id));
}

UINT64 CAccAPI::AccAllocate(void *context, UINT32 size)
{
    UINT64 address = 0;
    if (context == nullptr || FAILED(Self(context)->AllocateBuffer(&address, size)))
        return 0;
    return address;
}

void CAccAPI::AccFree(void *context, UINT64 address)
{
    if (context != nullptr && address != 0)
        Self(context)->FreeBuffer(address);
}
