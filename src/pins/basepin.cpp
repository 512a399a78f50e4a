#include "pins/basepin.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "encoding/mfutils.h"
#include "features/AdvCIExtControl.h"

#include <cstring>
#include <new>

namespace
{

constexpr UINT32 kNominalRange16_235 = 2;
constexpr UINT32 kNominalRange0_255 = 1;
constexpr UINT32 kPrimariesBT2020 = 9;
constexpr UINT32 kTransferHLG = 16;
constexpr UINT32 kChromaCosited = 7;

UINT32 Hi32(UINT64 v)
{
    return static_cast<UINT32>(v >> 32);
}
UINT32 Lo32(UINT64 v)
{
    return static_cast<UINT32>(v);
}

// Integer frames per second, 0 for a missing rate or a zero denominator.
UINT32 IntegerFrameRate(IMFMediaType *pType)
{
    UINT64 rate = 0;
    if (FAILED(pType->GetUINT64(MF_MT_FRAME_RATE, &rate)) || Lo32(rate) == 0)
        return 0;
    return Hi32(rate) / Lo32(rate);
}

bool GetAperture(IMFMediaType *pType, MFVideoArea *pArea)
{
    UINT32 size = 0;
    return SUCCEEDED(pType->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8 *>(pArea), sizeof(*pArea),
                                    &size)) &&
           size == sizeof(*pArea);
}

UINT64 ReadUINT64OrZero(IMFMediaType *pType, REFGUID key)
{
    UINT64 value = 0;
    return SUCCEEDED(pType->GetUINT64(key, &value)) ? value : 0;
}

void ReleaseAll(std::vector<IMFMediaType *> &types)
{
    for (IMFMediaType *type : types)
        type->Release();
    types.clear();
}

} // namespace

CBasePin::CBasePin(UINT32 streamId, IPinOwner *pOwner, CAdvCIExtControl *pExtension)
    : m_pExtension(pExtension), m_streamId(streamId), m_pOwner(pOwner)
{
    if (m_pOwner != nullptr)
        m_pOwner->AddRef();
    InitializeCriticalSection(&m_pinLock);
    if (m_pExtension != nullptr)
        m_p3AControl = m_pExtension->Get3AControl();
}

CBasePin::~CBasePin()
{
    ReleaseAll(m_generalTypes);
    ReleaseAll(m_h264Types);
    ReleaseAll(m_hevcTypes);
    SafeRelease(m_pAttributes);
    SafeRelease(m_pCurrentType);
    SafeRelease(m_pOwner);
    SafeRelease(m_pKsControl);
    DeleteCriticalSection(&m_pinLock);
}

STDMETHODIMP CBasePin::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMFAttributes)
        *ppv = static_cast<IMFAttributes *>(this);
    else if (riid == IID_IKsControl)
        *ppv = static_cast<IKsControl *>(&m_ksFace);
    else
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CBasePin::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

STDMETHODIMP_(ULONG) CBasePin::Release()
{
    const LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CBasePin::Release stream %u destroyed", m_streamId);
        delete this;
    }
    return static_cast<ULONG>(count);
}

#define FORWARD_ATTRIBUTES(call)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (m_pAttributes == nullptr)                                                                                  \
            return E_UNEXPECTED;                                                                                       \
        return m_pAttributes->call;                                                                                    \
    } while (0)

