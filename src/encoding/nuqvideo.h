// Session wrappers: the encoders hold these instead of calling the dispatcher's entries themselves.
// NuqVideoSession owns a session; NuqVideoENCODE and NuqVideoVPP are views of one session's components.
#pragma once

#include "encoding/nuqdispatcher.h"

class NuqVideoSession
{
  public:
    NuqVideoSession() = default;
    NuqVideoSession(const NuqVideoSession &) = delete;
    NuqVideoSession &operator=(const NuqVideoSession &) = delete;
    virtual ~NuqVideoSession()
    {
        if (m_session != nullptr)
            NuqClose(m_session);
        m_session = nullptr;
    }

    virtual nuqStatus Init(nuqIMPL impl, nuqVersion *ver)
    {
        return NuqInit(impl, ver, &m_session);
    }
    virtual nuqStatus InitEx(nuqInitSettings par)
    {
        return NuqInitEx(par, &m_session);
    }
    virtual nuqStatus Close()
    {
        nuqStatus st = NuqClose(m_session);
        m_session = nullptr;
        return st;
    }
    virtual nuqStatus QueryIMPL(nuqIMPL *impl)
    {
        return NuqQueryIMPL(m_session, impl);
    }
    virtual nuqStatus QueryVersion(nuqVersion *version)
    {
        return NuqQueryVersion(m_session, version);
    }
    virtual nuqStatus JoinSession(nuqSession child)
    {
        return NuqJoinSession(m_session, child);
    }
    virtual nuqStatus DisjoinSession()
    {
        return NuqDisjoinSession(m_session);
    }
    virtual nuqStatus CloneSession(nuqSession *clone)
    {
        return NuqCloneSession(m_session, clone);
    }
    virtual nuqStatus SetPriority(nuqPriority priority)
    {
        return NuqSetPriority(m_session, priority);
    }
    virtual nuqStatus GetPriority(nuqPriority *priority)
    {
        return NuqGetPriority(m_session, priority);
    }
    virtual nuqStatus SetBufferAllocator(nuqBufferAllocator *allocator)
    {
        return NuqVideoCORE_SetBufferAllocator(m_session, allocator);
    }
    virtual nuqStatus SetFrameAllocator(nuqFrameAllocator *allocator)
    {
        return NuqVideoCORE_SetFrameAllocator(m_session, allocator);
    }
    virtual nuqStatus SetHandle(nuqHandleType type, nuqHDL hdl)
    {
        return NuqVideoCORE_SetHandle(m_session, type, hdl);
    }
    virtual nuqStatus GetHandle(nuqHandleType type, nuqHDL *hdl)
    {
        return NuqVideoCORE_GetHandle(m_session, type, hdl);
    }
    virtual nuqStatus QueryPlatform(nuqPlatform *platform)
    {
        return NuqVideoCORE_QueryPlatform(m_session, platform);
    }
    virtual nuqStatus SyncOperation(nuqSyncPoint syncp, UINT32 wait)
    {
        return NuqVideoCORE_SyncOperation(m_session, syncp, wait);
    }
    virtual nuqStatus DoWork()
    {
        return NuqDoWork(m_session);
    }
    virtual nuqSession handle()
    {
        return m_session;
    }

  protected:
    nuqSession m_session = nullptr;
};

class NuqVideoENCODE
{
  public:
    explicit NuqVideoENCODE(nuqSession session) : m_session(session)
    {
    }
    NuqVideoENCODE(const NuqVideoENCODE &) = delete;
    NuqVideoENCODE &operator=(const NuqVideoENCODE &) = delete;
    // The runtime's answer (-8 for a component never initialised) does not matter here.
    virtual ~NuqVideoENCODE()
    {
        NuqVideoENCODE_Close(m_session);
    }

    virtual nuqStatus Query(nuqVideoParam *in, nuqVideoParam *out)
    {
        return NuqVideoENCODE_Query(m_session, in, out);
    }
    virtual nuqStatus QueryIOSurf(nuqVideoParam *par, nuqFrameAllocRequest *request)
    {
        return NuqVideoENCODE_QueryIOSurf(m_session, par, request);
    }
    virtual nuqStatus Init(nuqVideoParam *par)
    {
        return NuqVideoENCODE_Init(m_session, par);
    }
    virtual nuqStatus Reset(nuqVideoParam *par)
    {
        return NuqVideoENCODE_Reset(m_session, par);
    }
    virtual nuqStatus Close()
    {
        return NuqVideoENCODE_Close(m_session);
    }
    virtual nuqStatus GetVideoParam(nuqVideoParam *par)
    {
        return NuqVideoENCODE_GetVideoParam(m_session, par);
    }
    virtual nuqStatus GetEncodeStat(nuqEncodeStat *stat)
    {
        return NuqVideoENCODE_GetEncodeStat(m_session, stat);
    }
    virtual nuqStatus EncodeFrameAsync(nuqEncodeCtrl *ctrl, nuqFrameSurface1 *surface, nuqBitstream *bs,
                                       nuqSyncPoint *syncp)
    {
        return NuqVideoENCODE_EncodeFrameAsync(m_session, ctrl, surface, bs, syncp);
    }

  protected:
    nuqSession m_session;
};

class NuqVideoVPP
{
  public:
    explicit NuqVideoVPP(nuqSession session) : m_session(session)
    {
    }
    NuqVideoVPP(const NuqVideoVPP &) = delete;
    NuqVideoVPP &operator=(const NuqVideoVPP &) = delete;
    virtual ~NuqVideoVPP()
    {
        NuqVideoVPP_Close(m_session);
    }

    virtual nuqStatus Query(nuqVideoParam *in, nuqVideoParam *out)
    {
        return NuqVideoVPP_Query(m_session, in, out);
    }
    // request points to two requests: input, then output.
    virtual nuqStatus QueryIOSurf(nuqVideoParam *par, nuqFrameAllocRequest request[2])
    {
        return NuqVideoVPP_QueryIOSurf(m_session, par, request);
    }
    virtual nuqStatus Init(nuqVideoParam *par)
    {
        return NuqVideoVPP_Init(m_session, par);
    }
    virtual nuqStatus Reset(nuqVideoParam *par)
    {
        return NuqVideoVPP_Reset(m_session, par);
    }
    virtual nuqStatus Close()
    {
        return NuqVideoVPP_Close(m_session);
    }
    virtual nuqStatus GetVideoParam(nuqVideoParam *par)
    {
        return NuqVideoVPP_GetVideoParam(m_session, par);
    }
    virtual nuqStatus GetVPPStat(void *stat)
    {
        return NuqVideoVPP_GetVPPStat(m_session, stat);
    }
    virtual nuqStatus RunFrameVPPAsync(nuqFrameSurface1 *in, nuqFrameSurface1 *out, void *aux, nuqSyncPoint *syncp)
    {
        return NuqVideoVPP_RunFrameVPPAsync(m_session, in, out, aux, syncp);
    }
    virtual nuqStatus RunFrameVPPAsyncEx(nuqFrameSurface1 *in, nuqFrameSurface1 *work, nuqFrameSurface1 **out,
                                         nuqSyncPoint *syncp)
    {
        return NuqVideoVPP_RunFrameVPPAsyncEx(m_session, in, work, out, syncp);
    }

  protected:
    nuqSession m_session;
};
