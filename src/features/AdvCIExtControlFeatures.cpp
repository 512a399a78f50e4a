// The extension object's feature objects: the face detector and its vision library, built after the controller,
// and the members through which the transform, the pins and the controller reach them.
#include "features/AdvCIExtControl.h"

#include "common/Tracing.h"
#include "common/bytefields.h"
#include "common/librarybinding.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/CpfStore.h"
#include "features/AdvCIFace.h"
#include "features/AdvCIHDR.h"
#include "features/AdvCIObject.h"
#include "features/AdvCITnr7us.h"
#include "features/AdvCIULL.h"
#include "features/AdvCIYoqa.h"
#include "features/FeatureFrameLock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr UINT32 kFolderCapacity = 260;
constexpr UINT32 kPathCapacity = 256;
// The tuning records' face-control entry: flags, maximum faces.
constexpr UINT32 kTuningFaceControlEntry = 0x04;
constexpr UINT32 kFaceControlRecordSize = sizeof(FaceDetectionControl);
} // namespace

HRESULT CAdvCIExtControl::LoadFeatureLibrary(const WCHAR *fileName, HMODULE *module)
{
    *module = nullptr;
    WCHAR folder[kFolderCapacity] = {};
    WCHAR path[kPathCapacity] = {};
    if (!GetSystemModuleFolder(folder, kFolderCapacity) || !JoinLibraryPath(path, kPathCapacity, folder, fileName))
        return E_FAIL;
    // A library that is not there leaves the features without it; that is no error.
    *module = LoadLibraryByFullPath(path);
    return S_OK;
}

HRESULT CAdvCIExtControl::BuildFeatureObjects(IKsControl *pDriver)
{
    CTraceScope scope("CAdvCIExtControl::BuildFeatureObjects");
    // The effects object, with "yoqa.dll" when it is there.
    HRESULT built = S_OK;
    m_pYoqa = new (std::nothrow) CAdvCIYoqa(&built, pDriver);
    if (m_pYoqa == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(built))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIExtControl: effects object 0x%08x", static_cast<unsigned>(built));
        delete m_pYoqa;
        m_pYoqa = nullptr;
    }
    else if (m_hYoqaLibrary == nullptr)
    {
        const HRESULT path = LoadFeatureLibrary(L"yoqa.dll", &m_hYoqaLibrary);
        if (FAILED(path))
            return path;
        if (m_hYoqaLibrary != nullptr && FAILED(m_pYoqa->LoadYoqaLibrary(m_hYoqaLibrary)))
        {
            delete m_pYoqa;
            m_pYoqa = nullptr;
            FreeLibrary(m_hYoqaLibrary);
            m_hYoqaLibrary = nullptr;
        }
    }
    // The camera information block, as the controller keeps it.
    if (m_p3AControl != nullptr && m_pYoqa != nullptr)
    {
        ScopedCriticalSection lock(m_p3AControl->GetMainLock());
        std::memcpy(m_pYoqa->CameraInfo(), &m_p3AControl->GetSensorInfo(),
                    std::min(sizeof(CAdvCISensorInfo), kYoqaCameraInfoBytes));
    }
    if (!AdvCIPassesGateB(m_cameraKind) || m_pYoqa == nullptr)
        return S_OK;

    // The face detector and the object tracker, bound to "rvk64.dll".
    m_pFace = new (std::nothrow) CAdvCIFace(&built, pDriver, m_p3AControl, m_pYoqa);
    if (m_pFace == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(built))
    {
        delete m_pFace;
        m_pFace = nullptr;
    }
    m_pObject = new (std::nothrow) CAdvCIObject(&built, pDriver, m_p3AControl);
    if (m_pObject == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(built))
    {
        delete m_pObject;
        m_pObject = nullptr;
    }
    if (m_pFace == nullptr && m_pObject == nullptr)
        return S_OK;
    const HRESULT path = LoadFeatureLibrary(L"rvk64.dll", &m_hRvkLibrary);
    if (FAILED(path))
        return path;
    HRESULT bound = m_hRvkLibrary != nullptr ? S_OK : E_FAIL;
    if (SUCCEEDED(bound) && m_pFace != nullptr)
        bound = m_pFace->LoadRvkLibrary(m_hRvkLibrary);
    if (SUCCEEDED(bound) && m_pObject != nullptr)
        bound = m_pObject->LoadRvkLibrary(m_hRvkLibrary);
    if (FAILED(bound))
    {
        // The object works on without face detection and tracking.
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCIExtControl: no vision library (0x%08x)", static_cast<unsigned>(bound));
        DestroyFaceObjects();
        return S_OK;
    }
    const TuningRecordSet *records = m_p3AControl != nullptr ? m_p3AControl->GetTuningRecords() : nullptr;
    if (records != nullptr && (records->kindsMask & kTuningFaceControlEntry) != 0)
    {
        FaceDetectionControl control = {};
        control.flags = records->node108[0];
        control.maxFaces = records->node108[1];
        BYTE block[kFaceControlRecordSize];
        std::memcpy(block, &control, sizeof(block));
        (void)UpdateFaceControl(block, 0);
        MergeFaceFlags(control.flags);
    }
    return S_OK;
}