STDMETHODIMP CBasePin::GetItem(REFGUID k, PROPVARIANT *v)
{
    FORWARD_ATTRIBUTES(GetItem(k, v));
}
STDMETHODIMP CBasePin::GetItemType(REFGUID k, MF_ATTRIBUTE_TYPE *t)
{
    FORWARD_ATTRIBUTES(GetItemType(k, t));
}
STDMETHODIMP CBasePin::CompareItem(REFGUID k, REFPROPVARIANT v, BOOL *r)
{
    FORWARD_ATTRIBUTES(CompareItem(k, v, r));
}
STDMETHODIMP CBasePin::Compare(IMFAttributes *t, MF_ATTRIBUTES_MATCH_TYPE m, BOOL *r)
{
    FORWARD_ATTRIBUTES(Compare(t, m, r));
}
STDMETHODIMP CBasePin::GetUINT32(REFGUID k, UINT32 *v)
{
    FORWARD_ATTRIBUTES(GetUINT32(k, v));
}
STDMETHODIMP CBasePin::GetUINT64(REFGUID k, UINT64 *v)
{
    FORWARD_ATTRIBUTES(GetUINT64(k, v));
}
STDMETHODIMP CBasePin::GetDouble(REFGUID k, double *v)
{
    FORWARD_ATTRIBUTES(GetDouble(k, v));
}
STDMETHODIMP CBasePin::GetGUID(REFGUID k, GUID *v)
{
    FORWARD_ATTRIBUTES(GetGUID(k, v));
}
STDMETHODIMP CBasePin::GetStringLength(REFGUID k, UINT32 *l)
{
    FORWARD_ATTRIBUTES(GetStringLength(k, l));
}
STDMETHODIMP CBasePin::GetString(REFGUID k, LPWSTR v, UINT32 n, UINT32 *l)
{
    FORWARD_ATTRIBUTES(GetString(k, v, n, l));
}
STDMETHODIMP CBasePin::GetAllocatedString(REFGUID k, LPWSTR *v, UINT32 *l)
{
    FORWARD_ATTRIBUTES(GetAllocatedString(k, v, l));
}
STDMETHODIMP CBasePin::GetBlobSize(REFGUID k, UINT32 *s)
{
    FORWARD_ATTRIBUTES(GetBlobSize(k, s));
}
STDMETHODIMP CBasePin::GetBlob(REFGUID k, UINT8 *b, UINT32 n, UINT32 *s)
{
    FORWARD_ATTRIBUTES(GetBlob(k, b, n, s));
}
STDMETHODIMP CBasePin::GetAllocatedBlob(REFGUID k, UINT8 **b, UINT32 *s)
{
    FORWARD_ATTRIBUTES(GetAllocatedBlob(k, b, s));
}
STDMETHODIMP CBasePin::GetUnknown(REFGUID k, REFIID riid, LPVOID *ppv)
{
    FORWARD_ATTRIBUTES(GetUnknown(k, riid, ppv));
}
STDMETHODIMP CBasePin::SetItem(REFGUID k, REFPROPVARIANT v)
{
    FORWARD_ATTRIBUTES(SetItem(k, v));
}
STDMETHODIMP CBasePin::DeleteItem(REFGUID k)
{
    FORWARD_ATTRIBUTES(DeleteItem(k));
}
STDMETHODIMP CBasePin::DeleteAllItems()
{
    FORWARD_ATTRIBUTES(DeleteAllItems());
}
STDMETHODIMP CBasePin::SetUINT32(REFGUID k, UINT32 v)
{
    FORWARD_ATTRIBUTES(SetUINT32(k, v));
}
STDMETHODIMP CBasePin::SetUINT64(REFGUID k, UINT64 v)
{
    FORWARD_ATTRIBUTES(SetUINT64(k, v));
}
STDMETHODIMP CBasePin::SetDouble(REFGUID k, double v)
{
    FORWARD_ATTRIBUTES(SetDouble(k, v));
}
STDMETHODIMP CBasePin::SetGUID(REFGUID k, REFGUID v)
{
    FORWARD_ATTRIBUTES(SetGUID(k, v));
}
STDMETHODIMP CBasePin::SetString(REFGUID k, LPCWSTR v)
{
    FORWARD_ATTRIBUTES(SetString(k, v));
}
STDMETHODIMP CBasePin::SetBlob(REFGUID k, const UINT8 *b, UINT32 n)
{
    FORWARD_ATTRIBUTES(SetBlob(k, b, n));
}
STDMETHODIMP CBasePin::SetUnknown(REFGUID k, IUnknown *u)
{
    FORWARD_ATTRIBUTES(SetUnknown(k, u));
}
STDMETHODIMP CBasePin::LockStore()
{
    FORWARD_ATTRIBUTES(LockStore());
}
STDMETHODIMP CBasePin::UnlockStore()
{
    FORWARD_ATTRIBUTES(UnlockStore());
}
STDMETHODIMP CBasePin::GetCount(UINT32 *n)
{
    FORWARD_ATTRIBUTES(GetCount(n));
}
STDMETHODIMP CBasePin::GetItemByIndex(UINT32 i, GUID *k, PROPVARIANT *v)
{
    FORWARD_ATTRIBUTES(GetItemByIndex(i, k, v));
}
STDMETHODIMP CBasePin::CopyAllItems(IMFAttributes *d)
{
    FORWARD_ATTRIBUTES(CopyAllItems(d));
}

