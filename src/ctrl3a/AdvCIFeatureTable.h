// The camera-feature objects the 3A controller creates (HID motion sensors, computational photography, HDR,
// ultra-low light) live above the 3A side; it reaches them only through this table, which the features fill.
#pragma once

#include <platform/ks.h>
#include <platform/types.h>

class CAdvCI3A;
class CHIDSensorService;
class CAdvCICP;
class CAdvCIHDR;
class CAdvCIULL;

struct AdvCIFeatureTable
{
    // Each creator answers null when the object cannot be made.
    CHIDSensorService *(*createHidSensorService)(UINT32 sampleInterval);
    // Stops the sensors and destroys the service.
    void (*destroyHidSensorService)(CHIDSensorService *service);
    CAdvCICP *(*createCP)(IKsControl *control);
    void (*destroyCP)(CAdvCICP *cp);
    CAdvCIHDR *(*createHDR)(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller);
    void (*destroyHDR)(CAdvCIHDR *hdr);
    UINT32 (*getHdrBusy)(CAdvCIHDR *hdr);
    CAdvCIULL *(*createULL)(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller);
    void (*destroyULL)(CAdvCIULL *ull);
    UINT32 (*getUllCaptureWord)(CAdvCIULL *ull);
    // The per-frame step: whether an HDR capture has started (its frames repeat the last results).
    bool (*isHdrCaptureStarted)(CAdvCIHDR *hdr);
};

// Null until the features register; a controller started without them cannot make its feature objects.
void SetAdvCIFeatureTable(const AdvCIFeatureTable *table);
const AdvCIFeatureTable *GetAdvCIFeatureTable();
