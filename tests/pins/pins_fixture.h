// Shared pieces of the pin tests: a transform stand-in and media-type and sample makers.
#pragma once

#include "pins/inpin.h"
#include "pins/pinowner.h"

#include <platform/mf.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// An input pin of a driver stream, as the output-pin tests connect one.
class TestInPin final : public CInPin
{
  public:
    using CInPin::CInPin;
    bool IsISysPin() override
    {
        return false;
    }
};

class FakeOwner final : public IPinOwner
{
  public:
    // The lock must exist before GetSofLock hands out its address and is deleted in the
    // destructor, so a pin that uses it has to be finished before this object goes out of scope.
    FakeOwner()
    {
        InitializeCriticalSection(&sofLock);
    }
    ~FakeOwner()
    {
        DeleteCriticalSection(&sofLock);
    }
    // Answers for IID_IUnknown alone. With another interface id the result is E_NOINTERFACE and
    // *ppv is left as the caller had it.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++refs;
    }
    // Counts down without deleting, so the object can live on the stack. A test that ends with
    // refs back at 1 has balanced its AddRef and Release calls.
    STDMETHODIMP_(ULONG) Release() override
    {
        return --refs;
    }
    BOOL STDMETHODCALLTYPE Is4K60Allowed() override
    {
        return allow4K60;
    }
    BOOL STDMETHODCALLTYPE Is1080pHighFpsAllowed() override
    {
        return allow1080p;
    }
    BOOL STDMETHODCALLTYPE IsLegacyCameraProfile() override
    {
        return legacyProfile;
    }
    BOOL STDMETHODCALLTYPE IsHevcStreamOffered() override
    {
        return hevc;
    }
    // The event is recorded under eventsLock, and the lock is dropped before onStateEvent runs on
    // the caller's thread. std::mutex is not recursive, so a callback that reads events under the
    // lock, or causes another event, would deadlock if it ran inside the guarded block.
    HRESULT STDMETHODCALLTYPE QueueStreamStateEvent(MediaEventType type, REFGUID, UINT32 streamId) override
    {
        {
            // Work items queue events beside the test's own thread.
            std::lock_guard<std::mutex> guard(eventsLock);
            events.push_back({type, streamId});
        }
        if (onStateEvent)
            onStateEvent(streamId);
        return S_OK;
    }
    // active is derived from the two flags: paused TRUE with running FALSE reports active TRUE,
    // and both FALSE report FALSE. The three pointers are written unconditionally, so callers must
    // pass valid ones.
    HRESULT STDMETHODCALLTYPE GetSiblingOutputStates(UINT32, UINT32, BOOL *paused, BOOL *running, BOOL *active) override
    {
        *paused = siblingPaused;
        *running = siblingRunning;
        *active = siblingPaused || siblingRunning;
        return S_OK;
    }
    BOOL STDMETHODCALLTYPE IsPipelineInputChangeForced() override
    {
        return forcePipeline;
    }
    UINT32 STDMETHODCALLTYPE GetPlatformRunMode() override
    {
        return runMode;
    }
    CRITICAL_SECTION *STDMETHODCALLTYPE GetSofLock() override
    {
        return &sofLock;
    }
    BOOL STDMETHODCALLTYPE IsSofAlignEnabled() override
    {
        return sofAlign;
    }
    // Stores the bare pointer without running anything or taking a reference. The test does the
    // deferred work itself and must keep the pin alive until then.
    HRESULT STDMETHODCALLTYPE PushDeferredOutputWork(COutPin *pin) override
    {
        deferred.push_back(pin);
        return S_OK;
    }
    // The reference is consumed even when changeResult is a failure, so the caller must not
    // release pType again. The change is recorded before onChange runs, which lets the callback
    // find its own call at the end of changes.
    HRESULT STDMETHODCALLTYPE ChangeMediaTypeEx(UINT32 streamId, IMFMediaType *pType, DeviceStreamState state) override
    {
        // The owner takes the pin's reference over, as the transform does.
        if (pType != nullptr)
            pType->Release();
        changes.push_back({streamId, static_cast<UINT32>(state)});
        if (onChange)
            onChange();
        return changeResult;
    }
    ID3D11Device *STDMETHODCALLTYPE GetD3D11Device() override
    {
        return device;
    }
    IKsControl *STDMETHODCALLTYPE GetDriverControl() override
    {
        return driverControl;
    }
    void STDMETHODCALLTYPE SetDriverStreamValue(UINT32 value) override
    {
        driverStreamValue = value;
    }
    void STDMETHODCALLTYPE SetDriverVideoFlag(UINT32 value) override
    {
        driverVideoFlag = value;
    }
    UINT64 STDMETHODCALLTYPE GetLatestInputTime() override
    {
        return latestInputTime;
    }
    CGfxPelox *STDMETHODCALLTYPE GetGfxPelox() override
    {
        return gfx;
    }
    UINT32 STDMETHODCALLTYPE GetPipelineKind() override
    {
        return pipelineKind;
    }
    UINT32 STDMETHODCALLTYPE GetSecurePinMask() override
    {
        return securePinMask;
    }
    BOOL STDMETHODCALLTYPE IsStillOnTnrPath() override
    {
        return stillOnTnrPath;
    }
    UINT32 STDMETHODCALLTYPE GetSettingCopy(UINT32 id, UINT32 fallback) override
    {
        // find is used because operator[] would insert missing ids. An id stored with value 0
        // returns 0, while an absent one returns the caller's fallback.
        auto it = settings.find(id);
        return it == settings.end() ? fallback : it->second;
    }

    // Starts at 1 for the test's own reference, and is atomic so that counts taken on several
    // threads stay exact.
    std::atomic<ULONG> refs{1};
    BOOL allow4K60 = TRUE, allow1080p = TRUE, legacyProfile = FALSE, hevc = FALSE, forcePipeline = FALSE;
    BOOL siblingPaused = FALSE, siblingRunning = FALSE, sofAlign = FALSE;
    UINT32 runMode = 0;
    CRITICAL_SECTION sofLock;
    struct Event
    {
        MediaEventType type;
        UINT32 streamId;
    };
    std::mutex eventsLock;
    // Guarded by eventsLock; a test that reads it while work items may still run must hold that
    // lock too.
    std::vector<Event> events;
    std::function<void(UINT32)> onStateEvent;
    std::vector<COutPin *> deferred;
    struct Change
    {
        UINT32 streamId, state;
    };
    std::vector<Change> changes;
    std::function<void()> onChange;
    HRESULT changeResult = S_OK;
    // Handed out by GetD3D11Device without an added reference and never released here, so the test
    // that sets it keeps the device alive.
    ID3D11Device *device = nullptr;
    IKsControl *driverControl = nullptr;
    std::map<UINT32, UINT32> settings;
    UINT64 latestInputTime = 0;
    // Both start nonzero, so a 0 found here shows that the setter ran.
    UINT32 driverStreamValue = 99, driverVideoFlag = 99;
    CGfxPelox *gfx = nullptr;
    UINT32 pipelineKind = 0, securePinMask = 0;
    BOOL stillOnTnrPath = FALSE;
};

