/*
 * Finds the people in an NV12 frame and changes its pixels in place to hide the background, lift
 * the eyes, smooth skin, reframe or blank the picture. FindPeople fills the person records the
 * other steps work from; SegmentForeground adds each body box and makes a mask with one byte per 2
 * x 2 pixel cell, which BlurBackground and PaintBackground then read. FramingCrop only computes a
 * box, and ApplyCrop scales it up to the frame. Nothing is remembered between calls, so the caller
 * carries people and mask from step to step. The pixel-changing functions leave a frame that fails
 * ValidPlanes untouched.
 */
#include "yoqa/yoqa_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace yoqasim
{
namespace
{
constexpr uint32_t kMinSide = 16, kMaxSide = 16384;
// Faces at least this share of the frame's smaller side: the people in a conference.
constexpr double kMinFaceRatio = 0.05;
// A body differs from what lies beside its face by at least this much chroma (sum of both) or luma.
constexpr int kBodyChromaGap = 12, kBodyLumaGap = 40;
// A body's cells stay this close to its seed's colour.
constexpr int kBodyChromaTolerance = 16, kBodyLumaTolerance = 48;
// The averaging window reaches 3 pixels to each side, so it is 7 x 7 where nothing clips it.
constexpr int32_t kSkinRadius = 3;

// A cell is 2 x 2 luma pixels with the one U and V pair they share in NV12, so cell coordinates
// are pixel coordinates halved.
struct Cell
{
    int y, u, v;
};

// The cell's mean luma and its chroma pair.
Cell CellAt(const Nv12Planes &f, uint32_t cx, uint32_t cy)
{
    // The chroma row has half the rows but the same bytes per row, so column 2 * cx fits both
    // planes. The caller keeps the cell inside the frame. Adding 2 rounds the mean: 10, 10, 11, 11
    // gives 44 / 4 = 11.
    const uint8_t *l0 = f.luma + static_cast<size_t>(2 * cy) * f.pitch + 2 * cx;
    const uint8_t *l1 = l0 + f.pitch;
    const uint8_t *c = f.chroma + static_cast<size_t>(cy) * f.pitch + 2 * cx;
    return {(l0[0] + l0[1] + l1[0] + l1[1] + 2) / 4, c[0], c[1]};
}

// The mean colour of the cells within r of (cx, cy) that lie in the frame.
bool MeanCell(const Nv12Planes &f, int32_t cx, int32_t cy, int32_t r, Cell *out)
{
    // The window is clipped to the frame: with r = 2 it averages 25 cells in the middle and 9 in a
    // corner. Only when no cell is left does it fail, and then out is not written.
    const int32_t cw = static_cast<int32_t>(f.width / 2), ch = static_cast<int32_t>(f.height / 2);
    int64_t y = 0, u = 0, v = 0, n = 0;
    for (int32_t j = std::max(0, cy - r); j <= std::min(ch - 1, cy + r); ++j)
        for (int32_t i = std::max(0, cx - r); i <= std::min(cw - 1, cx + r); ++i)
        {
            const Cell c = CellAt(f, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
            y += c.y, u += c.u, v += c.v, ++n;
        }
    if (n == 0)
        return false;
    *out = {static_cast<int>(y / n), static_cast<int>(u / n), static_cast<int>(v / n)};
    return true;
}

bool Differs(const Cell &a, const Cell &b)
{
    // Either gap is enough, so a grey shirt before a grey wall still counts as different when it
    // is 40 levels darker.
    return std::abs(a.u - b.u) + std::abs(a.v - b.v) >= kBodyChromaGap || std::abs(a.y - b.y) >= kBodyLumaGap;
}

int32_t Width(const rvksim::Box &b)
{
    return b.right - b.left;
}
int32_t Height(const rvksim::Box &b)
{
    return b.bottom - b.top;
}

// The body below a face: the cells of the seed's colour connected to the seed under the chin, when that colour is
// not what lies beside the face.
void FillBody(const Nv12Planes &f, Person &p, std::vector<uint8_t> &mask, std::vector<uint32_t> &stack)
{
    // An all-zero box means no body was found; each early return below leaves it so.
    p.body = {0, 0, 0, 0};
    const int32_t cw = static_cast<int32_t>(f.width / 2), ch = static_cast<int32_t>(f.height / 2);
    const int32_t fw = Width(p.face), fh = Height(p.face);
    // The body hangs below the chin: below the face, or above it in a frame that shows the person upside down.
    const int32_t seedX = (p.face.left + p.face.right) / 4;
    // Three tenths of the face's height past the chin, halved into cells: a face from 200 to 300
    // gives (300 + 30) / 2 = 165, which is pixel row 330.
    const int32_t seedY = p.upside_down ? (p.face.top - fh * 3 / 10) / 2 : (p.face.bottom + fh * 3 / 10) / 2;
    if (fw <= 0 || fh <= 0 || seedY < 0 || seedY >= ch || seedX < 0 || seedX >= cw)
        return;
    Cell seed{};
    if (!MeanCell(f, seedX, seedY, 2, &seed))
        return;
    const int32_t sideY = (p.face.top + p.face.bottom) / 4;
    Cell side{};
    bool apart = true, sides = false;
    // Looks half a face width beyond each edge, at mid-face height: for a face from 200 to 300,
    // cells 75 and 175. Each side that lies in the frame must differ from the seed, and at least
    // one must exist; otherwise the fill could run into a background of the body's own colour.
    for (const int32_t sideX : {(p.face.left - fw / 2) / 2, (p.face.right + fw / 2) / 2})
        if (sideX >= 0 && sideX < cw && MeanCell(f, sideX, sideY, 2, &side))
        {
            sides = true;
            apart = apart && Differs(seed, side);
        }
    if (!sides || !apart)
        return;
    // The fill may spread one and a half face widths past the face on each side: 200 to 300 allows
    // cells 25 to 225. The last column is inclusive, while y1 below is exclusive.
    const int32_t x0 = std::max(0, (p.face.left - 3 * fw / 2) / 2),
                  x1 = std::min(cw - 1, (p.face.right + 3 * fw / 2) / 2);
    // The rows run from the middle of the face to the frame's edge on the body's side, which is
    // the top edge for a person upside down.
    const int32_t y0 = p.upside_down ? 0 : std::max(0, (p.face.top + fh / 2) / 2);
    const int32_t y1 = p.upside_down ? std::min(ch, (p.face.bottom - fh / 2) / 2) : ch;
    // The seed must lie in the window, since index() is valid only there.
    if (seedY < y0 || seedY >= y1)
        return;
    int32_t bx0 = cw, by0 = ch, bx1 = -1, by1 = -1;
    // Covers the window only, not the frame. Cells are marked when pushed, not when popped, so
    // each enters the stack at most once.
    std::vector<uint8_t> seen(static_cast<size_t>(x1 - x0 + 1) * (y1 - y0), 0);
    auto index = [&](int32_t x, int32_t y) { return static_cast<size_t>(y - y0) * (x1 - x0 + 1) + (x - x0); };
    stack.assign(1, static_cast<uint32_t>(seedY) * cw + seedX);
    seen[index(seedX, seedY)] = 1;
    while (!stack.empty())
    {
        const uint32_t at = stack.back();
        stack.pop_back();
        const int32_t x = static_cast<int32_t>(at % cw), y = static_cast<int32_t>(at / cw);
        const Cell c = CellAt(f, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        // Compared with the seed and not with the neighbour it was reached from, so a slow
        // gradient cannot lead the fill step by step into another colour.
        if (std::abs(c.u - seed.u) + std::abs(c.v - seed.v) > kBodyChromaTolerance ||
            std::abs(c.y - seed.y) > kBodyLumaTolerance)
            continue;
        // Only ever adds to the mask, so the face ovals and the people handled before stay marked.
        mask[at] = 1;
        bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x), by1 = std::max(by1, y);
        const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto &n : next)
            if (n[0] >= x0 && n[0] <= x1 && n[1] >= y0 && n[1] < y1 && seen[index(n[0], n[1])] == 0)
            {
                seen[index(n[0], n[1])] = 1;
                stack.push_back(static_cast<uint32_t>(n[1]) * cw + n[0]);
            }
    }
    // bx1 is still -1 when even the seed's own cell was too far from the mean around it. Otherwise
    // cells become pixels with exclusive far edges: columns 60 to 99 give 120 to 200.
    if (bx1 >= bx0)
        p.body = {2 * bx0, 2 * by0, 2 * (bx1 + 1), 2 * (by1 + 1)};
}

// Box blur of one channel (every step-th byte from offset) of a w x h plane at pitch, radius r, edges repeated.
void BoxBlur(uint8_t *plane, uint32_t w, uint32_t h, uint32_t pitch, uint32_t step, uint32_t offset, int32_t r)
{
    if (r <= 0)
        return;
    // Holds the untouched values of the current row or column, because the running sum still needs
    // samples whose place has already been overwritten.
    std::vector<int32_t> line(std::max(w, h));
    const int32_t span = 2 * r + 1;
    auto pass = [&](uint32_t count, uint32_t lines, auto at) {
        for (uint32_t l = 0; l < lines; ++l)
        {
            for (uint32_t i = 0; i < count; ++i)
                line[i] = *at(l, i);
            int32_t sum = 0;
            // The window around the first sample, with the edge repeated: for 10, 20, 30 and r = 2
            // it is 10 + 10 + 10 + 20 + 30 = 80, written as (80 + 2) / 5 = 16.
            for (int32_t k = -r; k <= r; ++k)
                sum += line[static_cast<uint32_t>(std::clamp<int32_t>(k, 0, static_cast<int32_t>(count) - 1))];
            for (uint32_t i = 0; i < count; ++i)
            {
                *at(l, i) = static_cast<uint8_t>((sum + span / 2) / span);
                const int32_t out =
                    std::clamp<int32_t>(static_cast<int32_t>(i) - r, 0, static_cast<int32_t>(count) - 1);
                const int32_t in =
                    std::clamp<int32_t>(static_cast<int32_t>(i) + r + 1, 0, static_cast<int32_t>(count) - 1);
                // Slides the window by one sample, so the cost does not grow with the radius. In
                // the example 30 enters and 10 leaves, 80 becomes 100, and the second sample is
                // 20.
                sum += line[static_cast<uint32_t>(in)] - line[static_cast<uint32_t>(out)];
            }
        }
    };
    // Rows first, then columns over the result: two one-dimensional passes together give the
    // square box.
    pass(w, h, [&](uint32_t row, uint32_t i) { return plane + static_cast<size_t>(row) * pitch + i * step + offset; });
    pass(h, w, [&](uint32_t col, uint32_t i) { return plane + static_cast<size_t>(i) * pitch + col * step + offset; });
}

bool InsideEllipse(int32_t x, int32_t y, const rvksim::Box &b, double scale)
{
    // Tests the pixel's centre, hence the half added to x and y, against the ellipse that fills
    // the box, grown or shrunk by scale. A box without area contains nothing.
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    const double rx = scale * Width(b) / 2.0, ry = scale * Height(b) / 2.0;
    if (rx <= 0 || ry <= 0)
        return false;
    const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

uint8_t Sample(const uint8_t *plane, uint32_t pitch, uint32_t step, uint32_t offset, uint32_t w, uint32_t h, double x,
               double y)
{
    // Bilinear sampling of one channel. Clamping first repeats the edge for positions outside the
    // plane and keeps the four reads inside it. At x = 2.25 the result is three quarters of column
    // 2 and one quarter of column 3.
    x = std::clamp(x, 0.0, static_cast<double>(w - 1));
    y = std::clamp(y, 0.0, static_cast<double>(h - 1));
    const uint32_t x0 = static_cast<uint32_t>(x), y0 = static_cast<uint32_t>(y);
    const uint32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    auto at = [&](uint32_t xx, uint32_t yy) { return plane[static_cast<size_t>(yy) * pitch + xx * step + offset]; };
    const double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return static_cast<uint8_t>(std::lround(top + (bottom - top) * fy));
}
} // namespace

bool ValidPlanes(const Nv12Planes &f)
{
    // Even sides let the frame divide into whole cells, and the pitch must hold a full row. The
    // loops in this namespace rely on both without checking again.
    return f.luma != nullptr && f.chroma != nullptr && f.width >= kMinSide && f.height >= kMinSide &&
           f.width <= kMaxSide && f.height <= kMaxSide && f.width % 2 == 0 && f.height % 2 == 0 && f.pitch >= f.width;
}

size_t FindPeople(const Nv12Planes &frame, Person *out, size_t max)
{
    // The image record carries a single pixel pointer, so the chroma plane must follow the luma
    // plane directly.
    if (!ValidPlanes(frame) || out == nullptr ||
        frame.chroma != frame.luma + static_cast<size_t>(frame.pitch) * frame.height)
        return 0;
    rvksim::ImageRecord image{};
    image.pixels = reinterpret_cast<uintptr_t>(frame.luma);
    image.size = static_cast<uint32_t>(static_cast<uint64_t>(frame.pitch) * frame.height * 3 / 2);
    image.width = frame.width;
    image.height = frame.height;
    image.format = rvksim::kFormatNv12;
    image.pitch = frame.pitch;
    rvksim::Face faces[kMaxPeople];
    // The local array limits the result to kMaxPeople even when the caller has room for more; out
    // needs room for the smaller of the two.
    const size_t n = rvksim::DetectFaces(image, kMinFaceRatio, faces, std::min(max, kMaxPeople));
    for (size_t i = 0; i < n; ++i)
    {
        Person &p = out[i];
        // Clears what an earlier frame left in the caller's record, the body box included.
        p = {};
        p.face = faces[i].box;
        rvksim::Face eyes{};
        p.eyes = rvksim::FindEyes(image, p.face, &eyes);
        p.left_eye_x = eyes.left_eye_x, p.left_eye_y = eyes.left_eye_y;
        p.right_eye_x = eyes.right_eye_x, p.right_eye_y = eyes.right_eye_y;
        // Eyes below the middle of the face mean it is upside down; both sides are doubled to
        // avoid dividing. Eyes at 260 and 262 in a face from 100 to 300 give 522 > 400. Without
        // eyes the person counts as upright.
        p.upside_down = p.eyes && eyes.left_eye_y + eyes.right_eye_y > p.face.top + p.face.bottom;
    }
    return n;
}

void SegmentForeground(const Nv12Planes &frame, Person *people, size_t count, std::vector<uint8_t> *mask)
{
    const uint32_t cw = frame.width / 2, ch = frame.height / 2;
    // Sized and cleared before the check, so the mask matches the frame and reads as all
    // background even on an early return.
    mask->assign(static_cast<size_t>(cw) * ch, 0);
    if (!ValidPlanes(frame))
        return;
    std::vector<uint32_t> stack;
    for (size_t k = 0; k < count; ++k)
    {
        Person &p = people[k];
        // The face: its oval, a little grown so the mask keeps the face's edge.
        const int32_t y0 = std::max(0, p.face.top / 2 - 2), y1 = std::min<int32_t>(ch, p.face.bottom / 2 + 2);
        const int32_t x0 = std::max(0, p.face.left / 2 - 2), x1 = std::min<int32_t>(cw, p.face.right / 2 + 2);
        // Tests the middle of each cell against the oval at 1.06 times its size: a face 100 wide
        // gets a half-axis of 53 instead of 50. The two spare cells around the box leave room for
        // that.
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                if (InsideEllipse(2 * x + 1, 2 * y + 1, p.face, 1.06))
                    (*mask)[static_cast<size_t>(y) * cw + x] = 1;
        // Runs after the oval and marks the body in the same mask; it also sets the person's body
        // box.
        FillBody(frame, p, *mask, stack);
    }
}

void BlurBackground(Nv12Planes &frame, const std::vector<uint8_t> &mask, uint32_t radius)
{
    const uint32_t cw = frame.width / 2, ch = frame.height / 2;
    // A mask made for another frame size would be read at the wrong cells or past its end.
    if (!ValidPlanes(frame) || mask.size() != static_cast<size_t>(cw) * ch)
        return;
    // Working copies packed at the frame's width, without the pitch's padding. The blur runs on
    // them so the foreground pixels in the frame keep their values.
    std::vector<uint8_t> luma(static_cast<size_t>(frame.width) * frame.height), chroma(luma.size() / 2);
    for (uint32_t y = 0; y < frame.height; ++y)
        std::memcpy(&luma[static_cast<size_t>(y) * frame.width], frame.luma + static_cast<size_t>(y) * frame.pitch,
                    frame.width);
    for (uint32_t y = 0; y < ch; ++y)
        std::memcpy(&chroma[static_cast<size_t>(y) * frame.width], frame.chroma + static_cast<size_t>(y) * frame.pitch,
                    frame.width);
    const int32_t r = static_cast<int32_t>(std::min<uint32_t>(radius, 256));
    // Blurring twice with a box gives weights that fall off from the centre, which looks softer
    // than one flat box.
    for (int pass = 0; pass < 2; ++pass)
    {
        BoxBlur(luma.data(), frame.width, frame.height, frame.width, 1, 0, r);
        // A chroma sample spans two pixels, so half the radius covers the same distance: 12 pixels
        // of luma are 6 samples of chroma. U and V are interleaved, so each is blurred by itself
        // with a step of 2.
        BoxBlur(chroma.data(), cw, ch, frame.width, 2, 0, r / 2);
        BoxBlur(chroma.data(), cw, ch, frame.width, 2, 1, r / 2);
    }
    // Four luma pixels look up one mask cell through the halved coordinates, so luma and chroma
    // switch between sharp and blurred at the same cell edges.
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
            if (mask[static_cast<size_t>(y / 2) * cw + x / 2] == 0)
                frame.luma[static_cast<size_t>(y) * frame.pitch + x] = luma[static_cast<size_t>(y) * frame.width + x];
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x)
            if (mask[static_cast<size_t>(y) * cw + x] == 0)
                for (uint32_t c = 0; c < 2; ++c)
                    frame.chroma[static_cast<size_t>(y) * frame.pitch + 2 * x + c] =
                        chroma[static_cast<size_t>(y) * frame.width + 2 * x + c];
}

void PaintBackground(Nv12Planes &frame, const std::vector<uint8_t> &mask, uint8_t y, uint8_t u, uint8_t v)
{
    const uint32_t cw = frame.width / 2, ch = frame.height / 2;
    if (!ValidPlanes(frame) || mask.size() != static_cast<size_t>(cw) * ch)
        return;
    for (uint32_t cy = 0; cy < ch; ++cy)
        for (uint32_t cx = 0; cx < cw; ++cx)
        {
            if (mask[static_cast<size_t>(cy) * cw + cx] != 0)
                continue;
            // Two bytes in each of two rows fill the cell's four luma pixels; its single chroma
            // pair follows.
            for (uint32_t j = 0; j < 2; ++j)
                std::memset(frame.luma + static_cast<size_t>(2 * cy + j) * frame.pitch + 2 * cx, y, 2);
            uint8_t *c = frame.chroma + static_cast<size_t>(cy) * frame.pitch + 2 * cx;
            c[0] = u, c[1] = v;
        }
}

uint64_t CorrectGaze(Nv12Planes &frame, const Person *people, size_t count, uint32_t shift_per_mille)
{
    if (!ValidPlanes(frame))
        return 0;
    const uint32_t ch = frame.height / 2;
    // Every row is read from this copy. Reading from the frame would pick up rows already replaced
    // when the shift is downwards, and would shift twice where the windows of two eyes overlap.
    std::vector<uint8_t> original(static_cast<size_t>(frame.pitch) * (frame.height + ch));
    std::memcpy(original.data(), frame.luma, static_cast<size_t>(frame.pitch) * frame.height);
    std::memcpy(original.data() + static_cast<size_t>(frame.pitch) * frame.height, frame.chroma,
                static_cast<size_t>(frame.pitch) * ch);
    const uint8_t *luma = original.data(), *chroma = original.data() + static_cast<size_t>(frame.pitch) * frame.height;
    uint64_t moved = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const Person &p = people[k];
        const int32_t fw = Width(p.face), fh = Height(p.face);
        // A person whose eyes were not found is left as is, since there is no place to put the
        // windows.
        if (!p.eyes || fw <= 0 || fh <= 0)
            continue;
        // At 40 per mille a face 200 high shifts by 8 rows. The shift is at least 2 and even, so
        // chroma can move by exactly half of it.
        const int32_t shift =
            std::max<int32_t>(2, static_cast<int32_t>(static_cast<int64_t>(fh) * shift_per_mille / 1000)) & ~1;
        // Half the window's size. A face 150 wide and 200 high gives 27 to each side and 24 + 8 =
        // 32 up and down; adding the shift keeps the moved eye within the window.
        const int32_t ww = std::max(2, fw * 18 / 100), wh = std::max(2, fh * 12 / 100) + shift;
        // Each row of the eye's window takes the row `shift` further from the top of the head.
        const int32_t from = p.upside_down ? -shift : shift;
        for (const auto &eye : {std::pair{p.left_eye_x, p.left_eye_y}, std::pair{p.right_eye_x, p.right_eye_y}})
        {
            // Even bounds, so the chroma rows move with their luma rows.
            const int32_t x0 = std::max(0, (eye.first - ww) & ~1);
            const int32_t x1 = std::min<int32_t>(frame.width, (eye.first + ww) & ~1);
            // Together with y1 this keeps the source row y + from inside the frame: with from = -8
            // the window starts at row 8 or later, with from = 8 it ends 8 rows before the bottom.
            const int32_t y0 = std::max(std::max(0, -from), (eye.second - wh) & ~1);
            const int32_t y1 =
                std::min<int32_t>(static_cast<int32_t>(frame.height) - std::max(0, from), (eye.second + wh) & ~1);
            for (int32_t y = y0; y < y1; ++y)
            {
                std::memcpy(frame.luma + static_cast<size_t>(y) * frame.pitch + x0,
                            luma + static_cast<size_t>(y + from) * frame.pitch + x0, static_cast<size_t>(x1 - x0));
                // Counts luma pixels written, so pixels in two overlapping windows count twice.
                moved += static_cast<uint64_t>(x1 - x0);
            }
            // The same byte columns serve both planes, because x0 is even and so starts on a U
            // byte.
            for (int32_t y = y0 / 2; y < y1 / 2; ++y)
                std::memcpy(frame.chroma + static_cast<size_t>(y) * frame.pitch + x0,
                            chroma + static_cast<size_t>(y + from / 2) * frame.pitch + x0,
                            static_cast<size_t>(x1 - x0));
        }
    }
    return moved;
}

