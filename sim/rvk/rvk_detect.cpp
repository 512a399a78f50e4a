/*
 * Reduces a frame to a coarse grid of samples, marks the skin-coloured cells and works on the
 * connected groups they form. Face detection filters those groups by size, fill and shape, then
 * demands a dark spot on each side; eye search runs the same spot test inside a given box, and
 * tracking picks the group that overlaps the old box most. Each public call checks the image
 * before building its own grid, because sampling does no bounds checks. Nothing is kept between
 * calls, so a followed box lives with the caller.
 */
#include "rvk/rvk_detect.h"

#include <algorithm>
#include <vector>

namespace rvksim
{
namespace
{
// Skin after the pipeline: red above blue in chroma, mid luma. Blue below neutral, not far below it: skin keeps
// being skin under a white balance that has not settled yet (a slight cast either way).
constexpr int kSkinLumaMin = 40, kSkinLumaMax = 235;
// The gap is a further condition on top of the two limits: at U 127, V must reach 141, and at V
// 134, U may be at most 120.
constexpr int kSkinVMin = 134, kSkinUMax = 127, kSkinChromaGap = 14;
// An eye is darker than this share of its face's mean skin luma.
constexpr double kEyeShare = 0.55;
// An oval fills about pi / 4 of its box; a patch of the chart fills all of it.
constexpr double kFillMin = 0.55, kFillMax = 0.92;
constexpr double kAspectMin = 0.4, kAspectMax = 1.6;
// Groups narrower or lower than this many cells are too coarse for the fill and eye tests.
constexpr int kMinCells = 3;

struct Pixel
{
    int y, u, v;
};

// Reads one pixel with its shared chroma. The caller must have passed the record through
// ValidImage and keep x and y inside the frame.
Pixel At(const ImageRecord &im, uint32_t x, uint32_t y)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(im.pixels));
    if (im.format == kFormatNv12)
    {
        // Chroma follows the luma plane at half height, in U, V pairs that serve two columns. With
        // pitch 640 and height 480, pixel (5, 3) reads U at 307200 + 640 + 4 and V one byte later.
        const uint8_t *c =
            p + static_cast<size_t>(im.pitch) * im.height + static_cast<size_t>(y / 2) * im.pitch + (x & ~1u);
        return {p[static_cast<size_t>(y) * im.pitch + x], c[0], c[1]};
    }
    // Two pixels share four bytes: Y0, U, Y1, V. For x = 5 the group starts at byte 8 of the row,
    // and the luma is its third byte.
    const uint8_t *q = p + static_cast<size_t>(y) * im.pitch + static_cast<size_t>(x / 2) * 4;
    return {q[(x & 1) * 2], q[1], q[3]};
}

bool IsSkin(const Pixel &p)
{
    return rvksim::IsSkin(p.y, p.u, p.v);
}

// One sample per cell, at the cell's centre.
struct Grid
{
    uint32_t cell = 1, w = 0, h = 0;
    std::vector<Pixel> samples;
    std::vector<uint8_t> skin;
    std::vector<int32_t> label;

    explicit Grid(const ImageRecord &im)
    {
        // About 270 cells span the smaller side, so the work grows little with resolution: 1920 x
        // 1080 gives cells of 4 and a 480 x 270 grid. The floor of 2 applies to small frames, such
        // as 640 x 480 with its 320 x 240 grid.
        cell = std::max<uint32_t>(2, std::min(im.width, im.height) / 270);
        // Rounding down drops a partial cell at the right and bottom edges, which keeps each
        // sample inside the frame. A side shorter than a cell gives 0, which callers check for.
        w = im.width / cell;
        h = im.height / cell;
        samples.resize(static_cast<size_t>(w) * h);
        skin.resize(samples.size());
        for (uint32_t gy = 0; gy < h; ++gy)
            for (uint32_t gx = 0; gx < w; ++gx)
            {
                const size_t i = static_cast<size_t>(gy) * w + gx;
                samples[i] = At(im, gx * cell + cell / 2, gy * cell + cell / 2);
                skin[i] = IsSkin(samples[i]) ? 1 : 0;
            }
    }
};