void CAdvCIExtControl::DestroyFaceObjects()
{
    delete m_pFace;
    m_pFace = nullptr;
    delete m_pObject;
    m_pObject = nullptr;
    if (m_hRvkLibrary != nullptr)
        FreeLibrary(m_hRvkLibrary);
    m_hRvkLibrary = nullptr;
}

HRESULT CAdvCIExtControl::BuildTnrSession()
{
    HRESULT built = S_OK;
    m_pTnr7 = new (std::nothrow) CAdvCITnr7us(&built);
    if (m_pTnr7 == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(built))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIExtControl: TNR session 0x%08x", static_cast<unsigned>(built));
        delete m_pTnr7;
        m_pTnr7 = nullptr;
    }
    return built;
}

void CAdvCIExtControl::HandDeviceToFeatures(ID3D11Device *pDevice)
{
    // The TNR session and the effects library render on the application's device.
    if (m_pTnr7 != nullptr)
        (void)m_pTnr7->SetDeviceHandle(pDevice);
    if (m_pYoqa != nullptr)
        (void)m_pYoqa->SetDeviceHandle(pDevice);
}

void CAdvCIExtControl::HandCacheToFeatures(CMediaBufferCache *pCache, const FeatureBufferLockOps *lockOps)
{
    const FeatureBufferCache cache = {pCache, pCache != nullptr ? lockOps : nullptr};
    if (m_pFace != nullptr)
        m_pFace->SetBufferCache(cache);
    if (m_pObject != nullptr)
        m_pObject->SetBufferCache(cache);
}

void CAdvCIExtControl::DestroyFeatureObjects()
{
    DestroyFaceObjects();
    delete m_pTnr7;
    m_pTnr7 = nullptr;
    delete m_pYoqa;
    m_pYoqa = nullptr;
    if (m_hYoqaLibrary != nullptr)
        FreeLibrary(m_hYoqaLibrary);
    m_hYoqaLibrary = nullptr;
}

void CAdvCIExtControl::TakeFaceControl(CAdvCIFace *face)
{
    delete m_pFace;
    m_pFace = face;
}

CAdvCIHDR *CAdvCIExtControl::GetHdrControl() const
{
    return m_p3AControl != nullptr && m_cameraKind != 2 ? m_p3AControl->GetHdrCapture() : nullptr;
}

CAdvCIULL *CAdvCIExtControl::GetUllControl() const
{
    return m_p3AControl != nullptr && m_cameraKind != 2 ? m_p3AControl->GetUllCapture() : nullptr;
}

void CAdvCIExtControl::SetVisionStreamState(UINT32 state)
{
    m_visionStreamState = state;
    ++m_visionStreamChanges;
    if (m_pFace != nullptr)
        (void)m_pFace->SetVisionStreamState(state);
    if (m_pYoqa != nullptr)
        (void)m_pYoqa->SetVisionStreamState(state);
}

void CAdvCIExtControl::SetVisionFrameSize(UINT32 width, UINT32 height)
{
    if (m_pFace != nullptr)
        m_pFace->SetVisionFrameSize(width, height);
    if (m_pYoqa != nullptr)
        (void)m_pYoqa->SetVisionFrameSize(&width, height);
}

HRESULT CAdvCIExtControl::SetVideoConferenceUC()
{
    if (m_pFace != nullptr && m_pYoqa != nullptr)
    {
        (void)m_pFace->SetVideoConferenceUC();
        (void)m_pYoqa->SetVideoConferenceUC();
    }
    return S_OK;
}