uint64_t SmoothSkin(Nv12Planes &frame, const Person *people, size_t count, uint32_t strength)
{
    if (!ValidPlanes(frame) || strength == 0)
        return 0;
    const int32_t w = static_cast<int32_t>(std::min<uint32_t>(strength, 100));
    uint64_t changed = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const rvksim::Box &b = people[k].face;
        // The box is grown by the averaging radius, so pixels at the face's edge still find their
        // neighbours. Only pixels inside the face's own oval are changed below.
        const int32_t x0 = std::max(0, b.left - kSkinRadius),
                      x1 = std::min<int32_t>(frame.width, b.right + kSkinRadius);
        const int32_t y0 = std::max(0, b.top - kSkinRadius),
                      y1 = std::min<int32_t>(frame.height, b.bottom + kSkinRadius);
        if (x1 <= x0 || y1 <= y0)
            continue;
        const int32_t bw = x1 - x0, bh = y1 - y0;
        // Sums of skin luma and of skin pixels over the box, one row and column of zeros first.
        std::vector<int64_t> sum(static_cast<size_t>(bw + 1) * (bh + 1), 0), cnt(sum.size(), 0);
        // The luma is copied because averaging and blending must use the values from before this
        // face was smoothed, while the results go straight into the frame.
        std::vector<uint8_t> skin(static_cast<size_t>(bw) * bh), luma(skin.size());
        for (int32_t y = 0; y < bh; ++y)
            for (int32_t x = 0; x < bw; ++x)
            {
                const int32_t px = x0 + x, py = y0 + y;
                const uint8_t l = frame.luma[static_cast<size_t>(py) * frame.pitch + px];
                // Clearing the lowest bit of the column lands on the U byte of the pair that the
                // pixel shares with its neighbour.
                const uint8_t *c = frame.chroma + static_cast<size_t>(py / 2) * frame.pitch + (px & ~1);
                const bool s = rvksim::IsSkin(l, c[0], c[1]);
                skin[static_cast<size_t>(y) * bw + x] = s ? 1 : 0;
                luma[static_cast<size_t>(y) * bw + x] = l;
                const size_t at = static_cast<size_t>(y + 1) * (bw + 1) + (x + 1);
                // Each entry is the sum of everything above and to the left: left plus upper,
                // minus the corner both contain. The leading zeros spare the first row and column
                // a special case.
                sum[at] = (s ? l : 0) + sum[at - 1] + sum[at - (bw + 1)] - sum[at - (bw + 1) - 1];
                cnt[at] = (s ? 1 : 0) + cnt[at - 1] + cnt[at - (bw + 1)] - cnt[at - (bw + 1) - 1];
            }
        auto rect = [&](const std::vector<int64_t> &t, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
            // Four reads give the total of any rectangle, with bx and by exclusive, so the work
            // per pixel does not depend on the radius.
            const size_t s = static_cast<size_t>(bw + 1);
            return t[by * s + bx] - t[ay * s + bx] - t[by * s + ax] + t[ay * s + ax];
        };
        for (int32_t y = 0; y < bh; ++y)
            for (int32_t x = 0; x < bw; ++x)
            {
                // Pixels that are not skin are neither changed nor counted in a neighbour's mean,
                // so dark features do not bleed into the skin around them.
                if (skin[static_cast<size_t>(y) * bw + x] == 0 || !InsideEllipse(x0 + x, y0 + y, b, 1.0))
                    continue;
                const int32_t ax = std::max(0, x - kSkinRadius), bx = std::min(bw, x + kSkinRadius + 1);
                const int32_t ay = std::max(0, y - kSkinRadius), by = std::min(bh, y + kSkinRadius + 1);
                const int64_t n = rect(cnt, ax, ay, bx, by);
                if (n == 0)
                    continue;
                const int32_t l = luma[static_cast<size_t>(y) * bw + x];
                const double mean = static_cast<double>(rect(sum, ax, ay, bx, by)) / static_cast<double>(n);
                // Moves the pixel part of the way to the mean: luma 100 with a mean of 120 at
                // strength 50 becomes 110.
                const uint8_t out =
                    static_cast<uint8_t>(std::clamp<long>(std::lround(l + (mean - l) * w / 100.0), 0, 255));
                if (out != l)
                    ++changed;
                frame.luma[static_cast<size_t>(y0 + y) * frame.pitch + x0 + x] = out;
            }
    }
    return changed;
}

