// The tuning-control interface of the 3A controller: run and dump switches by GUID, tuning and NVM reload while
// the camera runs, the maker note and the raw-image header, the exposure of the current exposure-history entry,
// and the maker-note and raw dump files of a capture.
#include "ctrl3a/AdvCI3A.h"

#include "cipr/ka_cipr_dumpfile.h"
#include "common/Tracing.h"
#include "common/filehelpers.h"
#include "ctrl3a/SensorNvm.h"

#include <platform/crt.h>
#include <platform/files.h>
#include <platform/oleauto.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// The instances the tuning feeds (library and characterisation, ISP contexts, stabilisation, tone mapping) and
// the ones the NVM image feeds (the same without tone mapping).
constexpr UINT32 kTuningRebuildMask = 31;
constexpr UINT32 kNvmInstanceMask = 13;
constexpr UINT32 kRawHeaderFormat = 2;
constexpr UINT32 kRawHeaderRecordId = 256;
constexpr UINT32 kRawHeaderSize = 40;
constexpr UINT32 kRawCopyChunk = 0x400000;
// {8D696B3E-BD2A-4604-AA4E-207127AA551A} id 2: the driver's last raw capture.
DEFINE_GUID(KSPROPSETID_OrvexStream, 0x8D696B3E, 0xBD2A, 0x4604, 0xAA, 0x4E, 0x20, 0x71, 0x27, 0xAA, 0x55, 0x1A);
constexpr ULONG kStreamPropertyRawCapture = 2;
constexpr UINT32 kRawCaptureReplySize = 32;

class MainLock
{
  public:
    explicit MainLock(CRITICAL_SECTION *lock) : m_lock(lock)
    {
        EnterCriticalSection(m_lock);
    }
    ~MainLock()
    {
        LeaveCriticalSection(m_lock);
    }
    MainLock(const MainLock &) = delete;
    MainLock &operator=(const MainLock &) = delete;

  private:
    CRITICAL_SECTION *m_lock;
};

void PutU32(BYTE *at, UINT32 value)
{
    memcpy(at, &value, sizeof(value));
}

UINT32 U32At(const BYTE *at)
{
    UINT32 value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// The size protocol of the buffer-returning methods.
HRESULT HandOut(const ka_binary_data &data, Ci3ABufferDescriptor *buffer)
{
    if (data.data == nullptr || data.size == 0)
        return E_FAIL;
    if (buffer->data == nullptr && buffer->size == 0)
    {
        buffer->size = data.size;
        return E_OUTOFMEMORY;
    }
    if (buffer->data == nullptr || buffer->size != data.size)
        return E_INVALIDARG;
    memcpy(buffer->data, data.data, data.size);
    return S_OK;
}

bool Widen(const char *text, WCHAR (&out)[MAX_PATH])
{
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, MAX_PATH) <= 0)
    {
        out[0] = L'\0';
        return false;
    }
    return true;
}

