// The face detector's results as the 3A library's face input, in the library's normalized space of 0 to 8192 on
// both axes, with the face record of the maker note; points and rectangles of the 3A frame mapped into the same
// space; the alignment of the statistics crop from the sensor's colour-filter description.
#include "ctrl3a/AdvCI3ABase.h"

#include "common/Tracing.h"
#include "imath/ka_ulo_saturate.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// Stands in for the run frame size in MapPointToNormalized until both of its dimensions are known.
constexpr UINT32 kDefaultRunWidth = 448;
constexpr UINT32 kDefaultRunHeight = 252;
constexpr ka_coord_rect kNormalizedSpace = {0, 0, ka_ulo_face_space, ka_ulo_face_space};

INT32 Trunc(double x)
{
    return CAdvCI3ABase::TruncSaturated(x);
}
} // namespace

// The state is kept twice: in the maker note record and as the kind of the library's face input.
void CAdvCI3ABase::SetFaceDetectionInfo(UINT32 source, UINT32 state)
{
    m_faceMakerNote.source = source;
    m_faceMakerNote.state = state;
    m_faceInput.kind = state;
}

// Reduces any non-zero value to 1. The maker note picks the flag up at the next SetFaceState.
UINT32 CAdvCI3ABase::SetVideoConferenceFaceMode(INT32 value)
{
    m_faceInput.face_flag_b = value != 0 ? 1 : 0;
    return m_faceInput.face_flag_b;
}

UINT32 CAdvCI3ABase::FaceMakerNoteRecordId() const
{
    return kFaceMakerNoteRecordId;
}

