/*
 * Follows one object through the vision library and passes its box to the driver, the 3A
 * controller and the preview picture. A control change stores the region and marks it pending; the
 * next frame hands it to the tracker, which then runs on an NV12 copy of the pixels. The raw box
 * goes out in the report, and a ring of recent boxes gives the smoothed one for 3A and drawing.
 * The library has to be bound before a region is set, or the tracker calls are skipped. One
 * critical section guards this state, and nested calls enter it again.
 */
#include "features/AdvCIObject.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIFace.h"
#include "features/FaceOverlay.h"
#include "features/FeatureFrameLock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// The tracker's average box has to move this far (pixels, either axis) before the 3A region follows it.
constexpr INT64 kSmoothingDeadBand = 20;
// The slot index and the divisor of the average both use this value, and m_ring is declared with
// the same 8 entries, so the two have to change together.
constexpr UINT32 kRingSize = 8;

// The cleared region of four -1 values counts as empty, because -1 >= -1 holds on both axes.
bool IsEmptyRegion(const RvkRegion &region)
{
    return region.left >= region.right && region.top >= region.bottom;
}

// The NV12 image the tracker reads: the frame itself, or a YUY2 frame converted (luma from every second byte, the
// chroma pair of every second row).
void ConvertYuy2ToNv12(const BYTE *source, UINT32 pitch, UINT32 width, UINT32 height, BYTE *target)
{
    // The target has no row padding, so the chroma plane starts right after the luma: at byte
    // 307,200 for 640x480.
    BYTE *chroma = target + static_cast<size_t>(width) * height;
    for (UINT32 y = 0; y < height; ++y)
    {
        const BYTE *row = source + static_cast<size_t>(y) * pitch;
        BYTE *luma = target + static_cast<size_t>(y) * width;
        for (UINT32 x = 0; x < width; ++x)
            luma[x] = row[x * 2];
        // NV12 has one chroma row for two luma rows. The chroma of odd rows is dropped, not
        // averaged: row 2 fills chroma row 1 and row 3 adds only luma.
        if ((y & 1) != 0)
            continue;
        BYTE *pairs = chroma + static_cast<size_t>(y / 2) * width;
        // Two pixels share four bytes, Y U Y V. For x = 2 the pair comes from bytes 5 and 7 of the
        // row. The bound keeps an odd width from reading past its last pixel.
        for (UINT32 x = 0; x + 1 < width; x += 2)
        {
            pairs[x] = row[x * 2 + 1];
            pairs[x + 1] = row[x * 2 + 3];
        }
    }
}
} // namespace

// Both pointers are kept without taking a reference, so the control and the controller have to
// outlive this object. The tracker comes later, with LoadRvkLibrary.
CAdvCIObject::CAdvCIObject(HRESULT *result, IKsControl *control, CAdvCI3A *controller)
    : m_controller(controller), m_control(control)
{
    InitializeCriticalSection(&m_lock);
    m_report.id = kObjectTrackingControlSet;
    m_report.version = 2;
    // A failed allocation becomes E_FAIL in the result instead of an exception, and the methods
    // that use the array check it for null.
    m_results = new (std::nothrow) RvkObjectEntry[1]();
    if (result != nullptr)
        *result = m_results != nullptr ? S_OK : E_FAIL;
}

CAdvCIObject::~CAdvCIObject()
{
    EnterCriticalSection(&m_lock);
    if (m_module != nullptr)
    {
        // destroy points into the module, which is not freed here, so the module's owner has to
        // keep it loaded until this destructor is done.
        if (m_functions.destroy != nullptr && m_tracker != nullptr)
            m_functions.destroy(m_tracker);
        m_tracker = nullptr;
        m_module = nullptr;
    }
    delete[] m_results;
    m_results = nullptr;
    m_controller = nullptr;
    m_control = nullptr;
    LeaveCriticalSection(&m_lock);
    DeleteCriticalSection(&m_lock);
}