// luma sums the group's samples; divided by cells it gives the mean that the eye test compares
// against.
struct Part
{
    uint32_t x0, y0, x1, y1; // cells, inclusive
    uint32_t cells;
    uint64_t luma;
};

// The 4-connected parts of the skin mask.
std::vector<Part> Parts(Grid &g)
{
    std::vector<Part> parts;
    // -1 marks a cell not yet visited; a label from 0 up is the index of its part in the returned
    // list.
    g.label.assign(g.samples.size(), -1);
    std::vector<uint32_t> stack;
    for (uint32_t start = 0; start < g.samples.size(); ++start)
    {
        if (g.skin[start] == 0 || g.label[start] >= 0)
            continue;
        const int32_t id = static_cast<int32_t>(parts.size());
        // The minimums start beyond the grid and the maximums at 0, so the first cell popped sets
        // all four.
        Part part{g.w, g.h, 0, 0, 0, 0};
        stack.assign(1, start);
        // A cell is labelled when it is pushed, not when popped, so no cell enters the stack twice
        // or is counted twice.
        g.label[start] = id;
        while (!stack.empty())
        {
            const uint32_t i = stack.back();
            stack.pop_back();
            const uint32_t x = i % g.w, y = i / g.w;
            part.x0 = std::min(part.x0, x);
            part.y0 = std::min(part.y0, y);
            part.x1 = std::max(part.x1, x);
            part.y1 = std::max(part.y1, y);
            ++part.cells;
            part.luma += static_cast<uint64_t>(g.samples[i].y);
            // At a grid edge the missing neighbour is replaced by the cell itself, which the loop
            // below skips. This also prevents a step from the end of one row to the start of the
            // next.
            const uint32_t next[4] = {x > 0 ? i - 1 : i, x + 1 < g.w ? i + 1 : i, y > 0 ? i - g.w : i,
                                      y + 1 < g.h ? i + g.w : i};
            for (uint32_t n : next)
                if (n != i && g.skin[n] != 0 && g.label[n] < 0)
                {
                    g.label[n] = id;
                    stack.push_back(n);
                }
        }
        parts.push_back(part);
    }
    return parts;
}

// Adding 1 turns the inclusive last cell into an exclusive pixel edge: cells 10 to 19 of size 4
// give 40 to 80.
Box PixelBox(const Grid &g, const Part &p)
{
    const int32_t c = static_cast<int32_t>(g.cell);
    return {static_cast<int32_t>(p.x0) * c, static_cast<int32_t>(p.y0) * c, static_cast<int32_t>(p.x1 + 1) * c,
            static_cast<int32_t>(p.y1 + 1) * c};
}

// Dark spots that are not skin in the left and right halves of the part's upper band (its lower band for a face
// upside down): their centres in cells.
bool EyesInBand(const Grid &g, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, double skin_luma, bool upside_down,
                double *lx, double *ly, double *rx, double *ry)
{
    const uint32_t bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    // For a part 20 cells high starting at row 0, the band is rows 2 to 10 upright and 9 to 17
    // upside down. The tenth left out at the outer edge, and at both sides below, keeps background
    // around the oval from passing as an eye.
    const uint32_t top = upside_down ? y1 - bh / 2 : y0 + bh / 10, bottom = upside_down ? y1 - bh / 10 : y0 + bh / 2;
    const uint32_t mid = x0 + bw / 2;
    double sum[2][2] = {}, n[2] = {};
    for (uint32_t y = top; y <= bottom && y < g.h; ++y)
        for (uint32_t x = x0 + bw / 10; x <= x1 - bw / 10 && x < g.w; ++x)
        {
            const size_t i = static_cast<size_t>(y) * g.w + x;
            // With a mean skin luma of 150, a cell must be below 82.5 and outside the skin mask to
            // count.
            if (g.skin[i] != 0 || g.samples[i].y >= kEyeShare * skin_luma)
                continue;
            // Left and right are the image's sides, whichever way up the face is.
            const int side = x < mid ? 0 : 1;
            sum[side][0] += x;
            sum[side][1] += y;
            n[side] += 1;
        }
    // Both halves need a dark cell; this also guards the divisions below against a zero count.
    if (n[0] == 0 || n[1] == 0)
        return false;
    *lx = sum[0][0] / n[0];
    *ly = sum[0][1] / n[0];
    *rx = sum[1][0] / n[1];
    *ry = sum[1][1] / n[1];
    return true;
}

