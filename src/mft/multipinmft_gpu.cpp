// The GPU path of the preview and record streams: the transform's Direct3D 11 device, the process's one GPU engine,
// and which of the two output pins carries the path and which roles they play.
#include "mft/multipinmft.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "encoding/mfutils.h"
#include "mft/dmftglobals.h"
#include "pins/captureoutpin.h"
#include "pins/gfxdevice.h"
#include "pins/gfxpelox.h"

#include <mutex>
#include <new>

namespace
{
// The transform that owns the process's GPU engine; written and read under its lock.
std::mutex g_gfxOwnerLock;
CMultipinMft *g_gfxOwner = nullptr;

// Values 10 and 11 are the two externalTnrMode settings that ask for the engine's temporal
// denoising. The other engine features have their own switches, so callers test this together with
// the zoom, scaling and flip settings.
bool PeloxTnrModeSet()
{
    const UINT32 mode = DmftGlobals().externalTnrMode;
    return mode == 10 || mode == 11;
}
} // namespace

// Returns a snapshot: the owner can change as soon as the lock is dropped, so the result is good
// for comparing with a transform, as ReleaseGfxEngine does. An owner need not have an engine,
// because CreateGfxPelox records itself before it builds one. The mutex is not recursive, so this
// must not be called with the owner lock held.
CMultipinMft *CMultipinMft::GetGfxPeloxOwner()
{
    std::lock_guard<std::mutex> lock(g_gfxOwnerLock);
    return g_gfxOwner;
}

// Finds the adapter once and keeps it. A failed attempt stores no adapter, so the next call tries
// again, starting from the factory kept by the earlier one.
bool CMultipinMft::EnsureDxgiAdapter()
{
    if (m_spDxgiAdapter != nullptr)
        return true;
    IDXGIFactory *factory = nullptr;
    if (m_spDxgiFactory != nullptr)
        m_spDxgiFactory->QueryInterface(IID_IDXGIFactory, reinterpret_cast<void **>(&factory));
    IDXGIAdapter *adapter = nullptr;
    CGfxDevice::CreateDxgiFactory(&factory, &adapter);
    // The smart pointer takes its own reference, so the local one is released right after. The
    // adapter below is handled the same way.
    m_spDxgiFactory = factory;
    if (factory != nullptr)
        factory->Release();
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: DXGI adapter %p", static_cast<void *>(adapter));
    if (adapter == nullptr)
        return false;
    m_spDxgiAdapter = adapter;
    adapter->Release();
    return true;
}

// Returns a device whose single reference belongs to the caller, or null. A device is handed out
// only if it passes the support check and can be switched to multithread protection; otherwise it
// is released here.
ID3D11Device *CMultipinMft::CreateD3D11Device()
{
    if (!EnsureDxgiAdapter())
        return nullptr;
    ComPtr<IDXGIAdapter> adapter;
    if (FAILED(m_spDxgiAdapter->QueryInterface(IID_PPV_ARGS(adapter.GetAddressOf()))))
        return nullptr;
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    ID3D11Device *device = nullptr;
    // Direct3D demands the UNKNOWN driver type when an explicit adapter is given. Level 11.1 is
    // asked for alone first, because a runtime that does not know it rejects the request; the
    // second call then leaves the choice to the default level list.
    HRESULT hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                   &device, nullptr, nullptr);
    if (FAILED(hr))
        hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                               &device, nullptr, nullptr);
    if (SUCCEEDED(hr) && device != nullptr && CGfxDevice::IsDeviceSupported(device))
    {
        ID3D10Multithread *multithread = nullptr;
        if (SUCCEEDED(device->QueryInterface(IID_ID3D10Multithread, reinterpret_cast<void **>(&multithread))))
        {
            // The same device is used by the engine and by the extension's buffer cache, and an
            // immediate context is not thread-safe on its own. With the protection on, the runtime
            // serialises the calls.
            multithread->SetMultithreadProtected(TRUE);
            multithread->Release();
            return device;
        }
    }
    if (device != nullptr)
        device->Release();
    DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::CreateD3D11Device no device 0x%08x", static_cast<unsigned>(hr));
    return nullptr;
}

