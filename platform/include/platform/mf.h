// Media Foundation stand-in: attributes, media types, samples and buffers, events, asynchronous results,
// work queues and the transform interfaces of a camera device transform.
#pragma once

#include <platform/mf_async.h>
#include <platform/mf_attributes.h>
#include <platform/mf_dxgi.h>
#include <platform/mf_events.h>
#include <platform/mf_guids.h>
#include <platform/mf_media.h>
#include <platform/mf_transform.h>
#include <platform/propvariant.h>

#ifndef MF_E_UNSUPPORTED_SERVICE
// The guards sit after the includes, so a definition that one of those headers already makes as a
// macro is kept and this one is skipped. #ifndef sees only macros; an enum or constant of the same
// name would not stop the definition here.
#define MF_E_UNSUPPORTED_SERVICE _HRESULT_TYPEDEF_(0xC00D36BA)
#endif
#ifndef MF_E_INVALIDNAME
#define MF_E_INVALIDNAME _HRESULT_TYPEDEF_(0xC00D36BC)
#endif
#ifndef MF_E_NO_SAMPLE_TIMESTAMP
#define MF_E_NO_SAMPLE_TIMESTAMP _HRESULT_TYPEDEF_(0xC00D36C8)
#endif
#ifndef MF_E_NO_SAMPLE_DURATION
#define MF_E_NO_SAMPLE_DURATION _HRESULT_TYPEDEF_(0xC00D36C9)
#endif
#ifndef MF_E_NOT_FOUND
#define MF_E_NOT_FOUND _HRESULT_TYPEDEF_(0xC00D36D5)
#endif
#ifndef MF_E_BAD_STARTUP_VERSION
#define MF_E_BAD_STARTUP_VERSION _HRESULT_TYPEDEF_(0xC00D36E3)
#endif
#ifndef MF_E_PLATFORM_NOT_INITIALIZED
#define MF_E_PLATFORM_NOT_INITIALIZED _HRESULT_TYPEDEF_(0xC00D36B0)
#endif
#ifndef MF_E_UNSUPPORTED_REPRESENTATION
#define MF_E_UNSUPPORTED_REPRESENTATION _HRESULT_TYPEDEF_(0xC00D36B7)
#endif
#ifndef MF_E_TRANSFORM_STREAM_CHANGE
// The top bit is set, so FAILED() is true for this code, yet from a transform's ProcessOutput it
// asks the caller to negotiate a new output type and carry on. Test for it before treating a
// failed result as fatal.
#define MF_E_TRANSFORM_STREAM_CHANGE _HRESULT_TYPEDEF_(0xC00D6D61)
#endif
#ifndef MF_E_INVALID_STATE_TRANSITION
#define MF_E_INVALID_STATE_TRANSITION _HRESULT_TYPEDEF_(0xC00D3E82)
#endif
#ifndef MF_E_END_OF_STREAM
#define MF_E_END_OF_STREAM _HRESULT_TYPEDEF_(0xC00D3E84)
#endif