// Takes one detector result through to the 3A input: convert, clamp to the frame, rotate, note the
// faces in scaled form, then map the rectangles into the normalized space and add the maker note
// record. The order matters, because the steps rewrite the same record words in place.
void CAdvCI3ABase::SetFaceState(const Ci3AFaceDetectionResult *result, UINT32 width, UINT32 height, UINT8 flag,
                                UINT32 rotation)
{
    // A missing result leaves the faces of the previous call in force; a result without faces is
    // what clears them.
    if (result == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::SetFaceState: no face result");
        return;
    }
    if (result->count >= 1 && result->boxes != nullptr)
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::SetFaceState: first face %d %d %d %d in %u x %u",
                  result->boxes[0].rect[0], result->boxes[0].rect[1], result->boxes[0].rect[2],
                  result->boxes[0].rect[3], width, height);
    m_faceInput.face_flag_a = flag;
    // Cleared in full, so slots beyond the new count hold no faces of an earlier frame.
    std::memset(m_faceRecords, 0, sizeof(m_faceRecords));
    std::memset(m_faceMakerNote.faces, 0, sizeof(m_faceMakerNote.faces));

    // On a transposed module the faces are converted into a separate set of records first, because
    // the turn below reads words that it would otherwise already have overwritten.
    if (IsTransposedModule())
    {
        std::memset(m_transposedFaceRecords, 0, sizeof(m_transposedFaceRecords));
        ConvertFaceState(result, &m_transposedFaceInput);
        m_faceInput.count = m_transposedFaceInput.count;
        for (INT32 i = 0; i < m_transposedFaceInput.count; ++i)
        {
            const UINT32 *t = m_transposedFaceRecords[i].words;
            UINT32 *w = m_faceRecords[i].words;
            // Words 0 to 3 are left, top, right and bottom. The quarter turn makes the old top the
            // new left and mirrors x into y: in a width of 640 the rectangle 100, 50, 200, 150
            // becomes 50, 440, 150, 540. The new top comes from the old right, which keeps top
            // above bottom.
            w[0] = t[1];
            w[1] = width - t[2];
            w[2] = t[3];
            w[3] = width - t[0];
            w[16] = t[17];
            w[17] = t[16];
            w[19] = t[20];
            w[20] = t[19];
            for (UINT32 word : {4u, 5u, 6u, 7u, 12u, 13u, 18u, 21u, 23u})
                w[word] = t[word];
        }
    }
    else
        ConvertFaceState(result, &m_faceInput);

    // Without a frame size the faces cannot be placed in the normalized space: none reaches the 3A.
    if (width == 0 || height == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::SetFaceState: frame %u x %u refused", width, height);
        m_faceInput.count = 0;
        return;
    }
    // Limits the size before the cast, so a huge width cannot become a negative bound for the
    // clamp below.
    const INT32 w = static_cast<INT32>(std::min<UINT32>(width, INT32_MAX));
    const INT32 h = static_cast<INT32>(std::min<UINT32>(height, INT32_MAX));
    // The detector's faces lie in its frame: a coordinate outside it is held at the frame's edge.
    for (INT32 i = 0; i < m_faceInput.count; ++i)
    {
        UINT32 *words = m_faceRecords[i].words;
        // Reading the word as signed turns a wrapped subtraction back into a negative number: 640
        // - 650 arrives as 4294967286, is read as -10 and is held at 0.
        for (UINT32 x : {0u, 2u, 16u, 19u})
            words[x] = static_cast<UINT32>(std::clamp(static_cast<INT32>(words[x]), 0, w));
        for (UINT32 y : {1u, 3u, 17u, 20u})
            words[y] = static_cast<UINT32>(std::clamp(static_cast<INT32>(words[y]), 0, h));
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::SetFaceState: rotation %u", rotation);
    // A rotation other than 90, 180 or 270 leaves the faces as they are.
    if (rotation == 90)
        RotateFaces90(h, w);
    else if (rotation == 270)
        RotateFaces270(h, w);
    else if (rotation == 180)
        RotateFaces180(h, w);

    if (IsSpecialCameraKind() && m_faceInput.count >= 2)
        m_faceInput.count = 1;
    // The maker note has room for a fixed number of faces; further ones still go to the 3A but are
    // not recorded.
    const UINT32 recorded = std::min<UINT32>(static_cast<UINT32>(m_faceInput.count), kFaceMakerNoteFaces);
    m_faceMakerNote.count = recorded;
    m_faceMakerNote.flag = m_faceInput.face_flag_a;
    m_faceMakerNote.secondFlag = m_faceInput.face_flag_b;
    m_faceMakerNote.detectionMode = m_faceDetectionMode;
    // The maker note records the faces in the sensor descriptor's second size when it scales the output.
    double scale[2] = {1.0, 1.0};
    const FaceSensorGeometry &g = m_faceGeometry;
    // The sensor size is a divisor here, so both of its dimensions must be set; otherwise the
    // scale stays 1.0.
    if (m_faceGeometryKnown != 0 && g.scalingWord == 2 && g.sensorSize[0] != 0 && g.sensorSize[1] != 0)
    {
        scale[0] = static_cast<double>(g.secondSize[0]) / g.sensorSize[0];
        scale[1] = static_cast<double>(g.secondSize[1]) / g.sensorSize[1];
    }
    for (UINT32 i = 0; i < recorded; ++i)
    {
        FaceMakerNoteEntry &entry = m_faceMakerNote.faces[i];
        // Even words are x and odd ones y, which k % 2 matches to the scale's axis. This has to
        // run before the mapping loop below, which replaces the frame coordinates in these words.
        for (UINT32 k = 0; k < 4; ++k)
            entry.scaled[k] = static_cast<UINT32>(Trunc(static_cast<INT32>(m_faceRecords[i].words[k]) * scale[k % 2]));
        entry.field8 = m_faceRecords[i].words[7];
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::SetFaceState: face %u scaled %u %u %u %u", i, entry.scaled[0],
                  entry.scaled[1], entry.scaled[2], entry.scaled[3]);
    }

    ka_mkn *makerNote = FaceMakerNoteContainer();
    if (m_faceInput.count >= 1)
    {
        // The faces' frame, or the sensor window in it when the sensor geometry is known; a window of no size
        // leaves the faces as converted and records nothing.
        ka_coord_rect frame = {0, 0, w, h};
        // FaceSensorWindow replaces the plain frame with the sensor window expressed in the same
        // coordinates.
        if (m_faceGeometryKnown != 0 && !FaceSensorWindow(width, height, &frame))
            return;
        // Into the normalized space (left and top round up, right and bottom down): through the ISP input and
        // its statistics crop when the grid is known, else straight.
        UINT32 ispW = 0, ispH = 0, blockW = 0, blockH = 0, ox = 0, oy = 0, lx = 0, ly = 0;
        // The crop helpers run after the grid call has filled the sizes, and one failure on either
        // axis selects the direct mapping.
        const bool viaCrop = GetFaceStatisticsGrid(&ispW, &ispH, &blockW, &blockH) && ispW != 0 && ispH != 0 &&
                             StatisticsCrop(ispW, blockW, &ox, &lx) && StatisticsCrop(ispH, blockH, &oy, &ly);
        // The right and bottom edges are offset plus length, so an offset of 160 and a length of
        // 1600 span 160 to 1760.
        const ka_coord_rect isp = {0, 0, static_cast<INT32>(ispW), static_cast<INT32>(ispH)};
        const ka_coord_rect crop = {static_cast<INT32>(ox), static_cast<INT32>(oy), static_cast<INT32>(ox + lx),
                                    static_cast<INT32>(oy + ly)};
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::SetFaceState: crop %u %u %u %u of %u x %u", ox, oy, lx, ly, ispW,
                  ispH);
        for (INT32 i = 0; i < m_faceInput.count; ++i)
        {
            UINT32 *words = m_faceRecords[i].words;
            ka_coord_rect in = {static_cast<INT32>(words[0]), static_cast<INT32>(words[1]),
                                static_cast<INT32>(words[2]), static_cast<INT32>(words[3])};
            ka_coord_rect out = {};
            if (viaCrop)
            {
                // First from the frame to the ISP input, then from the statistics crop within it
                // to 0 to 8192. The result of the first step is the input of the second, hence the
                // copy.
                ka_coord_map_rect(&frame, &in, &isp, &out);
                in = out;
                ka_coord_map_rect(&crop, &in, &kNormalizedSpace, &out);
            }
            else
                ka_coord_map_rect(&frame, &in, &kNormalizedSpace, &out);
            words[0] = static_cast<UINT32>(out.left);
            words[1] = static_cast<UINT32>(out.top);
            words[2] = static_cast<UINT32>(out.right);
            words[3] = static_cast<UINT32>(out.bottom);
            if (static_cast<UINT32>(i) < recorded)
                std::copy(words, words + 4, m_faceMakerNote.faces[i].normalized);
        }
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::SetFaceState: %d faces mapped from %u x %u", m_faceInput.count,
                  width, height);
    }
    // Reached with no faces too, so a frame without faces records a count of 0.
    if (makerNote != nullptr)
        ka_mkn_add_record(makerNote, ka_mkn_format_bytes, FaceMakerNoteRecordId(), &m_faceMakerNote,
                          sizeof(m_faceMakerNote), nullptr);
}

