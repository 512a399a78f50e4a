// The frame road through the transform: driver samples in, finished samples out, raw frames to the use cases and
// their driver buffers back.
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"

#include "cipr/ka_cipr_device.h"
#include "cipr/ka_err.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "pins/inpin.h"
#include "pins/isyspin.h"
#include "pins/outpin.h"

#include <platform/d3d11.h>
#include <platform/mf_dxgi.h>

#include <cstring>

std::atomic<UINT64> g_latestInputTime{0};

namespace
{
constexpr UINT32 kPsysReturnIsysBuffer = 0x90002C38; // request 14
} // namespace

bool CMultipinMft::PassFrameGate()
{
    if (m_pCi3AObj == nullptr || !m_pCi3AObj->IsFrameGating())
        return true;
    UINT32 expected = 5;
    return m_frameGatingCount.compare_exchange_strong(expected, 0);
}

STDMETHODIMP CMultipinMft::ProcessInput(DWORD dwInputStreamID, IMFSample *pSample, DWORD dwFlags)
{
    ComPtr<IMFSample> sample;
    sample.Attach(pSample);
    ComPtr<CInPin> held;
    held.Attach(AcquireInPin(dwInputStreamID));
    CInPin *pin = held.Get();
    if (pin == nullptr && m_dwShutdownStatus != 0)
        return MF_E_SHUTDOWN;
    if (pin == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::ProcessInput no input stream %lu",
                  static_cast<unsigned long>(dwInputStreamID));
        return E_INVALIDARG;
    }
    if (sample == nullptr)
        return E_POINTER;
    const bool raw = pin->IsISysPin();
    FrameMetadataRecord metadata{};
    const HRESULT hrMetadata = pin->ReadFrameMetadata(sample.Get(), &metadata);
    if (FAILED(hrMetadata))
        DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::ProcessInput stream %lu carries no frame metadata 0x%08x",
                  static_cast<unsigned long>(dwInputStreamID), static_cast<unsigned>(hrMetadata));
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::ProcessInput %s stream %lu frame %u", raw ? "isys" : "psys",
              static_cast<unsigned long>(dwInputStreamID), metadata.frameNumber);
    EtwWriteStreamEvent("CMultipinMft::ProcessInput", raw ? "isys" : "psys", dwInputStreamID, metadata.frameNumber,
                        metadata.word40, hrMetadata, 0, 0, 0, 0);
    if (DmftGlobals().enableDeadlineDriven != 0)
    {
        UINT64 latest = g_latestInputTime.load();
        while (metadata.timestamp > latest && !g_latestInputTime.compare_exchange_weak(latest, metadata.timestamp))
        {
        }
    }
    // While the controller gates frames, the synchronous tone-mapping job runs on every fifth of them.
    if (m_pCi3AObj != nullptr && m_pCi3AObj->IsFrameGating())
        m_frameGatingCount.fetch_add(1);
    // The pin decimates by the rate the controller runs the sensor at; special cameras, sensor kind 7, the test
    // fixture and a switched-off preview threshold keep every frame.
    const bool exempt = (m_pCi3AObj != nullptr && (m_pCi3AObj->IsSpecialCameraKind() ||
                                                   m_pCi3AObj->GetCameraKind() == 7 || m_pCi3AObj->IsDravoMode())) ||
                        m_settings.enablePreviewFpsThreshold == 0;
    pin->SetDeliveryParameters(m_pCi3AObj != nullptr ? m_pCi3AObj->GetCurrentFrameRate() : 0, exempt ? 1 : 0);

    HRESULT hr = S_OK;
    if (raw)
    {
        if (DmftGlobals().enableGpuSofAlign == 1)
        {
            ScopedCriticalSection lock(&m_csSof);
            RunSofAlignedItems();
        }
        static_cast<zeb6_ISysPin *>(pin)->Notify(sample.Get());
    }
    else
    {
        if (m_pD3D11Device != nullptr && m_pPendingD3D11Device != nullptr && m_pD3D11Device != m_pPendingD3D11Device)
            AdoptPendingD3DDevice(sample.Get());
        const BOOL running = m_dwState.load() == 2;
        hr = pin->DeliverSample(dwInputStreamID, sample.Get(), dwFlags, running);
    }
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::ProcessInput stream %lu 0x%08x",
                  static_cast<unsigned long>(dwInputStreamID), static_cast<unsigned>(hr));
    // The caller learns whether the driver gave the frame its metadata; the sample went on either way.
    return hrMetadata;
}