#undef FORWARD_ATTRIBUTES

HRESULT CBasePin::GetAttributes(IMFAttributes **ppAttributes)
{
    if (ppAttributes == nullptr)
        return E_INVALIDARG;
    return QueryInterface(IID_PPV_ARGS(ppAttributes));
}

HRESULT CBasePin::Init(UINT32)
{
    return S_OK;
}

HRESULT CBasePin::KsProperty(PKSPROPERTY pProperty, ULONG length, LPVOID pData, ULONG dataLength, ULONG *pBytesReturned)
{
    if (m_pKsControl == nullptr)
        return E_NOTIMPL;
    return m_pKsControl->KsProperty(pProperty, length, pData, dataLength, pBytesReturned);
}

HRESULT CBasePin::KsMethod(PKSMETHOD pMethod, ULONG length, LPVOID pData, ULONG dataLength, ULONG *pBytesReturned)
{
    if (m_pKsControl == nullptr)
        return E_NOTIMPL;
    return m_pKsControl->KsMethod(pMethod, length, pData, dataLength, pBytesReturned);
}

UINT32 CBasePin::IncrementUseCount()
{
    const LONG count = InterlockedIncrement(&m_useCount);
    DmftTrace(DMFT_TRACE_VERBOSE, "CBasePin::IncrementUseCount stream %u count %ld", m_streamId,
              static_cast<long>(count));
    return static_cast<UINT32>(count);
}

UINT32 CBasePin::DecrementUseCount()
{
    // Once the count is down another holder may end the pin at once: nothing of it is read after the decrement.
    const UINT32 streamId = m_streamId;
    const LONG count = InterlockedDecrement(&m_useCount);
    DmftTrace(DMFT_TRACE_VERBOSE, "CBasePin::DecrementUseCount stream %u count %ld", streamId,
              static_cast<long>(count));
    return static_cast<UINT32>(count);
}

void CBasePin::SetInnerAttributes(IMFAttributes *pAttributes)
{
    if (pAttributes != nullptr)
        pAttributes->AddRef();
    SafeRelease(m_pAttributes);
    m_pAttributes = pAttributes;
}

void CBasePin::SetKsControl(IKsControl *pControl)
{
    if (pControl != nullptr)
        pControl->AddRef();
    SafeRelease(m_pKsControl);
    m_pKsControl = pControl;
}

