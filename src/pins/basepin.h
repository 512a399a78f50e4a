// The common base of every pin: attribute store and kernel-streaming control faces, offered media types, the
// current type and its figures, and the reader of the driver's per-frame metadata.
#pragma once

#include "common/FrameFormatInfo.h"
#include "ctrl3a/IspSettingsEntry.h"
#include "pins/pinowner.h"

#include <platform/ks.h>
#include <platform/mf.h>
#include <platform/sync.h>

#include <vector>

class CAdvCIExtControl;
class CAdvCI3A;

// Id of the driver's custom per-frame metadata item and the least size that carries the record.
constexpr UINT32 FRAME_METADATA_ITEM_ID = 0x80000000u;
constexpr UINT32 FRAME_METADATA_ITEM_MIN_SIZE = 48;

// Words of the driver's custom metadata item (byte offsets within the item in the comments).
struct FrameMetadataRecord
{
    UINT32 frameNumber; // 8
    UINT32 flags;       // 12
    UINT64 timestamp;   // 16
    UINT64 value24;     // 24
    UINT32 word32;      // 32
    UINT32 word40;      // 40
};

// The frame-settings key of a frame is its whole metadata record: the queue finds the entry by the frame number and
// knows a flash frame by the record's word 32 (the key's seventh word).
IspFrameKey FrameSettingsKey(const FrameMetadataRecord &record);

// Walks the items of a capture-metadata buffer ({u32 id, u32 size incl. header} ...) for the custom item and
// copies its words; E_FAIL when it is missing, shorter than 48 bytes or runs past the buffer (record untouched).
HRESULT ParseFrameMetadata(const BYTE *data, DWORD length, FrameMetadataRecord *pRecord);

class CBasePin : public IMFAttributes
{
  public:
    CBasePin(UINT32 streamId, IPinOwner *pOwner, CAdvCIExtControl *pExtension);
    CBasePin(const CBasePin &) = delete;
    CBasePin &operator=(const CBasePin &) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMFAttributes, forwarded to the inner store.
    STDMETHODIMP GetItem(REFGUID guidKey, PROPVARIANT *pValue) override;
    STDMETHODIMP GetItemType(REFGUID guidKey, MF_ATTRIBUTE_TYPE *pType) override;
    STDMETHODIMP CompareItem(REFGUID guidKey, REFPROPVARIANT Value, BOOL *pbResult) override;
    STDMETHODIMP Compare(IMFAttributes *pTheirs, MF_ATTRIBUTES_MATCH_TYPE MatchType, BOOL *pbResult) override;
    STDMETHODIMP GetUINT32(REFGUID guidKey, UINT32 *punValue) override;
    STDMETHODIMP GetUINT64(REFGUID guidKey, UINT64 *punValue) override;
    STDMETHODIMP GetDouble(REFGUID guidKey, double *pfValue) override;
    STDMETHODIMP GetGUID(REFGUID guidKey, GUID *pguidValue) override;
    STDMETHODIMP GetStringLength(REFGUID guidKey, UINT32 *pcchLength) override;
    STDMETHODIMP GetString(REFGUID guidKey, LPWSTR pwszValue, UINT32 cchBufSize, UINT32 *pcchLength) override;
    STDMETHODIMP GetAllocatedString(REFGUID guidKey, LPWSTR *ppwszValue, UINT32 *pcchLength) override;
    STDMETHODIMP GetBlobSize(REFGUID guidKey, UINT32 *pcbBlobSize) override;
    STDMETHODIMP GetBlob(REFGUID guidKey, UINT8 *pBuf, UINT32 cbBufSize, UINT32 *pcbBlobSize) override;
    STDMETHODIMP GetAllocatedBlob(REFGUID guidKey, UINT8 **ppBuf, UINT32 *pcbSize) override;
    STDMETHODIMP GetUnknown(REFGUID guidKey, REFIID riid, LPVOID *ppv) override;
    STDMETHODIMP SetItem(REFGUID guidKey, REFPROPVARIANT Value) override;
    STDMETHODIMP DeleteItem(REFGUID guidKey) override;
    STDMETHODIMP DeleteAllItems() override;
    STDMETHODIMP SetUINT32(REFGUID guidKey, UINT32 unValue) override;
    STDMETHODIMP SetUINT64(REFGUID guidKey, UINT64 unValue) override;
    STDMETHODIMP SetDouble(REFGUID guidKey, double fValue) override;
    STDMETHODIMP SetGUID(REFGUID guidKey, REFGUID guidValue) override;
    STDMETHODIMP SetString(REFGUID guidKey, LPCWSTR wszValue) override;
    STDMETHODIMP SetBlob(REFGUID guidKey, const UINT8 *pBuf, UINT32 cbBufSize) override;
    STDMETHODIMP SetUnknown(REFGUID guidKey, IUnknown *pUnknown) override;
    STDMETHODIMP LockStore() override;
    STDMETHODIMP UnlockStore() override;
    STDMETHODIMP GetCount(UINT32 *pcItems) override;
    STDMETHODIMP GetItemByIndex(UINT32 unIndex, GUID *pguidKey, PROPVARIANT *pValue) override;
    STDMETHODIMP CopyAllItems(IMFAttributes *pDest) override;

    // Pin slots.
    virtual ~CBasePin();
    virtual UINT32 GetState() = 0;
    virtual UINT32 SetState(UINT32 state) = 0;
    virtual HRESULT GetAttributes(IMFAttributes **ppAttributes);
    virtual HRESULT Init(UINT32 parentQueue);