inline ComPtr<IMFMediaType> MakeVideoType(REFGUID subtype, UINT32 width, UINT32 height, UINT32 rateNum = 30,
                                          UINT32 rateDen = 1)
{
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(S_OK, MFCreateMediaType(type.ReleaseAndGetAddressOf()));
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    // The width goes in the high half and the height in the low half: 1920 x 1080 is
    // 0x0000078000000438. The cast must come before the shift, because shifting a 32-bit value by
    // 32 is undefined.
    type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    type->SetUINT64(MF_MT_FRAME_RATE, (static_cast<UINT64>(rateNum) << 32) | rateDen);
    return type;
}

inline ComPtr<IMFSample> MakeMemorySample(DWORD size)
{
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_EQ(S_OK, MFCreateSample(sample.ReleaseAndGetAddressOf()));
    EXPECT_EQ(S_OK, MFCreateMemoryBuffer(size, buffer.ReleaseAndGetAddressOf()));
    // A new media buffer reports a current length of 0, so without this call a reader of the
    // sample would see no data. The contents are not filled in here.
    buffer->SetCurrentLength(size);
    sample->AddBuffer(buffer.Get());
    return sample;
}

// Release returns the count left after the AddRef is undone, which is the count before the call: 2
// goes to 3 and comes back as 2. The result means something only while no other thread changes the
// count.
inline ULONG RefCount(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}
