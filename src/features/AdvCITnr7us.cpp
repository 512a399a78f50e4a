/*
 * Drives GPU noise reduction through two libraries loaded at run time. Opening a session binds
 * orvexic.dll into a table of function pointers, after which parameters and surfaces are sent to
 * it under a key made from the owner's address; tnr7_qvd.dll creates and destroys an instance on a
 * GPU device instead. Both ways share one active flag. Data and surface calls check their table
 * entry first, so without the library they do nothing. The session has to be closed and the
 * instance destroyed before this object goes, as its destructor only frees the modules.
 */
#include "features/AdvCITnr7us.h"

#include "common/Tracing.h"
#include "common/librarybinding.h"

#include <platform/mf_guids.h>

#include <cstring>
#include <vector>

namespace
{
// Each row is one slot of KaicBinding, in order; the names the session calls are required, the rest optional.
struct KaicRow
{
    const char *name;
    bool required;
};
constexpr KaicRow kKaicRows[] = {
    {"kaic_query_version", true},   {"kaic_query_features", true}, {"kaic_startup", false},
    {"kaic_shutdown", false},       {"kaic_set_loglevel", true},   {"kaic_create_session", true},
    {"kaic_clear_session", false},  {"kaic_close_session", true},  {"kaic_pause_feature", false},
    {"kaic_resume_feature", false}, {"kaic_execute", true},        {"kaic_set_data", true},
    {"kaic_get_data", false},       {"kaic_get_status", false},
};
constexpr size_t kKaicSlots = sizeof(kKaicRows) / sizeof(kKaicRows[0]);
// Ties the table to the structure: 14 rows of 8-byte pointers put the module handle at offset 112.
// A row added without its member, or the reverse, stops the build here.
static_assert(offsetof(KaicBinding, module) == kKaicSlots * sizeof(void *));

// The record's fields in the order they are sent: key suffix, offset, bytes.
struct PalField
{
    const char *key;
    // Counted in bytes from the start of the record given to SetPalData: offset 16 with size 128
    // sends bytes 16 to 143.
    UINT32 offset;
    UINT32 size;
};
constexpr PalField kPalFields[] = {
    {"tnr7us/pal:is_first_frame", 568, 8},
    {"tnr7us/pal:do_update", 576, 8},
    {"tnr7us/pal:tune_sensitivity", 608, 8},
    {"tnr7us/pal:coeffs", 584, 24},
    {"tnr7us/pal:global_protection", 616, 8},
    {"tnr7us/pal:global_protection_inv_num_pixels", 664, 8},
    {"tnr7us/pal:global_protection_sensitivity_lut_values", 624, 24},
    {"tnr7us/pal:global_protection_sensitivity_lut_slopes", 648, 16},
    {"tnr7us/pal:update_limit", 0, 8},
    {"tnr7us/pal:update_coeff", 8, 8},
    {"tnr7us/pal:d_ml", 16, 128},
    {"tnr7us/pal:d_slopes", 144, 128},
    {"tnr7us/pal:d_top", 272, 128},
    {"tnr7us/pal:outofbounds", 400, 128},
    {"tnr7us/pal:radial_start", 528, 8},
    {"tnr7us/pal:radial_coeff", 536, 8},
    {"tnr7us/pal:frame_center_x", 552, 8},
    {"tnr7us/pal:frame_center_y", 544, 8},
    {"tnr7us/pal:r_coeff", 560, 8},
    {"tnr7us/pal:max_recursive_similarity", 672, 8},
};
static_assert(sizeof(kPalFields) / sizeof(kPalFields[0]) == 20);

KaicDataItem MakeItem(const char *key, const char *feature, const void *data, INT64 size, BYTE execute,
                      const KaicDataItem *next)
{
    KaicDataItem item;
    // Clears the fields that are not set below as well. The item stores only pointers, so key,
    // data and next have to stay valid until the library call returns.
    std::memset(&item, 0, sizeof(item));
    item.key = key;
    item.feature = feature;
    item.data = data;
    item.size = size;
    item.execute = execute;
    item.next = next;
    return item;
}

HRESULT BindKaic(KaicBinding *binding)
{
    // The structure is filled as an array of pointers, so row i has to name the function of member
    // i; two swapped rows would call the wrong function.
    void **slots = reinterpret_cast<void **>(binding);
    LibraryBindingRow rows[kKaicSlots];
    for (size_t i = 0; i < kKaicSlots; ++i)
        rows[i] = {kKaicRows[i].name, kKaicRows[i].required, &slots[i]};
    return BindModuleLibrary(L"orvexic.dll", rows, kKaicSlots, &binding->module);
}
} // namespace