    // The IKsControl face.
    virtual HRESULT KsProperty(PKSPROPERTY pProperty, ULONG length, LPVOID pData, ULONG dataLength,
                               ULONG *pBytesReturned);
    virtual HRESULT KsMethod(PKSMETHOD pMethod, ULONG length, LPVOID pData, ULONG dataLength, ULONG *pBytesReturned);

    UINT32 IncrementUseCount();
    UINT32 DecrementUseCount();

    // Media types.
    HRESULT AddMediaType(UINT32 *pIndex, IMFMediaType *pType);
    HRESULT GetMediaTypeByIndex(UINT32 index, IMFMediaType **ppType);
    HRESULT GetAvailableMediaType(UINT32 index, IMFMediaType **ppType);
    // size: null, or three words of which the second and third are a width and a height (sizes compared only).
    bool GetMediaTypeAt(IMFMediaType *pRequested, IMFMediaType **ppMatch, const UINT32 *size);
    HRESULT getMediaType(IMFMediaType **ppType);
    // Takes over the caller's reference on pType.
    HRESULT SetCurrentMediaType(IMFMediaType *pType, IMFMediaType *pStrideSource);
    // SetCurrentMediaType under the pin lock: the pin takes the caller's reference on the type (null clears it).
    void TakeCurrentMediaType(IMFMediaType *pType, IMFMediaType *pStrideSource);
    HRESULT CreateOutputMediaType(IMFMediaType *pSource, IMFMediaType **ppResult);
    IMFMediaType *FindNv12MediaType(UINT32 width, UINT32 height, UINT32 rateNumerator, UINT32 rateDenominator);
    IMFMediaType *FindNv12MediaTypeOfSize(IMFMediaType *pModel);

    // Frames.
    HRESULT ReadFrameMetadata(IMFSample *pSample, FrameMetadataRecord *pRecord);

    // The frame-format record of the pin: a raw pin's from its current type, an output pin's the one its last
    // output state change matched.
    const FrameFormatInfo &GetFrameInfo() const
    {
        return m_frameInfo;
    }
    void SetFrameInfo(const FrameFormatInfo &info);
    UINT32 GetStreamId() const
    {
        return m_streamId;
    }
    UINT32 GetWidth() const
    {
        return m_width;
    }
    UINT32 GetHeight() const
    {
        return m_height;
    }
    LONG GetDefaultStride() const
    {
        return m_defaultStride;
    }
    UINT32 GetFormatId() const
    {
        return m_formatId;
    }
    BOOL IsYuy2Offered() const
    {
        return m_yuy2Offered;
    }
    CAdvCI3A *Get3AControl() const
    {
        return m_p3AControl;
    }
    IPinOwner *GetOwner() const
    {
        return m_pOwner;
    }
    size_t GetGeneralTypeCount() const
    {
        return m_generalTypes.size();
    }
    size_t GetH264TypeCount() const
    {
        return m_h264Types.size();
    }
    size_t GetHevcTypeCount() const
    {
        return m_hevcTypes.size();
    }

  protected:
    // The list a type of this subtype belongs to: H.264, HEVC or the general one.
    std::vector<IMFMediaType *> &TypeListFor(IMFMediaType *pType);
    // Replaces the inner store (reference added) and the KS control (reference added).
    void SetInnerAttributes(IMFAttributes *pAttributes);
    void SetKsControl(IKsControl *pControl);
    IMFAttributes *GetInnerAttributes() const
    {
        return m_pAttributes;
    }

    CRITICAL_SECTION m_pinLock;
    IMFMediaType *m_pCurrentType = nullptr;
    FrameFormatInfo m_frameInfo{};
    UINT32 m_width = 0;
    UINT32 m_height = 0;
    LONG m_defaultStride = 0;
    UINT32 m_formatId = 0;
    CAdvCIExtControl *m_pExtension;

  private:
    class KsFace final : public IKsControl
    {
      public:
        explicit KsFace(CBasePin *pPin) : m_pPin(pPin)
        {
        }
        STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
        {
            return m_pPin->QueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override
        {
            return m_pPin->AddRef();
        }
        STDMETHODIMP_(ULONG) Release() override
        {
            return m_pPin->Release();
        }
        STDMETHODIMP KsProperty(PKSPROPERTY p, ULONG l, LPVOID d, ULONG dl, ULONG *r) override
        {
            return m_pPin->KsProperty(p, l, d, dl, r);
        }
        STDMETHODIMP KsMethod(PKSMETHOD p, ULONG l, LPVOID d, ULONG dl, ULONG *r) override
        {
            return m_pPin->KsMethod(p, l, d, dl, r);
        }
        STDMETHODIMP KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
        {
            return S_OK;
        }

      private:
        CBasePin *m_pPin;
    };

    std::vector<IMFMediaType *> m_generalTypes;
    std::vector<IMFMediaType *> m_h264Types;
    std::vector<IMFMediaType *> m_hevcTypes;
    IMFAttributes *m_pAttributes = nullptr;
    IKsControl *m_pKsControl = nullptr;
    BOOL m_yuy2Offered = FALSE;
    const UINT32 m_streamId;
    IPinOwner *m_pOwner;
    CAdvCI3A *m_p3AControl = nullptr;
    LONG m_refCount = 0;
    LONG m_useCount = 1;
    KsFace m_ksFace{this};
};