HRESULT LastError()
{
    const DWORD error = GetLastError();
    return static_cast<LONG>(error) <= 0 ? static_cast<HRESULT>(error) : HRESULT_FROM_WIN32(error);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Switches.

STDMETHODIMP CAdvCI3A::GetTuningValue(const GUID *pId, UINT32 *pValue)
{
    MainLock lock(&m_mainLock);
    if (pValue == nullptr)
        return E_POINTER;
    if (pId == nullptr)
        return E_INVALIDARG;
    const GUID &id = *pId;
    if (id == TUNING_MAKER_NOTE_DUMP)
        *pValue = m_makerNoteDump;
    else if (id == TUNING_LONG_FOCUS)
        *pValue = m_cameraControls.longFocus;
    else if (id == TUNING_SPARE_WORD)
        *pValue = m_spareTuningWord;
    else if (id == TUNING_RAW_DUMP)
        *pValue = m_rawDump;
    else if (id == TUNING_PA_SA_ENABLED)
        *pValue = m_paSaEnabled;
    else if (id == TUNING_GBCE_ENABLED)
        *pValue = m_gbceEnabled;
    else
        return E_INVALIDARG;
    return S_OK;
}

STDMETHODIMP CAdvCI3A::SetTuningValue(const GUID *pId, UINT32 value)
{
    MainLock lock(&m_mainLock);
    if (pId == nullptr)
        return E_INVALIDARG;
    const GUID &id = *pId;
    const UINT32 on = value != 0 ? 1 : 0;
    if (id == TUNING_MAKER_NOTE_DUMP)
        m_makerNoteDump = on;
    else if (id == TUNING_LONG_FOCUS)
        m_cameraControls.longFocus = on;
    else if (id == TUNING_SPARE_WORD)
    {
        m_spareTuningWord = on;
        return E_NOTIMPL;
    }
    else if (id == TUNING_RAW_DUMP)
        m_rawDump = on;
    else if (id == TUNING_PA_SA_ENABLED)
        m_paSaEnabled = on;
    else if (id == TUNING_GBCE_ENABLED)
        m_gbceEnabled = on;
    else
        return E_INVALIDARG;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Tuning and NVM reload.

HRESULT CAdvCI3A::LoadNvmFromFile(const WCHAR *fileName)
{
    if (fileName == nullptr)
        return E_POINTER;
    HANDLE file =
        CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::LoadNvmFromFile: %ls not opened (%u)", fileName,
                  static_cast<unsigned>(GetLastError()));
        return E_FAIL;
    }
    LARGE_INTEGER size = {};
    // The file's size sizes the buffer: it is held to what a driver's NVM image may be.
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > static_cast<INT64>(kSensorNvmMaxSize))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::LoadNvmFromFile: size %lld refused",
                  static_cast<long long>(size.QuadPart));
        CloseHandle(file);
        return E_FAIL;
    }
    if (m_nvm == nullptr)
        m_nvm = new (std::nothrow) CSensorNvm();
    BYTE *buffer = m_nvm != nullptr ? m_nvm->Allocate(static_cast<UINT32>(size.QuadPart)) : nullptr;
    if (buffer == nullptr)
    {
        CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    DWORD read = 0;
    if (!ReadFile(file, buffer + 4, static_cast<DWORD>(size.QuadPart), &read, nullptr))
    {
        const HRESULT hr = LastError();
        m_nvm->Free();
        m_nvmBinary = {};
        CloseHandle(file);
        return hr;
    }
    PutU32(buffer, read);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::LoadNvmFromFile: %u bytes from %ls", static_cast<unsigned>(read), fileName);
    CloseHandle(file);
    return S_OK;
}

STDMETHODIMP CAdvCI3A::ReloadTuning(BSTR nvmFileName, const CAdvCISensorInfo *pTuningRecord)
{
    if (pTuningRecord == nullptr)
        return E_POINTER;
    MainLock lock(&m_mainLock);
    m_tuningReload = 1;
    // The instances point into the tuning: they go before it and come back on the new one, between two frames.
    EnterCriticalSection(&m_reconfigureLock);
    DeinitUloInstances(kTuningRebuildMask);
    // The tuning in use is put aside until the new one has loaded: a reload that fails goes on with it.
    struct TuningSet
    {
        CAdvCITuning *tuning, *mainTuning, *secondTuning;
        CpfStore *file, *mainFile, *secondFile;
        UINT8 dual;
    };
    const auto take = [this]() {
        const TuningSet set = {m_tuning,         m_mainTuning,       m_secondTuning, m_tuningFile,
                               m_mainTuningFile, m_secondTuningFile, m_dualModule};
        m_tuning = m_mainTuning = m_secondTuning = nullptr;
        m_tuningFile = m_mainTuningFile = m_secondTuningFile = nullptr;
        return set;
    };
    const auto put = [this](const TuningSet &set) {
        m_tuning = set.tuning;
        m_mainTuning = set.mainTuning;
        m_secondTuning = set.secondTuning;
        m_tuningFile = set.file;
        m_mainTuningFile = set.mainFile;
        m_secondTuningFile = set.secondFile;
        m_dualModule = set.dual;
    };
    const TuningSet previous = take();
    HRESULT hr = LoadTuningFiles(pTuningRecord);
    if (SUCCEEDED(hr))
    {
        if (m_dualModule != 0)
        {
            hr = CreateTuningObject(m_mainTuningFile, &m_mainTuning);
            if (SUCCEEDED(hr))
                hr = CreateTuningObject(m_secondTuningFile, &m_secondTuning);
            m_tuning = m_dualModuleWord == 1 ? m_mainTuning : m_secondTuning;
        }
        else
            hr = CreateTuningObject(m_tuningFile, &m_tuning);
    }
    if (SUCCEEDED(hr) && m_tuning == nullptr)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
    {
        const TuningSet loaded = take();
        put(previous);
        ReleaseTuning();
        put(loaded);
    }
    else
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ReloadTuning: tuning not loaded 0x%08x, the previous one stays",
                  static_cast<unsigned>(hr));
        ReleaseTuning();
        put(previous);
    }
    LoadCameraRecord();
    SendSensorDriverConfig();
    if (nvmFileName != nullptr)
    {
        WCHAR name[MAX_PATH] = {};
        wcsncpy_s(name, MAX_PATH, nvmFileName, MAX_PATH - 1);
        const HRESULT nvm = LoadNvmFromFile(name);
        if (FAILED(nvm))
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ReloadTuning: NVM file not read 0x%08x", static_cast<unsigned>(nvm));
    }
    m_nvmBinary = m_nvm != nullptr && m_nvm->GetBuffer() != nullptr
                      ? ka_binary_data{m_nvm->GetBuffer() + 4, m_nvm->GetDataSize()}
                      : ka_binary_data{};
    const HRESULT built = InitUloInstances(kTuningRebuildMask);
    // A rebuild asked for before is done now.
    m_reinitMask &= ~kTuningRebuildMask;
    LeaveCriticalSection(&m_reconfigureLock);
    m_afInput.af_trigger = 0;
    m_afRequest = 0;
    return FAILED(hr) ? hr : built;
}

