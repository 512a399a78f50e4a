// Output-pin post-processing: the modes that turn a frame into a new sample, and the switches of the GPU engine's
// features for a pin.
#include "pins/outpin.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3ATnr.h"
#include "encoding/vpp.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCITnr7us.h"
#include "hal/GraphConfigManager.h"
#include "pins/bufferlock.h"
#include "pins/buffertexture.h"
#include "pins/gfxpelox.h"
#include "pins/pinowner.h"

#include <platform/mf_dxgi.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

// Slots in m_pVpp. m_vppUse is indexed by the mode number instead, so the scaler sits in slot 1
// here but is switched by m_vppUse[4].
constexpr UINT32 kRotationVpp = 0;
constexpr UINT32 kScalingVpp = 1;
constexpr UINT32 kNv12FourCC = MAKEFOURCC('N', 'V', '1', '2');

} // namespace

// Closes the processors but keeps the objects in their slots. PostProcess asks IsSetUp before it
// uses a kept object, and runs Setup again if the answer is no.
void COutPin::CloseVpps()
{
    for (CBaseVpp *vpp : m_pVpp)
        if (vpp != nullptr)
            vpp->Close();
}

// Ends the processors' lifetime. A later frame of mode 0 or 4 finds its slot empty and creates a
// new object.
void COutPin::DestroyVpps()
{
    // The loop variable is a reference to the slot, so the null below lands in m_pVpp itself. A
    // second call then deletes null pointers, which does nothing.
    for (CBaseVpp *&vpp : m_pVpp)
    {
        delete vpp;
        vpp = nullptr;
    }
}

// Runs one step on a frame: allocates a sample for the mode, lets PostProcess fill it, and hands
// back either that sample or the input. On success the caller owns one reference to *ppOutSample,
// even when it is the same object as pInSample. On failure *ppOutSample stays null and the caller
// still has its input.
HRESULT COutPin::ProcessSampleToOutput(IMFSample **ppOutSample, IMFSample *pInSample, UINT32 mode)
{
    if (ppOutSample == nullptr || pInSample == nullptr)
        return E_POINTER;
    *ppOutSample = nullptr;
    ID3D11Device *device = nullptr;
    // Mode 3 is run by the engine, so its output sample is allocated with the engine's own device.
    // The other modes pass a null device to AllocateOutputSample.
    if (mode == 3)
    {
        CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr;
        if (engine == nullptr)
            return E_UNEXPECTED;
        device = engine->GetDevice();
    }
    IMFSample *output = nullptr;
    HRESULT hr = AllocateOutputSample(pInSample, &output, mode, device, FALSE);
    if (SUCCEEDED(hr))
        hr = PostProcess(pInSample, output, mode);
    // The rotation hands its result back in the input buffer, so the input goes on with it; every other mode
    // delivers the sample it wrote. The step's own reference goes in every case.
    if (SUCCEEDED(hr) && mode == 0)
        hr = S_FALSE;
    // A sample that goes on in place of the input needs the input's sample information. With
    // S_FALSE the input itself goes on and already carries it.
    if (SUCCEEDED(hr) && hr != S_FALSE)
        hr = CopySampleInfo(pInSample, output);
    if (SUCCEEDED(hr))
    {
        if (hr == S_FALSE)
        {
            // The frame goes on in its own sample: as it came, or turned in place.
            pInSample->AddRef();
            *ppOutSample = pInSample;
        }
        else
        {
            output->AddRef();
            *ppOutSample = output;
        }
        // S_FALSE is used between PostProcess and this method to pick the sample; callers see S_OK
        // for both outcomes.
        hr = S_OK;
    }
    // Drops the reference from the allocation. If the output was delivered, the AddRef above keeps
    // it alive for the caller; otherwise this frees the unused sample.
    SafeRelease(output);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "COutPin::ProcessSampleToOutput stream %u mode %u 0x%08x", GetStreamId(), mode,
                  static_cast<unsigned>(hr));
    return hr;
}