HRESULT CAdvCIExtControl::ProcessYoqaFrame(IMFSample *sample, UINT32 pin, INT64 time)
{
    (void)time;
    if (!AdvCIPassesGateC(m_cameraKind))
        return E_NOTIMPL;
    // 1 says the frame went through unprocessed; that is no failure of the frame.
    if (m_pYoqa != nullptr)
        (void)m_pYoqa->ProcessFrame(sample, pin, nullptr);
    return S_OK;
}

bool CAdvCIExtControl::IsObjectTrackingOn() const
{
    return m_pObject != nullptr && m_pObject->GetTrackingState() == 1;
}

UINT32 CAdvCIExtControl::IsFaceDetectionDisabled() const
{
    return m_pFace != nullptr ? m_pFace->GetFdDisabled() : 1;
}

bool CAdvCIExtControl::IsFaceDetectionActive() const
{
    return m_pFace != nullptr && m_pFace->GetReportFlags() != 0;
}

bool CAdvCIExtControl::IsFaceDetectionEnabled() const
{
    return m_pFace != nullptr && (m_pFace->GetPinFlags() & 2) != 0;
}

HRESULT CAdvCIExtControl::RunFaceDetection(IMFSample *sample, const FaceFrameInfo &info)
{
    return RunFaceDetectionEx(sample, info, nullptr);
}

HRESULT CAdvCIExtControl::RunFaceDetectionEx(IMFSample *sample, const FaceFrameInfo &info, const BYTE *vision)
{
    if (!AdvCIPassesGateA(m_cameraKind))
        return E_NOTIMPL;
    HRESULT hr = S_OK;
    if (m_pFace != nullptr && !IsObjectTrackingOn() && m_pFace->GetFdDisabled() == 0)
    {
        hr = m_pFace->RunFaceDetection(sample, info, vision);
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCIExtControl::RunFaceDetection: 0x%08x", static_cast<unsigned>(hr));
            return hr;
        }
    }
    // The tracker runs while face detection is not asked for.
    if (m_pObject != nullptr && (m_pFace == nullptr || m_pFace->GetEnabled() == 0))
    {
        hr = m_pObject->RunObjectTracking(sample, info.preview);
        if (FAILED(hr))
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCIExtControl::RunObjectTracking: 0x%08x", static_cast<unsigned>(hr));
    }
    return hr;
}

bool CAdvCIExtControl::GetFaceResults(std::vector<AdvCIFaceResult> *faces, UINT32 first, UINT32 second)
{
    (void)first;
    (void)second;
    if (m_pFace == nullptr || faces == nullptr)
        return false;
    if (m_p3AControl != nullptr && m_p3AControl->AreFaceReportsSuppressed())
        return true;
    RvkFaceEntry entries[kRvkMaxResults] = {};
    INT32 count = 0;
    // While the effects library runs its own face detection its boxes are the answer, except with preview and record
    // both running (use case 5): the effects then work on the record pin, and the faces are the detector's.
    if (m_pYoqa != nullptr && m_pYoqa->IsFaceSource() && m_pYoqa->GetStreamKind() != kYoqaUseCasePreviewAndRecord)
    {
        if (m_pYoqa->Functions().getFaceResult == nullptr)
            return false;
        count = m_pYoqa->RefreshFaceRects(entries, kRvkMaxResults);
    }
    else
        count = m_pFace->CopyFaces(entries, static_cast<INT32>(kRvkMaxResults));
    for (INT32 i = 0; i < count; ++i)
    {
        const RvkFaceEntry &e = entries[i];
        faces->push_back({0, static_cast<UINT32>(e.left), static_cast<UINT32>(e.right), static_cast<UINT32>(e.top),
                          static_cast<UINT32>(e.bottom), static_cast<UINT32>(e.word16)});
    }
    return true;
}

HRESULT CAdvCIExtControl::SetFlashControl(const BYTE *request)
{
    if (request == nullptr)
        return E_NOTIMPL;
    if ((request[8] & 1) != 0 && m_cameraKind != 2)
    {
        const CAdvCIHDR *hdr = GetHdrControl();
        const CAdvCIULL *ull = GetUllControl();
        if ((hdr != nullptr && hdr->IsCapturing()) || (ull != nullptr && ull->IsActive()))
            return E_FAIL;
    }
    if (m_p3AControl != nullptr)
    {
        ScopedCriticalSection lock(m_p3AControl->GetMainLock());
        (void)m_p3AControl->SetFlashMode(LoadField<UINT64>(request, 8));
    }
    return S_OK;
}

