#include "features/FeatureFrameLock.h"

CFeatureFrameLock::CFeatureFrameLock(IMFSample *sample, HRESULT *result)
{
    if (sample == nullptr)
    {
        *result = E_POINTER;
        return;
    }
    *result = sample->GetBufferByIndex(0, m_buffer.GetAddressOf());
    if (FAILED(*result))
        return;
    if (SUCCEEDED(m_buffer.As(&m_buffer2d)))
    {
        BYTE *scanline = nullptr;
        LONG pitch = 0;
        *result = m_buffer2d->Lock2D(&scanline, &pitch);
        if (SUCCEEDED(*result))
        {
            m_locked = true;
            m_data = scanline;
            m_pitch = pitch;
            DWORD length = 0;
            m_length = SUCCEEDED(m_buffer2d->GetContiguousLength(&length)) ? length : 0;
        }
        return;
    }
    DWORD maxLength = 0, length = 0;
    *result = m_buffer->Lock(&m_data, &maxLength, &length);
    if (SUCCEEDED(*result))
    {
        m_locked = true;
        m_length = length;
    }
}

CFeatureFrameLock::~CFeatureFrameLock()
{
    if (!m_locked)
        return;
    if (m_buffer2d)
        m_buffer2d->Unlock2D();
    else
        m_buffer->Unlock();
}