// Runs the step on the first buffer of each sample. S_OK means pOutSample holds the result;
// S_FALSE means nothing was written to it and the input should go on. Unknown or switched-off
// modes give E_NOTIMPL.
HRESULT COutPin::PostProcess(IMFSample *pInSample, IMFSample *pOutSample, UINT32 mode)
{
    if (pInSample == nullptr || pOutSample == nullptr)
        return E_POINTER;
    ComPtr<IMFMediaBuffer> input, output;
    HRESULT hr = pInSample->GetBufferByIndex(0, input.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = pOutSample->GetBufferByIndex(0, output.GetAddressOf());
    if (FAILED(hr))
        return hr;
    IPinOwner *owner = GetOwner();
    ID3D11Device *device = owner != nullptr ? owner->GetD3D11Device() : nullptr;
    IDXGIAdapter *adapter = owner != nullptr ? owner->GetGfxAdapter() : nullptr;
    bool nothingWritten = false;
    switch (mode)
    {
    case 0: {
        if (m_vppUse[0] == 0)
            return E_NOTIMPL;
        // Setting 125 counts quarter turns, and the double modulo brings any value, negative ones
        // included, into 0 to 270. A setting of 5 gives 450 and then 90; a stored -1 gives -90,
        // then 270.
        const INT32 setting = owner != nullptr ? static_cast<INT32>(owner->GetSettingCopy(125, 0)) * 90 : 0;
        const UINT32 angle = static_cast<UINT32>(((setting % 360) + 360) % 360);
        // The turn stays within the pin's type: a quarter turn of a landscape frame is fitted into the same
        // landscape frame, as the processor scales its rotated input into the output.
        const UINT32 inWidth = m_width, inHeight = m_height;
        if (m_pVpp[kRotationVpp] == nullptr)
            m_pVpp[kRotationVpp] = new (std::nothrow) CRotationVpp();
        CBaseVpp *vpp = m_pVpp[kRotationVpp];
        if (vpp == nullptr)
            return E_OUTOFMEMORY;
        // The configuration of the last Setup is the cache key, so the processor is rebuilt when
        // the angle or the pin's size changes and not for every frame. The input size needs no
        // test of its own, since it comes from the same m_width and m_height as the output size.
        const VppConfig &last = vpp->Config();
        if (!vpp->IsSetUp() || last.rotation != angle || last.outputWidth != m_width || last.outputHeight != m_height)
        {
            vpp->Close();
            const VppConfig config = {inWidth, inHeight, kNv12FourCC, angle, m_width, m_height, kNv12FourCC};
            // The adapter is handed over before Setup, after the old session has been closed.
            vpp->SetAdapter(adapter);
            hr = vpp->Setup(device, config);
            if (FAILED(hr))
                return hr;
        }
        hr = vpp->Process(input.Get(), output.Get());
        break;
    }
    case 2:
        if (m_pTnr7 == nullptr)
            return E_NOTIMPL;
        // Counts up before the pass, so the configuration update and both dump files of this frame
        // use the same number. It also advances when the pass fails.
        ++m_tnr7FrameCounter;
        {
            // Setting 100 picks the dumps: 1 the input, 2 the output, 3 and 5 both. The output is
            // dumped only if the filter succeeded. The lock objects live in inner blocks, so the
            // one on the input is gone before the filter gets the buffer.
            const UINT32 dump = owner != nullptr ? owner->GetSettingCopy(100, 0) : 0;
            if (dump == 1 || dump == 3 || dump == 5)
            {
                CIMFMediaBufferLock lock(GetBufferCache(), input.Get());
                lock.DumpMftBuffer(m_width, m_height, m_tnr7FrameCounter, "Input");
            }
            // This can return S_FALSE after copying the frame unfiltered. The output is complete
            // in that case too, so the S_FALSE is not passed on and PostProcess ends with S_OK.
            hr = DoTnr7BySluvo(input.Get(), output.Get());
            if (SUCCEEDED(hr) && (dump == 2 || dump == 3 || dump == 5))
            {
                CIMFMediaBufferLock lock(GetBufferCache(), output.Get());
                lock.DumpMftBuffer(m_width, m_height, m_tnr7FrameCounter, "Output");
            }
        }
        break;
    case 3: {
        CGfxPelox *engine = owner != nullptr ? owner->GetGfxPelox() : nullptr;
        if (engine == nullptr)
            return E_UNEXPECTED;
        // The engine's external TNR mode decides what ProcessFrame gets: mode 3 needs a
        // configuration built for this frame, mode 2 runs with none, and the remaining modes run
        // for the sake of zoom, window or flip alone.
        const UINT32 tnrMode = engine->GetExternalTnrMode();
        if (tnrMode == 3)
        {
            PeloxTnrConfig config;
            // Cleared first, so fields that the update does not fill are zero rather than stack
            // contents.
            std::memset(&config, 0, sizeof(config));
            CAdvCI3A *controller = m_pExtension != nullptr ? m_pExtension->Get3AControl() : nullptr;
            GraphConfigManager *manager = owner != nullptr ? owner->GetGraphConfigManagerForPins() : nullptr;
            if (!UpdatePELOXTnrConfig(controller, &config, m_frameNumber, manager))
            {
                // Without a configuration the engine is not called. hr is still a success from
                // fetching the buffers, so this flag is what turns the result into S_FALSE and
                // sends the input on.
                nothingWritten = true;
                break;
            }
            hr = engine->ProcessFrame(input.Get(), output.Get(), &config, m_width, m_height, FALSE);
            // The owner needs no null test here, because the engine was obtained through it.
            if (SUCCEEDED(hr) && owner->GetSettingCopy(101, 0) != 0)
            {
                CIMFMediaBufferLock in(GetBufferCache(), input.Get());
                in.DumpMftBuffer(m_width, m_height, 0, "Input");
                CIMFMediaBufferLock out(GetBufferCache(), output.Get());
                out.DumpMftBuffer(m_width, m_height, 0, "Output");
            }
        }
        else if (tnrMode == 2)
            hr = engine->ProcessFrame(input.Get(), output.Get(), nullptr, m_width, m_height, FALSE);
        else
        {
            // With no TNR mode and no zoom, window or flip the engine would have nothing to do, so
            // being asked for mode 3 counts as an error of the caller.
            if (engine->IsZoomOn() == 0 && engine->IsWindowOn() == 0 && engine->IsFlipOn() == 0)
                return E_UNEXPECTED;
            hr = engine->ProcessFrame(input.Get(), output.Get(), nullptr, m_width, m_height, FALSE);
        }
        break;
    }
    case 4: {
        if (m_vppUse[4] == 0)
            return E_NOTIMPL;
        if (m_pVpp[kScalingVpp] == nullptr)
            m_pVpp[kScalingVpp] = new (std::nothrow) CScalingVpp();
        CBaseVpp *vpp = m_pVpp[kScalingVpp];
        if (vpp == nullptr)
            return E_OUTOFMEMORY;
        // Input and output sizes differ here, so both are compared. A change of either the pin's
        // size or the scaled size closes the session and sets up a new one.
        const VppConfig &last = vpp->Config();
        if (!vpp->IsSetUp() || last.inputWidth != m_width || last.inputHeight != m_height ||
            last.outputWidth != m_scaledWidth || last.outputHeight != m_scaledHeight)
        {
            vpp->Close();
            const VppConfig config = {m_width, m_height, kNv12FourCC, 0, m_scaledWidth, m_scaledHeight, kNv12FourCC};
            vpp->SetAdapter(adapter);
            hr = vpp->Setup(device, config);
            if (FAILED(hr))
                return hr;
        }
        hr = vpp->Process(input.Get(), output.Get());
        break;
    }
    case 5:
        // CropCopy counts widths in bytes. For format id 6 the output row is twice the pixel
        // width, so a width of 1920 is passed as 3840.
        hr = CropCopy(input.Get(), output.Get(), m_cropWidth, m_cropHeight, m_formatId == 6 ? m_width * 2 : m_width,
                      m_height);
        break;
    default:
        return E_NOTIMPL;
    }
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "COutPin::PostProcess stream %u mode %u 0x%08x", GetStreamId(), mode,
                  static_cast<unsigned>(hr));
        return hr;
    }
    if (nothingWritten)
        return S_FALSE;
    // The output buffer's length is set to the size the mode produces. Mode 4 is left out, and its
    // buffer keeps the length it has at this point.
    if (mode != 4)
        output->SetCurrentLength(GetOutputLength(mode));
    return S_OK;
}

