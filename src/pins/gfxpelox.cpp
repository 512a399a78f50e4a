/*
 * Packs a per-frame noise reduction configuration into the driver's bit-field state and runs NV12
 * frames through the Direct3D 11 video processor with denoise, zoom, window or mirroring.
 * Configure makes the processors and has to succeed before SetExternalTnrMode or ProcessFrame can
 * work; the setters then store settings under the engine's lock. ProcessFrame builds textures when
 * the frame size changes, applies the stored settings to one processor and blits, either directly
 * between the buffers' textures or through its own textures with CPU copies. The zoom kind and the
 * last zoomed frame size are process-wide, while the other settings belong to the engine object.
 */
#include "pins/gfxpelox.h"
#include "cipr/ka_cipr_dumpfile.h"

#include "common/Tracing.h"
#include "common/filehelpers.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3ATnr.h"
#include "features/AdvCIExtControl.h"
#include "pins/bufferlock.h"
#include "pins/buffertexture.h"
#include "pins/dumps.h"
#include "pins/pinowner.h"

#include <platform/crt.h>
#include <platform/mf_dxgi.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Holds 0 until the first geometry request, then 1 or 2. The reset methods leave it alone, so it
// names the last request and not whether zoom is on now; m_zoomOn and m_windowOn tell that.
std::atomic<UINT32> g_zoomKind{0};
// Together with the width, the frame size for which the last zoom-factor rectangle was computed.
// ApplySourceRect keeps an old rectangle only for a frame of this same size.
std::atomic<UINT32> g_lastZoomHeight{0};
std::atomic<UINT32> g_lastZoomWidth{0};

// Maps one configuration word to a bit range of the packed state. For example
// {"DenoiseHistoryIncrease", 1, 28, 4, 16} puts the low 4 bits of word 16 into bits 28 to 31 of DW
// 1. Ranges within a DW must not overlap, because packing ORs the fields together.
struct DnField
{
    const char *name;
    UINT32 dw;
    // Position of the field's lowest bit inside its DW; low plus bits may not exceed 32.
    UINT32 low;
    UINT32 bits;
    UINT32 word; // configuration word
};

// The fields outside the three plane groups.
constexpr DnField kCommonFields[] = {
    {"DenoiseMaximumHistory", 0, 0, 8, 15},
    {"DenoiseStadThreshold", 0, 17, 15, 22},
    {"DenoiseAsdThreshold", 1, 0, 12, 19},
    {"DenoiseMovingPixelThreshold", 1, 23, 5, 17},
    {"DenoiseHistoryIncrease", 1, 28, 4, 16},
    {"InitialDenoiseHistory", 2, 5, 6, 21},
    {"TemporalDifferenceThreshold", 2, 20, 12, 23},
    {"HotPixelCountLuma", 3, 2, 8, 135},
    {"ProgressiveDn", 3, 10, 1, 20},
    {"LowTemporalDifferenceThreshold", 3, 20, 12, 24},
    {"BlockNoiseEstimateNoiseThreshold", 4, 0, 12, 5},
    {"HotPixelThresholdLuma", 4, 12, 8, 134},
    {"DenoiseThresholdForSumOfComplexityMeasureLuma", 4, 20, 12, 18},
    {"HotPixelCountChromaU", 5, 0, 8, 137},
    {"HotPixelThresholdChromaU", 5, 8, 8, 136},
    {"ChromaDenoiseStadThreshold", 5, 17, 15, 31},
    {"ChromaDenoiseEnable", 6, 0, 1, 25},
    {"BlockNoiseEstimateEdgeThreshold", 6, 1, 11, 4},
    {"ChromaTemporalDifferenceThreshold", 6, 20, 12, 29},
    {"HotPixelCountChromaV", 7, 0, 8, 139},
    {"HotPixelThresholdChromaV", 7, 8, 8, 138},
    {"ChromaLowTemporalDifferenceThreshold", 7, 20, 12, 30},
    {"ChromaDenoiseThresholdForSumOfComplexityMeasure", 8, 0, 12, 27},
    {"ChromaDenoiseAsdThreshold", 8, 12, 12, 28},
    {"ChromaDenoiseMovingPixelThreshold", 8, 24, 5, 26},
    {"ValidPixelThreshold", 30, 7, 10, 7},
    {"EightDirectionEdgeThreshold", 30, 17, 15, 6},
    {"SmallSobelCountThreshold", 31, 0, 6, 12},
    {"LargeSobelThreshold", 31, 6, 13, 9},
    {"SmallSobelThreshold", 31, 19, 13, 8},
    {"BlockSigmaDiffThreshold", 32, 6, 14, 13},
    {"LargeSobelCountThreshold", 32, 20, 6, 10},
    {"MedianSobelCountThreshold", 32, 26, 6, 11},
    {"MaxSobelThreshold", 33, 19, 13, 14},
};