HRESULT CAdvCIExtControl::UpdateFaceControl(const BYTE *block, UINT32 flag)
{
    CTraceScope scope("CAdvCIExtControl::UpdateFaceControl");
    if (block == nullptr)
        return E_POINTER;
    if (!AdvCIPassesGateA(m_cameraKind))
        return E_NOTIMPL;
    if (m_pFace == nullptr || m_pYoqa == nullptr)
        return E_FAIL;
    FaceDetectionControl control;
    std::memcpy(&control, block, sizeof(control));
    (void)m_pYoqa->ChangeFaceControl(&control);
    return m_pFace->ChangeFaceControl(&control, flag);
}

HRESULT CAdvCIExtControl::ApplyStreamFaceControl(UINT32 slot)
{
    const UINT32 platform = CAdvCI3A::GetPlatformCode();
    if ((platform != 13 && platform != 14) || m_pFace == nullptr || m_p3AControl == nullptr)
        return S_FALSE;
    const TuningRecordSet *records = m_p3AControl->GetTuningRecords();
    if (records != nullptr && (records->kindsMask & kTuningFaceControlEntry) != 0)
        return S_FALSE;
    // The tuning's words: video enable, still enable, face count.
    const TuningFaceControlDefaults &tuning = *m_p3AControl->GetFaceControlTuning();
    const bool enabled = slot == 2 ? tuning.values[1] != 0 : (slot == 0 || slot == 1) && tuning.values[0] != 0;
    if (!enabled)
        return S_FALSE;
    FaceDetectionControl control = {};
    control.maxFaces = tuning.values[2];
    const UINT32 flags = m_pFace->GetFeatureFlags();
    control.flags = flags != 0 ? flags : kFaceFlag3A | kFaceFlagReport;
    BYTE block[kFaceControlRecordSize];
    std::memcpy(block, &control, sizeof(block));
    const HRESULT hr = UpdateFaceControl(block, 0);
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCIExtControl::ApplyStreamFaceControl: slot %u, %u faces, flags 0x%x: 0x%08x",
              slot, control.maxFaces, control.flags, static_cast<unsigned>(hr));
    return hr;
}

HRESULT CAdvCIExtControl::SetFaceControlValue(UINT32 value)
{
    if (!AdvCIPassesGateA(m_cameraKind))
        return E_NOTIMPL;
    if (m_pFace == nullptr)
        return E_FAIL;
    return m_pFace->ChangeFaceControlValue(value);
}

HRESULT CAdvCIExtControl::SetObjectControl(const BYTE *block)
{
    if (block == nullptr)
        return E_POINTER;
    if (!AdvCIPassesGateA(m_cameraKind))
        return E_NOTIMPL;
    if (m_pObject == nullptr)
        return E_FAIL;
    ObjectTrackingControl control;
    std::memcpy(&control, block, sizeof(control));
    return m_pObject->ChangeObjectControl(&control);
}

HRESULT CAdvCIExtControl::SetYoqaControls(UINT32 mask, const BYTE *controls)
{
    if (m_pYoqa == nullptr || controls == nullptr)
        return E_INVALIDARG;
    auto word = [controls](UINT32 index) { return LoadField<UINT32>(controls, index * 4); };
    // A clear mask bit applies its control.
    if ((mask & 1) == 0)
        (void)m_pYoqa->UpdateEyegazeCorrection(word(0));
    if ((mask & 6) == 0)
        (void)m_pYoqa->UpdateBackgroundSegmentation(word(1));
    if ((mask & 32) == 0)
        (void)m_pYoqa->UpdateFaceCentering(word(2), word(3));
    if ((mask & 16) == 0)
        (void)m_pYoqa->UpdateFaceBeautify(word(6), word(7));
    return S_OK;
}

void CAdvCIExtControl::MergeFaceFlags(UINT32 mask)
{
    if (m_pFace != nullptr && m_pYoqa != nullptr)
    {
        m_pFace->AddExtraFlags(mask);
        m_pYoqa->AddForcedFaceDetectionFlags(mask);
    }
}

void CAdvCIExtControl::SetPrivacyState(UINT32 on)
{
    if (m_pYoqa != nullptr)
        m_pYoqa->SetControlBits(on != 0 ? kYoqaControlPrivacy : 0, kYoqaControlPrivacy);
}