// Copies the top-left area that both frames share, luma rows first and then half as many chroma
// rows, without scaling. From 1920x1088 to 1920x1080 it copies 1080 luma rows and 540 chroma rows
// of 1920 bytes. Where the output is larger, the rest of it is left untouched. Any zero dimension
// is refused.
HRESULT COutPin::CropCopy(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput, UINT32 inWidth, UINT32 inHeight,
                          UINT32 outWidth, UINT32 outHeight)
{
    if (pInput == nullptr || pOutput == nullptr)
        return E_POINTER;
    if (inWidth == 0 || inHeight == 0 || outWidth == 0 || outHeight == 0)
        return E_INVALIDARG;
    CIMFMediaBufferLock inLock(GetBufferCache(), pInput);
    CIMFMediaBufferLock outLock(GetBufferCache(), pOutput);
    BYTE *src = nullptr, *dst = nullptr;
    LONG srcPitch = 0, dstPitch = 0;
    HRESULT hr = inLock.LockBuffer(static_cast<INT32>(inWidth), inHeight, &src, &srcPitch, TRUE);
    if (SUCCEEDED(hr))
        hr = outLock.LockBuffer(static_cast<INT32>(outWidth), outHeight, &dst, &dstPitch, TRUE);
    if (FAILED(hr))
        return hr;
    // Each side advances by its own pitch; a pitch shorter than the copied row would run into the next row.
    const UINT32 rows = std::min(inHeight, outHeight);
    const UINT32 bytes = std::min({inWidth, outWidth, static_cast<UINT32>(srcPitch), static_cast<UINT32>(dstPitch)});
    // The chroma plane is located for each buffer separately, as a row number that is multiplied
    // by that buffer's pitch. Using the copied row count instead would read chroma from the wrong
    // place when the two heights differ.
    const UINT32 srcChroma = Nv12ChromaRow(pInput, inHeight), dstChroma = Nv12ChromaRow(pOutput, outHeight);
    for (UINT32 r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<size_t>(r) * dstPitch, src + static_cast<size_t>(r) * srcPitch, bytes);
    for (UINT32 r = 0; r < rows / 2; ++r)
        std::memcpy(dst + static_cast<size_t>(dstChroma + r) * dstPitch,
                    src + static_cast<size_t>(srcChroma + r) * srcPitch, bytes);
    inLock.UnlockBuffer(FALSE);
    outLock.UnlockBuffer(TRUE);
    return S_OK;
}

