// Creation of in-process COM classes by class id. The stand-in's classes register themselves with the table
// when the platform library loads.
#pragma once

#include <platform/com.h>

#ifndef CLSCTX_INPROC_SERVER
#define CLSCTX_INPROC_SERVER 0x1
#endif
#ifndef REGDB_E_CLASSNOTREG
#define REGDB_E_CLASSNOTREG _HRESULT_TYPEDEF_(0x80040154)
#endif
#ifndef CLASS_E_NOAGGREGATION
#define CLASS_E_NOAGGREGATION _HRESULT_TYPEDEF_(0x80040110)
#endif

// REGDB_E_CLASSNOTREG for a class nobody registered or a context without CLSCTX_INPROC_SERVER;
// CLASS_E_NOAGGREGATION for an outer object.
extern "C" ORVEX_PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext,
                                                       REFIID riid, void **ppv);

typedef HRESULT (*OrvexClassCreator)(REFIID riid, void **ppv);
// Registers (or, with a null creator, removes) the creator of a class; tests use it to put a failing class in.
extern "C" ORVEX_PLATFORM_API void OrvexRegisterClass(REFCLSID rclsid, OrvexClassCreator creator);