CAdvCITnr7us::CAdvCITnr7us(HRESULT *result)
{
    InitializeCriticalSection(&m_lock);
    if (result != nullptr)
        *result = S_OK;
}

CAdvCITnr7us::~CAdvCITnr7us()
{
    // The owners close the session and destroy the GPU instance first; only the modules are this object's.
    ReleaseBinding();
    if (m_qvdModule != nullptr)
        FreeLibrary(m_qvdModule);
    DeleteCriticalSection(&m_lock);
}

void CAdvCITnr7us::ReleaseBinding()
{
    if (m_binding.module != nullptr)
        FreeLibrary(m_binding.module);
    // Empties the table together with the module, so that the null checks elsewhere stop calls
    // into a library that has been freed.
    m_binding = KaicBinding{};
}

UINT32 CAdvCITnr7us::createTnr7usSessionbySlvo(const void *owner)
{
    KaicBinding fresh{};
    if (FAILED(BindKaic(&fresh)))
    {
        // Nothing could run in a session without the library: it is not reported open.
        ReleaseBinding();
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCITnr7us: the imaging-core library is not available, no GPU TNR");
        return 0;
    }
    // A library already loaded keeps the one reference this object holds.
    if (fresh.module == m_binding.module)
        FreeLibrary(fresh.module);
    else
        ReleaseBinding();
    // Also correct when the module was already loaded, because the fresh table then points into
    // that same module.
    m_binding = fresh;
    UINT32 version[3] = {};
    m_binding.kaic_query_version(&version[0], &version[1], &version[2]);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCITnr7us: imaging-core library %u.%u.%u", version[0], version[1], version[2]);
    // The first query, without a buffer, asks for the length and the second fills the text. A
    // length of zero or from 1,048,576 up only skips this trace; the session is still opened.
    UINT64 length = 0;
    m_binding.kaic_query_features(nullptr, &length);
    if (length != 0 && length < (1u << 20))
    {
        std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
        // The library gets a copy of the length, so whatever it writes there cannot move the
        // terminator set below.
        UINT64 filled = length;
        m_binding.kaic_query_features(text.data(), &filled);
        text[static_cast<size_t>(length)] = '\0';
        DmftTrace(DMFT_TRACE_INFO, "CAdvCITnr7us: features %s", text.data());
    }
    // Keeps the low 32 bits of the address: 0x1A2B3C4D0 becomes 0xA2B3C4D0. Closing, data and
    // execute calls use the same key.
    m_sessionKey = static_cast<UINT32>(reinterpret_cast<UINT_PTR>(owner));
    m_binding.kaic_set_loglevel(0);
    BYTE options[24] = {1, 1};
    m_binding.kaic_create_session(m_sessionKey, m_featureName, options);
    m_active = 1;
    return 1;
}

HRESULT CAdvCITnr7us::Closetnr7usbySluvo(UINT32 close)
{
    // Zero leaves the session open. A close keeps the library bound, so the table stays usable for
    // the next session.
    if (close == 0)
        return S_OK;
    if (m_binding.kaic_close_session != nullptr)
        m_binding.kaic_close_session(m_sessionKey, m_featureName);
    m_active = 0;
    return S_OK;
}

UINT32 CAdvCITnr7us::createTnr7usQvdinstance(void *gpuDevice)
{
    if (gpuDevice == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCITnr7us::createTnr7usQvdinstance: no GPU device");
        m_active = 0;
        return 0;
    }
    // The module is loaded once and kept until the destructor, while an instance is created on
    // every call.
    if (m_qvdModule == nullptr)
    {
        const LibraryBindingRow rows[] = {{"create_tnr_inst", true, reinterpret_cast<void **>(&m_createTnrInst)},
                                          {"destroy_tnr_inst", true, reinterpret_cast<void **>(&m_destroyTnrInst)}};
        if (FAILED(BindModuleLibrary(L"tnr7_qvd.dll", rows, 2, &m_qvdModule)))
        {
            m_active = 0;
            return 0;
        }
    }
    const UINT32 result = m_createTnrInst(gpuDevice) ? 1 : 0;
    m_active = result;
    return result;
}

