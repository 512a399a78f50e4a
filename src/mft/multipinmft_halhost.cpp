// What a stream-state change asks of the transform: the stream request it fills for the use-case manager, the
// hooks the manager's transition calls, and the owner callback through which use cases and HAL pipelines reach
// the transform while frames run.
#include "mft/multipinmft.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCI3AIR.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCITnr7us.h"
#include "hal/GraphConfigManager.h"
#include "hal/HalCallback.h"
#include "hal/HalParameters.h"
#include "mft/dmftglobals.h"
#include "p2p/ka_p2p.h"
#include "pins/bufferlock.h"
#include "pins/isyspin.h"
#include "pins/outpin.h"

#include <cstring>

void CMultipinMft::FillStreamRequest(StreamRequest *pRequest)
{
    std::memset(pRequest, 0, sizeof(*pRequest));
    pRequest->transformValue = DmftGlobals().streamingToGenMode;
    pRequest->rawBitsPerSample = 10;
    pRequest->auxiliaryPort = PORT_CLASS_NONE;
    pRequest->psysDevice = reinterpret_cast<uintptr_t>(m_ikscontrol.Get());
    pRequest->provider = m_pGraphConfigManager;
    pRequest->ownerContext = this;
    pRequest->ownerCallback = &CMultipinMft::OnHalCallback;
    pRequest->parentWorkQueueId = &m_dwWorkQueueId;
    pRequest->stabilisation = Is3AReady() ? 1 : 0;
    // The still options follow the still the 3A controller is set up for: a burst (kinds 1 and 2) runs the burst
    // use case on a burst graph, kind 4 the still without temporal denoising. The TNR7 video flag starts set; the
    // manager's sink classification has the last word on it, as on the still TNR7 path.
    const UINT32 still = m_pCi3AObj != nullptr ? m_pCi3AObj->GetStillKind() : 0;
    pRequest->burst = still == 1 || still == 2 ? 1 : 0;
    pRequest->stillWithoutTnr = still == 4 ? 1 : 0;
    pRequest->tnr7Video = 1;
}

HRESULT CMultipinMft::SendStreamSettings(UINT32 id, DriverStreamSettings *pBlock)
{
    if (!m_ikscontrol || pBlock == nullptr)
        return E_POINTER;
    KSMETHOD method{};
    method.Set = kDriverStreamSettingsMethodSet;
    method.Id = id;
    method.Flags = kDriverStreamSettingsMethodFlags;
    ULONG returned = 0;
    return m_ikscontrol->KsMethod(&method, sizeof(method), pBlock, sizeof(*pBlock), &returned);
}

IStreamConfigProvider *CMultipinMft::WaitForConfigProvider(UINT32 milliseconds)
{
    return GetGraphConfigManager(milliseconds);
}

CAdvCI3A *CMultipinMft::Get3AController()
{
    return m_pCi3AObj;
}

CAdvCIExtControl *CMultipinMft::GetExtControl()
{
    return m_pAdvCiControl ? static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get()) : nullptr;
}

CAdvCITnr7us *CMultipinMft::GetTnr7us()
{
    CAdvCIExtControl *extension = GetExtControl();
    return extension != nullptr ? extension->GetTnr7us() : nullptr;
}

void CMultipinMft::NotifyUseCaseToEffects(UINT32 useCase, UINT32, UINT32)
{
    ComPtr<IMFMediaType> preview, record;
    if (COutPin *pin = FindOutPin(0))
        (void)pin->getMediaType(preview.GetAddressOf());
    if (COutPin *pin = FindOutPin(1))
        (void)pin->getMediaType(record.GetAddressOf());
    SetEffectsWorkingPin(useCase, preview.Get(), record.Get());
}

bool CMultipinMft::ApplyStreamSettings(const DriverStreamSettings *pBlock, const GUID *, UINT32 streamId,
                                       IMFMediaType *pType, UINT32 state, UINT32 reconfigure)
{
    return ApplyStreamConfig(pBlock, streamId, pType, state, reconfigure);
}

bool CMultipinMft::ApplyStreamConfig(const DriverStreamSettings *pConfig, UINT32 streamId, IMFMediaType *pType,
                                     UINT32 state, UINT32 reconfigure)
{
    if (pConfig == nullptr)
        return false;
    m_pendingUseCaseKind[0] = m_pendingUseCaseKind[1] = pConfig->useCaseId;
    {
        std::lock_guard<std::mutex> lock(m_useCaseDataLock);
        std::memcpy(&m_pendingStreamConfig, pConfig, sizeof(m_pendingStreamConfig));
        m_useCaseDataValid = true;
    }
    if (m_pCi3AObj != nullptr)
    {
        COutPin *pin = FindOutPin(streamId);
        GUID category = GUID_NULL;
        if (pin != nullptr)
            pin->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category);
        m_pCi3AObj->QueueCaptureSettings(&m_pendingStreamConfig, sizeof(m_pendingStreamConfig), &category, pType,
                                         streamId, state);
        // The stream's tone-mapping object starts without the last stream's results, at the new sizes; use case 3
        // queues no small-image statistics to tone mapping until a pipeline asks for them again.
        if (m_ltmEnabled != 0 && reconfigure != 0)
        {
            m_pCi3AObj->SelectLtmForStream(streamId);
            if (pConfig->useCaseId == 3)
                m_ltmFlags = 0;
        }
    }
    OnStreamConfigured();
    ApplySensorFrameParams();
    ApplyTestPatternParams();
    ++m_streamConfigsApplied;
    return true;
}