// One plane group, relative to its base DW (9, 16, 23) and base configuration word (34, 58, 82).
constexpr DnField kPlaneFields[] = {
    {"Wr040", 0, 0, 5, 6},         {"Wr140", 0, 5, 5, 7},     {"Wr240", 0, 10, 5, 8},     {"Wr340", 0, 15, 5, 9},
    {"Wr440", 0, 20, 5, 10},       {"Wr540", 0, 25, 5, 11},   {"Thmin120", 1, 0, 13, 22}, {"Thmax120", 1, 16, 13, 23},
    {"DynThmin120", 2, 0, 13, 21}, {"Prt5120", 2, 16, 13, 5}, {"Prt3120", 3, 0, 13, 3},   {"Prt4120", 3, 16, 13, 4},
    {"Prt1120", 4, 0, 13, 1},      {"Prt2120", 4, 16, 13, 2}, {"Wd2040", 5, 0, 5, 18},    {"Wd2140", 5, 5, 5, 19},
    {"Wd2240", 5, 10, 5, 20},      {"Prt0120", 5, 16, 13, 0}, {"Wd0040", 6, 0, 5, 12},    {"Wd0140", 6, 5, 5, 13},
    {"Wd0240", 6, 10, 5, 14},      {"Wd1040", 6, 15, 5, 15},  {"Wd1140", 6, 20, 5, 16},   {"Wd1240", 6, 25, 5, 17},
};

// A table entry with its plane offsets already added, so packing, reading and dumping need no
// knowledge of planes.
struct ResolvedField
{
    // Owned text rather than a pointer, since the plane names are put together at run time.
    std::string name;
    UINT32 dw, low, bits, word;
};

// Builds the full table on first use and returns the same one afterwards: 34 common fields plus 3
// times 24 plane fields, 106 in all. Initialization of a function-local static is thread-safe, and
// the table is const from then on, so callers need no lock for it.
const std::vector<ResolvedField> &AllFields()
{
    static const std::vector<ResolvedField> fields = [] {
        std::vector<ResolvedField> out;
        for (const DnField &f : kCommonFields)
            out.push_back({f.name, f.dw, f.low, f.bits, f.word});
        const char *prefixes[3] = {"Dny", "Dnu", "Dnv"};
        for (UINT32 plane = 0; plane < 3; ++plane)
            for (const DnField &f : kPlaneFields)
            {
                std::string name = std::string(prefixes[plane]) + f.name;
                if (plane == 2 && std::strcmp(f.name, "Wr140") == 0)
                    name = "DnvWr5140"; // the driver's dump names it so
                // Each plane takes 7 DWs and 24 configuration words. For plane 1, "Thmax120"
                // (relative DW 1, word 23) becomes "DnuThmax120" at DW 9 + 7 + 1 = 17 and word 34
                // + 24 + 23 = 81.
                out.push_back({name, 9 + 7 * plane + f.dw, f.low, f.bits, 34 + 24 * plane + f.word});
            }
        // The dump prints in this order. No two entries share a configuration word, so the
        // unstable sort still gives one fixed order; a duplicate word would lose that and also
        // hide one entry from ReadPeloxDnField.
        std::sort(out.begin(), out.end(),
                  [](const ResolvedField &a, const ResolvedField &b) { return a.word < b.word; });
        return out;
    }();
    return fields;
}

// A mask of the given number of low bits, so 5 gives 0x1F. Shifting a 32-bit value by 32 is
// undefined in C++, hence the separate case for full-width fields.
UINT32 Mask(UINT32 bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
}

} // namespace

void PackPeloxDnState(const PeloxTnrConfig &config, PeloxDnState *state)
{
    // The loop below only ORs bits in, so the state has to start at zero. This also leaves DWs 34
    // to 48, which no field covers, at zero.
    std::memset(state, 0, sizeof(*state));
    // A value too wide for its field loses its high bits instead of spilling into the neighbour:
    // 18 in the 4-bit DenoiseHistoryIncrease is packed as 2, giving 0x20000000 in DW 1. The
    // table's highest indices, DW 33 and word 139, stay inside both arrays.
    for (const ResolvedField &f : AllFields())
        state->dw[f.dw] |= (config.words[f.word] & Mask(f.bits)) << f.low;
}

// Searches the table for the word and undoes the packing shift. The result is the masked value,
// which can be smaller than the configuration's own word; *value is left untouched when the word
// has no field.
bool ReadPeloxDnField(const PeloxDnState &state, UINT32 configWord, UINT32 *value)
{
    for (const ResolvedField &f : AllFields())
        if (f.word == configWord)
        {
            *value = (state.dw[f.dw] >> f.low) & Mask(f.bits);
            return true;
        }
    return false;
}

// Prints the values as packed, after masking, so the dump shows what the state holds and not the
// raw configuration words.
void WritePeloxDnDump(FILE *file, const PeloxDnState &state, UINT32 frameCounter)
{
    fprintf(file, "========================m_FrameIdCnt is %d===========================\n",
            static_cast<int>(frameCounter));
    for (const ResolvedField &f : AllFields())
        fprintf(file, "PeloxGfxDnPtr->DW%u.%s is %d\n", f.dw, f.name.c_str(),
                static_cast<int>((state.dw[f.dw] >> f.low) & Mask(f.bits)));
}