HRESULT CBasePin::AddMediaType(UINT32 *pIndex, IMFMediaType *pType)
{
    if (pType == nullptr)
        return E_INVALIDARG;
    const UINT32 format = MediaTypeToFrameFormat(pType, TRUE);
    if (format == FRAME_FORMAT_YUY2)
        m_yuy2Offered = TRUE;
    const UINT64 frameSize = ReadUINT64OrZero(pType, MF_MT_FRAME_SIZE);
    const UINT32 width = Hi32(frameSize), height = Lo32(frameSize);
    const UINT32 fps = IntegerFrameRate(pType);
    const UINT32 range = format == FRAME_FORMAT_NV12 ? kNominalRange16_235 : kNominalRange0_255;

    bool filtered = false;
    if (format == FRAME_FORMAT_NV12 && fps >= 60 && m_pOwner != nullptr)
    {
        if (width == 3840 && height == 2160 && !m_pOwner->Is4K60Allowed())
            filtered = true;
        else if (width == 1920 && height == 1080 && m_pOwner->IsLegacyCameraProfile() &&
                 !m_pOwner->Is1080pHighFpsAllowed())
            filtered = true;
    }
    HRESULT hr = S_OK;
    if (filtered)
    {
        DmftTrace(DMFT_TRACE_INFO, "CBasePin::AddMediaType stream %u filtered %ux%u at %u fps", m_streamId, width,
                  height, fps);
    }
    else
    {
        hr = pType->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, range);
        if (SUCCEEDED(hr) && format == FRAME_FORMAT_P010)
        {
            hr = pType->SetUINT32(MF_MT_VIDEO_PRIMARIES, kPrimariesBT2020);
            if (SUCCEEDED(hr))
                hr = pType->SetUINT32(MF_MT_TRANSFER_FUNCTION, kTransferHLG);
            if (SUCCEEDED(hr))
                hr = pType->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, kNominalRange16_235);
            if (SUCCEEDED(hr))
                hr = pType->SetUINT32(MF_MT_VIDEO_CHROMA_SITING, kChromaCosited);
        }
        DmftTrace(DMFT_TRACE_VERBOSE, "CBasePin::AddMediaType stream %u %ux%u at %u fps range %u", m_streamId, width,
                  height, fps, range);
        std::vector<IMFMediaType *> &list = TypeListFor(pType);
        if (SUCCEEDED(hr))
        {
            try
            {
                list.push_back(pType);
                pType->AddRef();
            }
            catch (const std::bad_alloc &)
            {
                hr = E_OUTOFMEMORY;
            }
        }
    }
    if (pIndex != nullptr)
        *pIndex = static_cast<UINT32>(m_generalTypes.size()) - 1;
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CBasePin::AddMediaType stream %u failed 0x%08x", m_streamId,
                  static_cast<unsigned>(hr));
    return hr;
}

HRESULT CBasePin::GetMediaTypeByIndex(UINT32 index, IMFMediaType **ppType)
{
    if (ppType == nullptr)
        return E_INVALIDARG;
    if (index >= m_generalTypes.size())
        return MF_E_NO_MORE_TYPES;
    *ppType = m_generalTypes[index];
    (*ppType)->AddRef();
    return S_OK;
}

HRESULT CBasePin::GetAvailableMediaType(UINT32 index, IMFMediaType **ppType)
{
    if (ppType == nullptr)
        return E_INVALIDARG;
    const bool hevc = m_streamId == 1 && m_pOwner != nullptr && m_pOwner->IsHevcStreamOffered();
    const std::vector<IMFMediaType *> &list = hevc ? m_hevcTypes : m_generalTypes;
    if (index >= list.size())
        return MF_E_NO_MORE_TYPES;
    *ppType = list[index];
    (*ppType)->AddRef();
    return S_OK;
}

std::vector<IMFMediaType *> &CBasePin::TypeListFor(IMFMediaType *pType)
{
    GUID subtype = GUID_NULL;
    (void)pType->GetGUID(MF_MT_SUBTYPE, &subtype);
    return subtype == MFVideoFormat_H264 ? m_h264Types : subtype == MFVideoFormat_HEVC ? m_hevcTypes : m_generalTypes;
}