// No device at all counts as unqualified, which makes PrepareStreamDevice create one.
bool CMultipinMft::IsCurrentDeviceQualified()
{
    ComPtr<ID3D11Device> current;
    if (m_pD3D11Device == nullptr || FAILED(m_pD3D11Device->QueryInterface(IID_PPV_ARGS(current.GetAddressOf()))))
        return false;
    return CGfxDevice::IsDeviceSupported(current.Get());
}

// Gives a stream that is about to run (state 2) without driver restriction a usable device. The
// adapter is looked up in every case, but a device that already qualifies is left alone.
// m_deviceOrigin records whose the device is: 0 for none, 1 for the engine's own, 2 for one
// created here.
void CMultipinMft::PrepareStreamDevice(UINT32 state, UINT32 restricted)
{
    EnsureDxgiAdapter();
    if (state != 2 || restricted != 0)
        return;
    if (IsCurrentDeviceQualified())
        return;
    // The engine's own device stays the engine's; any other unqualified device is let go.
    if (m_deviceOrigin != 1 && m_pD3D11Device != nullptr)
        m_pD3D11Device->Release();
    m_pD3D11Device = nullptr;
    m_deviceOrigin = 0;
    ID3D11Device *device = CreateD3D11Device();
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: stream device %p on adapter %p", static_cast<void *>(device),
              static_cast<void *>(m_spDxgiAdapter.Get()));
    if (device == nullptr)
        return;
    // The reference returned by CreateD3D11Device passes to the member, so there is no AddRef. The
    // member must be set before HandDeviceToExtension, which reads the device from it.
    m_pD3D11Device = device;
    m_deviceOrigin = 2;
    HandDeviceToExtension();
}

// Builds the process's single engine for this transform. S_OK does not promise an engine: it is
// also returned when the features are switched off or when an owner is already recorded. Callers
// that need the engine look at m_gpuEngineReady or m_pGfxPelox.
HRESULT CMultipinMft::CreateGfxPelox()
{
    const DmftProcessValues &g = DmftGlobals();
    if (g.enableGfxVpp == 0)
        return S_OK;
    if (!PeloxTnrModeSet() && g.enableExtZoom != 1 && g.enableExtScaling != 1 && g.enableExtFlip != 1)
        return S_OK;
    ScopedCriticalSection lock(&m_csMain);
    // The order is the transform's own lock first, then the owner lock. The owner lock stays held
    // to the end, so nothing called from here may go through GetGfxPeloxOwner or DestroyGfxPelox,
    // which take it again.
    std::lock_guard<std::mutex> ownerLock(g_gfxOwnerLock);
    if (g_gfxOwner != nullptr)
        return S_OK;
    // The owner is recorded first and stays when the engine cannot be made: no other transform of the process tries
    // again until this one shuts down.
    g_gfxOwner = this;
    // Stays null when the transform has no device yet. The engine then brings its own, which is
    // adopted further down.
    ComPtr<ID3D11Device> device;
    if (m_pD3D11Device != nullptr)
        m_pD3D11Device->QueryInterface(IID_PPV_ARGS(device.GetAddressOf()));
    CGfxPelox *engine = new (std::nothrow)
        CGfxPelox(device.Get(), PinOwner(),
                  m_pAdvCiControl.Get() != nullptr ? static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get()) : nullptr);
    // An engine without a device is useless to the pins and counts as a failed creation. Deleting
    // a null pointer is harmless, so both cases share this path.
    if (engine == nullptr || engine->GetDevice() == nullptr)
    {
        delete engine;
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::CreateGfxPelox 0x%08x", static_cast<unsigned>(E_FAIL));
        return E_FAIL;
    }
    m_pGfxPelox = engine;
    if (m_pD3D11Device == nullptr)
    {
        // The pointer is borrowed: no reference is added, and origin 1 marks that. DestroyGfxPelox
        // therefore clears it before the engine goes, and PrepareStreamDevice does not release it.
        m_pD3D11Device = engine->GetDevice();
        HandDeviceToExtension();
        m_deviceOrigin = 1;
        for (COutPin *pin : m_outPins)
            if (pin != nullptr)
                pin->Flush();
    }
    m_gpuEngineReady = 1;
    engine->Configure(3840, 2160);
    if (m_pExchangeList == nullptr)
        m_pExchangeList = new (std::nothrow) CScaledSampleExchange();
    // A manual-reset event that starts unsignalled. It is made again here after DropGfxEngine
    // closed the previous one.
    if (m_hGpuEngineEvent == nullptr)
        m_hGpuEngineEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::CreateGfxPelox engine ready");
    return S_OK;
}

