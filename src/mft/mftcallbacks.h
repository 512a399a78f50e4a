// Callback objects that bind a work item or a 3A callback to a member operation of their owner.
#pragma once

#include "common/asynccallback.h"
#include "ctrl3a/ClassCallback.h"

#include <platform/mf.h>
#include <platform/sync.h>

// One of the eight callbacks the 3A side is given: calls a member operation of the owner, without a count.
template <class T> class MyClassCallback : public IClassCallback
{
  public:
    typedef HRESULT (T::*CallFn)(void *pArg);

    MyClassCallback(T *pOwner, CallFn fn) : m_pOwner(pOwner), m_pfnCall(fn)
    {
    }
    MyClassCallback(const MyClassCallback &) = delete;
    MyClassCallback &operator=(const MyClassCallback &) = delete;

    HRESULT Call(void *pArg) override
    {
        return (m_pOwner->*m_pfnCall)(pArg);
    }

  private:
    T *m_pOwner;
    CallFn m_pfnCall;
};