// The eyes of a face upright or upside down, as the detector finds faces in a frame either way up (a module
// mounted turned hands over its frames before they are turned back).
bool Eyes(const Grid &g, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, double skin_luma, double *lx, double *ly,
          double *rx, double *ry)
{
    // Upright is tried first, and the second search runs only if it fails. The outputs are written
    // only on success, so a failed first try leaves nothing behind.
    return EyesInBand(g, x0, y0, x1, y1, skin_luma, false, lx, ly, rx, ry) ||
           EyesInBand(g, x0, y0, x1, y1, skin_luma, true, lx, ly, rx, ry);
}

// Maps a mean cell position to pixels at the middle of the cell: 10.5 with cells of 4 gives 42 + 2
// = 44.
int32_t CellCentre(const Grid &g, double c)
{
    return static_cast<int32_t>(c * g.cell + g.cell / 2.0);
}

// An inverted box counts as 0 instead of giving a negative side.
int64_t Area(const Box &b)
{
    return static_cast<int64_t>(std::max(0, b.right - b.left)) * std::max(0, b.bottom - b.top);
}
} // namespace

bool IsSkin(int y, int u, int v)
{
    return y >= kSkinLumaMin && y <= kSkinLumaMax && v >= kSkinVMin && u <= kSkinUMax && v - u >= kSkinChromaGap;
}

bool ValidImage(const ImageRecord &im)
{
    if (im.pixels == 0 || im.width == 0 || im.height == 0 || im.width > kMaxSide || im.height > kMaxSide)
        return false;
    // An unknown format gets a row of 0 and is refused. NV12 needs an even height so that its
    // chroma plane is exactly half as many rows.
    const uint64_t row = im.format == kFormatNv12 ? im.width : im.format == kFormatYuy2 ? 2ull * im.width : 0;
    if (row == 0 || im.pitch < row || (im.format == kFormatNv12 && (im.height % 2) != 0))
        return false;
    // Computed in 64 bits from the pitch, padding included: NV12 at pitch 640 and height 480 needs
    // 460800 bytes.
    const uint64_t need = im.format == kFormatNv12 ? static_cast<uint64_t>(im.pitch) * im.height * 3 / 2
                                                   : static_cast<uint64_t>(im.pitch) * im.height;
    return im.size >= need;
}

size_t DetectFaces(const ImageRecord &image, double min_ratio, Face *out, size_t max)
{
    if (!ValidImage(image) || out == nullptr || max == 0)
        return 0;
    Grid g(image);
    if (g.w == 0 || g.h == 0)
        return 0;
    const std::vector<Part> parts = Parts(g);
    // A ratio of 0.1 on a 640 x 480 frame asks for 48 pixels on the part's shorter side.
    const double min_side = std::clamp(min_ratio, 0.0, 1.0) * std::min(image.width, image.height);
    std::vector<Face> faces;
    for (const Part &p : parts)
    {
        const uint32_t bw = p.x1 - p.x0 + 1, bh = p.y1 - p.y0 + 1;
        if (bw < kMinCells || bh < kMinCells || std::min(bw, bh) * static_cast<double>(g.cell) < min_side)
            continue;
        // Fill is the share of the bounding box that is skin. A full rectangle scores 1 and is
        // dropped, while an oval near 0.79 stays even with its eye cells missing from the mask.
        const double fill = static_cast<double>(p.cells) / (static_cast<double>(bw) * bh);
        const double aspect = static_cast<double>(bw) / bh;
        if (fill < kFillMin || fill > kFillMax || aspect < kAspectMin || aspect > kAspectMax)
            continue;
        double lx = 0, ly = 0, rx = 0, ry = 0;
        if (!Eyes(g, p.x0, p.y0, p.x1, p.y1, static_cast<double>(p.luma) / p.cells, &lx, &ly, &rx, &ry))
            continue;
        faces.push_back({PixelBox(g, p), CellCentre(g, lx), CellCentre(g, ly), CellCentre(g, rx), CellCentre(g, ry)});
    }
    // The stable sort keeps parts of equal area in scan order, so the result is repeatable.
    // Sorting comes before the cut to max, so the smallest faces are the ones dropped.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const Face &a, const Face &b) { return Area(a.box) > Area(b.box); });
    const size_t n = std::min(max, faces.size());
    std::copy_n(faces.begin(), n, out);
    return n;
}