HRESULT CAdvCIObject::LoadRvkLibrary(HMODULE module)
{
    if (module == nullptr)
        return E_FAIL;
    LibraryBindingRow rows[kRvkObjectFunctionCount];
    RvkObjectRows(&m_functions, rows);
    if (FAILED(BindModuleRows(module, rows, kRvkObjectFunctionCount)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "object tracking: the vision library lacks a tracker function");
        return E_FAIL;
    }
    // Set only after the binding has succeeded, since IsBound reads it as the sign that the
    // tracker functions can be called.
    m_module = module;
    if (m_functions.logDisable != nullptr)
        m_functions.logDisable();
    RvkConfig config = {};
    m_functions.getDefaultConfig(&config);
    // Has to come after the defaults are read, so that create sees these eight bytes as zero.
    std::memset(config.bytes + kRvkConfigClearedOffset, 0, 8);
    // A tracker that is not created keeps a null handle, which every later call checks.
    m_functions.create(&config, &m_tracker);
    return S_OK;
}

// Leaves a region that IsEmptyRegion accepts, which makes RunObjectTracking return before it runs
// the tracker.
void CAdvCIObject::ClearRegion()
{
    m_region = {-1, -1, -1, -1};
}

HRESULT CAdvCIObject::ChangeObjectControl(const ObjectTrackingControl *control)
{
    if (control == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    m_state = control->state;
    HRESULT hr = S_OK;
    if (control->objectCount == 0)
    {
        // Overrides the state just copied: a control with count 0 and state 1 still ends with
        // state 0, and later frames are ignored.
        m_state = 0;
        ClearRegion();
    }
    else if (m_results == nullptr && m_state == 0)
        ClearRegion();
    else
    {
        m_drawFlag = control->drawFlag;
        // The result array has one entry, so a request for 3 objects becomes 1. The setter below
        // may lower it further to what the tracker supports.
        m_maxObjects = std::min<UINT32>(control->objectCount, 1);
        // The lock is re-entered by the region setter.
        hr = SetTrackingRegion(&control->region, &m_maxObjects);
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CAdvCIObject::SetTrackingRegion(const RvkRegion *region, UINT32 *maxObjects)
{
    if (region == nullptr || maxObjects == nullptr)
        return E_FAIL;
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    // A failed reset skips everything below, so the old region and results stay. Without a tracker
    // the result remains S_OK and the region is still stored.
    if (m_functions.reset != nullptr && m_tracker != nullptr)
        hr = ConvertRvkError(m_functions.reset(m_tracker));
    if (SUCCEEDED(hr) && m_functions.getParameters != nullptr && m_functions.setParameters != nullptr &&
        m_tracker != nullptr)
    {
        // The current parameters are read first so that writing them back changes maxObjects
        // alone.
        RvkObjectParameters parameters = {};
        hr = ConvertRvkError(m_functions.getParameters(m_tracker, &parameters));
        if (SUCCEEDED(hr))
        {
            // The limit is read straight from the tracker's memory at a fixed offset, so it
            // depends on the library's own layout. A lowered count goes back through the caller's
            // pointer, which for ChangeObjectControl is m_maxObjects.
            UINT32 supported = 0;
            std::memcpy(&supported, static_cast<const BYTE *>(m_tracker) + kRvkTrackerMaxObjectsOffset,
                        sizeof(supported));
            if (*maxObjects > supported)
                *maxObjects = supported;
            parameters.maxObjects = *maxObjects;
            hr = ConvertRvkError(m_functions.setParameters(m_tracker, &parameters));
        }
    }
    if (SUCCEEDED(hr))
    {
        m_region = *region;
        // Adding the object needs an image, which this call does not have; the next usable frame
        // does it and clears the flag.
        m_addPending = 1;
        // Ring, smoothed box and counter restart together, otherwise boxes of the previous object
        // would enter the new one's average.
        std::memset(m_ring, 0, sizeof(m_ring));
        m_previous = {};
        m_smoothed = {};
        m_ringCounter = 0;
        m_count = 0;
        if (m_results != nullptr)
            *m_results = {};
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

bool CAdvCIObject::SmoothRegion()
{
    if (m_results == nullptr)
        return false;
    // Counting from a new region, the comparison below runs on calls 1, 9, 17 and so on, where the
    // slot is 0. The other seven calls only store their box.
    const UINT32 slot = m_ringCounter % kRingSize;
    m_ring[slot] = {m_results->left, m_results->top, m_results->right, m_results->bottom};
    ++m_ringCounter;
    if (slot != 0)
        return false;
    m_previous = m_smoothed;
    // 64-bit sums, because eight 32-bit coordinates can exceed the range of INT32.
    INT64 sum[4] = {};
    for (const RvkRegion &box : m_ring)
    {
        sum[0] += box.left;
        sum[1] += box.top;
        sum[2] += box.right;
        sum[3] += box.bottom;
    }
    const RvkRegion average = {static_cast<INT32>(sum[0] / kRingSize), static_cast<INT32>(sum[1] / kRingSize),
                               static_cast<INT32>(sum[2] / kRingSize), static_cast<INT32>(sum[3] / kRingSize)};
    // A box from 100 to 200 has its centre at 150. Against a smoothed box from 110 to 140, centre
    // 125, the distance is 25 and the new average is taken; a distance of exactly 20 is not
    // enough. A change of size around the same centre is not noticed.
    const auto centre = [](INT32 a, INT32 b) { return (static_cast<INT64>(a) + b) / 2; };
    const INT64 dx = centre(average.left, average.right) - centre(m_smoothed.left, m_smoothed.right);
    const INT64 dy = centre(average.top, average.bottom) - centre(m_smoothed.top, m_smoothed.bottom);
    if (dx > kSmoothingDeadBand || dx < -kSmoothingDeadBand || dy > kSmoothingDeadBand || dy < -kSmoothingDeadBand)
    {
        m_smoothed = average;
        return true;
    }
    return false;
}

// The callers set the report's state and count beforehand; the rest is filled here from the
// members. This happens before the control is checked, so Report() is current even when E_POINTER
// is returned.
HRESULT CAdvCIObject::SendObjectReport()
{
    m_report.maxObjects = m_maxObjects;
    m_report.word504 = 1;
    m_report.region = m_region;
    m_report.drawFlag = m_drawFlag;
    // Without a result the entry goes out as zeros instead of repeating the box of an earlier
    // report.
    std::memset(m_report.objects, 0, sizeof(m_report.objects));
    // The result array holds one entry, whatever count the library gave.
    if (m_results != nullptr && m_count > 0)
    {
        ObjectReportEntry &entry = m_report.objects[0];
        entry.box = {m_results->left, m_results->top, m_results->right, m_results->bottom};
        entry.reported = m_results->reported;
        entry.tracked = m_results->status == 1 ? 1 : 0;
    }
    if (m_control == nullptr)
        return E_POINTER;
    KSMETHOD method = {};
    method.Set = kFaceReportMethodSet;
    method.Id = kFaceReportMethodId;
    method.Flags = KSMETHOD_TYPE_SEND;
    ULONG returned = 0;
    return m_control->KsMethod(&method, sizeof(method), &m_report, sizeof(m_report), &returned);
}

// The members are cleared before the report is sent, so the driver receives the -1 region and no
// object. The result of sending is ignored, and the tracker itself is reset only when the next
// region is set.
void CAdvCIObject::StopTracking()
{
    m_state = 0;
    m_drawFlag = 0;
    ClearRegion();
    m_count = 0;
    m_report.state = 0;
    m_report.count = 0;
    SendObjectReport();
}

void CAdvCIObject::SetBufferCache(const FeatureBufferCache &cache)
{
    EnterCriticalSection(&m_lock);
    m_bufferCache = cache;
    LeaveCriticalSection(&m_lock);
}

HRESULT CAdvCIObject::UpdateMediaType(REFGUID category, IMFMediaType *type)
{
    if (type == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    FaceFrameDescriptor *frame = nullptr;
    if (IsEqualGUID(category, PINNAME_VIDEO_PREVIEW))
        frame = &m_preview;
    else if (IsEqualGUID(category, PINNAME_VIDEO_CAPTURE))
        frame = &m_record;
    else if (IsEqualGUID(category, PINNAME_IMAGE))
        frame = &m_image;
    // Stays S_FALSE for a category that is none of the three pins.
    HRESULT hr = S_FALSE;
    if (frame != nullptr)
    {
        hr = ReadFeatureFrameGeometry(type, frame);
        if (FAILED(hr))
            DmftTrace(DMFT_TRACE_ERROR, "object tracking: a type without a usable frame size, pin not tracked");
    }
    // Reached for an unknown category and a failed read too, so after any type change a new
    // control has to start tracking again.
    StopTracking();
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CAdvCIObject::DrawObjectRect(const RvkRegion *box, const FaceFrameDescriptor *frame, UINT32 preview)
{
    if (box == nullptr || frame == nullptr)
        return E_POINTER;
    const UINT32 format = (preview != 0 ? m_preview : m_record).frameFormat;
    if (format != kFeatureFrameNv12 && format != kFeatureFrameYuy2)
        return E_UNEXPECTED;
    return DrawObjectBox(box, frame);
}

HRESULT CAdvCIObject::DrawObjectRectsOnImage(const RvkObjectEntry *results, INT32 count,
                                             const FaceFrameDescriptor *frame, UINT32 preview)
{
    if (results == nullptr || frame == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    // Stops at the first failure, with the boxes drawn so far left in the frame. A count of zero
    // or less draws nothing and gives S_OK.
    for (INT32 i = 0; i < count && SUCCEEDED(hr); ++i)
    {
        const RvkRegion box = {results[i].left, results[i].top, results[i].right, results[i].bottom};
        hr = DrawObjectRect(&box, frame, preview);
    }
    return hr;
}

HRESULT CAdvCIObject::RunObjectTracking(IMFSample *sample, UINT32 preview)
{
    EnterCriticalSection(&m_lock);
    // Declared before the frame lock and therefore destroyed after it: on every return the frame
    // is released while the critical section is still held.
    struct Unlock
    {
        CRITICAL_SECTION *lock;
        ~Unlock()
        {
            LeaveCriticalSection(lock);
        }
    } unlock{&m_lock};
    if (sample == nullptr || m_state == 0)
        return S_OK;
    FaceFrameDescriptor &frame = preview != 0 ? m_preview : m_record;
    // A pin whose type gave no frame size is not tracked.
    if (frame.width == 0 || frame.height == 0)
        return S_OK;
    HRESULT hr = S_OK;
    // A GPU frame is copied out through the cache (and back when a box is drawn on it).
    const UINT64 rowsTimes8 = static_cast<UINT64>(frame.height) * (frame.frameFormat == kFeatureFrameYuy2 ? 8 : 12);
    // The row count is passed in eighths. NV12 needs one and a half times its height, so 1080
    // gives 12,960, or 1,620 rows; YUY2 gives 8,640, or 1,080 rows.
    CFeatureFrameLock lock(sample, &hr, m_bufferCache, static_cast<INT32>(frame.defaultStride), frame.height,
                           rowsTimes8, TRUE);
    if (FAILED(hr))
        return hr;
    // Without a pitch from the lock the default stride is used, doubled for YUY2 with its two
    // bytes per pixel: 1920 becomes 3840. A negative pitch ends the call below.
    const LONG pitch =
        lock.Pitch() != 0
            ? lock.Pitch()
            : static_cast<LONG>(frame.frameFormat == kFeatureFrameYuy2 ? frame.defaultStride * 2 : frame.defaultStride);
    if (lock.Data() == nullptr || pitch <= 0)
        return S_OK;
    // frame refers to the member, but this address holds only while the lock lives, until the
    // function returns.
    frame.pixels = reinterpret_cast<UINT64>(lock.Data());
    frame.pitch = static_cast<UINT32>(pitch);
    frame.size = static_cast<UINT32>(std::min<UINT64>(lock.Length(), UINT32_MAX));
    // A buffer shorter than its frame is skipped rather than read past its end.
    if (lock.Length() < OverlayFrameBytes(frame) ||
        (static_cast<UINT64>(frame.height) * frame.pitch * 12) / 8 > UINT32_MAX)
        return S_OK;

    // The tracker gets its own descriptor for the copy, while frame keeps describing the locked
    // buffer that a box is drawn into.
    FaceFrameDescriptor image = {};
    image.width = frame.width;
    image.height = frame.height;
    image.rotation = frame.rotation;
    image.defaultStride = frame.defaultStride;
    image.frameFormat = frame.frameFormat;
    std::unique_ptr<BYTE[]> copy;
    if (frame.frameFormat == kFeatureFrameNv12)
    {
        // The copy keeps the padding of the rows: a pitch of 2048 and a height of 1080 need
        // 3,317,760 bytes.
        const UINT64 size = (static_cast<UINT64>(frame.height) * frame.pitch * 12) / 8;
        // Zeroed: an odd-height frame's buffer may end inside its last chroma row.
        copy.reset(new (std::nothrow) BYTE[size]());
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(copy.get(), lock.Data(), std::min<UINT64>(size, lock.Length()));
        image.size = static_cast<UINT32>(size);
        frame.size = image.size;
        image.pitch = frame.pitch;
        image.libraryFormat = frame.libraryFormat;
    }
    else if (frame.frameFormat == kFeatureFrameYuy2)
    {
        const UINT64 size = (static_cast<UINT64>(frame.width) * frame.height * 3) / 2;
        copy.reset(new (std::nothrow) BYTE[size]);
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        ConvertYuy2ToNv12(lock.Data(), frame.pitch, frame.width, frame.height, copy.get());
        image.size = static_cast<UINT32>(size);
        // The converted rows are packed, so the pitch is the width, whatever the pitch of the
        // source.
        image.pitch = frame.width;
        image.libraryFormat = kRvkFormatNv12;
    }
    image.pixels = reinterpret_cast<UINT64>(copy.get());

    if (m_addPending != 0 && m_functions.addObject != nullptr && m_tracker != nullptr)
    {
        const RvkStatus status = m_functions.addObject(m_tracker, &image, &m_region);
        // Cleared before the status is checked, so a refused object is not offered again with each
        // frame; setting a region arms it again.
        m_addPending = 0;
        if (status != 0)
            return ConvertRvkError(status);
    }
    // No copy means a format that is neither NV12 nor YUY2.
    if (copy == nullptr || IsEmptyRegion(m_region))
        return S_OK;
    if (m_results != nullptr && m_functions.run != nullptr && m_tracker != nullptr)
    {
        const INT32 count = m_functions.run(m_tracker, &image, m_results, static_cast<INT32>(m_maxObjects));
        // The result array holds one entry.
        m_count = std::clamp<INT32>(count, 0, 1);
    }
    if (m_state != 0)
    {
        m_report.state = m_state;
        m_report.count = m_count;
        // The driver gets the raw box before any smoothing. If sending fails, the frame ends here
        // with no 3A update and no drawing.
        hr = SendObjectReport();
        if (FAILED(hr))
            return hr;
        // SmoothRegion also stores the box, so it has to run for every frame that gets here. The
        // controller is told only when it returns true.
        if (m_controller != nullptr && SmoothRegion())
        {
            const INT32 box[4] = {m_smoothed.left, m_smoothed.top, m_smoothed.right, m_smoothed.bottom};
            m_controller->SetObjectRegion(box, preview);
        }
    }
    if (m_state != 0 && m_drawFlag != 0 && preview != 0 &&
        (m_controller == nullptr || !m_controller->IsRoiControlActive()))
    {
        hr = DrawObjectRect(&m_smoothed, &frame, preview);
        // Asks for the changed pixels to be copied back to a GPU frame; frames without a box skip
        // that cost.
        lock.SetWriteBack();
    }
    return hr;
}
