// The GPU TNR7 session of still captures: closed and opened again whenever the still stream is reconfigured.
#pragma once

#include <platform/types.h>

class CAdvCITnr7us
{
  public:
    // Closes the session (flag 1: also for the still path).
    void Closetnr7usbySluvo(UINT32 flag)
    {
        m_open = false;
        m_lastCloseFlag = flag;
        ++m_closes;
    }
    // Opens a new session for the transform.
    void createTnr7usSessionbySlvo(void *transform)
    {
        m_open = true;
        m_owner = transform;
        ++m_opens;
    }
    bool IsOpen() const
    {
        return m_open;
    }
    UINT32 Closes() const
    {
        return m_closes;
    }
    UINT32 Opens() const
    {
        return m_opens;
    }
    UINT32 LastCloseFlag() const
    {
        return m_lastCloseFlag;
    }
    void *Owner() const
    {
        return m_owner;
    }

  private:
    bool m_open = false;
    UINT32 m_lastCloseFlag = 0;
    UINT32 m_closes = 0;
    UINT32 m_opens = 0;
    void *m_owner = nullptr;
};