rvksim::Box FramingCrop(const Person *people, size_t count, uint32_t width, uint32_t height, uint32_t preset)
{
    const rvksim::Box whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (count == 0 || width == 0 || height == 0)
        return whole;
    // The box around all faces. The margins below use the largest face, so the person nearest the
    // camera gets enough room.
    rvksim::Box u = people[0].face;
    int32_t fw = 0, fh = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const rvksim::Box &b = people[k].face;
        u = {std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
             std::max(u.bottom, b.bottom)};
        fw = std::max(fw, Width(b));
        fh = std::max(fh, Height(b));
    }
    // Head and shoulders, or the faces close.
    const bool close = preset == 1;
    // For one face from (600, 200) to (700, 320) in a 1280 x 720 frame, the wide preset gives 520
    // to 780 across and 140 to 440 down.
    const double left = u.left - (close ? 0.3 : 0.8) * fw, right = u.right + (close ? 0.3 : 0.8) * fw;
    const double above = (close ? 0.25 : 0.5) * fh, below = (close ? 0.4 : 1.0) * fh;
    const bool turned = people[0].upside_down;
    // The larger margin belongs on the body's side, which is above the face when the picture is
    // upside down.
    const double top = u.top - (turned ? below : above), bottom = u.bottom + (turned ? above : below);
    const double aspect = static_cast<double>(width) / height;
    double cw = right - left, chh = bottom - top;
    // Widens the side that is too short for the frame's shape and cuts nothing: the 260 x 300 box
    // of the example becomes about 533 x 300.
    if (cw / chh < aspect)
        cw = chh * aspect;
    else
        chh = cw / aspect;
    // A crop is at least a quarter of the frame's width, so the picture is enlarged four times at
    // most.
    cw = std::max(cw, width / 4.0);
    chh = cw / aspect;
    if (cw > width || chh > height)
        return whole;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    // A crop that hangs over the edge is pushed back inside, not shrunk. The size check above
    // makes sure the upper limits are not negative. The example lands at x = 383.3, y = 140.
    const double x = std::clamp(cx - cw / 2, 0.0, width - cw), y = std::clamp(cy - chh / 2, 0.0, height - chh);
    // Even edges keep the crop on whole cells: left 383 becomes 382, and the right edge (382 + 533
    // + 1) stays 916.
    const int32_t l = static_cast<int32_t>(std::lround(x)) & ~1, t = static_cast<int32_t>(std::lround(y)) & ~1;
    const int32_t r = std::min<int32_t>(width, (l + static_cast<int32_t>(std::lround(cw)) + 1) & ~1);
    const int32_t b = std::min<int32_t>(height, (t + static_cast<int32_t>(std::lround(chh)) + 1) & ~1);
    return {l, t, r, b};
}

