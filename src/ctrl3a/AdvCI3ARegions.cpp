// Regions and faces turned from the screen's orientation into the sensor's: for 90 and 270 degrees the screen
// shows a centred window of the sensor frame scaled to the turned aspect ratio, so the transforms clamp to that
// window and scale by the aspect ratio. Also the face detector's result as the 3A library's face records.
#include "ctrl3a/AdvCI3ABase.h"

#include "common/Tracing.h"

#include <algorithm>
#include <cstdint>

// Toward zero, held inside the 32-bit range (a coordinate from outside may lie anywhere).
INT32 CAdvCI3ABase::TruncSaturated(double x)
{
    if (!(x > static_cast<double>(INT32_MIN)))
        return x != x ? 0 : INT32_MIN;
    return x < static_cast<double>(INT32_MAX) ? static_cast<INT32>(x) : INT32_MAX;
}

namespace
{
INT32 Trunc(double x)
{
    return CAdvCI3ABase::TruncSaturated(x);
}

INT32 Difference(INT64 a, INT64 b)
{
    return static_cast<INT32>(std::clamp<INT64>(a - b, INT32_MIN, INT32_MAX));
}

// The span [lo, hi] held inside the visible window [m, m + s - 1], at least 20 pixels long.
void ClampToWindow(double lo, double hi, double m, double s, double *pLo, double *pHi)
{
    const double top = m + s - 1.0;
    double l = lo < m ? m : std::min(lo, top);
    double r = hi < m ? m : std::min(hi, top);
    if (r - l <= 0.0)
    {
        if (l == m)
            r = l + 20.0;
        else if (l == top)
            l = r - 20.0;
        else
        {
            l = m;
            r = m + 20.0;
        }
    }
    *pLo = l;
    *pHi = r;
}

// The 90-degree turn of {L, T, R, B} with k = h / w (region) or a / b (faces); span is R - L.
void Turn90(double L, double T, double R, double B, double w, double k, double s, INT32 out[4])
{
    out[0] = Trunc(T / k);
    out[1] = Trunc((w * 0.5 + s * 0.5 - R) / k);
    out[2] = Trunc((B - T) / k + out[0]);
    out[3] = Trunc((R - L) / k + out[1]);
}

void Turn270(double L, double T, double R, double B, double h, double w, double k, INT32 out[4])
{
    out[0] = Trunc(w - B / k);
    out[1] = Trunc(L / h * w - (w / h) * w * 0.5 + h * 0.5);
    out[2] = Trunc((B - T) / k + out[0]);
    out[3] = Trunc((R - L) / k + out[1]);
}
} // namespace

void CAdvCI3ABase::RotateRegion(INT32 rect[4], UINT32 rotation, INT32 h, INT32 w)
{
    if (rect == nullptr)
        return;
    if (h == 0 || w == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::RotateRegion: frame %d x %d refused", w, h);
        return;
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::RotateRegion: in %d %d %d %d, %u degrees, %d x %d", rect[0], rect[1],
              rect[2], rect[3], rotation, w, h);
    INT32 out[4] = {rect[0], rect[1], rect[2], rect[3]};
    if (rotation == 180)
    {
        out[0] = Difference(w, rect[2]);
        out[1] = Difference(h, rect[3]);
        out[2] = Difference(w, rect[0]);
        out[3] = Difference(h, rect[1]);
    }
    else if (rotation == 90 || rotation == 270)
    {
        const double k = static_cast<double>(h) / w;
        const double s = k * h;
        const double m = (w - s) * 0.5;
        double l = 0, r = 0;
        ClampToWindow(rect[0], rect[2], m, s, &l, &r);
        if (rotation == 90)
            Turn90(l, rect[1], r, rect[3], w, k, s, out);
        else
            Turn270(l, rect[1], r, rect[3], h, w, k, out);
    }
    else
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::RotateRegion: %u degrees, unchanged", rotation);
        return;
    }
    std::copy(out, out + 4, rect);
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::RotateRegion: out %d %d %d %d", rect[0], rect[1], rect[2], rect[3]);
}