STDMETHODIMP CMultipinMft::ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount, MFT_OUTPUT_DATA_BUFFER *pOutputSample,
                                         DWORD *pdwStatus)
{
    if (cOutputBufferCount > m_dwOutputStreamCount)
        return E_INVALIDARG;
    if (pdwStatus == nullptr || (cOutputBufferCount != 0 && pOutputSample == nullptr))
        return E_POINTER;
    *pdwStatus = 0;
    // The pipeline asks every output at once; a pin that is stopped or has nothing to give is skipped, and the
    // call still succeeds for the pins that delivered.
    for (DWORD i = 0; i < cOutputBufferCount; ++i)
    {
        MFT_OUTPUT_DATA_BUFFER &buffer = pOutputSample[i];
        const UINT32 id = MapOutputStreamId(buffer.dwStreamID);
        ComPtr<COutPin> held;
        held.Attach(AcquireOutPin(id));
        COutPin *pin = held.Get();
        if (pin == nullptr)
            return m_dwShutdownStatus != 0 ? MF_E_SHUTDOWN : E_INVALIDARG;
        const HRESULT hr = pin->ProcessOutput(dwFlags, &buffer, pdwStatus);
        if (FAILED(hr))
        {
            DmftTrace(hr == DMFT_E_PIN_NOT_RUNNING ? DMFT_TRACE_VERBOSE : DMFT_TRACE_WARNING,
                      "CMultipinMft::ProcessOutput stream %lu skipped 0x%08x",
                      static_cast<unsigned long>(buffer.dwStreamID), static_cast<unsigned>(hr));
            continue;
        }
        if (buffer.pSample != nullptr)
        {
            LONGLONG time = 0;
            if (SUCCEEDED(buffer.pSample->GetSampleTime(&time)))
                UpdateFrameTime(id, static_cast<UINT64>(time));
        }
        if (g_EnableETW != 0)
        {
            // The events name the frame; the record is read only for them (a sample without one is traced).
            FrameMetadataRecord metadata{};
            if (buffer.pSample != nullptr)
                pin->ReadFrameMetadata(buffer.pSample, &metadata);
            EtwWriteStreamEvent("CMultipinMft::ProcessOutput", "Ready to Output", buffer.dwStreamID,
                                metadata.frameNumber, metadata.word40, hr, 0, 0, 0, 0);
            if (metadata.frameNumber == 0)
                EtwWriteFlowEvent("CMultipinMft::ProcessOutput", 0, 0, id);
        }
        else
            DmftTrace(DMFT_TRACE_VERBOSE, "Ready to Output stream %lu", static_cast<unsigned long>(buffer.dwStreamID));
    }
    return S_OK;
}

void CMultipinMft::UpdateFrameTime(UINT32 streamIndex, UINT64 sampleTime)
{
    if (streamIndex >= 5)
        return;
    DmftFrameTimes &ring = m_frameTimes[streamIndex];
    ring.times[ring.position] = sampleTime;
    ring.position = (ring.position + 1) % 10;
    ++ring.count;
    UINT64 oldest = 0;
    if (ring.count > 10)
    {
        ring.count = 10;
        oldest = ring.times[ring.position];
    }
    else if (ring.count >= 2)
        oldest = ring.times[0];
    else
        return;
    if (sampleTime <= oldest)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::UpdateFrameTime stream %u: no time passed", streamIndex);
        return;
    }
    const UINT64 period = (sampleTime - oldest) / (ring.count - 1);
    // Samples closer than one unit apart give no rate that means anything.
    if (period == 0)
        return;
    const UINT64 r = 100000000ull / period;
    ring.measuredRate = static_cast<UINT32>(r / 10 + (r % 10 >= 5 ? 1 : 0));
    if (streamIndex == 0)
        EtwWriteStreamEvent("CMultipinMft::UpdateFrameTime", "Preview", 0, 0, 0, S_OK, 0, 0, 0, ring.measuredRate);
}

