// Asynchronous results, callbacks, work queues and the real-time work-queue deadlines.
#pragma once

#include <platform/com.h>

struct IMFAsyncResult;

struct IMFAsyncCallback : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetParameters(DWORD *pdwFlags, DWORD *pdwQueue) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult *pAsyncResult) = 0;
};
ORVEX_DECLARE_IID(IMFAsyncCallback, 0xa27003cf, 0x2354, 0x4f2a, 0x8d, 0x6a, 0xab, 0x7c, 0xff, 0x15, 0x43, 0x7e);

struct IMFAsyncResult : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetState(IUnknown **ppunkState) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStatus(HRESULT hrStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetObject(IUnknown **ppObject) = 0;
    virtual IUnknown *STDMETHODCALLTYPE GetStateNoAddRef() = 0;
};
ORVEX_DECLARE_IID(IMFAsyncResult, 0xac6b7889, 0x0740, 0x4d51, 0x86, 0x19, 0x90, 0x59, 0x94, 0xa5, 0x5c, 0xc6);

typedef LONGLONG MFTIME;
typedef UINT64 MFWORKITEM_KEY;

#define MF_SDK_VERSION 0x0002
#define MF_API_VERSION 0x0070
#define MF_VERSION (MF_SDK_VERSION << 16 | MF_API_VERSION)
#define MFSTARTUP_NOSOCKET 0x1
#define MFSTARTUP_LITE MFSTARTUP_NOSOCKET
#define MFSTARTUP_FULL 0

// Callback flags of GetParameters.
#define MFASYNC_FAST_IO_PROCESSING_CALLBACK 0x00000001
#define MFASYNC_SIGNAL_CALLBACK 0x00000002
#define MFASYNC_BLOCKING_CALLBACK 0x00000004
#define MFASYNC_REPLY_CALLBACK 0x00000008
#define MFASYNC_LOCALIZE_REMOTE_CALLBACK 0x00000010

// Platform work queues.
#define MFASYNC_CALLBACK_QUEUE_UNDEFINED 0x00000000
#define MFASYNC_CALLBACK_QUEUE_STANDARD 0x00000001
#define MFASYNC_CALLBACK_QUEUE_RT 0x00000002
#define MFASYNC_CALLBACK_QUEUE_IO 0x00000003
#define MFASYNC_CALLBACK_QUEUE_TIMER 0x00000004
#define MFASYNC_CALLBACK_QUEUE_MULTITHREADED 0x00000005
#define MFASYNC_CALLBACK_QUEUE_LONG_FUNCTION 0x00000007
#define MFASYNC_CALLBACK_QUEUE_PRIVATE_MASK 0xFFFF0000
#define MFASYNC_CALLBACK_QUEUE_ALL 0xFFFFFFFF

enum MFASYNC_WORKQUEUE_TYPE
{
    MF_STANDARD_WORKQUEUE = 0,
    MF_WINDOW_WORKQUEUE = 1,
    MF_MULTITHREADED_WORKQUEUE = 2,
};

// Starts the platform's work queues; calls nest and each needs its MFShutdown.
STDAPI MFStartup(ULONG Version, DWORD dwFlags = MFSTARTUP_FULL);
STDAPI MFShutdown();

// A result for the callback; the object and the state each get a reference.
STDAPI MFCreateAsyncResult(IUnknown *punkObject, IMFAsyncCallback *pCallback, IUnknown *punkState,
                           IMFAsyncResult **ppAsyncResult);
// Calls the result's callback on the queue the callback names in GetParameters.
STDAPI MFInvokeCallback(IMFAsyncResult *pAsyncResult);