// Turns the configuration into the flat list of doubles that SetPalData takes. The first-frame
// flag becomes 1 or 0.
void COutPin::FillSluvoTnr7Params(const Tnr7Config &config, bool firstFrame, double params[85])
{
    // The caller sizes its array from kTnr7usRecordBytes, while the fill writes
    // ka_pal_tnr7_item_values() doubles. The build stops if the two drift apart, which would
    // otherwise overrun the array.
    static_assert(kTnr7usRecordBytes == ka_pal_tnr7_item_values() * sizeof(double));
    ka_pal_tnr7_fill_items(config.ims, config.bc, config.blend, firstFrame ? 1 : 0, params);
}

// Filters one frame with GPU TNR7, texture to texture. Both buffers must be backed by DXGI
// surfaces, otherwise QueryInterface fails and its error is returned. m_pTnr7 must exist, which
// PostProcess checks before calling. S_FALSE means that the output holds an unfiltered copy.
HRESULT COutPin::DoTnr7BySluvo(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput)
{
    ComPtr<IMFDXGIBuffer> inDxgi, outDxgi;
    HRESULT hr = pInput->QueryInterface(IID_PPV_ARGS(inDxgi.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = pOutput->QueryInterface(IID_PPV_ARGS(outDxgi.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    ComPtr<ID3D11Texture2D> inTexture, outTexture;
    // A GetResource that fails leaves its pointer null, and the null test ahead of
    // SetSourceSurfaces catches that.
    inDxgi->GetResource(IID_PPV_ARGS(inTexture.GetAddressOf()));
    outDxgi->GetResource(IID_PPV_ARGS(outTexture.GetAddressOf()));
    Tnr7Config config;
    std::memset(&config, 0, sizeof(config));
    CAdvCI3A *controller = m_pExtension != nullptr ? m_pExtension->Get3AControl() : nullptr;
    GraphConfigManager *manager = GetOwner() != nullptr ? GetOwner()->GetGraphConfigManagerForPins() : nullptr;
    // This comes before the reset is taken, so a frame that fails here leaves a pending reset for
    // the next one.
    if (!UpdateGPUTnr7Config(controller, &config, GetStreamId(), m_tnr7FrameCounter, manager))
        return E_FAIL;
    double params[kTnr7usRecordBytes / sizeof(double)] = {};
    // The still switch requests resets from other threads; a frame that could not take its reset leaves it for the
    // next one.
    const bool reset = TakeTnrReset() != 0;
    FillSluvoTnr7Params(config, reset, params);
    hr = m_pTnr7->SetPalData(params);
    if (FAILED(hr))
    {
        if (reset)
            RequestTnrReset();
        return hr;
    }
    if (inTexture == nullptr || outTexture == nullptr)
        return E_FAIL;
    // Runs after SetPalData, so the session works with this frame's parameters.
    hr = m_pTnr7->SetSourceSurfaces(inTexture.Get(), outTexture.Get());
    if (hr == S_FALSE)
    {
        // No GPU session ran: the still goes on unfiltered rather than as an empty frame.
        DmftTrace(DMFT_TRACE_WARNING, "COutPin::DoTnr7BySluvo: no GPU TNR session, the still is not filtered");
        ComPtr<ID3D11Device> device;
        // The device is asked of the output texture rather than of the owner, as CopyResource
        // needs a context of the device that created the textures.
        outTexture->GetDevice(device.GetAddressOf());
        ComPtr<ID3D11DeviceContext> context;
        if (device != nullptr)
            device->GetImmediateContext(context.GetAddressOf());
        if (context == nullptr)
            return E_UNEXPECTED;
        // CopyResource returns no status, so hr stays S_FALSE and tells PostProcess that the step
        // succeeded.
        context->CopyResource(outTexture.Get(), inTexture.Get());
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "COutPin::DoTnr7BySluvo run_tnr_frame_zeb3-");
    return hr;
}

// Applies the engine's zoom, window and flip to a still. If none of them is on, or there is no
// engine, the input itself is returned with an added reference. The external TNR mode is not
// consulted and no TNR configuration is passed. As in ProcessSampleToOutput, the caller owns one
// reference on success and gets null on failure.
HRESULT COutPin::ProcessPeloxStill(IMFSample **ppOutSample, IMFSample *pInSample)
{
    if (ppOutSample == nullptr || pInSample == nullptr)
        return E_POINTER;
    *ppOutSample = nullptr;
    CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr;
    if (engine == nullptr || (engine->IsZoomOn() == 0 && engine->IsWindowOn() == 0 && engine->IsFlipOn() == 0))
    {
        pInSample->AddRef();
        *ppOutSample = pInSample;
        return S_OK;
    }
    IMFSample *output = nullptr;
    HRESULT hr = AllocateOutputSample(pInSample, &output, 3, engine->GetDevice(), FALSE);
    ComPtr<IMFMediaBuffer> input, out;
    if (SUCCEEDED(hr))
        hr = pInSample->GetBufferByIndex(0, input.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = output->GetBufferByIndex(0, out.GetAddressOf());
    // The last argument is TRUE here and FALSE in the calls from PostProcess.
    if (SUCCEEDED(hr))
        hr = engine->ProcessFrame(input.Get(), out.Get(), nullptr, m_width, m_height, TRUE);
    if (SUCCEEDED(hr))
        hr = CopySampleInfo(pInSample, output);
    if (SUCCEEDED(hr))
    {
        out->SetCurrentLength(GetOutputLength(3));
        output->AddRef();
        *ppOutSample = output;
    }
    SafeRelease(output);
    return hr;
}

// --- the GPU engine's switches ---

void COutPin::MarkPeloxUse(UINT32 kind)
{
    // Flag 4 stands for the engine's own TNR, flag 3 for everything else the engine does for this
    // pin. Kinds 0, 1 and 3 are treated alike and also note a request, which ResetExternalTnrMode
    // looks at. Other kinds change nothing.
    if (kind == 2)
        m_chainFlags[4] = 1;
    else if (kind == 0 || kind == 1 || kind == 3)
    {
        m_chainFlags[3] = 1;
        m_peloxRequest = 1;
    }
}

// Clears flags whose reason has gone and sets none. Flag 3 falls once the external TNR mode is 0
// and zoom, window and flip are all off, so resetting the zoom while a flip is on keeps it.
// Without an engine its state is unknown and flag 3 stays.
void COutPin::RefreshPeloxFlags()
{
    CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr;
    if (engine != nullptr && engine->GetExternalTnrMode() == 0 && engine->IsZoomOn() == 0 &&
        engine->IsWindowOn() == 0 && engine->IsFlipOn() == 0)
        m_chainFlags[3] = 0;
    if (m_peloxTnr == 0)
        m_chainFlags[4] = 0;
    // Has to follow the update of flag 3, because the request ends with that flag.
    if (m_peloxRequest == 1 && m_chainFlags[3] == 0)
        m_peloxRequest = 0;
}

// If the engine's TNR is already on, the pin's flags stay as they are, so m_peloxTnr records that
// this pin switched it on.
void COutPin::EnablePeloxTnr()
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::EnablePeloxTnr stream %u", GetStreamId());
    CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr;
    if (engine == nullptr || engine->IsTnrOn() != 0)
        return;
    engine->EnableTnr();
    m_peloxTnr = 1;
    MarkPeloxUse(2);
}

void COutPin::DisablePeloxTnr()
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::DisablePeloxTnr stream %u", GetStreamId());
    CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr;
    if (engine == nullptr || engine->IsTnrOn() == 0)
        return;
    engine->DisableTnr();
    // Cleared before the refresh, which drops flag 4 only when this is 0.
    m_peloxTnr = 0;
    RefreshPeloxFlags();
}

// Maps setting 99 to the engine's external TNR modes: 10 becomes 2 and 11 becomes 3, the two that
// PostProcess handles by name. Any other value leaves engine and flags alone.
void COutPin::ApplyExternalTnrMode()
{
    const UINT32 value = GetOwner() != nullptr ? GetOwner()->GetSettingCopy(99, 0) : 0;
    DmftTrace(DMFT_TRACE_INFO, "COutPin::ApplyExternalTnrMode stream %u setting %u", GetStreamId(), value);
    if (value != 10 && value != 11)
    {
        DmftTrace(DMFT_TRACE_INFO, "COutPin::ApplyExternalTnrMode stream %u: no engine TNR mode (%u)", GetStreamId(),
                  value);
        return;
    }
    // An owner exists here: without one the value would be 0 and the method would have returned.
    CGfxPelox *engine = GetOwner()->GetGfxPelox();
    // The use is marked without an engine too; only an engine that refuses the mode leaves the
    // flags unchanged.
    if (engine == nullptr || SUCCEEDED(engine->SetExternalTnrMode(value - 8)))
        MarkPeloxUse(3);
}

void COutPin::ResetExternalTnrMode()
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::ResetExternalTnrMode stream %u", GetStreamId());
    CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr;
    // The engine is left alone unless this pin has a request noted, so a pin that asked for
    // nothing does not reset its mode.
    if (m_peloxRequest == 1 && engine != nullptr)
        engine->ResetExternalTnrMode();
    RefreshPeloxFlags();
}

// Frees what the engine holds for streams. The pin's flags are not touched.
void COutPin::ReleaseGpuResources()
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::ReleaseGpuResources stream %u", GetStreamId());
    if (CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr)
        engine->ReleaseStreamResources();
}

// The values go to the engine as given, with no range check here. The use is marked even when
// there is no engine, as in the zoom and flip setters below.
void COutPin::SetGpuDigitalWindow(float x, float y, float size)
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::SetGpuDigitalWindow stream %u", GetStreamId());
    if (CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr)
        engine->SetDigitalWindow(x, y, size);
    MarkPeloxUse(3);
}