UINT32 GetGfxZoomKind()
{
    return g_zoomKind.load();
}

// Cannot return an error, so a failure leaves the device, context and both video interfaces null.
// Configure, SendExtension and ProcessFrame test for that and return E_UNEXPECTED.
CGfxPelox::CGfxPelox(ID3D11Device *pDevice, IPinOwner *pOwner, CAdvCIExtControl *pExtension)
    : m_pOwner(pOwner), m_pExtension(pExtension)
{
    InitializeCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (pDevice == nullptr)
    {
        hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &m_pDevice,
                               &m_featureLevel, &m_pContext);
        m_createdDevice = SUCCEEDED(hr);
        if (SUCCEEDED(hr))
        {
            ID3D10Multithread *multithread = nullptr;
            hr = m_pDevice->QueryInterface(IID_ID3D10Multithread, reinterpret_cast<void **>(&multithread));
            if (SUCCEEDED(hr))
            {
                // An immediate context is not thread-safe by itself. GetDevice hands this device
                // to callers outside m_lock, so Direct3D's own protection is turned on for it.
                multithread->SetMultithreadProtected(TRUE);
                multithread->Release();
            }
        }
    }
    else
    {
        m_pDevice = pDevice;
        // The engine holds its own reference, so the destructor can release the device the same
        // way whether it was created here or passed in.
        m_pDevice->AddRef();
        m_pDevice->GetImmediateContext(&m_pContext);
        m_featureLevel = m_pDevice->GetFeatureLevel();
    }
    if (SUCCEEDED(hr) && m_pContext != nullptr)
        hr = m_pContext->QueryInterface(IID_ID3D11VideoContext1, reinterpret_cast<void **>(&m_pVideoContext));
    if (SUCCEEDED(hr) && m_pDevice != nullptr)
        hr = m_pDevice->QueryInterface(IID_ID3D11VideoDevice, reinterpret_cast<void **>(&m_pVideoDevice));
    if (FAILED(hr) || m_pContext == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CGfxPelox::CGfxPelox no video device 0x%08x", static_cast<unsigned>(hr));
        // Everything goes together, so a partly built engine with a device but no video interfaces
        // cannot remain.
        SafeRelease(m_pVideoDevice);
        SafeRelease(m_pVideoContext);
        SafeRelease(m_pContext);
        SafeRelease(m_pDevice);
    }
}

CGfxPelox::~CGfxPelox()
{
    // ReleaseAll enters m_lock, so the critical section may be deleted only at the very end. The
    // per-frame objects and processors go before the device and context they came from.
    ReleaseAll();
    SafeRelease(m_pVideoContext);
    SafeRelease(m_pVideoDevice);
    SafeRelease(m_pContext);
    SafeRelease(m_pDevice);
    if (m_dumpFile != nullptr)
        fclose(m_dumpFile);
    DeleteCriticalSection(&m_lock);
}

// Without an owner each setting reads as 0, which turns the state dump off.
UINT32 CGfxPelox::Setting(UINT32 id) const
{
    return m_pOwner != nullptr ? m_pOwner->GetSettingCopy(id, 0) : 0;
}

// Without an extension object the mode is 0, so ApplySourceRect recomputes the zoom rectangle for
// each frame.
UINT32 CGfxPelox::ExtendedZoomMode() const
{
    return m_pExtension != nullptr ? GetExtendedZoomMode(m_pExtension->Get3AControl()) : 0;
}

// Creates three enumerators and three processors for one progressive size, input and output alike.
// It may be called again: each old object is released just before its slot is filled, because the
// create call overwrites the pointer without releasing it. Any failure drops the whole set, and no
// processor is left to use.
HRESULT CGfxPelox::Configure(UINT32 width, UINT32 height)
{
    ScopedCriticalSection lock(&m_lock);
    if (m_pVideoDevice == nullptr)
        return E_UNEXPECTED;
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc{};
    desc.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
    desc.InputWidth = desc.OutputWidth = width;
    desc.InputHeight = desc.OutputHeight = height;
    desc.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
    HRESULT hr = S_OK;
    for (UINT32 i = 0; i < 3 && SUCCEEDED(hr); ++i)
    {
        SafeRelease(m_pEnumerator[i]);
        hr = m_pVideoDevice->CreateVideoProcessorEnumerator(&desc, &m_pEnumerator[i]);
    }
    // Runs only when all three enumerators exist, as each processor is made from the enumerator
    // with the same index.
    for (UINT32 i = 0; i < 3 && SUCCEEDED(hr); ++i)
    {
        SafeRelease(m_pProcessor[i]);
        hr = m_pVideoDevice->CreateVideoProcessor(m_pEnumerator[i], 0, &m_pProcessor[i]);
    }
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CGfxPelox::Configure 0x%08x", static_cast<unsigned>(hr));
        ReleaseAllLocked();
    }
    return hr;
}

