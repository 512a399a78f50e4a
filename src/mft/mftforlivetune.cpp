#include "mft/mftforlivetune.h"

#include "cipr/ka_cipr_file.h"
#include "common/Tracing.h"
#include "features/AdvCI3AIR.h"
#include "features/AdvCI3ALiveTune.h"
#include "hal/GraphConfigManager.h"
#include "mft/dllmain.h"
#include "ulo/core/ka_ulo.h"

#include <cstdio>
#include <cstring>
#include <string>

std::atomic<UINT32> g_liveTuneCaptureMode{0};

namespace
{
DEFINE_GUID(kLiveTuneSet, 0x8d696b3e, 0xbd2a, 0x4604, 0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a);
constexpr ULONG kFirstId = 10, kLastId = 17;
constexpr HRESULT kMoreData = HRESULT_FROM_WIN32(ERROR_MORE_DATA);

bool IsGet(ULONG flags)
{
    return (flags & KSPROPERTY_TYPE_GET) != 0;
}
bool IsSet(ULONG flags)
{
    return (flags & KSPROPERTY_TYPE_SET) != 0;
}

// The live-tuning controller when the 3A side built one; other controllers answer with the base slots.
CAdvCI3ALiveTune *LiveTune(CAdvCI3A *controller)
{
    return dynamic_cast<CAdvCI3ALiveTune *>(controller);
}

// The buffer each id takes: at least its record for 10 to 12, exactly its value for the rest.
struct BufferRule
{
    ULONG size;
    bool exact;
};
constexpr BufferRule kBufferRules[kLastId - kFirstId + 1] = {{CMftforLivetune::kControlRecordSize, false},
                                                             {CMftforLivetune::kStreamInfoSize, false},
                                                             {CMftforLivetune::kPathsSize, false},
                                                             {sizeof(UINT32), true},
                                                             {CMftforLivetune::kVersionSize, true},
                                                             {sizeof(UINT32), true},
                                                             {sizeof(UINT32), true},
                                                             {sizeof(UINT32), true}};

// The one size check of every id: a buffer shorter than the id's record (a probe of length 0 included) learns the
// size it needs; a longer one for a fixed-size value and a missing buffer are refused. Id 10 answers a missing
// buffer of the right size with success and nothing done, as the tool's probe expects.
HRESULT CheckBuffer(ULONG id, const void *data, ULONG length, ULONG *returned)
{
    const BufferRule &rule = kBufferRules[id - kFirstId];
    if (length < rule.size)
    {
        *returned = rule.size;
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleLiveTuneProperty id %lu: %lu bytes, %lu needed",
                  static_cast<unsigned long>(id), static_cast<unsigned long>(length),
                  static_cast<unsigned long>(rule.size));
        return kMoreData;
    }
    if (rule.exact && length != rule.size)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleLiveTuneProperty id %lu: %lu bytes for %lu",
                  static_cast<unsigned long>(id), static_cast<unsigned long>(length),
                  static_cast<unsigned long>(rule.size));
        return E_INVALIDARG;
    }
    if (data == nullptr && id != kFirstId)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleLiveTuneProperty id %lu: no buffer",
                  static_cast<unsigned long>(id));
        return E_INVALIDARG;
    }
    return S_OK;
}

// Copies a text into a fixed field, cut to fit and always terminated; false when it did not fit whole.
bool CopyField(char *field, size_t size, const char *text)
{
    const int written = std::snprintf(field, size, "%s", text != nullptr ? text : "");
    return written >= 0 && static_cast<size_t>(written) < size;
}
} // namespace

HRESULT CreateLiveTuneMftInstance(REFIID riid, void **ppv)
{
    return CreateTransformObject<CMftforLivetune>("CreateLiveTuneMftInstance", riid, ppv);
}

