#include "features/RvkLibrary.h"

namespace
{
template <typename T> void **Slot(T *entry)
{
    return reinterpret_cast<void **>(entry);
}
} // namespace

void RvkFaceRows(RvkFaceFunctions *f, LibraryBindingRow (&rows)[kRvkFaceFunctionCount])
{
    const LibraryBindingRow table[kRvkFaceFunctionCount] = {
        {"rvk_face_detection_get_default_config", true, Slot(&f->getDefaultConfig)},
        {"rvk_face_detection_create", true, Slot(&f->faceCreate)},
        {"rvk_eye_detection_create", true, Slot(&f->eyeCreate)},
        {"rvk_smile_detection_create", true, Slot(&f->smileCreate)},
        {"rvk_blink_detection_create", true, Slot(&f->blinkCreate)},
        {"rvk_face_detection_set_parameters", true, Slot(&f->setParameters)},
        {"rvk_face_detection_get_parameters", true, Slot(&f->getParameters)},
        {"rvk_face_detection_default_parameters", true, Slot(&f->defaultParameters)},
        {"rvk_face_detection_run_in_preview", true, Slot(&f->faceRun)},
        {"rvk_eye_detection_run", true, Slot(&f->eyeRun)},
        {"rvk_smile_detection_run_in_preview", true, Slot(&f->smileRun)},
        {"rvk_blink_detection_run", true, Slot(&f->blinkRun)},
        {"rvk_face_detection_reset", true, Slot(&f->faceReset)},
        {"rvk_eye_detection_reset", true, Slot(&f->eyeReset)},
        {"rvk_smile_detection_reset", false, Slot(&f->smileReset)},
        {"rvk_blink_detection_reset", false, Slot(&f->blinkReset)},
        {"rvk_face_detection_destroy", true, Slot(&f->faceDestroy)},
        {"rvk_eye_detection_destroy", true, Slot(&f->eyeDestroy)},
        {"rvk_smile_detection_destroy", true, Slot(&f->smileDestroy)},
        {"rvk_blink_detection_destroy", true, Slot(&f->blinkDestroy)},
        {"rvk_log_disable", false, Slot(&f->logDisable)},
        {"rvk_skin_tone_predict_create", false, Slot(&f->skinCreate)},
        {"rvk_skin_tone_predict_run", false, Slot(&f->skinRun)},
        {"rvk_skin_tone_predict_destroy", false, Slot(&f->skinDestroy)},
        {"rvk_skin_tone_predict", false, Slot(&f->skinPredict)},
        {"rvk_skin_tone_predict_initialize", false, Slot(&f->skinInitialize)},
        {"rvk_skin_tone_predict_finalize", false, Slot(&f->skinFinalize)},
    };
    for (size_t i = 0; i < kRvkFaceFunctionCount; ++i)
        rows[i] = table[i];
}

void RvkObjectRows(RvkObjectFunctions *f, LibraryBindingRow (&rows)[kRvkObjectFunctionCount])
{
    const LibraryBindingRow table[kRvkObjectFunctionCount] = {
        {"rvk_object_tracking_add_object", true, Slot(&f->addObject)},
        {"rvk_object_tracking_create", true, Slot(&f->create)},
        {"rvk_object_tracking_destroy", true, Slot(&f->destroy)},
        {"rvk_object_tracking_get_default_config", true, Slot(&f->getDefaultConfig)},
        {"rvk_object_tracking_get_parameters", true, Slot(&f->getParameters)},
        {"rvk_object_tracking_remove_object", true, Slot(&f->removeObject)},
        {"rvk_object_tracking_reset", true, Slot(&f->reset)},
        {"rvk_object_tracking_run", true, Slot(&f->run)},
        {"rvk_object_tracking_set_parameters", true, Slot(&f->setParameters)},
        {"rvk_log_disable", false, Slot(&f->logDisable)},
    };
    for (size_t i = 0; i < kRvkObjectFunctionCount; ++i)
        rows[i] = table[i];
}

HRESULT ConvertRvkError(RvkStatus status)
{
    switch (status)
    {
    case 0:
        return S_OK;
    case -1:
        return E_FAIL;
    case -2:
        return E_NOTIMPL;
    case -3:
    case -4:
        return E_INVALIDARG;
    case -5:
        return E_UNEXPECTED;
    case -7:
        return E_OUTOFMEMORY;
    case -6:
    case -8:
    case -9:
        // The library's own failure codes pass through as they stand.
        return static_cast<HRESULT>(status);
    default:
        return E_UNEXPECTED;
    }
}