void ApplyCrop(Nv12Planes &frame, const rvksim::Box &crop)
{
    if (!ValidPlanes(frame) || crop.left < 0 || crop.top < 0 || crop.right > static_cast<int32_t>(frame.width) ||
        crop.bottom > static_cast<int32_t>(frame.height) || Width(crop) < 2 || Height(crop) < 2)
        return;
    // A crop of the whole frame would only copy each pixel onto itself, so the copies and the
    // resampling are skipped.
    if (crop.left == 0 && crop.top == 0 && Width(crop) == static_cast<int32_t>(frame.width) &&
        Height(crop) == static_cast<int32_t>(frame.height))
        return;
    const uint32_t ch = frame.height / 2;
    // The frame is both source and target, so sampling needs copies. They keep the pitch, which
    // lets Sample address them like the original planes.
    std::vector<uint8_t> luma(static_cast<size_t>(frame.pitch) * frame.height),
        chroma(static_cast<size_t>(frame.pitch) * ch);
    std::memcpy(luma.data(), frame.luma, luma.size());
    std::memcpy(chroma.data(), frame.chroma, chroma.size());
    // Source pixels per output pixel: a crop 534 wide in a frame 1280 wide gives about 0.417.
    // Adding a half and taking it off again below maps pixel centres to pixel centres, which
    // avoids a sideways drift.
    const double sx = static_cast<double>(Width(crop)) / frame.width,
                 sy = static_cast<double>(Height(crop)) / frame.height;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
            frame.luma[static_cast<size_t>(y) * frame.pitch + x] =
                Sample(luma.data(), frame.pitch, 1, 0, frame.width, frame.height, crop.left + (x + 0.5) * sx - 0.5,
                       crop.top + (y + 0.5) * sy - 0.5);
    // The chroma plane halves both crop and frame, so the scale stays the same and only the crop's
    // origin is halved.
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < frame.width / 2; ++x)
            for (uint32_t c = 0; c < 2; ++c)
                frame.chroma[static_cast<size_t>(y) * frame.pitch + 2 * x + c] =
                    Sample(chroma.data(), frame.pitch, 2, c, frame.width / 2, ch,
                           crop.left / 2.0 + (x + 0.5) * sx - 0.5, crop.top / 2.0 + (y + 0.5) * sy - 0.5);
}

void Blank(Nv12Planes &frame)
{
    if (!ValidPlanes(frame))
        return;
    // Luma 16 with chroma 128 is black in video range. Only the visible width is written; the
    // padding up to the pitch stays as it was.
    for (uint32_t y = 0; y < frame.height; ++y)
        std::memset(frame.luma + static_cast<size_t>(y) * frame.pitch, 16, frame.width);
    for (uint32_t y = 0; y < frame.height / 2; ++y)
        std::memset(frame.chroma + static_cast<size_t>(y) * frame.pitch, 128, frame.width);
}
} // namespace yoqasim