// Computes where the sensor window lies in the coordinates of the face frame. Its left and top
// edges are the negated offsets of the frame within the window, so they are usually zero or
// negative. Returns false when the window has no width or height.
bool CAdvCI3ABase::FaceSensorWindow(UINT32 width, UINT32 height, ka_coord_rect *window) const
{
    const FaceSensorGeometry &g = m_faceGeometry;
    // The mode's full size against the sensor output.
    const double fullW = static_cast<double>(g.crop[0]) + g.crop[1] + g.size[0];
    const double fullH = static_cast<double>(g.crop[2]) + g.crop[3] + g.size[1];
    // The ratio of the full mode size to the sensor output, such as 3840 over 1920 for 2.0; an
    // output size of 0 counts as unscaled.
    const double sx = g.outputSize[0] != 0 ? fullW / g.outputSize[0] : 1.0;
    const double sy = g.outputSize[1] != 0 ? fullH / g.outputSize[1] : 1.0;
    // The digital zoom's offsets and factor.
    double zx = 0, zy = 0, q = 0;
    // A factor of 0 would divide by zero and a factor of 1 moves nothing, so both leave the
    // offsets at 0.
    if (g.zoomMode == 1 && g.zoomFactor != 0.0f && g.zoomFactor != 1.0f)
    {
        const double z = g.zoomFactor;
        // Half of the width the zoom adds or removes: a width of 1920 gives 960 at a factor of 0.5
        // and -480 at a factor of 2.
        zx = Trunc(width * (1.0 - z) / (2.0 * z));
        zy = Trunc(height * (1.0 - z) / (2.0 * z));
    }
    else if (g.zoomMode == 2 && g.regionFactor > 0.1f && g.regionFactor < 1.0f)
    {
        // The region's origin is a fraction of the frame, enlarged by the region factor: 1920 *
        // 0.25 / 0.5 gives 960.
        zx = Trunc(width * static_cast<double>(g.regionX) / g.regionFactor);
        zy = Trunc(height * static_cast<double>(g.regionY) / g.regionFactor);
    }
    if (g.zoomMode == 1)
        q = g.zoomFactor;
    else if (g.zoomMode == 2)
        q = g.regionFactor;
    // The window's size and offsets.
    const bool kind1314 = g.sensorKind == 13 || g.sensorKind == 14;
    // The pointer itself is compared below: kinds 13 and 14 take their offsets from modeOffset
    // when the current window was chosen, but from the fixed window when that one applies.
    const UINT32 *source = g.fixedWindowFlag != 0 || IsJVSforLiveTune() ? g.fixedWindow : g.currentWindow;
    const double w = source[0], h = source[1];
    const double ox = kind1314 && source == g.currentWindow ? g.modeOffset[0] : source[2];
    const double oy = kind1314 && source == g.currentWindow ? g.modeOffset[1] : source[3];
    // These kinds use neither scale nor zoom: a window of 1920 x 1080 with offsets 16 and 8 gives
    // left -16, top -8, right 1904 and bottom 1072.
    if (kind1314)
    {
        window->top = Trunc(-oy);
        window->left = Trunc(-ox);
        window->bottom = Trunc(h - oy);
        window->right = Trunc(w - ox);
    }
    else
    {
        const bool zoomed = (g.zoomMode == 1 || g.zoomMode == 2) && q != 0.0;
        const double d = zoomed ? q : 1.0;
        if (!zoomed)
            zx = zy = 0;
        window->top = Trunc(-((g.isysOrigin[1] + oy) * sy / d + g.crop[2] + zy));
        // With offset 8, scale 2.0, crop 16 and neither origin nor zoom this is -(16 + 16) = -32;
        // a window width of 1920 then puts the right edge at -32 + 3840 = 3808.
        window->left = Trunc(-((g.isysOrigin[0] + ox) * sx / d + g.crop[0] + zx));
        // Measured from the truncated top, so top and left must be set before bottom and right.
        window->bottom = Trunc(window->top + h * sy / d);
        window->right = Trunc(window->left + w * sx / d);
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::SetFaceState: window %d %d %d %d", window->top, window->left,
              window->bottom, window->right);
    // The edges may be saturated at the ends of the 32-bit range, so their difference is taken in
    // 64 bits.
    return static_cast<INT64>(window->bottom) - window->top >= 1 &&
           static_cast<INT64>(window->right) - window->left >= 1;
}

