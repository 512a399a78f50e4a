// Media helpers shared by the transform, its pins and the use-case layer: frame-format records, the
// transform's own subtypes, stream categories, GUID names, attribute text and the scoped locks.
#pragma once

#include "common/FrameFormatInfo.h"

#include <platform/mf.h>
#include <platform/sync.h>

#include <memory>

// The transform's own subtypes: FOURCC subtypes on the standard base.
inline constexpr GUID MFImageFormat_GR08 = OrvexSubtypeFromFourcc(MAKEFOURCC('G', 'R', '0', '8'));
inline constexpr GUID MFImageFormat_RG08 = OrvexSubtypeFromFourcc(MAKEFOURCC('R', 'G', '0', '8'));
inline constexpr GUID MFImageFormat_BG08 = OrvexSubtypeFromFourcc(MAKEFOURCC('B', 'G', '0', '8'));
inline constexpr GUID MFImageFormat_GB08 = OrvexSubtypeFromFourcc(MAKEFOURCC('G', 'B', '0', '8'));
inline constexpr GUID MFImageFormat_GR10 = OrvexSubtypeFromFourcc(MAKEFOURCC('G', 'R', '1', '0'));
inline constexpr GUID MFImageFormat_RG10 = OrvexSubtypeFromFourcc(MAKEFOURCC('R', 'G', '1', '0'));
inline constexpr GUID MFImageFormat_BG10 = OrvexSubtypeFromFourcc(MAKEFOURCC('B', 'G', '1', '0'));
inline constexpr GUID MFImageFormat_GB10 = OrvexSubtypeFromFourcc(MAKEFOURCC('G', 'B', '1', '0'));
inline constexpr GUID MFImageFormat_ISYSStrure = OrvexSubtypeFromFourcc(MAKEFOURCC('I', 'S', 'Y', 'S'));
inline constexpr GUID MFImageFormat_PDAFStrure = OrvexSubtypeFromFourcc(MAKEFOURCC('P', 'D', 'A', 'F'));
inline constexpr GUID MFImageFormat_YYUV_Format = OrvexSubtypeFromFourcc(MAKEFOURCC('Y', 'Y', 'U', 'V'));

// Stream category of the raw streams (preview, capture and still use the platform's categories).
DEFINE_GUID(DMFT_PIN_CATEGORY_RAW, 0x2172f3c4, 0x205a, 0x4a61, 0x9c, 0x5b, 0x2a, 0xff, 0x7c, 0x84, 0x2e, 0xfa);

// Attributes read by ReadAttributePair and IsAttributeFlagSet.
DEFINE_GUID(DMFT_ATTRIBUTE_PAIR_GUID, 0x03160b7e, 0x1c6f, 0x4db2, 0xad, 0x56, 0xa7, 0xc4, 0x30, 0xf8, 0x23, 0x92);
DEFINE_GUID(DMFT_ATTRIBUTE_PAIR_VALUE, 0x3ce88613, 0x2214, 0x46c3, 0xb4, 0x17, 0x82, 0xf8, 0xa3, 0x13, 0xc9, 0xc3);
DEFINE_GUID(DMFT_ATTRIBUTE_FLAG, 0xb2bfd8c2, 0x01e3, 0x4e29, 0xb2, 0x2f, 0xf1, 0xef, 0x98, 0x94, 0x8a, 0xbc);

// Stream categories: the index is also the output stream id of the pin of that category.
enum : UINT32
{
    STREAM_CATEGORY_PREVIEW = 0,
    STREAM_CATEGORY_CAPTURE = 1,
    STREAM_CATEGORY_STILL = 2,
    STREAM_CATEGORY_RAW = 3,
    STREAM_CATEGORY_IRCAPTURE = 4,
    STREAM_CATEGORY_UNKNOWN = 5,
};

// Fills the record from the type (width, height and frame rate first, then tag, stride and bits per pixel
// by subtype). E_FAIL for a null argument; HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE) for a subtype it does
// not know, with tag, stride and bits zeroed. The record's frame rate stays as preset when the type has none.
HRESULT FillFrameFormatInfo(IMFMediaType *pMediaType, FrameFormatInfo *pInfo);
// The infrared record: "IR16", 16 bits, stride = width rounded up to 32, times 2; MF_E_INVALIDMEDIATYPE (stride
// 0) for a width whose stride does not fit 32 bits.
HRESULT FillIr16FormatInfo(UINT64 frameSize, UINT32 frameRate, FrameFormatInfo *pInfo);