void CMultipinMft::ApplySensorFrameParams()
{
    // Every road's shading is placed by where the road reads the sensor's array, for every sensor.
    GraphConfigManager *manager = m_pCi3AObj != nullptr ? GetGraphConfigManager() : nullptr;
    if (manager == nullptr)
        return;
    std::shared_ptr<GQMZ::IGraphConfig> node(manager->CreateSelectedGraph());
    m_pCi3AObj->SetSensorFrameParams(std::move(node));
}

void CMultipinMft::OnUseCaseChanged(UINT32 useCase)
{
    FlushEffectsOnRun(useCase);
}

bool CMultipinMft::Apply3AControl(StreamRequest *pRequest)
{
    if (m_pCi3AObj == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::Apply3AControl no 3A controller");
        return false;
    }
    // The pipeline's set-up requests wait for the 3A results: the ones the controller holds are published now, so
    // a pipeline built before the stream's first 3A run is answered at once.
    m_pCi3AObj->SeedShadingResult();
    UINT32 valid = 0;
    m_pCi3AObj->GetPublishedIspInput(nullptr, &valid);
    m_pCi3AObj->ResetResultsReadyEvent();
    m_pCi3AObj->ApplyISPResult(valid);
    // On an RGB-IR camera the infrared pipe's set-up requests are the IR companion's, which has run nothing before
    // its stream starts either: its held results are published the same way.
    if (CAdvCI3AIR *companion = m_pCi3AObj->GetIrCompanion(); companion != nullptr)
    {
        companion->SeedShadingResult();
        UINT32 irValid = 0;
        companion->GetPublishedIspInput(nullptr, &irValid);
        companion->ResetResultsReadyEvent();
        companion->ApplyISPResult(irValid);
    }
    // The record stream alone (configuration word 2) and a driver that restricts the 3A control take no control.
    const UINT32 configurationWord = m_pendingUseCaseKind[0];
    if (pRequest == nullptr || configurationWord == 2 || SyncDriverRestrictionFlag() != 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::Apply3AControl refused: configuration %p word %u",
                  static_cast<void *>(pRequest), configurationWord);
        return false;
    }
    m_pCi3AObj->SetStillDenoiseRequest(pRequest->stillTnr7Path);
    OpenStillTnrSession(pRequest);
    return true;
}

void CMultipinMft::OpenStillTnrSession(const StreamRequest *pRequest)
{
    // The GPU session filters the stills of the still TNR7 path; it is opened once, on the device the extension
    // object's buffer cache works on, while the preview and record pair does not take the GPU TNR7 path itself.
    CAdvCIExtControl *extension = GetExtControl();
    CAdvCITnr7us *tnr = extension != nullptr ? extension->GetTnr7us() : nullptr;
    CMediaBufferCache *cache = extension != nullptr ? extension->GetMediaBufferCache() : nullptr;
    if (pRequest == nullptr || tnr == nullptr || m_stillDenoiseOpen != 0 || pRequest->stillTnr7Path == 0 ||
        cache == nullptr || cache->GetDevice() == nullptr || m_gpuPathFlag != 0 ||
        DmftGlobals().stillTnrTriggerMode == 0)
        return;
    m_stillDenoiseOpen = tnr->createTnr7usSessionbySlvo(this);
    for (COutPin *pin : m_outPins)
        if (pin != nullptr && m_stillDenoiseOpen != 0)
            pin->SetTnr7Instance(tnr);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OpenStillTnrSession session %u key %08x", m_stillDenoiseOpen,
              tnr->GetSessionKey());
}

void CMultipinMft::CloseStillTnrSession()
{
    if (m_stillDenoiseOpen == 0)
        return;
    m_stillDenoiseOpen = 0;
    for (COutPin *pin : m_outPins)
        if (pin != nullptr)
            pin->SetTnr7Instance(nullptr);
    if (CAdvCITnr7us *tnr = GetTnr7us())
        (void)tnr->Closetnr7usbySluvo(1);
}

UINT32 CMultipinMft::GetDeviceSetting(UINT32 id, UINT32 defaultValue)
{
    RegistrySettings *settings = RegistrySettings::Instance();
    DWORD value = 0;
    return settings != nullptr && settings->GetValue(id, &value) ? value : defaultValue;
}

bool CMultipinMft::StartOutputPin(UINT32 index, COutPin *pPin)
{
    if (pPin == nullptr)
        return false;
    const bool started = pPin->StartStreaming();
    if (!started)
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::StartOutputPin stream %u did not start", index);
    return started;
}

void CMultipinMft::StopOutputPin(UINT32, COutPin *pPin)
{
    if (pPin != nullptr)
        pPin->StopStreaming();
}

UINT32 CMultipinMft::GetOutputStreamState(UINT32 streamId)
{
    COutPin *pin = FindOutPin(streamId);
    return pin != nullptr ? pin->GetState() : 0;
}

bool CMultipinMft::SetRawPinMediaType(IMFTSubject *pPin, UINT32 width, UINT32 height, UINT32 *pStride)
{
    auto *pin = dynamic_cast<zeb6_ISysPin *>(pPin);
    if (pin == nullptr || pStride == nullptr)
        return false;
    // The raw stream runs at the sensor output the selected settings read, which the pipeline's input terminal
    // is sized for.
    if (FAILED(pin->TakeTypeOfSize(width, height)))
        return false;
    // The raw frames are 10-bit Bayer samples in 16-bit words: two bytes per pixel.
    *pStride = width * 2;
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::SetRawPinMediaType stream %u %ux%u stride %u", pin->GetStreamId(), width,
              height, *pStride);
    return true;
}