// Builds the engine like CreateGfxPelox, but without looking at enableGfxVpp, and it records the
// owner last instead of first. A failure here therefore leaves no owner behind, and a later
// attempt is possible.
HRESULT CMultipinMft::SetupGfxEngine()
{
    const DmftProcessValues &g = DmftGlobals();
    {
        // The lock covers only the check. It cannot be held across the set-up, because the failure
        // path calls DestroyGfxPelox, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> ownerLock(g_gfxOwnerLock);
        if (g_gfxOwner != nullptr ||
            (!PeloxTnrModeSet() && g.enableExtZoom != 1 && g.enableExtScaling != 1 && g.enableExtFlip != 1))
            return S_OK;
    }
    ComPtr<ID3D11Device> device;
    if (m_pD3D11Device != nullptr)
        m_pD3D11Device->QueryInterface(IID_PPV_ARGS(device.GetAddressOf()));
    CGfxPelox *engine = new (std::nothrow)
        CGfxPelox(device.Get(), PinOwner(),
                  m_pAdvCiControl.Get() != nullptr ? static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get()) : nullptr);
    if (engine == nullptr || engine->GetDevice() == nullptr)
    {
        delete engine;
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetupGpuEnhancer engine 0x%08x", static_cast<unsigned>(E_FAIL));
        return E_FAIL;
    }
    // Stored before the configuration so that DestroyGfxPelox can find and delete the engine if a
    // later step fails.
    m_pGfxPelox = engine;
    // Remembered now, because DestroyGfxPelox clears both the device pointer and its origin, and
    // the failure path still has to know whether the extension was given the engine's device.
    const bool adopted = m_pD3D11Device == nullptr;
    if (adopted)
    {
        m_pD3D11Device = engine->GetDevice();
        m_deviceOrigin = 1;
        HandDeviceToExtension();
    }
    // Ready and owned only once the engine is configured and has its list and event; a failure leaves none of it.
    HRESULT hr = engine->Configure(3840, 2160);
    if (SUCCEEDED(hr))
    {
        if (m_pExchangeList == nullptr)
            m_pExchangeList = new (std::nothrow) CScaledSampleExchange();
        if (m_hGpuEngineEvent == nullptr)
            m_hGpuEngineEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_pExchangeList == nullptr || m_hGpuEngineEvent == nullptr)
            hr = E_FAIL;
    }
    if (FAILED(hr))
    {
        DestroyGfxPelox();
        DeleteExchangeList();
        if (m_hGpuEngineEvent != nullptr)
        {
            CloseHandle(m_hGpuEngineEvent);
            m_hGpuEngineEvent = nullptr;
        }
        // The extension's buffer cache was made on the engine's own device, which went with the engine.
        if (adopted)
            HandDeviceToExtension();
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetupGpuEnhancer configuration 0x%08x", static_cast<unsigned>(hr));
        return hr;
    }
    m_gpuEngineReady = 1;
    {
        std::lock_guard<std::mutex> ownerLock(g_gfxOwnerLock);
        g_gfxOwner = this;
    }
    return S_OK;
}

void CMultipinMft::ReleaseGfxEngine(bool ownerShutdown)
{
    const DmftProcessValues &g = DmftGlobals();
    if (!PeloxTnrModeSet() && g.enableExtZoom != 1 && g.enableExtScaling != 1)
        return;
    // A device change deletes an engine that exists; the owner's shutdown also gives up an ownership whose engine
    // could not be made.
    if (m_pGfxPelox == nullptr && !(ownerShutdown && GetGfxPeloxOwner() == this))
        return;
    DropGfxEngine();
}

// The event is closed only after the engine is gone, and its handle is cleared so the next set-up
// makes a new one. The exchange list is kept, since the capture output pins hold a pointer to it
// from CreateOutputPins.
void CMultipinMft::DropGfxEngine()
{
    DestroyGfxPelox();
    if (m_hGpuEngineEvent != nullptr)
    {
        CloseHandle(m_hGpuEngineEvent);
        m_hGpuEngineEvent = nullptr;
    }
}