HRESULT CAdvCI3A::ReloadNvm(const WCHAR *fileName)
{
    MainLock lock(&m_mainLock);
    const HRESULT hr = LoadNvmFromFile(fileName);
    if (FAILED(hr))
        return hr;
    EnterCriticalSection(&m_reconfigureLock);
    m_nvmBinary = {m_nvm->GetBuffer() + 4, m_nvm->GetDataSize()};
    DeinitUloInstances(kNvmInstanceMask);
    const HRESULT r = InitUloInstances(kNvmInstanceMask);
    m_reinitMask &= ~kNvmInstanceMask;
    LeaveCriticalSection(&m_reconfigureLock);
    return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Maker note, raw header, exposure.

STDMETHODIMP CAdvCI3A::GetDumpFileName(const GUID *pKind, BSTR *pName)
{
    MainLock lock(&m_mainLock);
    if (pName == nullptr)
        return E_POINTER;
    if (pKind == nullptr)
        return E_INVALIDARG;
    const WCHAR *name = nullptr;
    if (*pKind == TUNING_DUMP_FILE_RAW)
        name = m_rawDumpFileName;
    else if (*pKind == TUNING_DUMP_FILE_MAKER_NOTE)
        name = m_makerNoteDumpFileName;
    else
        return E_INVALIDARG;
    if (wcsnlen_s(name, MAX_PATH) <= 1)
        return E_FAIL;
    *pName = SysAllocString(name);
    return *pName != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CAdvCI3A::GetMakerNote(Ci3ABufferDescriptor *pBuffer)
{
    MainLock lock(&m_mainLock);
    if (pBuffer == nullptr)
        return E_POINTER;
    return HandOut(ka_mkn_serialize(m_makerNote, ka_mkn_mode_both_sections), pBuffer);
}

STDMETHODIMP CAdvCI3A::SetExposureParameters(const UINT32 *pValues)
{
    MainLock lock(&m_mainLock);
    if (pValues == nullptr)
        return E_POINTER;
    m_historyIndex = 0;
    ExposureHistoryEntry &entry = m_exposureHistory[0];
    if (entry.result.exposures == nullptr || entry.result.exposures[0].exposure == nullptr)
        return E_FAIL;
    ka_ulo_ae_exposure_params &params = *entry.result.exposures[0].exposure;
    params.exposure_time = pValues[0];
    params.analog_gain = static_cast<float>(pValues[1]);
    params.digital_gain = static_cast<float>(pValues[2]);
    params.aperture = static_cast<float>(pValues[3]);
    params.sensitivity = static_cast<INT32>(std::min<UINT32>(pValues[4], 0x7FFFFFFF));
    if (m_gainIndices[0] < ka_ulo_max_gain_stages)
        params.stages[m_gainIndices[0]].gain = params.analog_gain;
    if (m_gainIndices[1] < ka_ulo_max_gain_stages)
        params.stages[m_gainIndices[1]].gain = params.digital_gain;
    m_paInput.exposure = &params;
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetSensorExposure(UINT16 *pExposure)
{
    MainLock lock(&m_mainLock);
    if (pExposure == nullptr)
        return E_POINTER;
    const ExposureHistoryEntry *entry = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex));
    if (entry->result.exposures == nullptr || entry->result.exposures[0].sensor_exposure == nullptr)
        return E_POINTER;
    const ka_ulo_ae_sensor_params &sensor = *entry->result.exposures[0].sensor_exposure;
    const UINT16 words[6] = {sensor.fine_integration_time, sensor.coarse_integration_time,
                             sensor.analog_gain_code,      sensor.digital_gain_code,
                             sensor.line_length,           sensor.frame_length};
    memcpy(pExposure, words, sizeof(words));
    return S_OK;
}

STDMETHODIMP CAdvCI3A::SetStatisticsWindow(const Ci3AStatisticsWindow *pWindow)
{
    MainLock lock(&m_mainLock);
    if (pWindow == nullptr)
        return E_FAIL;
    m_storedStatsWindow = *pWindow;
    return S_OK;
}

void CAdvCI3A::FillRawHeaderRecord(BYTE record[40], UINT32 width, UINT32 height, UINT32 format)
{
    memset(record, 0, kRawHeaderSize);
    static constexpr BYTE kColourOrder[8] = {2, 1, 0, 3, 2, 1, 0, 3};
    const bool known = format >= 9 && format <= 16;
    const bool eightBit = format >= 13 && format <= 16;
    const UINT32 bits = eightBit ? 8 : 16;
    record[0] = eightBit ? 1 : 0;
    record[1] = known ? kColourOrder[format - 9] : 0;
    record[2] = static_cast<BYTE>(bits);
    record[3] = eightBit ? 8 : 10;
    PutU32(record + 4, width);
    PutU32(record + 8, height);
    // Line padding to 64 bytes, in pixels; the product is taken in 64 bits.
    const UINT32 stride = static_cast<UINT32>(static_cast<UINT64>(bits) * width / 8);
    const UINT32 padding = ((stride + 63) & 0xFFC0u) - width;
    PutU32(record + 28, padding);
    const UINT16 paddingBytes = static_cast<UINT16>((padding & 0xFFFF) * bits / 8);
    memcpy(record + 22, &paddingBytes, sizeof(paddingBytes));
}

HRESULT CAdvCI3A::BuildRawHeader(Ci3ABufferDescriptor *pOut, UINT32 width, UINT32 height, UINT32 format)
{
    if (pOut == nullptr)
        return E_INVALIDARG;
    MainLock lock(&m_mainLock);
    if (format != 0)
        m_rawFormat = format;
    if (m_rawFormat < 9 || m_rawFormat > 16)
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::BuildRawHeader: raw format %u unknown", m_rawFormat);
    BYTE record[kRawHeaderSize];
    FillRawHeaderRecord(record, width, height, m_rawFormat);
    const ka_err e =
        ka_mkn_add_record(m_makerNote, kRawHeaderFormat, kRawHeaderRecordId, record, kRawHeaderSize, nullptr);
    if (e != ka_err_none)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::BuildRawHeader: record not added (%u)", static_cast<unsigned>(e));
        return E_FAIL;
    }
    const ka_binary_data data = ka_mkn_serialize(m_makerNote, ka_mkn_mode_both_sections);
    if (data.data == nullptr || data.size == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::BuildRawHeader: container empty");
        return E_FAIL;
    }
    pOut->data = data.data;
    pOut->size = data.size;
    return S_OK;
}