void COutPin::ResetGpuDigitalWindow()
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::ResetGpuDigitalWindow stream %u", GetStreamId());
    if (CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr)
        engine->ResetDigitalWindow();
    // Follows the engine's reset, since the refresh reads the engine's window state. The other
    // resets keep the same order.
    RefreshPeloxFlags();
}

void COutPin::SetGpuZoomFactor(float factor)
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::SetGpuZoomFactor stream %u", GetStreamId());
    if (CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr)
        engine->SetZoomFactor(factor);
    // Kind 3 sets flag 3 and the request whatever the factor is; a later refresh looks at IsZoomOn
    // to decide whether they can go.
    MarkPeloxUse(3);
}

void COutPin::ResetGpuZoomFactor()
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::ResetGpuZoomFactor stream %u", GetStreamId());
    if (CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr)
        engine->ResetZoomFactor();
    RefreshPeloxFlags();
}

void COutPin::SetGpuFlip(UINT32 mode)
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::SetGpuFlip stream %u mode %u", GetStreamId(), mode);
    if (CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr)
        engine->SetFlip(mode);
    MarkPeloxUse(3);
}

void COutPin::ResetGpuFlip()
{
    DmftTrace(DMFT_TRACE_INFO, "COutPin::ResetGpuFlip stream %u", GetStreamId());
    // Flag 3 can fall in the refresh below only if zoom, window and external TNR are off as well.
    if (CGfxPelox *engine = GetOwner() != nullptr ? GetOwner()->GetGfxPelox() : nullptr)
        engine->ResetFlip();
    RefreshPeloxFlags();
}