// Releases the textures and views that depend on the frame size. The input view lives inside
// m_stream, so this has to run before m_stream is cleared, or its reference would be lost. The
// caller holds m_lock.
void CGfxPelox::ReleaseFrameObjects()
{
    SafeRelease(m_pInputTexture);
    SafeRelease(m_pOutputTexture);
    SafeRelease(m_pInputStaging);
    SafeRelease(m_pOutputStaging);
    SafeRelease(m_stream.pInputSurface);
    SafeRelease(m_pOutputView);
}

void CGfxPelox::ReleaseStreamResourcesLocked()
{
    ReleaseFrameObjects();
    m_stream = {};
    // A zero size no longer matches a real frame, so the next ProcessFrame builds the textures
    // again. The processors stay, and Configure is not needed for that.
    m_width = m_height = 0;
    m_dumpFrameCounter = 0;
}

void CGfxPelox::ReleaseStreamResources()
{
    ScopedCriticalSection lock(&m_lock);
    ReleaseStreamResourcesLocked();
}

// Drops the processors as well as the textures, so Configure must succeed again before another
// frame can be processed. The device, context and video interfaces stay for that. The caller holds
// m_lock.
void CGfxPelox::ReleaseAllLocked()
{
    ReleaseFrameObjects();
    SafeRelease(m_pFrameInput);
    SafeRelease(m_pFrameOutput);
    for (UINT32 i = 0; i < 3; ++i)
    {
        SafeRelease(m_pProcessor[i]);
        SafeRelease(m_pEnumerator[i]);
    }
    m_stream = {};
    m_externalTnrMode = 0;
    m_height = 0;
    m_zoomOn = 0;
    m_tnrOn = 0;
    m_sourceRect = {};
}

void CGfxPelox::ReleaseAll()
{
    ScopedCriticalSection lock(&m_lock);
    ReleaseAllLocked();
}

// Builds a default-usage texture pair for the GPU and a staging pair for the CPU, all NV12 and of
// the frame's size. ProcessFrame calls it with m_lock already held, which works because a critical
// section can be entered again by the same thread.
HRESULT CGfxPelox::InitVppTextureAndStream(UINT32 width, UINT32 height)
{
    ScopedCriticalSection lock(&m_lock);
    ReleaseStreamResourcesLocked();
    m_width = width;
    m_height = height;
    if (m_pDevice == nullptr || m_pVideoDevice == nullptr || m_pEnumerator[0] == nullptr)
        return E_UNEXPECTED;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = 0x828;
    HRESULT hr = m_pDevice->CreateTexture2D(&desc, nullptr, &m_pInputTexture);
    if (SUCCEEDED(hr))
    {
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        hr = m_pDevice->CreateTexture2D(&desc, nullptr, &m_pOutputTexture);
    }
    if (SUCCEEDED(hr))
    {
        // Direct3D does not let the CPU map the default-usage textures, so data passes through
        // staging copies: one written by the CPU for input, one read by it for output. Staging
        // textures may carry no bind flags, hence the 0. The same descriptor is changed step by
        // step, so the order of these creations matters.
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        hr = m_pDevice->CreateTexture2D(&desc, nullptr, &m_pInputStaging);
    }
    if (SUCCEEDED(hr))
    {
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        hr = m_pDevice->CreateTexture2D(&desc, nullptr, &m_pOutputStaging);
    }
    if (SUCCEEDED(hr))
    {
        m_stream = {};
        m_stream.Enable = TRUE;
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC in{};
        in.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
        hr = m_pVideoDevice->CreateVideoProcessorInputView(m_pInputTexture, m_pEnumerator[0], &in,
                                                           &m_stream.pInputSurface);
    }
    if (SUCCEEDED(hr))
    {
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC out{};
        out.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
        hr = m_pVideoDevice->CreateVideoProcessorOutputView(m_pOutputTexture, m_pEnumerator[0], &out, &m_pOutputView);
    }
    // The dump path is prepared only here. If the setting is turned on later, AppendDump has no
    // path until the textures are built again. A failure to prepare the folder fails the whole
    // set-up.
    if (SUCCEEDED(hr) && Setting(101) != 0)
    {
        char root[MAX_PATH] = {};
        if (!ExpandDumpRoot(root))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CGfxPelox::InitVppTextureAndStream expansion failed %lu",
                      static_cast<unsigned long>(GetLastError()));
            hr = E_FAIL;
        }
        else
        {
            const std::string folder = std::string(root) + "\\peloxtnrpaldump";
            const std::string path = folder + "\\PAL.txt";
            // The path needs room for its terminator, so at most 255 characters fit the 256-byte
            // buffer.
            if (path.size() >= sizeof(m_dumpPath) || !CreateDirectoryTreeA(folder.c_str()))
            {
                DmftTrace(DMFT_TRACE_ERROR, "CGfxPelox::InitVppTextureAndStream");
                hr = E_FAIL;
            }
            else
                std::memcpy(m_dumpPath, path.c_str(), path.size() + 1);
        }
    }
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CGfxPelox::InitVppTextureAndStream %ux%u 0x%08x", width, height,
                  static_cast<unsigned>(hr));
        // Undoes a partial set-up, and the zeroed size makes the next frame try again.
        ReleaseFrameObjects();
        m_width = m_height = 0;
    }
    return hr;
}