bool CBasePin::GetMediaTypeAt(IMFMediaType *pRequested, IMFMediaType **ppMatch, const UINT32 *size)
{
    if (ppMatch != nullptr)
        *ppMatch = nullptr;
    if (pRequested == nullptr)
        return false;
    constexpr DWORD kAll =
        MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_DATA;
    GUID requestedSubtype = GUID_NULL;
    (void)pRequested->GetGUID(MF_MT_SUBTYPE, &requestedSubtype);
    const UINT64 requestedSize = ReadUINT64OrZero(pRequested, MF_MT_FRAME_SIZE);
    const UINT64 requestedRate = ReadUINT64OrZero(pRequested, MF_MT_FRAME_RATE);
    // A coded type is looked for among the coded types the pin offers, which sit in lists of their own: searching
    // the general list alone would refuse every H.264 or HEVC type the pin hands out.
    for (IMFMediaType *entry : TypeListFor(pRequested))
    {
        bool match = false;
        if (size != nullptr)
        {
            const UINT64 entrySize = ReadUINT64OrZero(entry, MF_MT_FRAME_SIZE);
            MFVideoArea area{};
            match = (Hi32(entrySize) == size[1] && Lo32(entrySize) == size[2]) ||
                    (GetAperture(entry, &area) && area.Area.cx == static_cast<LONG>(size[1]) &&
                     area.Area.cy == static_cast<LONG>(size[2]));
        }
        else
        {
            DWORD flags = 0;
            const HRESULT hr = entry->IsEqual(pRequested, &flags);
            if (FAILED(hr))
                return false;
            if (hr == S_OK || (flags & kAll) == kAll)
                match = true;
            else if ((flags & MF_MEDIATYPE_EQUAL_FORMAT_DATA) == 0)
            {
                GUID subtype = GUID_NULL;
                (void)entry->GetGUID(MF_MT_SUBTYPE, &subtype);
                UINT64 entrySize = ReadUINT64OrZero(entry, MF_MT_FRAME_SIZE);
                MFVideoArea area{};
                if (GetAperture(entry, &area))
                    entrySize = (static_cast<UINT64>(static_cast<UINT32>(area.Area.cx)) << 32) |
                                static_cast<UINT32>(area.Area.cy);
                match = subtype == requestedSubtype && entrySize == requestedSize &&
                        ReadUINT64OrZero(entry, MF_MT_FRAME_RATE) == requestedRate;
            }
        }
        if (match)
        {
            if (ppMatch != nullptr)
            {
                *ppMatch = entry;
                entry->AddRef();
            }
            return true;
        }
    }
    return true;
}

void CBasePin::SetFrameInfo(const FrameFormatInfo &info)
{
    EnterCriticalSection(&m_pinLock);
    m_frameInfo = info;
    LeaveCriticalSection(&m_pinLock);
}

HRESULT CBasePin::getMediaType(IMFMediaType **ppType)
{
    if (ppType == nullptr)
        return E_INVALIDARG;
    EnterCriticalSection(&m_pinLock);
    HRESULT hr = S_OK;
    if (m_pCurrentType == nullptr)
    {
        if (m_generalTypes.empty())
            hr = MF_E_TRANSFORM_TYPE_NOT_SET;
        else
        {
            m_pCurrentType = m_generalTypes.front();
            m_pCurrentType->AddRef();
            DmftTrace(DMFT_TRACE_INFO, "%s,outputpin %d media type is not set, use first default one",
                      "CBasePin::getMediaType", static_cast<int>(m_streamId));
        }
    }
    if (SUCCEEDED(hr))
    {
        *ppType = m_pCurrentType;
        m_pCurrentType->AddRef();
    }
    LeaveCriticalSection(&m_pinLock);
    return hr;
}