// Finds the largest power-of-two number of blocks that fits the size and centres it. For size 1930
// and block 100, 19 blocks fit, so 16 are used: length 1600 and offset 165, which becomes 164 with
// alignment 1 and 160 with alignment 2. On failure the outputs are not touched.
bool CAdvCI3ABase::StatisticsCrop(UINT32 size, UINT32 block, UINT32 *offset, UINT32 *length) const
{
    if (block == 0 || size < block)
        return false;
    UINT32 count = 1;
    // Comparing with half of the block count ensures that a doubling cannot exceed what fits.
    while (count <= (size / block) / 2)
        count *= 2;
    const UINT32 l = block * count;
    UINT32 o = (size - l) / 2;
    // Rounding the offset down moves the crop towards the start, so it cannot run past the end of
    // the size.
    if (m_cropAlignment == 1)
        o &= ~3u;
    else if (m_cropAlignment == 2)
        o &= ~7u;
    *offset = o;
    *length = l;
    return true;
}

// Scales a point about the centre of the run frame by the zoom ratio, then maps it to 0 to 8192.
// In a width of 448 with a ratio of 0.5, x = 100 becomes 112 + 50 = 162, which maps to about 2962.
void CAdvCI3ABase::MapPointToNormalized(const UINT32 point[2], UINT32 out[2])
{
    if (point == nullptr || out == nullptr)
        return;
    UINT32 W = m_runFrameWidth, H = m_runFrameHeight;
    // One missing dimension replaces both, so the default's aspect ratio is kept.
    if (W == 0 || H == 0)
    {
        W = kDefaultRunWidth;
        H = kDefaultRunHeight;
    }
    const float z = m_zoomRatio;
    const float halfW = static_cast<float>(W / 2), halfH = static_cast<float>(H / 2);
    // A driver's point can lie far outside the frame and the zoom ratio can be anything: every conversion
    // saturates rather than leaving the integer range.
    const INT32 x =
        ka_ulo_saturate<INT32>(static_cast<float>(static_cast<UINT32>(ka_ulo_saturate<INT32>(halfW - halfW * z))) +
                               static_cast<float>(point[0]) * z);
    const INT32 y =
        ka_ulo_saturate<INT32>(static_cast<float>(static_cast<UINT32>(ka_ulo_saturate<INT32>(halfH - halfH * z))) +
                               static_cast<float>(point[1]) * z);
    const ka_coord_rect frame = {0, 0, static_cast<INT32>(W), static_cast<INT32>(H)};
    const ka_coord_point mapped = ka_coord_map_point(&frame, &kNormalizedSpace, {x, y}, 0);
    out[0] = static_cast<UINT32>(mapped.x);
    out[1] = static_cast<UINT32>(mapped.y);
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::MapPointToNormalized: (%u, %u) -> (%u, %u)", point[0], point[1],
              out[0], out[1]);
}

void CAdvCI3ABase::MapRectToNormalized(const UINT32 in[4], UINT32 out[4])
{
    if (in == nullptr || out == nullptr)
        return;
    // The two corners are mapped independently, as the points in[0], in[1] and in[2], in[3].
    MapPointToNormalized(in, out);
    MapPointToNormalized(in + 2, out + 2);
}

// Sets the alignment that StatisticsCrop applies to its offsets: 1 gives multiples of 4 and 2
// gives multiples of 8.
HRESULT CAdvCI3ABase::DetectCropAlignment(const ka_cmc *cmc)
{
    if (cmc == nullptr || cmc->color_filter == nullptr)
        return E_POINTER;
    const ka_cmc_color_filter_record &cfa = *cmc->color_filter;
    const bool uniform = std::all_of(cfa.pattern, cfa.pattern + 16, [&](uint8_t v) { return v == cfa.pattern[0]; });
    // Alignment 1 needs both a colour order below 128 and sixteen equal pattern entries; a mixed
    // pattern or a higher order gives 2.
    m_cropAlignment = cfa.color_order < 128 && uniform ? 1 : 2;
    return S_OK;
}