void CMultipinMft::AdoptPendingD3DDevice(IMFSample *pSample)
{
    if (pSample == nullptr || m_pPendingD3D11Device == nullptr)
        return;
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMF2DBuffer> buffer2d;
    if (FAILED(pSample->GetBufferByIndex(0, buffer.GetAddressOf())) || FAILED(buffer.As(&buffer2d)))
        return;
    ComPtr<IMFDXGIBuffer> dxgi;
    if (FAILED(buffer.As(&dxgi)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::AdoptPendingD3DDevice sample is not on a texture");
        return;
    }
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(dxgi->GetResource(IID_PPV_ARGS(texture.GetAddressOf()))))
        return;
    ComPtr<ID3D11Device> textureDevice;
    texture->GetDevice(textureDevice.GetAddressOf());
    if (textureDevice == nullptr)
        return;
    // Devices compare by identity, so both sides are taken as IUnknown.
    ComPtr<IUnknown> textureId;
    ComPtr<IUnknown> currentId;
    ComPtr<IUnknown> pendingId;
    textureDevice.As(&textureId);
    if (m_pD3D11Device != nullptr)
        m_pD3D11Device->QueryInterface(IID_PPV_ARGS(currentId.GetAddressOf()));
    m_pPendingD3D11Device->QueryInterface(IID_PPV_ARGS(pendingId.GetAddressOf()));
    if (textureId == currentId)
    {
        // The pipeline stayed on the current device: the pending one will never be used.
        if (m_pPendingD3D11Device != m_pD3D11Device)
            m_pPendingD3D11Device->Release();
        m_pPendingD3D11Device = nullptr;
        return;
    }
    if (textureId != pendingId)
    {
        DmftTrace(DMFT_TRACE_ERROR,
                  "CMultipinMft::AdoptPendingD3DDevice texture on neither the current nor the pending device");
        return;
    }
    if (m_deviceOrigin != 1 && m_pD3D11Device != nullptr)
        m_pD3D11Device->Release();
    m_pD3D11Device = m_pPendingD3D11Device;
    m_pPendingD3D11Device = nullptr;
    m_deviceOrigin = 0;
    HandDeviceToExtension();
}

void CMultipinMft::SetD3D11Devices(IUnknown *pCurrent, IUnknown *pPending, UINT32 origin)
{
    if (pPending != nullptr)
        pPending->AddRef();
    if (origin != 1 && pCurrent != nullptr)
        pCurrent->AddRef();
    if (m_pPendingD3D11Device != nullptr && m_pPendingD3D11Device != m_pD3D11Device)
        m_pPendingD3D11Device->Release();
    if (m_deviceOrigin != 1 && m_pD3D11Device != nullptr)
        m_pD3D11Device->Release();
    if (pCurrent != m_pD3D11Device)
        m_gfxLossReported = false;
    m_pD3D11Device = pCurrent;
    m_pPendingD3D11Device = pPending;
    m_deviceOrigin = origin;
}

UINT64 CMultipinMft::GetDxgiDeviceManager()
{
    const UINT64 value = reinterpret_cast<UINT64>(m_spDxgiDeviceManager.Get());
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::GetDxgiDeviceManager %llx", static_cast<unsigned long long>(value));
    return value;
}

void CMultipinMft::GetPhotoThumbnailSetting(UINT32 *pValue) const
{
    if (pValue != nullptr)
        *pValue = m_photoThumbnailSetting;
}

void CMultipinMft::RunSofAlignedItems()
{
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::RunSofAlignedItems %zu", m_deferredOutputWork.size());
    while (!m_deferredOutputWork.empty())
    {
        COutPin *pin = m_deferredOutputWork.back();
        if (FAILED(pin->QueueOutputWork()))
            break;
        m_deferredOutputWork.pop_back();
    }
}

UINT32 CMultipinMft::GetStillCaptureMode()
{
    // The raw frames carry the kind of still the controller takes, which picks the still use case that takes them.
    return m_pCi3AObj != nullptr ? m_pCi3AObj->GetStillKind() : 5;
}

namespace
{
constexpr int kIsysReturnAttempts = 4;
} // namespace