bool IsSupportedVideoSubtype(REFGUID subtype);
// Index 0 to 3 per the category list; any other GUID gives index 5 and E_INVALIDARG.
HRESULT StreamCategoryToIndex(const GUID *pCategory, UINT32 *pIndex);
// "Preview", "Video", "Still", "Raw", "IRCapture" for 0 to 4; null otherwise.
const char *StreamCategoryName(UINT32 index);
// True for the stopped and the disabled state.
bool IsStoppedOrTransient(DeviceStreamState state);

// The platform constant name of a known GUID (or of one of the transform's subtypes); null otherwise.
const char *GetGuidName(REFGUID guid);

// Text of an attribute value (at most 255 characters); empty when the value's type differs from the
// declared one or is not a type it prints. Null when the text cannot be allocated.
std::unique_ptr<char[]> FormatPropVariant(VARTYPE type, const PROPVARIANT &value);
// "MF_MT_SUBTYPE=... : MF_MT_FRAME_SIZE=... : ..." over subtype, frame size, sample size, frame rate and
// default stride, stopping at the first attribute the type lacks. Null when the text cannot be allocated.
std::unique_ptr<char[]> DumpMediaTypeAttributes(IMFMediaType *pMediaType);
// Writes the attribute text with the label to the verbose trace.
void TraceMediaType(IMFMediaType *pMediaType, const char *label);

// The four bytes of a code, low byte first, as terminated text of the caller's own.
struct FourccText
{
    char text[5];
    const char *c_str() const
    {
        return text;
    }
};
FourccText FourccToString(UINT32 code);

HRESULT ReadAttributePair(IUnknown *pObject, GUID *pGuid, UINT32 *pValue);
bool IsAttributeFlagSet(IUnknown *pObject);
// Flag 1 for the stream GUIDs of the raw-capture streams, else 0; E_INVALIDARG for null arguments.
HRESULT IsListedStreamGuid(const GUID *pGuid, UINT32 *pFlag);

// Inside a catch block: the HRESULT of the exception in flight (E_OUTOFMEMORY for no memory, MF_E_INVALIDINDEX for
// an index out of range, E_FAIL otherwise), so container growth fails with a result instead of a throw.
HRESULT HResultFromCurrentException();

// Companions of ScopedCriticalSection: initialise a section (returning it) and delete it.
CRITICAL_SECTION *InitializeScopedCriticalSection(CRITICAL_SECTION *pSection);
void DeleteScopedCriticalSection(CRITICAL_SECTION *pSection);

// Enters the section for the lifetime of the object.
class ScopedCriticalSection
{
  public:
    explicit ScopedCriticalSection(CRITICAL_SECTION *pSection) : m_pSection(pSection)
    {
        EnterCriticalSection(m_pSection);
    }
    ~ScopedCriticalSection()
    {
        LeaveCriticalSection(m_pSection);
    }
    ScopedCriticalSection(const ScopedCriticalSection &) = delete;
    ScopedCriticalSection &operator=(const ScopedCriticalSection &) = delete;

  private:
    CRITICAL_SECTION *m_pSection;
};

// Plain enter and leave of a section; may be left early (before a blocking call) and is left at the
// end of the scope when still held.
class EventLock
{
  public:
    explicit EventLock(CRITICAL_SECTION *pSection) : m_pSection(pSection)
    {
        Lock();
    }
    ~EventLock()
    {
        if (m_held)
            Unlock();
    }
    EventLock(const EventLock &) = delete;
    EventLock &operator=(const EventLock &) = delete;

    void Lock()
    {
        EnterCriticalSection(m_pSection);
        m_held = true;
    }
    void Unlock()
    {
        m_held = false;
        LeaveCriticalSection(m_pSection);
    }

  private:
    CRITICAL_SECTION *m_pSection;
    bool m_held = false;
};
