// The video objects of the Direct3D 11 stand-in; the device holds one CVideoState and answers its video
// interfaces through it.
#pragma once

#include <platform/d3d11.h>

#include <mutex>
#include <vector>

namespace orvex::d3d11
{

struct CVideoState
{
    std::mutex mutex;
    std::vector<OrvexVideoExtensionCall> calls;
    UINT callCount = 0;
    UINT filterCaps = D3D11_VIDEO_PROCESSOR_FILTER_CAPS_BRIGHTNESS | D3D11_VIDEO_PROCESSOR_FILTER_CAPS_NOISE_REDUCTION;
    UINT extensionCaps = 0x200;
    // Set by a test: the device refuses to create video processors, as a device without the engine would.
    bool refuseProcessors = false;
};

// The video state of a stand-in device; null for any other object.
CVideoState *VideoStateOf(ID3D11Device *device);

HRESULT CreateVideoProcessorEnumerator(ID3D11Device *device, const D3D11_VIDEO_PROCESSOR_CONTENT_DESC *pDesc,
                                       ID3D11VideoProcessorEnumerator **ppEnum);
HRESULT CreateVideoProcessor(ID3D11Device *device, ID3D11VideoProcessorEnumerator *pEnum, UINT rateIndex,
                             ID3D11VideoProcessor **ppProcessor);
HRESULT CreateVideoProcessorInputView(ID3D11Device *device, ID3D11Resource *pResource,
                                      ID3D11VideoProcessorEnumerator *pEnum,
                                      const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC *pDesc,
                                      ID3D11VideoProcessorInputView **ppView);
HRESULT CreateVideoProcessorOutputView(ID3D11Device *device, ID3D11Resource *pResource,
                                       ID3D11VideoProcessorEnumerator *pEnum,
                                       const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC *pDesc,
                                       ID3D11VideoProcessorOutputView **ppView);

// The immediate context's video face; it lives in the device and counts on it.
class CVideoContext final : public ID3D11VideoContext1
{
  public:
    CVideoContext(ID3D11Device *device, CVideoState *state) : m_device(device), m_state(state)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return m_device->AddRef();
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return m_device->Release();
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) override
    {
        if (ppDevice == nullptr)
            return;
        m_device->AddRef();
        *ppDevice = m_device;
    }
    STDMETHODIMP VideoProcessorSetOutputExtension(ID3D11VideoProcessor *pProcessor, const GUID *pGuid, UINT size,
                                                  void *pData) override;
    STDMETHODIMP VideoProcessorGetOutputExtension(ID3D11VideoProcessor *pProcessor, const GUID *pGuid, UINT size,
                                                  void *pData) override;
    void STDMETHODCALLTYPE VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor *pProcessor, UINT stream, BOOL enable,
                                                             const RECT *pRect) override;
    void STDMETHODCALLTYPE VideoProcessorSetStreamFilter(ID3D11VideoProcessor *pProcessor, UINT stream,
                                                         D3D11_VIDEO_PROCESSOR_FILTER filter, BOOL enable,
                                                         int level) override;
    STDMETHODIMP VideoProcessorSetStreamExtension(ID3D11VideoProcessor *pProcessor, UINT stream, const GUID *pGuid,
                                                  UINT size, void *pData) override;
    void STDMETHODCALLTYPE VideoProcessorGetStreamFilter(ID3D11VideoProcessor *pProcessor, UINT stream,
                                                         D3D11_VIDEO_PROCESSOR_FILTER filter, BOOL *pEnabled,
                                                         int *pLevel) override;
    STDMETHODIMP VideoProcessorBlt(ID3D11VideoProcessor *pProcessor, ID3D11VideoProcessorOutputView *pView,
                                   UINT outputFrame, UINT streamCount,
                                   const D3D11_VIDEO_PROCESSOR_STREAM *pStreams) override;
    void STDMETHODCALLTYPE VideoProcessorSetStreamMirror(ID3D11VideoProcessor *pProcessor, UINT stream, BOOL enable,
                                                         BOOL flipHorizontal, BOOL flipVertical) override;

  private:
    HRESULT Extension(UINT kind, ID3D11VideoProcessor *pProcessor, const GUID *pGuid, UINT size, void *pData);

    ID3D11Device *m_device;
    CVideoState *m_state;
};

} // namespace orvex::d3d11
