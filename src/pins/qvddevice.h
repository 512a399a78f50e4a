// The GPU compute runtime of the display driver, loaded at run time: the system's view of its device, queue and
// surface objects, and the loader that finds it in the display driver's store folder.
#pragma once

#include <platform/d3d11.h>
#include <platform/module.h>
#include <platform/qvdruntime.h>

// The system's interface on the runtime device: slots 0 to 51 forward to fixed runtime slots, slot 52 hands out
// the runtime device. Slots 2, 6 and 8 are the ones the surface cache calls.
struct QvdDevice
{
    virtual INT32 STDMETHODCALLTYPE Op0(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE Op1(QVD_ARGS) = 0;
    virtual INT32 STDMETHODCALLTYPE CreateSurface2D(ID3D11Texture2D *texture, QvdSurface **surface) = 0;
#define QVD_OP(n) virtual INT32 STDMETHODCALLTYPE Op##n(QVD_ARGS) = 0;
    QVD_OP(3) QVD_OP(4) QVD_OP(5) virtual INT32 STDMETHODCALLTYPE DestroySurface(QvdSurface *&surface) = 0;
    QVD_OP(7)
    virtual INT32 STDMETHODCALLTYPE CreateQueue(QvdQueue **queue) = 0;
    QVD_OP(9)
    QVD_OP(10)
    QVD_OP(11)
    QVD_OP(12) QVD_OP(13) QVD_OP(14) QVD_OP(15) QVD_OP(16) QVD_OP(17) QVD_OP(18) QVD_OP(19) QVD_OP(20) QVD_OP(21)
        QVD_OP(22) QVD_OP(23) QVD_OP(24) QVD_OP(25) QVD_OP(26) QVD_OP(27) QVD_OP(28) QVD_OP(29) QVD_OP(30) QVD_OP(31)
            QVD_OP(32) QVD_OP(33) QVD_OP(34) QVD_OP(35) QVD_OP(36) QVD_OP(37) QVD_OP(38) QVD_OP(39) QVD_OP(40)
                QVD_OP(41) QVD_OP(42) QVD_OP(43) QVD_OP(44) QVD_OP(45) QVD_OP(46) QVD_OP(47) QVD_OP(48) QVD_OP(49)
                    QVD_OP(50) QVD_OP(51)
#undef QVD_OP
                        virtual INT32 STDMETHODCALLTYPE GetRuntimeDevice(QvdRuntimeDevice **device) = 0;
};

// Surface format codes of the runtime's interface (Direct3D 9 numbers or FOURCCs) as DXGI formats; 0 otherwise.
UINT32 QvdTranslateFormat(UINT32 code);

class QvdDeviceImpl final : public QvdDevice
{
  public:
    // 0 with a new object; -1 when the runtime cannot be loaded from the display driver's store folder, lacks its
    // entry or refuses the device (nothing stays loaded then).
    static INT32 CreateDx11(QvdDevice **out, UINT32 *version, ID3D11Device *device, UINT32 option);
    // The result of the runtime's destroy entry; 0 for an empty holder. The holder is null afterwards.
    static INT32 Destroy(QvdDevice **holder);
    // True when a display adapter of the vendor has a store folder inside the driver store; the path then holds
    // the folder, a backslash and the library name (empty for an empty folder value).
    bool FindRuntimePath(const WCHAR *libraryName);
    const WCHAR *GetRuntimePath() const
    {
        return m_runtimePath;
    }

    // A device over a runtime device made elsewhere: no library, so Destroy leaves it to its owner's delete.
    explicit QvdDeviceImpl(QvdRuntimeDevice *runtime = nullptr) : m_runtimeDevice(runtime)
    {
    }
    virtual ~QvdDeviceImpl() = default;

    INT32 STDMETHODCALLTYPE Op0(QVD_ARGS) override;
    INT32 STDMETHODCALLTYPE Op1(QVD_ARGS) override;
    INT32 STDMETHODCALLTYPE CreateSurface2D(ID3D11Texture2D *texture, QvdSurface **surface) override;
#define QVD_OP(n) INT32 STDMETHODCALLTYPE Op##n(QVD_ARGS) override;
    QVD_OP(3) QVD_OP(4) QVD_OP(5) INT32 STDMETHODCALLTYPE DestroySurface(QvdSurface *&surface) override;
    QVD_OP(7)
    INT32 STDMETHODCALLTYPE CreateQueue(QvdQueue **queue) override;
    QVD_OP(9)
    QVD_OP(10)
    QVD_OP(11)
    QVD_OP(12) QVD_OP(13) QVD_OP(14) QVD_OP(15) QVD_OP(16) QVD_OP(17) QVD_OP(18) QVD_OP(19) QVD_OP(20) QVD_OP(21)
        QVD_OP(22) QVD_OP(23) QVD_OP(24) QVD_OP(25) QVD_OP(26) QVD_OP(27) QVD_OP(28) QVD_OP(29) QVD_OP(30) QVD_OP(31)
            QVD_OP(32) QVD_OP(33) QVD_OP(34) QVD_OP(35) QVD_OP(36) QVD_OP(37) QVD_OP(38) QVD_OP(39) QVD_OP(40)
                QVD_OP(41) QVD_OP(42) QVD_OP(43) QVD_OP(44) QVD_OP(45) QVD_OP(46) QVD_OP(47) QVD_OP(48) QVD_OP(49)
                    QVD_OP(50) QVD_OP(51)
#undef QVD_OP
                        INT32 STDMETHODCALLTYPE GetRuntimeDevice(QvdRuntimeDevice **device) override;

  private:
    // Runtime slot of a system slot (0 to 51).
    static UINT32 RuntimeSlot(UINT32 slot);
    INT32 Forward(UINT32 slot, UINT_PTR a0, UINT_PTR a1, UINT_PTR a2, UINT_PTR a3, UINT_PTR a4, UINT_PTR a5);

    HMODULE m_module = nullptr;
    QvdRuntimeDevice *m_runtimeDevice = nullptr;
    WCHAR m_runtimePath[MAX_PATH] = {};
};
