// The computational-photography library wrapper: binds "libka_cp64" from the module's folder through its export
// GetCpLibrary and runs the library's HDR and ultra-low-light sessions and merges for still capture. With the
// library absent every session start fails with E_FAIL and the captures deliver their frames unmerged.
#pragma once

#include "features/AccAPI.h"
#include "features/CpLibrary.h"

#include <platform/ks.h>
#include <platform/module.h>

// Three float curves and their sample count, as the 3A library's tone-curve result starts.
struct CpCurveBlock
{
    const float *curves[3];
    UINT32 count;
};

class CAdvCICP
{
  public:
    explicit CAdvCICP(IKsControl *control);
    virtual ~CAdvCICP();
    CAdvCICP(const CAdvCICP &) = delete;
    CAdvCICP &operator=(const CAdvCICP &) = delete;

    IKsControl *GetControl() const
    {
        return m_control;
    }

    // Buffer mode 0: frames in ISP memory (the acceleration channel is opened and handed over); 1: in place.
    HRESULT StartHdrSession(UINT32 width, UINT32 height, const void *tuning, UINT32 bufferMode);
    HRESULT EndHdrSession();
    // The curves are converted first; a failed conversion fails the merge (the library never gets null curves).
    HRESULT MergeHdr(const CpFrameSet *source, CpFrameSet *output, const CpCurveBlock *curves);
    HRESULT StartUllSession(UINT32 width, UINT32 height, const void *tuning, UINT32 bufferMode);
    HRESULT EndUllSession(UINT32 inPlace);
    HRESULT MergeUll(const CpFrameSet *source, CpFrameSet *output, const BYTE parameters[28]);
    // A full-size and an 800 x 600 library image (handles[0], handles[1], the caller's) and the sources' small
    // copies. E_POINTER when an image cannot be made (what was made is destroyed first).
    HRESULT ComposeFrames(INT32 count, CpFrameSet *source, void *handles[2], CpFrameDescriptor *a, CpFrameDescriptor *b,
                          const CpImageDescriptor *frameTemplate);
    // 2048 samples become 1024 (the even ones); each becomes floor(sample * 255 + 0.5) in 16 bits.
    HRESULT ConvertToneCurves(const CpCurveBlock *block);
    void FreeToneCurves();
    HRESULT Deinit();
    HRESULT InitWithoutAcc();

    // The bound table, or null before a successful start.
    const CpLibraryTable *GetTable() const
    {
        return m_table;
    }
    CAccAPI *GetAcc() const
    {
        return m_acc;
    }
    const CpToneCurveSet &GetToneCurves() const
    {
        return m_curveSet;
    }
    bool IsHdrSession() const
    {
        return m_hdrSession != 0;
    }
    bool IsUllSession() const
    {
        return m_ullSession != 0;
    }
    const AccInterfaceBlock &GetInterfaceBlock() const
    {
        return m_accBlock;
    }

    static void CpLogCallback1(const char *format, va_list args);
    static void CpLogCallback2(const char *format, va_list args);
    static void CpLogCallback3(const char *format, va_list args);

  private:
    HRESULT LoadLibraryAndInit(UINT32 threshold, UINT32 bufferMode);
    HRESULT Bind();
    void ReleaseLibraryHandle();

    IKsControl *m_control;
    CAccAPI *m_acc = nullptr;
    AccInterfaceBlock m_accBlock = {};
    AccMemoryCallbacks m_memoryBlock = {};
    CpLogCallbacks m_logBlock = {};
    void *m_libraryHandle = nullptr;
    HMODULE m_module = nullptr;
    const CpLibraryTable *m_table = nullptr;
    UINT32 m_hdrSession = 0;
    CpToneCurveSet m_curveSet = {};
    UINT32 m_curveCapacity = 0;
    void *m_hdrContext = nullptr;
    UINT32 m_ullSession = 0;
    BYTE m_ullParameters[kCpUllParameterBytes] = {};
    void *m_ullContext = nullptr;
    UINT32 m_bufferMode = 0;
};
