#include "sim_camera_stream_settings.h"

#include "sim/camera/sim_camera_3a.h"

#include <cstring>

namespace orvex::simcamera
{
namespace
{

void PutU32(BYTE *block, size_t offset, ULONG value)
{
    std::memcpy(block + offset, &value, sizeof(value));
}
} // namespace

SimStreamSettingsDriver::SimStreamSettingsDriver()
{
    // The simulated sensor has one raw input (pin 3), sends uncompressed frames, and reports its mode 2 output
    // as the input-system frame size.
    m_fields = {};
    m_fields.pair868[0] = m_fields.pair884[0] = 2048;
    m_fields.pair868[1] = m_fields.pair884[1] = 1152;
    m_calls.resize(kSimDssCallsKept);
    for (Call &call : m_calls)
        call.block.assign(ORVEX_SIMDSS_BLOCK_SIZE, 0);
}

bool SimStreamSettingsDriver::Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                                     HRESULT *hr)
{
    if (method == nullptr || length < sizeof(KSMETHOD) || method->Set != ORVEX_SIMCAMERA_QUEUE_METHODSET ||
        (method->Id != ORVEX_SIMDSS_METHOD_BEFORE && method->Id != ORVEX_SIMDSS_METHOD_AFTER))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (returned != nullptr)
        *returned = 0;
    // The oldest call gives its place to this one once the ring is full.
    if (m_callCount == m_calls.size())
        m_firstCall = (m_firstCall + 1) % m_calls.size(), --m_callCount;
    Call &call = Recorded(m_callCount++);
    call.head = {method->Id, method->Flags, dataLength, S_OK};
    call.blockSize =
        data != nullptr ? (dataLength < ORVEX_SIMDSS_BLOCK_SIZE ? dataLength : ORVEX_SIMDSS_BLOCK_SIZE) : 0;
    if (call.blockSize != 0)
        std::memcpy(call.block.data(), data, call.blockSize);
    if (returned == nullptr || data == nullptr || dataLength < ORVEX_SIMDSS_BLOCK_SIZE)
        call.head.hr = E_INVALIDARG;
    else if (m_failing == method->Id)
        call.head.hr = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    else
    {
        if (method->Id == ORVEX_SIMDSS_METHOD_BEFORE)
        {
            BYTE *block = static_cast<BYTE *>(data);
            PutU32(block, 28, m_fields.rawInputSelector);
            PutU32(block, 36, m_fields.twoInputSelector);
            PutU32(block, 52, m_fields.compression);
            PutU32(block, 56, m_fields.word56);
            PutU32(block, 60, m_fields.word60);
            PutU32(block, 868, m_fields.pair868[0]);
            PutU32(block, 872, m_fields.pair868[1]);
            PutU32(block, 884, m_fields.pair884[0]);
            PutU32(block, 888, m_fields.pair884[1]);
        }
        *returned = ORVEX_SIMDSS_BLOCK_SIZE;
    }
    *hr = call.head.hr;
    return true;
}

bool SimStreamSettingsDriver::Property(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength,
                                       ULONG *returned, HRESULT *hr)
{
    if (property == nullptr || length < sizeof(KSPROPERTY) || property->Set != ORVEX_SIMCAMERA_DSS_PROPSET)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (returned == nullptr)
    {
        *hr = E_INVALIDARG;
        return true;
    }
    *returned = 0;
    const bool set = (property->Flags & KSPROPERTY_TYPE_SET) != 0;
    *hr = S_OK;
    switch (property->Id)
    {
    case ORVEX_SIMDSS_CALL_COUNT:
        if (data == nullptr || dataLength < sizeof(ULONG))
            *hr = E_INVALIDARG;
        else
        {
            const ULONG count = static_cast<ULONG>(m_callCount);
            std::memcpy(data, &count, sizeof(count));
            *returned = sizeof(count);
        }
        break;
    case ORVEX_SIMDSS_CALL: {
        if (length < sizeof(KSP_NODE))
        {
            *hr = E_INVALIDARG;
            break;
        }
        const ULONG index = reinterpret_cast<const KSP_NODE *>(property)->NodeId;
        if (index >= m_callCount)
        {
            *hr = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
            break;
        }
        const Call &call = Recorded(index);
        const ULONG needed = static_cast<ULONG>(sizeof(SimDssCall) + call.blockSize);
        if (data == nullptr || dataLength < needed)
        {
            *returned = needed;
            *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
            break;
        }
        std::memcpy(data, &call.head, sizeof(call.head));
        if (call.blockSize != 0)
            std::memcpy(static_cast<BYTE *>(data) + sizeof(call.head), call.block.data(), call.blockSize);
        *returned = needed;
        break;
    }
    case ORVEX_SIMDSS_FIELDS:
        if (data == nullptr || dataLength < sizeof(SimDssFields))
            *hr = E_INVALIDARG;
        else if (set)
            std::memcpy(&m_fields, data, sizeof(m_fields));
        else
        {
            std::memcpy(data, &m_fields, sizeof(m_fields));
            *returned = sizeof(m_fields);
        }
        break;
    case ORVEX_SIMDSS_RESET:
        m_firstCall = m_callCount = 0;
        break;
    case ORVEX_SIMDSS_FAIL:
        if (data == nullptr || dataLength < sizeof(ULONG))
            *hr = E_INVALIDARG;
        else
            std::memcpy(&m_failing, data, sizeof(m_failing));
        break;
    default:
        *hr = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        break;
    }
    return true;
}

} // namespace orvex::simcamera