void CMultipinMft::ReturnIsysBuffer(UINT32 rawIndex, UINT64 key, UINT64 value)
{
    if (m_settings.bypassISysEnable != 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ReturnIsysBuffer bypass, key %llx kept",
                  static_cast<unsigned long long>(key));
        return;
    }
    BYTE payload[24] = {};
    std::memcpy(payload, &key, 8);
    std::memcpy(payload + 8, &value, 8);
    const UINT32 slot = GetIsysBufferManager(rawIndex).GetSlotWord();
    std::memcpy(payload + 16, &slot, 4);
    // A return that could not be sent for lack of memory is sent again: a buffer never given back is lost to the
    // driver's pool for good.
    INT32 result = PsysIoctlStatus(kPsysReturnIsysBuffer, payload);
    for (int attempt = 1; result == -ka_err_nomemory && attempt < kIsysReturnAttempts; ++attempt)
    {
        Sleep(1);
        result = PsysIoctlStatus(kPsysReturnIsysBuffer, payload);
    }
    if (result == 0)
        ++m_isysBuffersReturned;
    else
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::ReturnIsysBuffer key %llx refused %d",
                  static_cast<unsigned long long>(key), result);
}

bool CMultipinMft::OnIsysBufferDone(IsysFrameRecord *pRecord)
{
    if (pRecord == nullptr || pRecord->sample == nullptr)
        return true;
    ComPtr<IMFMediaBuffer> buffer;
    if (SUCCEEDED(pRecord->sample->GetBufferByIndex(0, buffer.GetAddressOf())) && buffer != nullptr)
        buffer->Unlock();
    buffer.Reset();
    const ULONG references = pRecord->sample->Release();
    pRecord->sample = nullptr;
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::OnIsysBufferDone key %llx sample references %lu",
              static_cast<unsigned long long>(pRecord->bufferKey), static_cast<unsigned long>(references));
    if (m_isysRefMap.Release(pRecord->bufferKey) != 0)
        return true;
    ReturnIsysBuffer(0, pRecord->bufferKey, pRecord->bufferValue);
    return true;
}

bool CMultipinMft::PsysIoctl(void *pArgument, UINT32 code)
{
    const UINT32 id = ((code >> 2) & 0xFFF) - 0xB00;
    if (m_psysDeviceHandle == 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::PsysIoctl request %u: no PSYS device", id);
        return false;
    }
    const INT32 status = PsysIoctlStatus(code, pArgument);
    if (status != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::PsysIoctl request %u failed %d", id, status);
        return false;
    }
    return true;
}

INT32 CMultipinMft::PsysIoctlStatus(UINT32 code, void *pArgument)
{
    if (m_psysDeviceHandle == 0)
        return -ka_err_argument;
    // The driver hears one begin per streaming session and one end after it: the use-case manager ends every
    // start phase with a begin, and the pipeline's begin-streaming message sends one too.
    if (code == PsysRequestCode(16) && m_psysSessionBegun.exchange(true))
        return 0;
    if (code == PsysRequestCode(17) && !m_psysSessionBegun.exchange(false))
        return 0;
    const INT32 status = ka_cipr_ioctl(m_psysDeviceHandle, code, pArgument);
    if (status != 0 && code == PsysRequestCode(16))
        m_psysSessionBegun = false;
    if (status == -2)
        ReportDeviceRemoval(ka_cipr_last_driver_result());
    return status;
}

void CMultipinMft::ReportDeviceRemoval(HRESULT driverResult)
{
    if (driverResult != HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED) &&
        driverResult != HRESULT_FROM_WIN32(ERROR_DEVICE_REMOVED))
        return;
    if (m_removalReported.exchange(true))
        return;
    DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::PsysIoctl the device is gone (0x%08x): MEError sent",
              static_cast<unsigned>(driverResult));
    QueueErrorEvent(driverResult);
}

void CMultipinMft::QueueErrorEvent(HRESULT status)
{
    ComPtr<IMFMediaEvent> event;
    if (SUCCEEDED(MFCreateMediaEvent(MEError, GUID_NULL, status, nullptr, event.GetAddressOf())))
        QueueMediaEvent(event.Get());
}