// Wraps a request in a 16-byte record: the function number at offset 0, zeros at 4 to 7 and the
// parameter address as 64 bits at 8. Only the address is passed, so the parameter block must stay
// alive through the call. Every request goes to processor 0, the one for video frames.
HRESULT CGfxPelox::SendExtension(UINT32 function, void *parameters, bool query)
{
    if (m_pVideoContext == nullptr || m_pProcessor[0] == nullptr)
        return E_UNEXPECTED;
    BYTE record[16] = {};
    const UINT64 pointer = reinterpret_cast<uintptr_t>(parameters);
    std::memcpy(record, &function, 4);
    std::memcpy(record + 8, &pointer, 8);
    // Function 62, the denoise state, goes to input stream 0; the other functions go to the output
    // side. The query flag has no effect on it.
    if (function == 62)
        return m_pVideoContext->VideoProcessorSetStreamExtension(m_pProcessor[0], 0, &GFX_PELOX_EXTENSION_GUID,
                                                                 sizeof(record), record);
    if (query)
        return m_pVideoContext->VideoProcessorGetOutputExtension(m_pProcessor[0], &GFX_PELOX_EXTENSION_GUID,
                                                                 sizeof(record), record);
    return m_pVideoContext->VideoProcessorSetOutputExtension(m_pProcessor[0], &GFX_PELOX_EXTENSION_GUID, sizeof(record),
                                                             record);
}

// Accepts a mode only after the processor has shown that it supports it; a mode other than 1, 2 or
// 3 just needs the capability call to succeed. On failure everything ReleaseAllLocked covers is
// dropped, so the caller must run Configure again before trying another mode.
HRESULT CGfxPelox::SetExternalTnrMode(UINT32 mode)
{
    ScopedCriticalSection lock(&m_lock);
    HRESULT hr = S_OK;
    if (m_pEnumerator[0] == nullptr || m_pProcessor[0] == nullptr)
        hr = E_UNEXPECTED;
    // Mode 3 announces version 3 and enables the function before the capability query further
    // down; a failed step skips those after it.
    if (SUCCEEDED(hr) && mode == 3)
    {
        UINT32 version = 3;
        hr = SendExtension(1, &version, false);
        UINT32 enable[2] = {1, 3};
        if (SUCCEEDED(hr))
            hr = SendExtension(32, enable, false);
    }
    if (SUCCEEDED(hr))
    {
        D3D11_VIDEO_PROCESSOR_CAPS caps{};
        hr = m_pEnumerator[0]->GetVideoProcessorCaps(&caps);
        if (SUCCEEDED(hr) && mode == 1 && (caps.FilterCaps & D3D11_VIDEO_PROCESSOR_FILTER_CAPS_BRIGHTNESS) == 0)
            hr = E_UNEXPECTED;
        if (SUCCEEDED(hr) && mode == 2)
        {
            if ((caps.FilterCaps & D3D11_VIDEO_PROCESSOR_FILTER_CAPS_NOISE_REDUCTION) == 0)
                hr = E_UNEXPECTED;
            else
            {
                D3D11_VIDEO_PROCESSOR_FILTER_RANGE range{};
                // The range is read for the trace only, so a failure here does not reject the
                // mode.
                if (SUCCEEDED(m_pEnumerator[0]->GetVideoProcessorFilterRange(
                        D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION, &range)))
                    DmftTrace(DMFT_TRACE_INFO, "CGfxPelox::SetExternalTnrMode noise reduction %d..%d default %d",
                              range.Minimum, range.Maximum, range.Default);
            }
        }
        if (SUCCEEDED(hr) && mode == 3)
        {
            UINT32 capability = 0;
            hr = SendExtension(48, &capability, true);
            // Only this bit decides: an answer of 0x300 accepts the mode, 0x100 rejects it.
            if (SUCCEEDED(hr) && (capability & 0x200) == 0)
                hr = E_UNEXPECTED;
        }
    }
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CGfxPelox::SetExternalTnrMode %u 0x%08x", mode, static_cast<unsigned>(hr));
        ReleaseAllLocked();
        return hr;
    }
    m_externalTnrMode = mode;
    return S_OK;
}

// Changes the stored mode only. The processors and textures stay, so another mode can be set
// without Configure.
void CGfxPelox::ResetExternalTnrMode()
{
    ScopedCriticalSection lock(&m_lock);
    m_externalTnrMode = 0;
}

// Sets a flag that IsTnrOn reports. ProcessFrame goes by m_externalTnrMode, so this alone starts
// no denoising.
void CGfxPelox::EnableTnr()
{
    ScopedCriticalSection lock(&m_lock);
    m_tnrOn = 1;
}

void CGfxPelox::DisableTnr()
{
    ScopedCriticalSection lock(&m_lock);
    m_tnrOn = 0;
}

// Zoom factor and digital window exclude each other: each setter clears the other's flag and
// records its own kind. The rectangle is not computed here but in ProcessFrame, where the frame
// size is known.
void CGfxPelox::SetZoomFactor(float factor)
{
    ScopedCriticalSection lock(&m_lock);
    m_windowOn = 0;
    g_zoomKind = 1;
    m_zoomOn = 1;
    m_zoomFactor = factor;
}