STDMETHODIMP CAdvCI3A::GetRawHeader(Ci3ABufferDescriptor *pBuffer, UINT32 width, UINT32 height)
{
    MainLock lock(&m_mainLock);
    if (pBuffer == nullptr)
        return E_POINTER;
    Ci3ABufferDescriptor header = {};
    if (FAILED(BuildRawHeader(&header, width, height, 0)))
        return E_FAIL;
    return HandOut({static_cast<uint8_t *>(header.data), header.size}, pBuffer);
}

void CAdvCI3A::ResetMakerNote()
{
    if (m_makerNote != nullptr)
        ka_mkn_reset(m_makerNote);
}

// ---------------------------------------------------------------------------------------------------------------
// Capture dump files. Their names are made of the sensor name (letters, digits, '_' and '-' only), the driver's
// counters and the time stamp, and they lie in the "dump" folder of the camera data folder.

void CAdvCI3A::DumpCaptureFiles(INT64 timeStamp, UINT32 frameNumber)
{
    char name[15] = {};
    GetDumpSensorName(name, sizeof(name));
    if (m_rawDump != 0)
        DumpRawCapture(name);
    if (m_makerNoteDump != 0)
        DumpMakerNote(name, timeStamp, frameNumber);
}

void CAdvCI3A::DumpMakerNote(const char *name, INT64 timeStamp, UINT32 frameNumber)
{
    MainLock lock(&m_mainLock);
    m_makerNoteDumpFileName[0] = L'\0';
    const ka_binary_data data = ka_mkn_serialize(m_makerNote, ka_mkn_mode_both_sections);
    if (data.data == nullptr || data.size == 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::DumpCaptureFiles: maker note empty");
        return;
    }
    char folder[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    const int n = ExpandCameraDataFolder(folder)
                      ? snprintf(path, sizeof(path), "%s\\dump\\%s_%lu_%lld_makernote.bin", folder, name,
                                 static_cast<unsigned long>(frameNumber), static_cast<long long>(timeStamp))
                      : -1;
    if (n <= 0 || n >= static_cast<int>(sizeof(path)) - 1 || !CreateDirectoryTreeA(path))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DumpCaptureFiles: no maker-note file name");
        return;
    }
    // A new file of the writer's own at the very path named; a part of a maker note goes with its handle.
    FILE *file = ka_cipr_dump_open(path, false);
    if (file == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DumpCaptureFiles: %s not created (%u)", path,
                  static_cast<unsigned>(GetLastError()));
        return;
    }
    if (!ka_cipr_dump_close(file, fwrite(data.data, 1, data.size, file) == data.size))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DumpCaptureFiles: %s not written, removed", path);
        return;
    }
    Widen(path, m_makerNoteDumpFileName);
}