STDMETHODIMP CMftforLivetune::HandleLiveTuneProperty(PKSPROPERTY pProperty, ULONG, LPVOID pPropertyData,
                                                     ULONG ulDataLength, ULONG *pBytesReturned)
{
    if (pProperty == nullptr || pBytesReturned == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleLiveTuneProperty: null property or bytes returned");
        return E_INVALIDARG;
    }
    *pBytesReturned = 0;
    if (pProperty->Set != kLiveTuneSet)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleLiveTuneProperty: another property set");
        return E_INVALIDARG;
    }
    const ULONG id = pProperty->Id, flags = pProperty->Flags;
    if (id < kFirstId || id > kLastId)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleLiveTuneProperty: id %lu", static_cast<unsigned long>(id));
        return E_INVALIDARG;
    }
    HRESULT hr = CheckBuffer(id, pPropertyData, ulDataLength, pBytesReturned);
    if (FAILED(hr))
        return hr;
    if (id == 10)
        hr = HandleControlRecord(flags, pPropertyData, pBytesReturned);
    else if (id != 13 && id != 17 && !IsGet(flags))
    {
        // The read-only ids: a SET changes nothing.
        if (IsSet(flags))
            DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleLiveTuneProperty id %lu cannot be set",
                      static_cast<unsigned long>(id));
    }
    else if (id == 11)
        hr = HandleStreamInfo(pPropertyData, pBytesReturned);
    else if (id == 12)
        hr = HandleTuningPaths(pPropertyData, pBytesReturned);
    else if (id == 13)
        hr = HandleCaptureMode(flags, static_cast<UINT32 *>(pPropertyData), pBytesReturned);
    else if (id == 14)
        hr = HandleVersion(static_cast<char *>(pPropertyData), pBytesReturned);
    else if (id == 15)
        hr = HandleSensorModeCount(static_cast<UINT32 *>(pPropertyData), pBytesReturned);
    else if (id == 16)
        hr = HandleDvsSettingsQuery(static_cast<UINT32 *>(pPropertyData), pBytesReturned);
    else
        hr = HandleDumpSwitch(flags, static_cast<UINT32 *>(pPropertyData), pBytesReturned);
    if (FAILED(hr) && hr != kMoreData && hr != HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED))
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleLiveTuneProperty id %lu: 0x%08x",
                  static_cast<unsigned long>(id), static_cast<unsigned>(hr));
    return hr;
}

HRESULT CMftforLivetune::HandleControlRecord(ULONG flags, void *data, ULONG *returned)
{
    if (data == nullptr)
        return S_OK;
    CAdvCI3A *controller = m_pCi3AObj;
    if (controller == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleControlRecord: no 3A controller");
        return S_OK;
    }
    UINT32 *words = static_cast<UINT32 *>(data);
    CAdvCI3ALiveTune *live = LiveTune(controller);
    if (IsGet(flags))
    {
        words[3] = live != nullptr ? static_cast<UINT32>(live->GetLiveTuneMode()) : controller->ControllerQuery31();
        *returned = kControlRecordSize;
        return S_OK;
    }
    if (!IsSet(flags))
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    if (words[1] != 0 && FAILED(controller->LoadSensorNvm()))
        return E_FAIL;
    if (words[0] != 0)
    {
        if (words[5] != 0 && controller->IsRgbIrMode())
        {
            CAdvCI3AIR *companion = controller->GetIrCompanion();
            if (companion == nullptr)
            {
                DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::HandleControlRecord: no IR companion to reload");
                return hr;
            }
            hr = companion->ReloadTuning(words[1]);
        }
        else
            hr = live != nullptr ? live->ReloadTuning(words[1]) : controller->ControllerOperation36();
        if (FAILED(hr))
            return hr;
    }
    // The live-tuning mode and option are the main controller's; the companion keeps none of its own.
    const INT32 mode = words[2] != 0 ? static_cast<INT32>(words[3]) : -1;
    hr = live != nullptr ? live->SetLiveTuneMode(mode) : controller->ControllerOperation30();
    if (FAILED(hr))
        return hr;
    controller->SetVariantParameter(words[4]);
    *returned = kControlRecordSize;
    return hr;
}

HRESULT CMftforLivetune::HandleStreamInfo(void *data, ULONG *returned)
{
    std::memcpy(data, m_streamInfo, kStreamInfoSize);
    *returned = kStreamInfoSize;
    return S_OK;
}