HRESULT CBasePin::SetCurrentMediaType(IMFMediaType *pType, IMFMediaType *pStrideSource)
{
    SafeRelease(m_pCurrentType);
    m_pCurrentType = pType;
    if (pType == nullptr)
        return S_OK;
    m_formatId = MediaTypeToFrameFormat(pType, TRUE);
    LONG stride = 0;
    if (SUCCEEDED(GetMediaTypeDefaultStride(pType, &stride)))
        m_defaultStride = stride;
    // A type without a frame size keeps the previous figures, as the output pins' type change does.
    UINT64 frameSize = 0;
    if (SUCCEEDED(pType->GetUINT64(MF_MT_FRAME_SIZE, &frameSize)))
    {
        m_width = Hi32(frameSize);
        m_height = Lo32(frameSize);
    }
    if (pStrideSource != nullptr && SUCCEEDED(GetMediaTypeDefaultStride(pStrideSource, &stride)))
        m_defaultStride = stride;
    return S_OK;
}

void CBasePin::TakeCurrentMediaType(IMFMediaType *pType, IMFMediaType *pStrideSource)
{
    EnterCriticalSection(&m_pinLock);
    SetCurrentMediaType(pType, pStrideSource);
    LeaveCriticalSection(&m_pinLock);
}

HRESULT CBasePin::CreateOutputMediaType(IMFMediaType *pSource, IMFMediaType **ppResult)
{
    if (pSource == nullptr || ppResult == nullptr)
        return E_POINTER;
    *ppResult = nullptr;
    UINT32 stride = 0;
    MFVideoArea area{};
    const bool aperture =
        SUCCEEDED(pSource->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride)) && stride != 0 && GetAperture(pSource, &area);
    ComPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(&type);
    if (SUCCEEDED(hr))
        hr = pSource->CopyAllItems(type.Get());
    if (SUCCEEDED(hr) && aperture)
    {
        const UINT64 width = static_cast<UINT32>(area.Area.cx), height = static_cast<UINT32>(area.Area.cy);
        GUID subtype = GUID_NULL;
        (void)pSource->GetGUID(MF_MT_SUBTYPE, &subtype);
        const UINT64 bpp = subtype == MFVideoFormat_P010 ? 24 : 12;
        const UINT64 rate = ReadUINT64OrZero(pSource, MF_MT_FRAME_RATE);
        if (Lo32(rate) == 0)
            hr = MF_E_INVALIDMEDIATYPE;
        // Large 10-bit types overflow 32 bits: the product is taken in 64 bits and held at the attribute's top.
        const UINT64 bitrate =
            Lo32(rate) == 0 ? 0 : static_cast<UINT64>(Hi32(rate) / Lo32(rate)) * bpp * height * width;
        const UINT64 sampleSize = bpp * height * width / 8;
        if (SUCCEEDED(hr))
            hr = type->SetUINT64(MF_MT_FRAME_SIZE, (width << 32) | height);
        if (SUCCEEDED(hr))
            hr = type->SetUINT32(MF_MT_AVG_BITRATE,
                                 bitrate > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<UINT32>(bitrate));
        if (SUCCEEDED(hr))
            hr = type->SetUINT32(MF_MT_SAMPLE_SIZE, static_cast<UINT32>(sampleSize));
        if (SUCCEEDED(hr))
        {
            type->DeleteItem(MF_MT_MINIMUM_DISPLAY_APERTURE);
            type->DeleteItem(MF_MT_GEOMETRIC_APERTURE);
            type->DeleteItem(MF_MT_PAN_SCAN_APERTURE);
            type->DeleteItem(MF_MT_PAN_SCAN_ENABLED);
        }
    }
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CBasePin::CreateOutputMediaType stream %u failed 0x%08x", m_streamId,
                  static_cast<unsigned>(hr));
        return hr;
    }
    *ppResult = type.Detach();
    return S_OK;
}

IMFMediaType *CBasePin::FindNv12MediaType(UINT32 width, UINT32 height, UINT32 rateNumerator, UINT32 rateDenominator)
{
    if (width == 0 || height == 0 || rateDenominator == 0)
        return nullptr;
    const double wanted = static_cast<double>(rateNumerator) / rateDenominator;
    for (IMFMediaType *entry : m_generalTypes)
    {
        const UINT64 size = ReadUINT64OrZero(entry, MF_MT_FRAME_SIZE);
        const UINT64 rate = ReadUINT64OrZero(entry, MF_MT_FRAME_RATE);
        if (Hi32(size) != width || Lo32(size) != height || MediaTypeToFrameFormat(entry, TRUE) != FRAME_FORMAT_NV12 ||
            Lo32(rate) == 0)
            continue;
        const double diff = static_cast<double>(Hi32(rate)) / Lo32(rate) - wanted;
        if (diff < 1.0 && diff > -1.0)
            return entry;
    }
    return nullptr;
}