bool FindEyes(const ImageRecord &image, const Box &box, Face *face)
{
    if (!ValidImage(image) || face == nullptr)
        return false;
    Grid g(image);
    if (g.w == 0 || g.h == 0)
        return false;
    const int64_t c = g.cell;
    // Turns the pixel box into inclusive cells, hence the 1 taken off the exclusive right edge, in
    // 64 bits so that it cannot overflow. Clamping keeps the loops below inside the grid.
    const int64_t x0 = std::clamp<int64_t>(box.left / c, 0, g.w - 1),
                  x1 = std::clamp<int64_t>((int64_t{box.right} - 1) / c, 0, g.w - 1);
    const int64_t y0 = std::clamp<int64_t>(box.top / c, 0, g.h - 1),
                  y1 = std::clamp<int64_t>((int64_t{box.bottom} - 1) / c, 0, g.h - 1);
    if (x1 < x0 || y1 < y0)
        return false;
    // The mean covers only skin cells in the box, so background and the eyes themselves do not
    // pull the threshold down.
    uint64_t luma = 0, cells = 0;
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
        {
            const size_t i = static_cast<size_t>(y) * g.w + static_cast<size_t>(x);
            if (g.skin[i] != 0)
            {
                luma += static_cast<uint64_t>(g.samples[i].y);
                ++cells;
            }
        }
    double lx = 0, ly = 0, rx = 0, ry = 0;
    // Without a skin cell there is no mean to compare with, and the test comes first so that the
    // division is never by zero.
    if (cells == 0 || !Eyes(g, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1),
                            static_cast<uint32_t>(y1), static_cast<double>(luma) / cells, &lx, &ly, &rx, &ry))
        return false;
    // Keeps the caller's box as given, not the clamped one; face is written only when both eyes
    // were found.
    face->box = box;
    face->left_eye_x = CellCentre(g, lx);
    face->left_eye_y = CellCentre(g, ly);
    face->right_eye_x = CellCentre(g, rx);
    face->right_eye_y = CellCentre(g, ry);
    return true;
}

bool TrackBox(const ImageRecord &image, Box *box)
{
    if (!ValidImage(image) || box == nullptr)
        return false;
    Grid g(image);
    if (g.w == 0 || g.h == 0)
        return false;
    const std::vector<Part> parts = Parts(g);
    // Starting at 0 with a strict comparison means a part that does not touch the box is never
    // chosen, and the first part in scan order wins a tie.
    int64_t best = 0;
    const Part *chosen = nullptr;
    for (const Part &p : parts)
    {
        const Box b = PixelBox(g, p);
        const Box overlap{std::max(b.left, box->left), std::max(b.top, box->top), std::min(b.right, box->right),
                          std::min(b.bottom, box->bottom)};
        // Both sides are checked because two boxes can overlap in one direction and lie apart in
        // the other.
        const int64_t area = overlap.right > overlap.left && overlap.bottom > overlap.top ? Area(overlap) : 0;
        if (area > best)
        {
            best = area;
            chosen = &p;
        }
    }
    // On a miss the caller's box is left as it was. On success it takes the whole part's bounds,
    // so it can change size as well as place.
    if (chosen == nullptr)
        return false;
    *box = PixelBox(g, *chosen);
    return true;
}
} // namespace rvksim
