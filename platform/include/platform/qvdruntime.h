// The display driver's GPU compute runtime ("ogfx11qvdrt64.dll"), loaded at run time: its entries and the
// objects they hand out. Each object is one table of operations; the runtime's own arguments pass through with
// their full width.
#pragma once

#include <platform/d3d11.h>

// Arguments of a forwarded runtime operation, passed on with their full width.
#define QVD_ARGS UINT_PTR a0, UINT_PTR a1, UINT_PTR a2, UINT_PTR a3, UINT_PTR a4, UINT_PTR a5

// A runtime 2-D surface.
struct QvdSurface
{
    virtual INT32 STDMETHODCALLTYPE GetIndex(UINT32 *index) = 0;
};

// A runtime queue; slots 10 and 11 copy between system memory and a surface, honouring the row stride. Option 1
// blocks until the copy is done.
struct QvdQueue
{
    virtual INT32 STDMETHODCALLTYPE Slot0(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Slot1(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Slot2(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Slot3(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Slot4(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Slot5(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Slot6(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Slot7(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Slot8(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Slot9(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE CopySystemToSurface(QvdSurface *surface, const BYTE *memory, UINT32 rowBytes,
                                                        UINT32 rows, UINT32 option, HANDLE event) = 0;
    virtual INT32 STDMETHODCALLTYPE CopySurfaceToSystem(QvdSurface *surface, BYTE *memory, UINT32 rowBytes, UINT32 rows,
                                                        UINT32 option, HANDLE event) = 0;
};

// The runtime's device object: 53 operations with the runtime's own arguments.
struct QvdRuntimeDevice
{
#define QVD_RUNTIME_SLOT(n) virtual INT32 STDMETHODCALLTYPE Slot##n(QVD_ARGS) = 0;
    QVD_RUNTIME_SLOT(0)
    QVD_RUNTIME_SLOT(1) QVD_RUNTIME_SLOT(2) QVD_RUNTIME_SLOT(3) QVD_RUNTIME_SLOT(4) QVD_RUNTIME_SLOT(5)
        QVD_RUNTIME_SLOT(6) QVD_RUNTIME_SLOT(7) QVD_RUNTIME_SLOT(8) QVD_RUNTIME_SLOT(9) QVD_RUNTIME_SLOT(10)
            QVD_RUNTIME_SLOT(11) QVD_RUNTIME_SLOT(12) QVD_RUNTIME_SLOT(13) QVD_RUNTIME_SLOT(14) QVD_RUNTIME_SLOT(15)
                QVD_RUNTIME_SLOT(16) QVD_RUNTIME_SLOT(17) QVD_RUNTIME_SLOT(18) QVD_RUNTIME_SLOT(19) QVD_RUNTIME_SLOT(20)
                    QVD_RUNTIME_SLOT(21) QVD_RUNTIME_SLOT(22) QVD_RUNTIME_SLOT(23) QVD_RUNTIME_SLOT(24)
                        QVD_RUNTIME_SLOT(25) QVD_RUNTIME_SLOT(26) QVD_RUNTIME_SLOT(27) QVD_RUNTIME_SLOT(28)
                            QVD_RUNTIME_SLOT(29) QVD_RUNTIME_SLOT(30) QVD_RUNTIME_SLOT(31) QVD_RUNTIME_SLOT(32)
                                QVD_RUNTIME_SLOT(33) QVD_RUNTIME_SLOT(34) QVD_RUNTIME_SLOT(35) QVD_RUNTIME_SLOT(36)
                                    QVD_RUNTIME_SLOT(37) QVD_RUNTIME_SLOT(38) QVD_RUNTIME_SLOT(39) QVD_RUNTIME_SLOT(40)
                                        QVD_RUNTIME_SLOT(41) QVD_RUNTIME_SLOT(42) QVD_RUNTIME_SLOT(43)
                                            QVD_RUNTIME_SLOT(44) QVD_RUNTIME_SLOT(45) QVD_RUNTIME_SLOT(46)
                                                QVD_RUNTIME_SLOT(47) QVD_RUNTIME_SLOT(48) QVD_RUNTIME_SLOT(49)
                                                    QVD_RUNTIME_SLOT(50) QVD_RUNTIME_SLOT(51) QVD_RUNTIME_SLOT(52)
#undef QVD_RUNTIME_SLOT
};

// The runtime library's name and entries.
inline constexpr WCHAR QVD_RUNTIME_LIBRARY[] = L"ogfx11qvdrt64.dll";
typedef INT32 (*PFN_CreateQvdDeviceEx)(QvdRuntimeDevice **target, UINT32 *version, ID3D11Device *device, UINT32 option);
typedef INT32 (*PFN_DestroyQvdDevice)(QvdRuntimeDevice **target);