// Every face of the 3A face input turned by `turn` (rectangle words 0 to 3, landmarks at 16/17 and 19/20).
template <typename Turn>
static void TurnFaces(ka_ulo_face_list &input, INT32 a, INT32 b, const char *name, Turn turn)
{
    if (a == 0 || b == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "%s: frame %d x %d refused", name, b, a);
        return;
    }
    const INT32 count = std::min<INT32>(input.count, static_cast<INT32>(kFaceInputRecords));
    for (INT32 i = 0; i < count && input.faces != nullptr; ++i)
    {
        UINT32 *w = input.faces[i].words;
        INT32 r[4] = {static_cast<INT32>(w[0]), static_cast<INT32>(w[1]), static_cast<INT32>(w[2]),
                      static_cast<INT32>(w[3])};
        INT32 out[4] = {};
        INT32 points[2][2] = {{static_cast<INT32>(w[16]), static_cast<INT32>(w[17])},
                              {static_cast<INT32>(w[19]), static_cast<INT32>(w[20])}};
        turn(r, out, points);
        for (int j = 0; j < 4; ++j)
            w[j] = static_cast<UINT32>(out[j]);
        w[16] = static_cast<UINT32>(points[0][0]);
        w[17] = static_cast<UINT32>(points[0][1]);
        w[19] = static_cast<UINT32>(points[1][0]);
        w[20] = static_cast<UINT32>(points[1][1]);
        DmftTrace(DMFT_TRACE_VERBOSE, "%s: face %d: %d %d %d %d, (%d, %d) (%d, %d)", name, i, out[0], out[1], out[2],
                  out[3], points[0][0], points[0][1], points[1][0], points[1][1]);
    }
}

void CAdvCI3ABase::RotateFaces180(INT32 a, INT32 b)
{
    TurnFaces(m_faceInput, a, b, "CAdvCI3ABase::RotateFaces180", [&](const INT32 r[4], INT32 out[4], INT32 p[2][2]) {
        out[0] = Difference(b, r[2]);
        out[1] = Difference(a, r[3]);
        out[2] = Difference(b, r[0]);
        out[3] = Difference(a, r[1]);
        for (int j = 0; j < 2; ++j)
        {
            p[j][0] = out[0];
            p[j][1] = out[1];
        }
    });
}

void CAdvCI3ABase::RotateFaces90(INT32 a, INT32 b)
{
    const double k = static_cast<double>(a) / (b != 0 ? b : 1);
    TurnFaces(m_faceInput, a, b, "CAdvCI3ABase::RotateFaces90", [&](const INT32 r[4], INT32 out[4], INT32 p[2][2]) {
        Turn90(r[0], r[1], r[2], r[3], b, k, k * a, out);
        for (int j = 0; j < 2; ++j)
        {
            p[j][0] = Trunc(p[j][1] / k);
            p[j][1] = out[1];
        }
    });
}

void CAdvCI3ABase::RotateFaces270(INT32 a, INT32 b)
{
    const double k = static_cast<double>(a) / (b != 0 ? b : 1);
    TurnFaces(m_faceInput, a, b, "CAdvCI3ABase::RotateFaces270", [&](const INT32 r[4], INT32 out[4], INT32 p[2][2]) {
        Turn270(r[0], r[1], r[2], r[3], a, b, k, out);
        for (int j = 0; j < 2; ++j)
        {
            const double x = p[j][0];
            p[j][0] = out[0];
            p[j][1] = Trunc(x / a * b - (static_cast<double>(b) / a) * b * 0.5 + a * 0.5);
        }
    });
}

HRESULT CAdvCI3ABase::ConvertFaceState(const Ci3AFaceDetectionResult *result, ka_ulo_face_list *out)
{
    if (result == nullptr || out == nullptr || out->faces == nullptr)
        return E_UNEXPECTED;
    // The detector's count is its own: the face input holds at most its ten records.
    const INT32 count = std::clamp<INT32>(result->count, 0, static_cast<INT32>(kFaceInputRecords));
    if (result->count != count)
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3ABase::ConvertFaceState: %d faces, %d taken", result->count, count);
    out->count = count;
    for (INT32 i = 0; i < count; ++i)
    {
        UINT32 *w = out->faces[i].words;
        if (result->boxes != nullptr)
        {
            const Ci3AFaceBox &box = result->boxes[i];
            for (int j = 0; j < 4; ++j)
                w[j] = static_cast<UINT32>(box.rect[j]);
            w[4] = box.b5;
            w[5] = box.b6;
            w[6] = box.b7;
            w[7] = box.b4;
        }
        if (result->pairs != nullptr)
        {
            w[12] = result->pairs[i].second;
            w[13] = result->pairs[i].first;
        }
        if (result->landmarks != nullptr)
        {
            const Ci3AFaceLandmarks &l = result->landmarks[i];
            w[16] = static_cast<UINT32>(l.x1);
            w[17] = static_cast<UINT32>(l.y1);
            w[19] = static_cast<UINT32>(l.x2);
            w[20] = static_cast<UINT32>(l.y2);
        }
        if (result->quads != nullptr)
        {
            w[18] = result->quads[i].words[0];
            w[21] = result->quads[i].words[2];
        }
        if (result->scores != nullptr)
        {
            // In double: the float's own value times 100, so 0.01 (just below it as a float) gives 0.
            w[23] = static_cast<UINT32>(Trunc(static_cast<double>(result->scores[i].confidence) * 100.0));
        }
        if (result->flag != 0)
            w[24] = 1;
    }
    return S_OK;
}