void CGfxPelox::ResetZoomFactor()
{
    ScopedCriticalSection lock(&m_lock);
    m_zoomFactor = 0.0f;
    m_zoomOn = 0;
    m_sourceRect = {};
    // ProcessFrame sets the rectangle only while zoom or window is on, and the processor keeps the
    // last one it was given. Without this call processor 0 would go on cropping after the reset.
    if (m_pVideoContext != nullptr && m_pProcessor[0] != nullptr)
        m_pVideoContext->VideoProcessorSetStreamSourceRect(m_pProcessor[0], 0, FALSE, &m_sourceRect);
}

// The position and size are fractions of the frame, turned into pixels by ApplySourceRect.
void CGfxPelox::SetDigitalWindow(float x, float y, float size)
{
    ScopedCriticalSection lock(&m_lock);
    m_zoomOn = 0;
    g_zoomKind = 2;
    m_windowOn = 1;
    m_windowX = x;
    m_windowY = y;
    m_windowSize = size;
}

void CGfxPelox::ResetDigitalWindow()
{
    ScopedCriticalSection lock(&m_lock);
    m_windowX = m_windowY = 0.0f;
    // Size 1 at position 0 describes the full frame.
    m_windowSize = 1.0f;
    m_windowOn = 0;
    m_sourceRect = {};
    if (m_pVideoContext != nullptr && m_pProcessor[0] != nullptr)
        m_pVideoContext->VideoProcessorSetStreamSourceRect(m_pProcessor[0], 0, FALSE, &m_sourceRect);
}

void CGfxPelox::SetFlip(UINT32 mode)
{
    ScopedCriticalSection lock(&m_lock);
    m_flipOn = 1;
    // Modes 0 and 2 mirror horizontally (value 0); mode 1 and modes 3 and above set value 3, which mirrors nothing.
    m_flipValue = mode == 0 || mode == 2 ? 0 : 3;
}

void CGfxPelox::ResetFlip()
{
    ScopedCriticalSection lock(&m_lock);
    m_flipOn = 0;
    m_flipValue = 3;
    // Mirroring also persists in the processor and has to be switched off explicitly, since
    // ProcessFrame makes no mirror call while m_flipOn is 0.
    if (m_pVideoContext != nullptr && m_pProcessor[0] != nullptr)
        m_pVideoContext->VideoProcessorSetStreamMirror(m_pProcessor[0], 0, FALSE, FALSE, FALSE);
}

// Turns the stored zoom or window into a pixel rectangle and sets it on the given processor. The
// caller holds m_lock and has matched m_width and m_height to the frame.
void CGfxPelox::ApplySourceRect(ID3D11VideoProcessor *processor, UINT32 width, UINT32 height)
{
    if (g_zoomKind == 1)
    {
        const float W = static_cast<float>(width), H = static_cast<float>(height);
        const float a = static_cast<float>(width / 2);
        // The factor is the share of the width that is kept, centred. For 1920x1080 and 0.5, a is
        // 960, l is 480 and t is (1080 - 960 * 1080 / 1920) / 2 = 270, which gives the rectangle
        // 480, 270, 1440, 810. Factor 1 gives the full frame.
        const float l = a - a * m_zoomFactor;
        const float t = (H - (W - 2.0f * l) * H / W) / 2.0f;
        const LONG left = static_cast<LONG>(l), top = static_cast<LONG>(t);
        // Cutting the edges to whole pixels can bend the aspect ratio. At 640x360 with factor
        // 0.2556, l is 238.2 and t is 133.99, cut to 238 and 133; the kept part is 164x94, a ratio
        // of 1.745 against 1.778. That is beyond 0.015, so in extended zoom mode 2 the previous
        // rectangle stays, provided the frame size is unchanged and a rectangle exists.
        const float kept = (W - 2.0f * static_cast<float>(left)) / (H - 2.0f * static_cast<float>(top));
        const bool keep = std::fabs(kept - W / H) > 0.015f && ExtendedZoomMode() == 2 && height < 1080 &&
                          height == g_lastZoomHeight && width == g_lastZoomWidth && m_sourceRect.right != 0;
        if (!keep)
        {
            m_sourceRect = {left, top, static_cast<LONG>(width) - left, static_cast<LONG>(height) - top};
            g_lastZoomHeight = height;
            g_lastZoomWidth = width;
        }
    }
    else if (g_zoomKind == 2)
    {
        const float Ws = static_cast<float>(m_width), Hs = static_cast<float>(m_height);
        // With 1920x1080, position 0.25, 0.25 and size 0.5, this gives 480, 270, 1440, 810. One
        // size serves both axes, so the window keeps the frame's aspect ratio apart from rounding.
        m_sourceRect = {static_cast<LONG>(Ws * m_windowX), static_cast<LONG>(Hs * m_windowY),
                        static_cast<LONG>(Ws * m_windowSize + Ws * m_windowX),
                        static_cast<LONG>(Hs * m_windowSize + Hs * m_windowY)};
    }
    m_pVideoContext->VideoProcessorSetStreamSourceRect(processor, 0, TRUE, &m_sourceRect);
}

