#include "sim_camera_stream_settings.h"

#include "sim/camera/sim_camera_3a.h"

#include <cstring>

namespace orvex::simcamera
{
namespace
{
constexpr size_t kCallsKept = 256;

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
    Call call{{method->Id, method->Flags, dataLength, S_OK}, {}};
    if (data != nullptr && dataLength > 0)
    {
        const BYTE *bytes = static_cast<const BYTE *>(data);
        call.block.assign(bytes, bytes + (dataLength < ORVEX_SIMDSS_BLOCK_SIZE ? dataLength : ORVEX_SIMDSS_BLOCK_SIZE));
    }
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
    if (m_calls.size() >= kCallsKept)
        m_calls.erase(m_calls.begin());
    m_calls.push_back(std::move(call));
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
            const ULONG count = static_cast<ULONG>(m_calls.size());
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
        if (index >= m_calls.size())
        {
            *hr = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
            break;
        }
        const Call &call = m_calls[index];
        const ULONG needed = static_cast<ULONG>(sizeof(SimDssCall) + call.block.size());
        if (data == nullptr || dataLength < needed)
        {
            *returned = needed;
            *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
            break;
        }
        std::memcpy(data, &call.head, sizeof(call.head));
        if (!call.block.empty())
            std::memcpy(static_cast<BYTE *>(data) + sizeof(call.head), call.block.data(), call.block.size());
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
        m_calls.clear();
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
