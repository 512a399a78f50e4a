// A driver source with the streams a test lists (id and category), each offering one NV12 type, and the driver
// records of FakeDriverControl; PSYS requests are answered as the driver does.
#pragma once

#include "mft_fakedriver.h"

#include <platform/mf.h>

#include <cstring>
#include <vector>

// Stands in for the camera's device source. Stream questions are answered from the list given to
// the constructor, property and event requests go on to the driver object, and KsMethod answers by
// itself. The input side and the sample path return E_NOTIMPL, so no frame flows through it.
class FakeSource final : public IMFTransform, public IKsControl
{
  public:
    struct Stream
    {
        DWORD id;
        GUID category;
    };
    explicit FakeSource(std::vector<Stream> streams) : m_streams(std::move(streams))
    {
        // One attribute store per stream, in the order of m_streams, so the same index serves both
        // vectors.
        for (const Stream &s : m_streams)
        {
            ComPtr<IMFAttributes> attributes;
            MFCreateAttributes(attributes.GetAddressOf(), 1);
            attributes->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, s.category);
            m_attributes.push_back(attributes);
        }
    }
    // Created with one reference that belongs to this source and is given up in its last Release.
    // A test may change the records through this pointer, but only while the source lives.
    FakeDriverControl *driver = new FakeDriverControl();
    // When set, method 12 fails and the other methods go on working.
    bool refusePsysOpen = false;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        // IUnknown is inherited through both interfaces. It is given out through IMFTransform each
        // time, since COM requires one identity pointer per object.
        if (riid == IID_IUnknown || riid == IID_IMFTransform)
            *ppv = static_cast<IMFTransform *>(this);
        else if (riid == IID_IKsControl)
            *ppv = static_cast<IKsControl *>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_ref;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because the object may be deleted before the return.
        const ULONG n = --m_ref;
        if (n == 0)
        {
            driver->Release();
            delete this;
        }
        return n;
    }
    STDMETHODIMP KsProperty(PKSPROPERTY p, ULONG l, LPVOID d, ULONG dl, ULONG *r) override
    {
        return driver->KsProperty(p, l, d, dl, r);
    }
    STDMETHODIMP KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG size, ULONG *returned) override
    {
        // The size is checked before the buffer is touched, which keeps the writes at offset 48
        // inside it.
        if (size < 4984 || (method->Id == 12 && refusePsysOpen))
            return E_FAIL;
        BYTE *argument = static_cast<BYTE *>(data) + 48;
        if (method->Id == 12)
        {
            // Each successful open gets a number of its own: the first gives 0xfd01, the second
            // 0xfd02. A refused open does not advance the counter.
            const UINT64 fd = 0xfd00 + ++m_opens;
            std::memcpy(argument, &fd, 8);
        }
        else if (method->Id == 22)
        {
            // The answer is four bytes at the same offset. Other method ids leave the buffer as it
            // was and still succeed.
            const UINT32 answer = 3;
            std::memcpy(argument, &answer, 4);
        }
        *returned = size;
        return S_OK;
    }
    STDMETHODIMP KsEvent(PKSEVENT e, ULONG l, LPVOID d, ULONG dl, ULONG *r) override
    {
        return driver->KsEvent(e, l, d, dl, r);
    }

    STDMETHODIMP GetStreamLimits(DWORD *, DWORD *, DWORD *, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetStreamCount(DWORD *inputs, DWORD *outputs) override
    {
        *inputs = 0;
        *outputs = static_cast<DWORD>(m_streams.size());
        return S_OK;
    }
    STDMETHODIMP GetStreamIDs(DWORD, DWORD *, DWORD outputSize, DWORD *outputs) override
    {
        // Checked before anything is written: with two streams and room for one id, the call fails
        // and the array is untouched. The input array is ignored because the source reports no
        // inputs.
        if (outputSize < m_streams.size())
            return MF_E_BUFFERTOOSMALL;
        for (size_t i = 0; i < m_streams.size(); ++i)
            outputs[i] = m_streams[i].id;
        return S_OK;
    }
    STDMETHODIMP GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetAttributes(IMFAttributes **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputStreamAttributes(DWORD id, IMFAttributes **attributes) override
    {
        // Ids are chosen by the test and need not match positions, hence the search. If an id is
        // listed twice, the first entry answers.
        for (size_t i = 0; i < m_streams.size(); ++i)
            if (m_streams[i].id == id)
                return m_attributes[i].CopyTo(attributes);
        return MF_E_INVALIDSTREAMNUMBER;
    }
    STDMETHODIMP DeleteInputStream(DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP AddInputStreams(DWORD, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInputAvailableType(DWORD, DWORD, IMFMediaType **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputAvailableType(DWORD, DWORD index, IMFMediaType **type) override
    {
        // Index 0 is the only type, and the next index ends the caller's enumeration. The stream
        // id is not looked at, so an unlisted id gets the same type.
        if (index > 0)
            return MF_E_NO_MORE_TYPES;
        ComPtr<IMFMediaType> t;
        MFCreateMediaType(t.GetAddressOf());
        t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        t->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        // Both values pack two 32-bit halves: width 1280 above height 720 here, and 30 over 1 for
        // the rate below.
        t->SetUINT64(MF_MT_FRAME_SIZE, (1280ull << 32) | 720);
        t->SetUINT64(MF_MT_FRAME_RATE, (30ull << 32) | 1);
        *type = t.Detach();
        return S_OK;
    }
    STDMETHODIMP SetInputType(DWORD, IMFMediaType *, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetOutputType(DWORD, IMFMediaType *, DWORD) override
    {
        // Accepted but not stored, so GetOutputCurrentType goes on reporting that no type is set.
        return S_OK;
    }
    STDMETHODIMP GetInputCurrentType(DWORD, IMFMediaType **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputCurrentType(DWORD, IMFMediaType **) override
    {
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    STDMETHODIMP GetInputStatus(DWORD, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputStatus(DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override
    {
        return S_OK;
    }
    STDMETHODIMP ProcessInput(DWORD, IMFSample *, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER *, DWORD *) override
    {
        return E_NOTIMPL;
    }

  private:
    // The creator already owns the first reference and must release it; no AddRef is needed after
    // new.
    std::atomic<ULONG> m_ref{1};
    std::vector<Stream> m_streams;
    std::vector<ComPtr<IMFAttributes>> m_attributes;
    UINT32 m_opens = 0;
};