// Opens and closes the file for each frame, so finished records do not wait in an open stream. The
// counter advances only after a record was written; without a path or file the frame is traced and
// skipped, and processing goes on.
void CGfxPelox::AppendDump(const PeloxDnState &state)
{
    FILE *file = nullptr;
    if (m_dumpPath[0] == '\0' || (file = ka_cipr_dump_open(m_dumpPath, true)) == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CGfxPelox dump file not opened");
        return;
    }
    WritePeloxDnDump(file, state, m_dumpFrameCounter);
    fclose(file);
    ++m_dumpFrameCounter;
}

HRESULT CGfxPelox::ApplyDenoiseState(const PeloxTnrConfig &config)
{
    PeloxDnState state;
    PackPeloxDnState(config, &state);
    if (Setting(101) != 0)
        AppendDump(state);
    // A 32-byte block giving the state's size, 196, and its address. Both the block and the state
    // are locals, so they are valid only until SendExtension returns.
    struct
    {
        UINT64 count;
        UINT64 pointer;
        BYTE zero[16];
    } parameters = {sizeof(state), reinterpret_cast<uintptr_t>(&state), {}};
    return SendExtension(62, &parameters, false);
}

// Handles one frame under m_lock from start to end, so no setter or release can change the
// processors or textures halfway. A null pConfig is allowed; mode 3 then sends no new denoise
// state.
HRESULT CGfxPelox::ProcessFrame(IMFMediaBuffer *pInput, IMFMediaBuffer *pOutput, const PeloxTnrConfig *pConfig,
                                UINT32 width, UINT32 height, BOOL still)
{
    ScopedCriticalSection lock(&m_lock);
    if (pInput == nullptr || pOutput == nullptr)
        return E_POINTER;
    if (m_pVideoDevice == nullptr || m_pVideoContext == nullptr || m_pProcessor[0] == nullptr ||
        m_pProcessor[1] == nullptr)
        return E_UNEXPECTED;
    if (width != m_width || height != m_height || m_pInputTexture == nullptr)
    {
        // A frame that found no textures for its size is not blitted.
        const HRESULT hr = InitVppTextureAndStream(width, height);
        // Only a failed set-up ends the call here; after a successful one the same frame goes on
        // through the steps below.
        if (FAILED(hr))
            return hr;
    }
    // With no function on there is nothing to apply, and the output buffer is left unwritten. The
    // flag set by EnableTnr does not count here.
    if (m_zoomOn == 0 && m_windowOn == 0 && m_flipOn == 0 && m_externalTnrMode == 0)
        return E_FAIL;
    // Stills have a processor of their own, so the denoise settings, which go to processor 0 only,
    // do not reach them. Zoom and mirroring are applied to whichever processor is chosen.
    ID3D11VideoProcessor *processor = m_pProcessor[still ? 1 : 0];
    if (!still)
    {
        if (m_externalTnrMode == 2)
        {
            m_pVideoContext->VideoProcessorSetStreamFilter(
                m_pProcessor[0], 0, D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION, TRUE, kPeloxNoiseReductionLevel);
            BOOL enabled = FALSE;
            int level = 0;
            m_pVideoContext->VideoProcessorGetStreamFilter(
                m_pProcessor[0], 0, D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION, &enabled, &level);
            DmftTrace(DMFT_TRACE_VERBOSE, "CGfxPelox::ProcessFrame noise reduction %d level %d", enabled, level);
        }
        else if (m_externalTnrMode == 3 && pConfig != nullptr)
        {
            const HRESULT hr = ApplyDenoiseState(*pConfig);
            // A rejected denoise state is only traced; the frame is still blitted, so the stream
            // does not stop for it.
            if (FAILED(hr))
                DmftTrace(DMFT_TRACE_ERROR, "CGfxPelox::ProcessFrame denoise state 0x%08x", static_cast<unsigned>(hr));
        }
    }
    if (m_zoomOn != 0 || m_windowOn != 0)
        ApplySourceRect(processor, width, height);
    if (m_flipOn != 0 && m_flipValue <= 3)
        m_pVideoContext->VideoProcessorSetStreamMirror(processor, 0, TRUE, m_flipValue == 0 || m_flipValue == 2,
                                                       m_flipValue == 1 || m_flipValue == 2);

    HRESULT hr = S_OK;
    ID3D11VideoProcessorInputView *inputView = nullptr;
    ID3D11VideoProcessorOutputView *outputView = nullptr;
    // Detach hands the reference over to the member, to be released at the end. The code from here
    // on has no early return, so errors travel in hr and the clean-up is reached on each path.
    m_pFrameInput = TextureOf(pInput).Detach();
    m_pFrameOutput = TextureOf(pOutput).Detach();
    // Both buffers must be backed by textures. If only one is, the frame takes the copying path
    // for both sides.
    const bool zeroCopy = m_pFrameInput != nullptr && m_pFrameOutput != nullptr;
    CMediaBufferCache *cache = m_pExtension != nullptr ? m_pExtension->GetMediaBufferCache() : nullptr;
    CIMFMediaBufferLock inLock(cache, pInput);
    CIMFMediaBufferLock outLock(cache, pOutput);
    BYTE *outData = nullptr;
    LONG outPitch = 0;
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{};
    inDesc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc{};
    outDesc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    if (zeroCopy)
    {
        hr = m_pVideoDevice->CreateVideoProcessorInputView(m_pFrameInput, m_pEnumerator[0], &inDesc, &inputView);
        if (SUCCEEDED(hr))
            hr =
                m_pVideoDevice->CreateVideoProcessorOutputView(m_pFrameOutput, m_pEnumerator[0], &outDesc, &outputView);
    }
    else
    {
        BYTE *inData = nullptr;
        LONG inPitch = 0;
        // Both buffers stay locked across the blit, because outData is written only after the GPU
        // result has been read back.
        const INT32 stride = static_cast<INT32>(m_width);
        hr = inLock.LockBuffer(stride, m_height, &inData, &inPitch, TRUE);
        if (SUCCEEDED(hr))
            hr = outLock.LockBuffer(stride, m_height, &outData, &outPitch, TRUE);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // The texture expects its chroma right after the luma rows. A 1080-line frame whose chroma
        // starts at row 1080 can go straight in, but one padded to start it at row 1088 has to
        // take the row-by-row copy below. That branch is also entered after a failed lock, which
        // is why it tests hr again.
        if (SUCCEEDED(hr) && Nv12ChromaRow(pInput, m_height) == height && inPitch >= static_cast<LONG>(width))
        {
            // A frame whose chroma rows follow its luma rows, as the texture's do, goes straight into the input
            // texture (the frame is the texture's size): one copy instead of the staging texture's two.
            const D3D11_BOX box{0, 0, 0, width, height, 1};
            m_pContext->UpdateSubresource(m_pInputTexture, 0, &box, inData, static_cast<UINT>(inPitch), 0);
            hr = m_pVideoDevice->CreateVideoProcessorInputView(m_pInputTexture, m_pEnumerator[0], &inDesc, &inputView);
        }
        else
        {
            if (SUCCEEDED(hr))
                hr = m_pContext->Map(m_pInputStaging, 0, D3D11_MAP_WRITE, 0, &mapped);
            if (SUCCEEDED(hr))
            {
                // Source and target each have their own pitch and chroma start, so the rows are
                // copied one by one instead of as a single block.
                CopyNv12Rows(static_cast<BYTE *>(mapped.pData), static_cast<LONG>(mapped.RowPitch), m_height, inData,
                             inPitch, Nv12ChromaRow(pInput, m_height), width, height);
                m_pContext->Unmap(m_pInputStaging, 0);
                m_pContext->CopyResource(m_pInputTexture, m_pInputStaging);
                hr = m_pVideoDevice->CreateVideoProcessorInputView(m_pInputTexture, m_pEnumerator[0], &inDesc,
                                                                   &inputView);
            }
        }
        if (SUCCEEDED(hr))
            hr = m_pVideoDevice->CreateVideoProcessorOutputView(m_pOutputTexture, m_pEnumerator[0], &outDesc,
                                                                &outputView);
    }
    if (SUCCEEDED(hr))
    {
        // Works on a copy, so m_stream keeps the input view it owns. The per-frame view is
        // released below and must not remain in the member.
        D3D11_VIDEO_PROCESSOR_STREAM stream = m_stream;
        stream.Enable = TRUE;
        stream.pInputSurface = inputView;
        hr = m_pVideoContext->VideoProcessorBlt(processor, outputView, 0, 1, &stream);
    }
    else
        DmftTrace(DMFT_TRACE_ERROR, "CGfxPelox::ProcessFrame frame objects 0x%08x", static_cast<unsigned>(hr));
    if (SUCCEEDED(hr) && !zeroCopy)
    {
        // The result is in a texture the CPU cannot map, so it is copied to the staging one first.
        // Map for reading then waits until the GPU has finished the blit and the copy.
        m_pContext->CopyResource(m_pOutputStaging, m_pOutputTexture);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        hr = m_pContext->Map(m_pOutputStaging, 0, D3D11_MAP_READ, 0, &mapped);
        if (SUCCEEDED(hr))
        {
            CopyNv12Rows(outData, outPitch, Nv12ChromaRow(pOutput, m_height), static_cast<const BYTE *>(mapped.pData),
                         static_cast<LONG>(mapped.RowPitch), m_height, width, height);
            m_pContext->Unmap(m_pOutputStaging, 0);
        }
    }
    SafeRelease(inputView);
    SafeRelease(outputView);
    SafeRelease(m_pFrameInput);
    SafeRelease(m_pFrameOutput);
    // The zero-copy path locked nothing. On the copying path the output is unlocked with TRUE only
    // when the finished frame was copied into it.
    if (!zeroCopy)
    {
        inLock.UnlockBuffer(FALSE);
        outLock.UnlockBuffer(SUCCEEDED(hr) ? TRUE : FALSE);
    }
    return hr;
}