IMFMediaType *CBasePin::FindNv12MediaTypeOfSize(IMFMediaType *pModel)
{
    UINT64 size = 0;
    if (pModel == nullptr || FAILED(pModel->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        return nullptr;
    for (IMFMediaType *entry : m_generalTypes)
        if (ReadUINT64OrZero(entry, MF_MT_FRAME_SIZE) == size &&
            MediaTypeToFrameFormat(entry, TRUE) == FRAME_FORMAT_NV12)
            return entry;
    return nullptr;
}

HRESULT CBasePin::ReadFrameMetadata(IMFSample *pSample, FrameMetadataRecord *pRecord)
{
    if (pSample == nullptr || pRecord == nullptr)
        return E_POINTER;
    ComPtr<IMFAttributes> metadata;
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr =
        pSample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr))
        hr = metadata->GetUnknown(MF_CAPTURE_METADATA_FRAME_RAWSTREAM, IID_PPV_ARGS(buffer.ReleaseAndGetAddressOf()));
    BYTE *data = nullptr;
    DWORD length = 0;
    if (SUCCEEDED(hr))
        hr = buffer->Lock(&data, nullptr, &length);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CBasePin::ReadFrameMetadata stream %u failed 0x%08x", m_streamId,
                  static_cast<unsigned>(hr));
        return hr;
    }
    hr = length < 8 ? E_UNEXPECTED : ParseFrameMetadata(data, length, pRecord);
    buffer->Unlock();
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CBasePin::ReadFrameMetadata stream %u failed 0x%08x", m_streamId,
                  static_cast<unsigned>(hr));
    return hr;
}

IspFrameKey FrameSettingsKey(const FrameMetadataRecord &record)
{
    IspFrameKey key = {};
    key.frameNumber = record.frameNumber;
    key.word1 = record.flags;
    key.timeStamp = record.timestamp;
    key.words[0] = static_cast<UINT32>(record.value24);
    key.words[1] = static_cast<UINT32>(record.value24 >> 32);
    key.words[2] = record.word32;
    key.words[3] = record.word40;
    return key;
}

HRESULT ParseFrameMetadata(const BYTE *data, DWORD length, FrameMetadataRecord *pRecord)
{
    if (data == nullptr || pRecord == nullptr)
        return E_POINTER;
    // Every item's size is checked against what is left, so a short or lying item never reads past the buffer.
    DWORD offset = 0;
    DWORD remaining = length;
    while (remaining >= 8)
    {
        UINT32 id = 0, size = 0;
        std::memcpy(&id, data + offset, 4);
        std::memcpy(&size, data + offset + 4, 4);
        if (id == FRAME_METADATA_ITEM_ID)
        {
            if (size < FRAME_METADATA_ITEM_MIN_SIZE || size > remaining)
                return E_FAIL;
            const BYTE *item = data + offset;
            FrameMetadataRecord record{};
            std::memcpy(&record.frameNumber, item + 8, 4);
            std::memcpy(&record.flags, item + 12, 4);
            std::memcpy(&record.timestamp, item + 16, 8);
            std::memcpy(&record.value24, item + 24, 8);
            std::memcpy(&record.word32, item + 32, 4);
            std::memcpy(&record.word40, item + 40, 4);
            *pRecord = record;
            return S_OK;
        }
        if (size == 0 || size > remaining)
            break;
        offset += size;
        remaining -= size;
    }
    return E_FAIL;
}
