// The object tracker: follows one object whose region comes with the tracking control, through the vision library's
// tracker, on the preview and record frames; reports the tracked box to the driver, hands a smoothed box to the 3A
// controller as its region of interest and can draw the box into the preview. The extension object owns it and
// the library module.
#pragma once

#include "features/FeatureFrameLock.h"
#include "features/RvkLibrary.h"

#include <platform/ks.h>
#include <platform/mf.h>
#include <platform/sync.h>

class CAdvCI3A;

// The private object-tracking control set (also the report's GUID).
// {9325F1BA-39DF-4146-B277-C6D0818ADC44}
constexpr GUID kObjectTrackingControlSet = {
    0x9325F1BA, 0x39DF, 0x4146, {0xB2, 0x77, 0xC6, 0xD0, 0x81, 0x8A, 0xDC, 0x44}};

// The control as the 3A controller receives it; the fields the tracker reads.
struct ObjectTrackingControl
{
    UINT32 objectCount; // 0 stops tracking
    UINT32 word4;
    UINT32 state; // 1 = tracking
    UINT32 word12;
    RvkRegion region;
    UINT32 drawFlag;
};
static_assert(offsetof(ObjectTrackingControl, state) == 8);
static_assert(offsetof(ObjectTrackingControl, region) == 16);
static_assert(offsetof(ObjectTrackingControl, drawFlag) == 32);

#pragma pack(push, 1)
struct ObjectReportEntry
{
    RvkRegion box;
    INT32 reported;
    UINT32 tracked;
};
// Sent to the driver as the data of its report method (id 2 of the face-report set).
struct ObjectTrackingReport
{
    GUID id;
    UINT32 word16;
    UINT32 version;
    BYTE reserved24[476];
    UINT32 maxObjects;
    UINT32 word504;
    UINT32 state;
    INT32 count;
    RvkRegion region;
    UINT32 drawFlag;
    ObjectReportEntry objects[1];
    BYTE reserved560[256];
};
#pragma pack(pop)
static_assert(sizeof(ObjectReportEntry) == 24);
static_assert(sizeof(ObjectTrackingReport) == 816);
static_assert(offsetof(ObjectTrackingReport, maxObjects) == 500);
static_assert(offsetof(ObjectTrackingReport, region) == 516);
static_assert(offsetof(ObjectTrackingReport, objects) == 536);

class CAdvCIObject
{
  public:
    CAdvCIObject(HRESULT *result, IKsControl *control, CAdvCI3A *controller);
    virtual ~CAdvCIObject();
    CAdvCIObject(const CAdvCIObject &) = delete;
    CAdvCIObject &operator=(const CAdvCIObject &) = delete;

    // Binds the tracker's functions from the module the extension object loaded (E_FAIL for a null module or a
    // missing name) and creates the tracker. The module stays the extension object's.
    HRESULT LoadRvkLibrary(HMODULE module);
    HRESULT ChangeObjectControl(const ObjectTrackingControl *control);
    // maxObjects in: the objects asked for; out: as many as the tracker supports.
    HRESULT SetTrackingRegion(const RvkRegion *region, UINT32 *maxObjects);
    // One preview (preview non-zero) or record frame.
    HRESULT RunObjectTracking(IMFSample *sample, UINT32 preview);
    // Keeps the pin's frame geometry (a type without a frame size leaves that pin untracked and returns the read's
    // failure), then stops tracking and tells the driver.
    HRESULT UpdateMediaType(REFGUID category, IMFMediaType *type);
    // The buffer cache GPU frames are copied out through; taken under the object's lock.
    void SetBufferCache(const FeatureBufferCache &cache);
    CMediaBufferCache *GetBufferCache() const
    {
        return m_bufferCache.cache;
    }
    // Puts the last result into the ring; every eighth call compares the ring's average with the smoothed box and
    // takes it when its centre moved more than 20 pixels. True when the smoothed box changed.
    bool SmoothRegion();
    HRESULT SendObjectReport();
    // The box drawn into the frame (already locked); the preview (or record) descriptor's format must be NV12 or YUY2.
    HRESULT DrawObjectRect(const RvkRegion *box, const FaceFrameDescriptor *frame, UINT32 preview);
    // Every result box drawn the same way.
    HRESULT DrawObjectRectsOnImage(const RvkObjectEntry *results, INT32 count, const FaceFrameDescriptor *frame,
                                   UINT32 preview);

    // Read by the extension object without the lock: 1 while tracking.
    UINT32 GetTrackingState() const
    {
        return m_state;
    }
    bool IsBound() const
    {
        return m_module != nullptr;
    }
    UINT32 GetMaxObjects() const
    {
        return m_maxObjects;
    }
    UINT32 GetDrawFlag() const
    {
        return m_drawFlag;
    }
    const RvkRegion &TrackingRegion() const
    {
        return m_region;
    }
    UINT32 IsAddPending() const
    {
        return m_addPending;
    }
    const RvkRegion &SmoothedRegion() const
    {
        return m_smoothed;
    }
    INT32 GetObjectCount() const
    {
        return m_count;
    }
    RvkObjectEntry *Results()
    {
        return m_results;
    }
    const ObjectTrackingReport &Report() const
    {
        return m_report;
    }
    const FaceFrameDescriptor &PreviewDescriptor() const
    {
        return m_preview;
    }
    const FaceFrameDescriptor &RecordDescriptor() const
    {
        return m_record;
    }
    const FaceFrameDescriptor &ImageDescriptor() const
    {
        return m_image;
    }

  private:
    void ClearRegion();
    void StopTracking();

    CRITICAL_SECTION m_lock;
    FeatureBufferCache m_bufferCache;
    CAdvCI3A *m_controller;
    IKsControl *m_control;
    INT32 m_count = 0;
    RvkObjectEntry *m_results = nullptr;
    UINT32 m_state = 0;
    ObjectTrackingReport m_report = {};
    UINT32 m_maxObjects = 1;
    UINT32 m_drawFlag = 0;
    RvkRegion m_region = {-1, -1, -1, -1};
    UINT32 m_addPending = 0;
    RvkRegion m_ring[8] = {};
    RvkRegion m_previous = {};
    RvkRegion m_smoothed = {};
    UINT32 m_ringCounter = 0;
    FaceFrameDescriptor m_preview = {};
    FaceFrameDescriptor m_record = {};
    FaceFrameDescriptor m_image = {};
    HMODULE m_module = nullptr;
    RvkHandle m_tracker = nullptr;
    RvkObjectFunctions m_functions = {};
};