void CAdvCI3A::DumpRawCapture(const char *name)
{
    MainLock lock(&m_mainLock);
    m_rawDumpFileName[0] = L'\0';
    if (m_ksControl == nullptr)
        return;
    BYTE reply[kRawCaptureReplySize] = {};
    ULONG returned = 0;
    const HRESULT hr =
        GetDriverProperty(KSPROPSETID_OrvexStream, kStreamPropertyRawCapture, reply, sizeof(reply), &returned);
    if (FAILED(hr) || returned < kRawCaptureReplySize)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DumpCaptureFiles: raw capture not described 0x%08x (%lu bytes)",
                  static_cast<unsigned>(hr), static_cast<unsigned long>(returned));
        return;
    }
    const INT32 index = static_cast<INT32>(U32At(reply + 4));
    const UINT32 width = U32At(reply + 8), height = U32At(reply + 12), value = U32At(reply + 16);
    INT64 stamp = 0;
    memcpy(&stamp, reply + 24, sizeof(stamp));
    char folder[MAX_PATH] = {};
    if (!ExpandCameraDataFolder(folder))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DumpCaptureFiles: camera folder not expanded (%u)",
                  static_cast<unsigned>(GetLastError()));
        return;
    }
    char source[MAX_PATH] = {};
    char destination[MAX_PATH] = {};
    const int s = snprintf(source, sizeof(source), "%s\\%s_%d_%lux%lu_%lu_%lld.raw", folder, name, index,
                           static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                           static_cast<unsigned long>(value), static_cast<long long>(stamp));
    const int d = snprintf(destination, sizeof(destination), "%s\\dump\\%s_%d_%lux%lu_%lu_%lld.raw", folder, name,
                           index, static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                           static_cast<unsigned long>(value), static_cast<long long>(stamp));
    if (s <= 0 || s >= static_cast<int>(sizeof(source)) - 1 || d <= 0 ||
        d >= static_cast<int>(sizeof(destination)) - 1 || !CreateDirectoryTreeA(destination))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DumpCaptureFiles: raw file names not formed");
        return;
    }
    Ci3ABufferDescriptor header = {};
    if (FAILED(BuildRawHeader(&header, width, height, m_rawFormat)))
        return;
    // The driver's raw file is read only at its own path in the camera folder (no link, no linked folder), and the
    // copy is a new file of the writer's own; no part of a raw file stays when the copy fails.
    FILE *in = ka_cipr_data_open(source);
    FILE *out = ka_cipr_dump_open(destination, false);
    if (out == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DumpCaptureFiles: %s not created", destination);
        if (in != nullptr)
            fclose(in);
        return;
    }
    bool kept = false;
    BYTE *chunk = in != nullptr ? static_cast<BYTE *>(malloc(kRawCopyChunk)) : nullptr;
    if (chunk != nullptr && fwrite(header.data, 1, header.size, out) == header.size)
    {
        for (;;)
        {
            const size_t read = fread(chunk, 1, kRawCopyChunk, in);
            if (read == 0)
                break;
            if (fwrite(chunk, 1, read, out) != read)
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DumpCaptureFiles: %s write failed", destination);
                kept = false;
                break;
            }
            kept = true;
        }
        if (ferror(in) != 0)
            kept = false;
    }
    free(chunk);
    if (in != nullptr)
        fclose(in);
    if (!ka_cipr_dump_close(out, kept))
    {
        // No source, an empty one or a failed write.
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DumpCaptureFiles: raw dump of %s removed", source);
        return;
    }
    Widen(destination, m_rawDumpFileName);
}