HRESULT CMultipinMft::GraphicsDeviceRemovedReason()
{
    // The engine works on its own device or on the current one; a device switch may leave it on the old one.
    ComPtr<ID3D11Device> current;
    if (m_pD3D11Device != nullptr)
        m_pD3D11Device->QueryInterface(IID_PPV_ARGS(current.GetAddressOf()));
    return RemovedReasonOf(m_pGfxPelox != nullptr ? m_pGfxPelox->GetDevice() : nullptr, current.Get());
}

// Sends at most one error event per transform. The cheap load turns away later calls early; the
// exchange further down decides between threads that got past it together, so only the first one
// queues the event.
void CMultipinMft::ReportGraphicsDeviceLoss(HRESULT status)
{
    if (!IsGraphicsDeviceLost(status) || m_gfxLossReported.load())
        return;
    const HRESULT reason = GraphicsDeviceRemovedReason();
    // A device-lost status alone is not enough; the devices themselves are asked. When they still
    // work, the flag stays clear, so a real loss later on is still reported.
    if (SUCCEEDED(reason))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::ReportGraphicsDeviceLoss 0x%08x, but the graphics device works",
                  static_cast<unsigned>(status));
        return;
    }
    if (m_gfxLossReported.exchange(true))
        return;
    DmftTrace(DMFT_TRACE_ERROR,
              "CMultipinMft::ReportGraphicsDeviceLoss the graphics device is removed (0x%08x, reason 0x%08x): MEError "
              "sent",
              static_cast<unsigned>(status), static_cast<unsigned>(reason));
    QueueErrorEvent(status);
}

// Gives up the ownership first, even when there is no engine, so that an owner whose engine could
// not be made frees the place for another transform.
void CMultipinMft::DestroyGfxPelox()
{
    std::lock_guard<std::mutex> ownerLock(g_gfxOwnerLock);
    if (g_gfxOwner == this)
        g_gfxOwner = nullptr;
    if (m_pGfxPelox == nullptr)
        return;
    // The adopted device pointer holds no reference and would dangle once the engine is deleted.
    // It is cleared, not released. A device of any other origin stays with the transform.
    if (m_deviceOrigin == 1 && m_pD3D11Device == m_pGfxPelox->GetDevice())
    {
        m_pD3D11Device = nullptr;
        m_deviceOrigin = 0;
    }
    delete m_pGfxPelox;
    m_pGfxPelox = nullptr;
    m_gpuEngineReady = 0;
}

// Returns both pins to single-stream working: no role, no scaled copy (size 0 by 0) and no request
// for the engine's denoising. Null pins are skipped.
void CMultipinMft::ResetPinPair(COutPin *pA, COutPin *pB)
{
    for (COutPin *pin : {pA, pB})
        if (pin != nullptr)
        {
            pin->SetDualStreamRole(0);
            pin->SetScaledOutputSize(0, 0);
            pin->DisablePeloxTnr();
        }
}

