// The GPU side of the still-capture temporal noise reduction: a session of the GPU imaging-core library into
// which the output pin feeds, per still, the parameters the ISP parameter layer computed for the kernel and the
// input and output textures; and the instance of the GPU TNR7 library. Both libraries are loaded at run time
// from the module's folder and bound by name; without them the session stays closed and the stills go unfiltered.
#pragma once

#include <platform/d3d11.h>
#include <platform/mf.h>
#include <platform/module.h>
#include <platform/sync.h>

#include <cstddef>

// One data item handed to the imaging-core library (72 bytes, built on the stack for each call).
struct KaicDataItem
{
    const char *key;
    const char *feature;
    const void *data;
    INT64 size;
    BYTE zero16[16];
    UINT64 zero48;
    UINT32 zero56;
    BYTE execute; // 1 in execute items, 0 in set-data items
    BYTE zero61[3];
    const KaicDataItem *next;
};
static_assert(sizeof(KaicDataItem) == 72);

// The imaging-core library's entries, in their binding order.
struct KaicBinding
{
    INT32 (*kaic_query_version)(UINT32 *major, UINT32 *minor, UINT32 *build);
    INT32 (*kaic_query_features)(char *buffer, UINT64 *length);
    INT32 (*kaic_startup)();
    INT32 (*kaic_shutdown)();
    INT32 (*kaic_set_loglevel)(INT32 level);
    INT32 (*kaic_create_session)(UINT32 key, const char *feature, const BYTE *options);
    INT32 (*kaic_clear_session)(UINT32 key, const char *feature);
    INT32 (*kaic_close_session)(UINT32 key, const char *feature);
    INT32 (*kaic_pause_feature)(UINT32 key, const char *feature);
    INT32 (*kaic_resume_feature)(UINT32 key, const char *feature);
    INT32 (*kaic_execute)(UINT32 key, const KaicDataItem *output, const KaicDataItem *extra);
    INT32 (*kaic_set_data)(UINT32 key, const KaicDataItem *item);
    INT32 (*kaic_get_data)(UINT32 key, KaicDataItem *item);
    INT32 (*kaic_get_status)(UINT32 key, const char *feature, INT32 *status);
    HMODULE module = nullptr;
};

// The TNR7us parameter record: 85 doubles as the parameter layer writes them.
constexpr size_t kTnr7usRecordBytes = 680;

class CAdvCITnr7us
{
  public:
    explicit CAdvCITnr7us(HRESULT *result = nullptr);
    virtual ~CAdvCITnr7us();
    CAdvCITnr7us(const CAdvCITnr7us &) = delete;
    CAdvCITnr7us &operator=(const CAdvCITnr7us &) = delete;

    // Binds "orvexic" from the module's folder and opens the session under the owner's low 32 bits. 1 when the
    // session is open; 0 when the library or one of its required names is missing (nothing would run).
    UINT32 createTnr7usSessionbySlvo(const void *owner);
    HRESULT Closetnr7usbySluvo(UINT32 close);
    // Binds "tnr7_qvd" and creates its instance on the GPU device: 1 on success, 0 otherwise (null device,
    // library or name missing, or the library's refusal); the caller turns 0 into E_FAIL.
    UINT32 createTnr7usQvdinstance(void *gpuDevice);
    HRESULT destroytnr7(UINT32 destroy);

    // Sends the 20 parameter items of a record (at least kTnr7usRecordBytes). E_FAIL for null; S_OK otherwise,
    // also when no session is bound (then nothing is sent).
    HRESULT SetPalData(const void *record);
    // One execute over the two textures: S_OK when the session ran, S_FALSE when no session is bound (no TNR ran:
    // the output holds nothing of the input), E_POINTER for a missing texture.
    HRESULT SetSourceSurfaces(ID3D11Texture2D *pInput, ID3D11Texture2D *pOutput);
    HRESULT SetNamedData(const void *data, INT32 size, const char *key);
    HRESULT SetDeviceHandle(ID3D11Device *device);
    ID3D11Device *GetDeviceHandle()
    {
        EnterCriticalSection(&m_lock);
        ID3D11Device *device = m_device;
        LeaveCriticalSection(&m_lock);
        return device;
    }
    // Only the record stream counts; an NV12 size change destroys an active GPU instance.
    HRESULT UpdateMediaType(REFGUID category, IMFMediaType *type);
    HRESULT ProcessFrame(IMFSample *frame);

    bool IsActive() const
    {
        return m_active != 0;
    }
    bool IsSessionBound() const
    {
        return m_binding.module != nullptr;
    }
    UINT32 GetSessionKey() const
    {
        return m_sessionKey;
    }
    UINT32 GetWidth() const
    {
        return m_width;
    }
    UINT32 GetHeight() const
    {
        return m_height;
    }

  private:
    void ReleaseBinding();
    void ReleaseQvd();

    UINT32 m_width = 0;
    UINT32 m_height = 0;
    UINT32 m_active = 0;
    CRITICAL_SECTION m_lock;
    ID3D11Device *m_device = nullptr;
    KaicBinding m_binding{};
    UINT32 m_sessionKey = 0;
    const char *m_featureName = "tnr7us_l0";
    // The GPU TNR7 library and its two entries.
    HMODULE m_qvdModule = nullptr;
    bool (*m_createTnrInst)(void *device) = nullptr;
    void (*m_destroyTnrInst)() = nullptr;
};