HRESULT CMftforLivetune::HandleTuningPaths(void *data, ULONG *returned)
{
    char *fields = static_cast<char *>(data);
    CAdvCI3A *controller = m_pCi3AObj;
    char name[kTuningFileNameLength] = {};
    char tuning[kPathFieldSize] = {};
    if (controller == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune: no 3A controller for the tuning paths");
    else if (FAILED(controller->GetTuningFileName(&controller->GetSensorInfo(), name)) ||
             !CopyField(tuning, sizeof(tuning), (std::string(ka_cipr_module_folder()) + name + ".cpf").c_str()))
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune: the tuning file name could not be built");
    else
    {
        // Each field is terminated; a path that does not fit whole is cut.
        std::memcpy(fields, tuning, kPathFieldSize);
        CopyField(fields + kPathFieldSize, kPathFieldSize, GetGraphSettingsPath());
        CopyField(fields + 2 * kPathFieldSize, kPathFieldSize, GetGraphDescriptorPath());
    }
    *returned = kPathsSize;
    return S_OK;
}

HRESULT CMftforLivetune::HandleCaptureMode(ULONG flags, UINT32 *value, ULONG *returned)
{
    if (IsGet(flags))
    {
        *value = g_liveTuneCaptureMode.load();
        *returned = sizeof(UINT32);
        return S_OK;
    }
    if (!IsSet(flags))
        return S_OK;
    g_liveTuneCaptureMode.store(*value);
    CAdvCI3A *controller = m_pCi3AObj;
    if (controller == nullptr)
        return E_INVALIDARG;
    // 2 is the word the low-light capture sets.
    controller->SetCaptureModeRequest(*value != 0 ? 2u : 0u, controller->GetCaptureModeValue());
    *returned = sizeof(UINT32);
    return S_OK;
}

HRESULT CMftforLivetune::HandleVersion(char *text, ULONG *returned)
{
    CopyField(text, kVersionSize, ka_ulo_get_version());
    *returned = kVersionSize;
    return S_OK;
}

HRESULT CMftforLivetune::HandleSensorModeCount(UINT32 *value, ULONG *returned)
{
    GraphConfigManager *manager = GetGraphConfigManager();
    const INT32 count = manager != nullptr ? manager->GetSettingsKey() : 0;
    if (count <= 0)
        return E_INVALIDARG;
    *value = static_cast<UINT32>(count);
    *returned = sizeof(UINT32);
    return S_OK;
}

HRESULT CMftforLivetune::HandleDvsSettingsQuery(UINT32 *value, ULONG *returned)
{
    GraphConfigManager *manager = GetGraphConfigManager();
    if (manager == nullptr)
        return E_INVALIDARG;
    *value = manager->HasDvsSettings() != 0 ? 1 : 0;
    *returned = sizeof(UINT32);
    return S_OK;
}

HRESULT CMftforLivetune::HandleDumpSwitch(ULONG flags, UINT32 *value, ULONG *returned)
{
    if (IsGet(flags))
        *value = g_liveTuneDumpSwitch.load();
    else if (IsSet(flags))
        SetLiveTuneDumpFrames(*value); // a frame count, so that an application cannot leave the dumps running
    else
        return S_OK;
    *returned = sizeof(UINT32);
    return S_OK;
}

STDMETHODIMP CMftforLivetune::ShouldDropFrame(UINT32 *pDrop)
{
    if (pDrop == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::ShouldDropFrame: null drop");
        return S_OK;
    }
    CAdvCI3A *controller = m_pCi3AObj;
    if (controller == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::ShouldDropFrame: no 3A controller");
        return S_OK;
    }
    CAdvCI3ALiveTune *live = LiveTune(controller);
    LONG volatile *counter = live != nullptr ? live->GetPendingDropCounter()
                                             : reinterpret_cast<LONG volatile *>(controller->ResetAndGetWord());
    // One pending drop is consumed per frame; the counter is shared with the 3A side.
    for (;;)
    {
        const LONG pending = InterlockedCompareExchange(counter, 0, 0);
        if (pending < 1)
        {
            *pDrop = 0;
            return S_OK;
        }
        if (InterlockedCompareExchange(counter, pending - 1, pending) == pending)
        {
            *pDrop = 1;
            return S_OK;
        }
    }
}

STDMETHODIMP_(void) CMftforLivetune::OnStreamConfigured()
{
    UINT32 config[sizeof(m_pendingStreamConfig) / sizeof(UINT32)];
    std::memcpy(config, &m_pendingStreamConfig, sizeof(config));
    if (config[0] == 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMftforLivetune::OnStreamConfigured: no stream configuration");
        return;
    }
    UINT32 info[kStreamInfoSize / sizeof(UINT32)] = {};
    info[0] = config[32 / 4];
    info[1] = config[12 / 4];
    for (UINT32 i = 0; i < 4; ++i)
        info[3 + i] = config[296 / 4 + i];
    info[7] = config[236 / 4];
    info[8] = config[20 / 4];
    UINT32 streams = 0;
    for (UINT32 k = 0; k < 5; ++k)
    {
        UINT32 *entry = info + 9 + 4 * k;
        entry[0] = config[(72 + 32 * k) / 4];
        entry[1] = config[(76 + 32 * k) / 4];
        entry[2] = config[(88 + 32 * k) / 4];
        entry[3] = k;
        if (entry[0] != 0 && entry[1] != 0)
            ++streams;
        DmftTrace(DMFT_TRACE_VERBOSE, "CMftforLivetune::OnStreamConfigured: stream %u %ux%u (%u)", k, entry[0],
                  entry[1], entry[2]);
    }
    info[2] = streams;
    std::memcpy(m_streamInfo, info, sizeof(m_streamInfo));
}

STDMETHODIMP_(void) CMftforLivetune::ApplyTestPatternParams()
{
    CAdvCI3A *controller = m_pCi3AObj;
    GraphConfigManager *manager = controller != nullptr ? GetGraphConfigManager() : nullptr;
    if (manager == nullptr || controller->GetSensorInfo().cameraKind != 10)
        return;
    std::shared_ptr<GQMZ::IGraphConfig> node(manager->CreateSelectedGraph());
    if (node == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::ApplyTestPatternParams: no current graph");
    const HRESULT hr = controller->SetTPGFrameParams(node);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::ApplyTestPatternParams: 0x%08x", static_cast<unsigned>(hr));
}