STDAPI MFPutWorkItem(DWORD dwQueue, IMFAsyncCallback *pCallback, IUnknown *pState);
STDAPI MFPutWorkItem2(DWORD dwQueue, LONG Priority, IMFAsyncCallback *pCallback, IUnknown *pState);
// The same result may be posted again and again; each post invokes its callback once.
STDAPI MFPutWorkItemEx(DWORD dwQueue, IMFAsyncResult *pResult);
STDAPI MFPutWorkItemEx2(DWORD dwQueue, LONG Priority, IMFAsyncResult *pResult);
// One-shot: the result's callback runs once after hEvent is signalled; post again to wait again.
STDAPI MFPutWaitingWorkItem(HANDLE hEvent, LONG Priority, IMFAsyncResult *pResult, MFWORKITEM_KEY *pKey);
// Runs the callback after |Timeout| milliseconds (Windows callers pass a negative value).
STDAPI MFScheduleWorkItem(IMFAsyncCallback *pCallback, IUnknown *pState, INT64 Timeout, MFWORKITEM_KEY *pKey);
STDAPI MFScheduleWorkItemEx(IMFAsyncResult *pResult, INT64 Timeout, MFWORKITEM_KEY *pKey);
// Cancels a waiting or scheduled item that has not fired; a key that has fired or never existed answers
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND). The cancelled item's references are released without a call.
STDAPI MFCancelWorkItem(MFWORKITEM_KEY Key);

// Private queues: a multithreaded queue of its own, or a serial queue (FIFO, one item at a time) over a parent.
STDAPI MFAllocateWorkQueue(DWORD *pdwWorkQueue);
STDAPI MFAllocateWorkQueueEx(MFASYNC_WORKQUEUE_TYPE WorkQueueType, DWORD *pdwWorkQueue);
STDAPI MFAllocateSerialWorkQueue(DWORD dwWorkQueue, DWORD *pdwWorkQueue);
STDAPI MFLockWorkQueue(DWORD dwWorkQueue);
STDAPI MFUnlockWorkQueue(DWORD dwWorkQueue);
STDAPI MFLockSharedWorkQueue(PCWSTR wszClass, LONG BasePriority, DWORD *pdwTaskId, DWORD *pID);
STDAPI MFGetWorkQueueMMCSSClass(DWORD dwWorkQueueId, LPWSTR pwszClass, DWORD *pcchClass);

// Current time in 100-ns units from a monotonic clock.
STDAPI_(MFTIME) MFGetSystemTime();

// Real-time work-queue deadlines: recorded for inspection, no effect on scheduling.
STDAPI RtwqSetDeadline(DWORD workQueueId, LONGLONG deadlineInHNS, HANDLE *pRequest);
STDAPI RtwqSetDeadline2(DWORD workQueueId, LONGLONG deadlineInHNS, LONGLONG preDeadlineInHNS, HANDLE *pRequest);
STDAPI RtwqCancelDeadline(HANDLE pRequest);
STDAPI RtwqSetLongRunning(DWORD workQueueId, BOOL enable);

// Stand-in helpers for tests and the host.
// Waits until the queue has no pending or running item (for a serial queue, also nothing it has posted
// to its parent). Waiting and scheduled items that have not fired do not count. E_INVALIDARG for an unknown id.
STDAPI OrvexWorkQueueDrain(DWORD dwWorkQueue);
struct OrvexRtwqDeadline
{
    DWORD workQueueId;
    LONGLONG deadlineInHNS;
    LONGLONG preDeadlineInHNS;
    HANDLE request;
};
// Number of deadlines set and not cancelled; copies up to cMax of them (oldest first) when pDeadlines is set.
STDAPI_(DWORD) OrvexRtwqGetDeadlines(OrvexRtwqDeadline *pDeadlines, DWORD cMax);
// Long-running state last set for the queue (FALSE when never set).
STDAPI_(BOOL) OrvexRtwqIsLongRunning(DWORD workQueueId);
// Threads made to wait for waiting work items. Each waits for up to MAXIMUM_WAIT_OBJECTS - 1 items at once and is
// kept, so this is the most items that ever waited at the same time divided by that, rounded up.
STDAPI_(SIZE_T) OrvexWaitingWorkItemThreads();
// A fake clock for the scheduled work items. While it is on, the time-outs of MFScheduleWorkItem(Ex) and
// MFGetSystemTime count fake time, which stands still until OrvexFakeClockAdvance moves it; the items that fall
// due are posted to their callbacks' queues before it returns (OrvexWorkQueueDrain waits for them to run).
// Switching it on starts the fake time at the real time.
STDAPI_(void) OrvexFakeClockEnable(BOOL enable);
STDAPI_(void) OrvexFakeClockAdvance(DWORD milliseconds);
STDAPI_(BOOL) OrvexFakeClockIsOn();