HRESULT CAdvCITnr7us::destroytnr7(UINT32 destroy)
{
    if (destroy == 0)
        return S_OK;
    ReleaseQvd();
    return S_OK;
}

// Takes no lock itself; UpdateMediaType calls it with the lock held. Module and function pointers
// stay, so a later instance needs no new load.
void CAdvCITnr7us::ReleaseQvd()
{
    if (m_destroyTnrInst != nullptr)
        m_destroyTnrInst();
    m_active = 0;
}

HRESULT CAdvCITnr7us::SetNamedData(const void *data, INT32 size, const char *key)
{
    // Without a library the data is dropped and the call still succeeds, so S_OK does not prove
    // that a value arrived.
    if (m_binding.kaic_set_data == nullptr)
        return S_OK;
    const KaicDataItem item = MakeItem(key, m_featureName, data, size, 0, nullptr);
    m_binding.kaic_set_data(m_sessionKey, &item);
    return S_OK;
}

HRESULT CAdvCITnr7us::SetPalData(const void *record)
{
    if (record == nullptr)
        return E_FAIL;
    // The furthest field starts at 672 and takes 8 bytes, so the record has to be at least 680
    // bytes long.
    const BYTE *base = static_cast<const BYTE *>(record);
    for (const PalField &field : kPalFields)
        SetNamedData(base + field.offset, static_cast<INT32>(field.size), field.key);
    return S_OK;
}

HRESULT CAdvCITnr7us::SetSourceSurfaces(ID3D11Texture2D *pInput, ID3D11Texture2D *pOutput)
{
    if (pInput == nullptr || pOutput == nullptr)
        return E_POINTER;
    // S_FALSE tells the caller that nothing was run and the output was not written.
    if (m_binding.kaic_execute == nullptr)
        return S_FALSE;
    const KaicDataItem input = MakeItem("in:source", m_featureName, pInput, 0, 1, nullptr);
    // The output item links to the input item, so the one pointer passed to execute carries both
    // surfaces. All three items live on the stack for the length of the call.
    const KaicDataItem output = MakeItem("out:source", m_featureName, pOutput, 0, 1, &input);
    const KaicDataItem extra = MakeItem(nullptr, m_featureName, nullptr, 0, 1, nullptr);
    m_binding.kaic_execute(m_sessionKey, &output, &extra);
    return S_OK;
}

HRESULT CAdvCITnr7us::SetDeviceHandle(ID3D11Device *device)
{
    EnterCriticalSection(&m_lock);
    if (m_device != nullptr && device != m_device)
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCITnr7us::SetDeviceHandle: another device replaces the stored one");
    m_device = device;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CAdvCITnr7us::UpdateMediaType(REFGUID category, IMFMediaType *type)
{
    // Types of the other pins are ignored and leave the stored size and the instance alone.
    if (!IsEqualGUID(category, PINNAME_VIDEO_CAPTURE))
        return S_OK;
    if (type == nullptr)
        return E_POINTER;
    UINT64 packed = 0;
    if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &packed)))
        return S_FALSE;
    GUID subtype = GUID_NULL;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    const bool nv12 = IsEqualGUID(subtype, MFVideoFormat_NV12);
    // The width is in the upper half: 0x0000078000000438 is 1920 by 1080.
    const UINT32 width = static_cast<UINT32>(packed >> 32), height = static_cast<UINT32>(packed);
    HRESULT hr = S_OK;
    EnterCriticalSection(&m_lock);
    // A type other than NV12 comes in here even at an unchanged size: it releases the instance,
    // stores the size and returns E_INVALIDARG.
    if (!nv12 || width != m_width || height != m_height)
    {
        if (!nv12)
            hr = E_INVALIDARG;
        // A stored width of 0 means no type has been seen yet, so the first one keeps an instance
        // created before it. Later changes destroy it, and the owner has to create another.
        if (m_active != 0 && m_width != 0 && m_destroyTnrInst != nullptr)
            ReleaseQvd();
        m_width = width;
        m_height = height;
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CAdvCITnr7us::ProcessFrame(IMFSample *)
{
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCITnr7us::ProcessFrame");
    return S_OK;
}