// Switches one pin's GPU features on, or undoes them when on is 0. Both directions work out zoom,
// window and flip from the current settings, and both end by releasing all of the pin's sample
// pools.
void CMultipinMft::ConfigurePinGpuPath(COutPin *pPin, UINT32 on)
{
    if (pPin == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::ConfigurePinGpuPath no pin");
        return;
    }
    const DmftProcessValues &g = DmftGlobals();
    // The zoom kind picks one of two ways to zoom: kind 1 uses a factor, kind 2 a window. Zoom
    // level 1 and the window 0, 0, 1 are neutral, so they set nothing on the pin.
    const bool zoom = m_zoomLevel != 1 && g.enableExtZoom == 1 && GetGfxZoomKind() == 1;
    const bool window = !zoom &&
                        (m_digitalWindow[0] != 0.0f || m_digitalWindow[1] != 0.0f || m_digitalWindow[2] != 1.0f) &&
                        g.enableExtZoom == 1 && GetGfxZoomKind() == 2;
    // Flip mode 3 is treated as no flip, and without a valid mode nothing is applied either.
    const bool flip = g.enableExtFlip != 0 && m_flipModeValid != 0 && m_flipMode != 3;
    if (on != 0)
    {
        if (PeloxTnrModeSet())
            pPin->ApplyExternalTnrMode();
        if (zoom)
            pPin->SetGpuZoomFactor(m_zoomFactor);
        else if (window)
            pPin->SetGpuDigitalWindow(m_digitalWindow[0], m_digitalWindow[1], m_digitalWindow[2]);
        if (flip)
            pPin->SetGpuFlip(m_flipMode);
        if (m_gpuPathFlag != 0)
        {
            IsGpuTnr7Allowed(pPin->GetStreamId(), 1920, 1080);
            if (pPin->GetExternalTnrFlag() != 0)
                pPin->SetChainFlag(2, 1);
        }
        pPin->ReleaseSamplePools(COutPin::kAllPools);
        return;
    }
    if (PeloxTnrModeSet())
        pPin->ResetExternalTnrMode();
    if (zoom)
        pPin->ResetGpuZoomFactor();
    else if (window)
        pPin->ResetGpuDigitalWindow();
    if (flip)
        pPin->ResetGpuFlip();
    pPin->SetExternalTnrFlag(0);
    pPin->SetChainFlag(2, 0);
    // The controller is optional here: without the extension object there is none to inform, and
    // the pin is still switched off completely.
    if (CAdvCI3A *controller = m_pAdvCiControl != nullptr ? GetExtControl()->Get3AControl() : nullptr)
        controller->SetDenoisePossible(0);
    pPin->ReleaseGpuResources();
    if (m_pExchangeList == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::ConfigurePinGpuPath no exchange list");
    else
        m_pExchangeList->Drain();
    pPin->ReleaseSamplePools(COutPin::kAllPools);
}

// Moves the GPU path to the chosen pin. All three pointers must be set, and pChosen must be one of
// the other two; UpdateStreamingPipe checks the pins before it calls.
void CMultipinMft::SwitchGpuPath(COutPin *pPreview, COutPin *pRecord, COutPin *pChosen)
{
    auto carries = [](COutPin *pin) { return pin->GetPeloxRequest() == 1 || pin->GetExternalTnrFlag() != 0; };
    COutPin *other = pChosen == pPreview ? pRecord : pPreview;
    if (!carries(pPreview) && !carries(pRecord))
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::SwitchGpuPath to stream %u", pChosen->GetStreamId());
        ConfigurePinGpuPath(pChosen, 1);
        other->ReleaseSamplePools(COutPin::kAllPools);
        return;
    }
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::SwitchGpuPath moves or stays on stream %u", pChosen->GetStreamId());
    // The other pin is switched off first, because its switch-off drains the exchange list that
    // both pins share. The chosen pin is then configured again even if it already had the path, so
    // it picks up the present zoom and flip.
    ConfigurePinGpuPath(other, 0);
    ConfigurePinGpuPath(pChosen, 1);
}

// Works only on its input, without touching any pin. Other formats than NV12, rates from 60 up and
// high-frame-rate mode get applies = false. With just one stream running, the result applies but
// both roles stay 0.
DualStreamRoles CMultipinMft::ChooseDualStreamRoles(const DualStreamInput &in)
{
    DualStreamRoles out{};
    if (in.formatId != FRAME_FORMAT_NV12 || in.frameRate >= 60 || in.highFrameRate)
        return out;
    out.applies = true;
    // Both streams must fit in 1920 by 1080, each side on its own. A record size of 2560 by 720
    // clears the flag although it has fewer pixels than 1920 by 1080.
    out.gpuPathFlag = in.gpuTnr7Switch && in.previewWidth <= 1920 && in.previewHeight <= 1080 &&
                              in.recordWidth <= 1920 && in.recordHeight <= 1080
                          ? 1
                          : 0;
    if (!in.previewRuns || !in.recordRuns)
        return out;
    // The larger stream produces the other's copy: larger in both sides (the copy is a downscale); when neither
    // holds the other, the larger area; the preview on a tie.
    const bool previewHolds = in.previewWidth >= in.recordWidth && in.previewHeight >= in.recordHeight;
    const bool recordHolds = in.recordWidth >= in.previewWidth && in.recordHeight >= in.previewHeight;
    // With preview 1440x1080 and record 1920x800 neither holds the other, so areas decide: 1555200
    // against 1536000 makes the preview role 1, with a scaled size of 1920x800. The products are
    // taken in 64 bits so that large sizes cannot overflow.
    const bool previewProduces =
        previewHolds || (!recordHolds && static_cast<UINT64>(in.previewWidth) * in.previewHeight >=
                                             static_cast<UINT64>(in.recordWidth) * in.recordHeight);
    out.previewRole = previewProduces ? 1 : 2;
    out.recordRole = previewProduces ? 2 : 1;
    out.scaledWidth = previewProduces ? in.recordWidth : in.previewWidth;
    out.scaledHeight = previewProduces ? in.recordHeight : in.previewHeight;
    return out;
}

bool CMultipinMft::PipeUpdateEnabled()
{
    return m_gpuEngineReady != 0;
}

void CMultipinMft::SetupGfxPelox()
{
    const HRESULT hr = CreateGfxPelox();
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetupGfxPelox 0x%08x", static_cast<unsigned>(hr));
}

// Decides anew, after a change on one stream, which of the preview (0) and record (1) pins carries
// the GPU path. Stream 2 is not part of the pair and is ignored.
void CMultipinMft::UpdateStreamingPipe(INT32 streamId)
{
    const DmftProcessValues &g = DmftGlobals();
    if (!PeloxTnrModeSet() && g.enableExtZoom == 0 && g.enableExtScaling == 0 && g.enableExtFlip == 0)
        return;
    if (streamId == 2)
        return;
    ScopedCriticalSection lock(&m_csMain);
    COutPin *pin = FindOutPin(static_cast<UINT32>(streamId));
    COutPin *preview = FindOutPin(0);
    COutPin *record = FindOutPin(1);
    if (pin == nullptr || preview == nullptr || record == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::UpdateStreamingPipe stream %d 0x%08x", streamId,
                  static_cast<unsigned>(E_INVALIDARG));
        return;
    }
    // A stream that is not running is only traced, not turned away: when one stream stops, the
    // path may have to move to the other or be switched off.
    if (pin->GetState() != 2)
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::UpdateStreamingPipe stream %d is not running", streamId);
    CAdvCI3A *controller = m_pCi3AObj;
    DualStreamInput in{};
    in.formatId = pin->GetFormatId();
    // Without a controller the rate is 0, which passes the limit in ChooseDualStreamRoles.
    in.frameRate = controller != nullptr ? controller->GetCurrentFrameRate() : 0;
    in.highFrameRate = IsHighFrameRateMode();
    FrameFormatInfo p{}, r{};
    preview->GetFrameRateInfo(&p);
    record->GetFrameRateInfo(&r);
    in.previewWidth = p.width;
    in.previewHeight = p.height;
    in.recordWidth = r.width;
    in.recordHeight = r.height;
    in.previewRuns = preview->GetState() == 2;
    in.recordRuns = record->GetState() == 2;
    in.gpuTnr7Switch = g.externalTnrSwitch == 1;
    const DualStreamRoles roles = ChooseDualStreamRoles(in);
    if (!roles.applies)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::UpdateStreamingPipe stream %d format %u rate %u: no GPU path",
                  streamId, in.formatId, in.frameRate);
        return;
    }
    // Must be stored before SwitchGpuPath, since ConfigurePinGpuPath reads it when it switches a
    // pin on.
    m_gpuPathFlag = roles.gpuPathFlag;
    const bool previewRuns = in.previewRuns, recordRuns = in.recordRuns;
    if (previewRuns && recordRuns)
    {
        // Role 1 produces its own frames and the scaled copy for the other pin; role 2 takes that
        // copy. The scaled size is the consumer's, so it is set on the producer, and the path goes
        // to the producer.
        COutPin *producer = roles.previewRole == 1 ? preview : record;
        COutPin *consumer = roles.previewRole == 1 ? record : preview;
        consumer->SetDualStreamRole(2);
        consumer->SetScaledOutputSize(0, 0);
        consumer->DisablePeloxTnr();
        producer->SetDualStreamRole(1);
        producer->SetScaledOutputSize(roles.scaledWidth, roles.scaledHeight);
        producer->EnablePeloxTnr();
        SwitchGpuPath(preview, record, producer);
    }
    else if (!previewRuns && !recordRuns)
    {
        // With both streams stopped, the engine gives back what it holds but is not deleted, so
        // the next start finds it ready.
        ConfigurePinGpuPath(pin, 0);
        ResetPinPair(preview, record);
        if (m_pGfxPelox != nullptr)
            m_pGfxPelox->ReleaseAll();
    }
    else
    {
        // With one stream running there is nobody to make a copy for: the running pin gets the
        // path, and both pins lose their roles.
        SwitchGpuPath(preview, record, previewRuns ? preview : record);
        ResetPinPair(preview, record);
    }
}
