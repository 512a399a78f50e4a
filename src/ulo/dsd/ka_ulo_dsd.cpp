/*
 * Names the scene a frame shows, from its statistics, faces and focus distance. Init allocates the
 * state and one block of working memory and registers the histogram keys in the statistics store.
 * Each process call tries the enabled detectors in a fixed order and stops at the first that
 * fires. That answer is only a vote: the reported scene changes when all recent votes agree. The
 * firework and action tests also keep their own history in the state, which advances only on calls
 * that reach them.
 */
#include "ulo/dsd/ka_ulo_dsd.h"

#include "imath/ka_ulo_history.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <new>

namespace
{
// Histogram fractions to register; the firework test looks up 0.5 and 0.99.
constexpr float kKeys[] = {0.5f, 0.993f, 0.99f, 0.5f, 0.2f, 0.05f, 0.95f, 0.05f, 0.95f, 0.5f};
// The index is the bit position of the scene code, so the order must follow the code bits: code 32
// is bit 5, "backlight".
constexpr const char *kNames[] = {
    "close_up_portrait", "portrait", "lowlight_portrait", "low_light",       "action", "backlight",
    "landscape",         "document", "firework",          "lowlight_action", "baby",   "barcode"};
constexpr int32_t kBigFace = 2048;

size_t Align8(size_t n)
{
    return (n + 7) & ~size_t{7};
}

void RegisterKeys(ka_ulo_stats_store *store)
{
    ka_ulo_stats_key_table *table = ka_ulo_stats_store_key_table(store);
    if (table == nullptr)
        return;
    for (float k : kKeys)
        ka_ulo_tuning_row_insert_key(table, 0, k);
}

// Lays the working memory out in one zero-filled block for grids of w x h cells.
ka_ulo_dsd_work *CreateWork(uint32_t w, uint32_t h)
{
    const size_t cells = static_cast<size_t>(w) * h;
    // The reduced grid has a third of the cells each way but never falls below the fixed minimum
    // size, so small grids still get full planes.
    const size_t reduced = static_cast<size_t>(std::max<uint32_t>(ka_ulo_dsd_reduced_width, w / 3)) *
                           std::max<uint32_t>(ka_ulo_dsd_reduced_height, h / 3);
    // This list must cover every take() below, which checks no bounds. Each plane is rounded up on
    // its own, so the rounded size is multiplied: for 100 cells, four maps need 4 * 104 = 416
    // bytes, while rounding the product would give 400.
    const size_t sizes[] = {
        Align8(sizeof(ka_ulo_dsd_work)),
        4 * Align8(cells),       // edge map and the three masks
        Align8(4 * cells),       // component labels
        2 * Align8(4 * cells),   // wide planes
        Align8(reduced),         // brightness plane
        Align8(5 * reduced),     // reduced grid
        Align8(reduced),         // weight plane
        2 * Align8(4 * reduced), // edge planes
        2 * Align8(4 * reduced), // label planes
    };
    size_t total = 0;
    for (size_t s : sizes)
        total += s;
    void *block = std::calloc(1, total);
    if (block == nullptr)
        return nullptr;
    auto *work = new (block) ka_ulo_dsd_work{};
    uint8_t *p = static_cast<uint8_t *>(block) + sizes[0];
    auto take = [&p](size_t n) {
        uint8_t *q = p;
        p += Align8(n);
        return q;
    };
    // No frame analysed yet: the first frame may carry identifier 0.
    work->result.frame_id = UINT64_MAX;
    work->grid_cells = static_cast<uint32_t>(cells);
    work->reduced_cells = static_cast<uint32_t>(reduced);
    work->edge_map = take(cells);
    work->edge_mask = take(cells);
    work->core_mask = take(cells);
    work->grown_mask = take(cells);
    work->label_map = take(4 * cells);
    for (uint32_t *&plane : work->wide_planes)
        plane = reinterpret_cast<uint32_t *>(take(4 * cells));
    work->brightness_plane = take(reduced);
    work->reduced_grid.cells = take(5 * reduced);
    work->weight_plane = take(reduced);
    // Weights start at 1; the other planes keep the zeros of calloc.
    std::fill(work->weight_plane, work->weight_plane + reduced, uint8_t{1});
    for (uint32_t *&plane : work->edge_planes)
        plane = reinterpret_cast<uint32_t *>(take(4 * reduced));
    for (ka_ulo_dsd_label_record &labels : work->label_planes)
        labels.labels = reinterpret_cast<uint32_t *>(take(4 * reduced));
    return work;
}

float Brightness(ka_ulo_statistics *set)
{
    return ka_ulo_stats_get_scene_brightness(set);
}

// A missing focus result reads as distance 0, with which neither the baby nor the landscape test
// can fire.
uint32_t Distance(const ka_ulo_af_output *af)
{
    return af != nullptr ? af->distance : 0;
}

// Takes a byte offset into the face record, a multiple of 4, and reads that word as signed: offset
// 64 is words[16].
int32_t Word(const ka_ulo_face &f, uint32_t byte)
{
    return static_cast<int32_t>(f.words[byte / 4]);
}

uint32_t ActionTest(ka_ulo_dsd_state *s, ka_ulo_statistics *set)
{
    const uint32_t before = s->call_count++;
    // The score is refreshed on every second call that gets here; the calls between reuse the
    // stored one.
    if (before % 2 == 1)
        s->action_score = ka_ulo_dsd_action_score(set);
    // Staying in the action scene takes a lower score than entering it, which stops flicker: a
    // score of 20 keeps the scene but does not start it.
    const uint32_t threshold = s->scene == ka_ulo_scene_action ? 17 : 25;
    return s->action_score > threshold ? ka_ulo_scene_action : 0;
}
} // namespace

const char *ka_ulo_dsd_scene_name(uint32_t code)
{
    if (code == 0)
        return "none detected";
    // The single-bit test and the upper bound keep the index inside kNames; a combination of bits
    // gives "error".
    if (std::has_single_bit(code) && code <= ka_ulo_scene_barcode)
        return kNames[std::countr_zero(code)];
    return "error";
}

uint8_t ka_ulo_dsd_motion_level(ka_ulo_statistics *set)
{
    return ka_ulo_stats_get_flag_byte(set);
}

ka_ulo_dsd_state *ka_ulo_dsd_init(ka_ulo_stats_store *store)
{
    auto *s = static_cast<ka_ulo_dsd_state *>(std::calloc(1, sizeof(ka_ulo_dsd_state)));
    if (s == nullptr)
        return nullptr;
    new (s) ka_ulo_dsd_state{};
    if (store == nullptr)
        return s;
    uint32_t w = 0, h = 0, inputs = 0;
    ka_ulo_stats_store_limits(store, &w, &h, &inputs);
    // With both sides at most 65535, the cell count fits the 32-bit field of the working memory.
    w = static_cast<uint16_t>(w);
    h = static_cast<uint16_t>(h);
    if (w != 0 && h != 0)
    {
        ka_ulo_history *history = ka_ulo_history_create_float(0, 7, nullptr, 1);
        if (history == nullptr)
        {
            std::free(s);
            return nullptr;
        }
        s->work = CreateWork(w, h);
        // The working memory takes ownership of the history. Without that memory the history is
        // released here and the state is still returned; process then skips the backlight test.
        if (s->work != nullptr)
            s->work->backlight_history = history;
        else
            ka_ulo_history_destroy(history);
    }
    RegisterKeys(store);
    return s;
}

void ka_ulo_dsd_deinit(ka_ulo_dsd_state *s)
{
    if (s == nullptr)
        return;
    if (s->work != nullptr)
    {
        // The pointer to the history lies inside the block, so the history goes first.
        ka_ulo_history_destroy(s->work->backlight_history);
        std::free(s->work);
    }
    std::free(s);
}

// Registers the same keys as init, and needs no detector state.
ka_err ka_ulo_dsd_set_tuning(ka_ulo_stats_store *store)
{
    if (store != nullptr)
        RegisterKeys(store);
    return ka_err_none;
}

uint32_t ka_ulo_dsd_detect_baby(ka_ulo_statistics *set, const ka_ulo_af_output *af)
{
    const uint32_t d = Distance(af);
    if (ka_ulo_dsd_motion_level(set) > 10 || d > 1500 || set->faces == nullptr)
        return 0;
    for (int32_t k = 0; k < std::min<int32_t>(set->faces->count, ka_ulo_max_faces); ++k)
    {
        // The tests below divide by the distance, so without one no face can fire.
        if (d == 0)
            continue;
        const ka_ulo_face &f = set->faces->faces[k];
        const double d2 = static_cast<double>(d) * d;
        const int32_t xa = Word(f, 64), ya = Word(f, 68), xb = Word(f, 76), yb = Word(f, 80), xc = Word(f, 56),
                      yc = Word(f, 60);
        bool fires;
        if (Word(f, 88) == 0)
        {
            // With word 88 zero, the face box area is set against the squared distance. At
            // distance 100, a 3000 x 3000 box gives 900 and fires; 8000 x 8000 gives 6400 and does
            // not.
            const int32_t area = static_cast<int32_t>(static_cast<uint32_t>(Word(f, 8) - Word(f, 0)) *
                                                      static_cast<uint32_t>(Word(f, 12) - Word(f, 4)));
            fires = area / d2 < 6000.0;
        }
        else if (xc == 0 || yc == 0)
            fires = std::sqrt(static_cast<double>(xa - xb) * (xa - xb) + static_cast<double>(ya - yb) * (ya - yb)) / d <
                    1.5;
        else
        {
            // Twice the signed area of the triangle through the three points, multiplied unsigned
            // so that a wrap stays defined. Points (100,100), (500,100), (300,400) give 120000, an
            // area of 60000; at distance 20 that is 150, under the limit of 600.
            const uint32_t sum = static_cast<uint32_t>(yb - yc) * static_cast<uint32_t>(xa) +
                                 static_cast<uint32_t>(yc - ya) * static_cast<uint32_t>(xb) +
                                 static_cast<uint32_t>(ya - yb) * static_cast<uint32_t>(xc);
            fires = std::abs(static_cast<double>(static_cast<int32_t>(sum))) * 0.5 / d2 < 600.0;
        }
        if (fires)
            return ka_ulo_scene_baby;
    }
    return 0;
}

uint32_t ka_ulo_dsd_detect_faces(ka_ulo_dsd_state *, ka_ulo_statistics *set, const ka_ulo_af_output *af, uint32_t mask)
{
    const ka_ulo_face_list *faces = set->faces;
    if (faces == nullptr || faces->count <= 0 || faces->faces == nullptr)
        return 0;
    const int32_t n = std::min<int32_t>(faces->count, ka_ulo_max_faces);
    int32_t widest = 0;
    // Of equally wide faces the later one is kept.
    for (int32_t k = 1; k < n; ++k)
        if (Word(faces->faces[k], 8) - Word(faces->faces[k], 0) >=
            Word(faces->faces[widest], 8) - Word(faces->faces[widest], 0))
            widest = k;
    const ka_ulo_face &f = faces->faces[widest];
    const bool big = std::max(Word(f, 8) - Word(f, 0), Word(f, 12) - Word(f, 4)) >= kBigFace;
    const float b = Brightness(set);
    if (big)
    {
        // The baby test looks at the faces itself, not just the widest one.
        if ((mask & ka_ulo_scene_baby) != 0 && ka_ulo_dsd_detect_baby(set, af) != 0)
            return ka_ulo_scene_baby;
        // With the low-light portrait enabled but the frame not dark enough, the close-up answer
        // waits until the low-light action test has had its turn. With it disabled, the close-up
        // returns at once.
        if ((mask & ka_ulo_scene_lowlight_portrait) != 0)
        {
            if (b < 100.0f)
                return ka_ulo_scene_lowlight_portrait;
        }
        else if ((mask & ka_ulo_scene_close_up_portrait) != 0)
            return ka_ulo_scene_close_up_portrait;
    }
    // This needs a face, but not a big one.
    if ((mask & ka_ulo_scene_lowlight_action) != 0 && b > 50.0f && b < 200.0f && ka_ulo_dsd_motion_level(set) > 15)
        return ka_ulo_scene_lowlight_action;
    return big && (mask & ka_ulo_scene_close_up_portrait) != 0 ? ka_ulo_scene_close_up_portrait : 0;
}

uint32_t ka_ulo_dsd_detect_firework(ka_ulo_dsd_state *s, ka_ulo_statistics *set, const ka_ulo_af_output *af)
{
    // A frame with faces leaves here without a mark, so the ring of marks does not move.
    if (set == nullptr || af == nullptr || s == nullptr || (set->faces != nullptr && set->faces->count > 0))
        return 0;
    ka_ulo_dsd_motion_level(set);
    const float b = Brightness(set);
    const uint32_t d = af->distance;
    const uint32_t m = ka_ulo_stats_middle_index(set);
    const ka_ulo_stats_grid_conversion *conv = ka_ulo_stats_get_rgbs_grid(set, m);
    const bool histogram = conv != nullptr && conv->plain != nullptr;
    int32_t p50 = 0, p99 = 0;
    if (histogram)
    {
        p50 = ka_ulo_stats_lookup_int(set, 0, 0.5f, conv->luma_percentiles);
        p99 = ka_ulo_stats_lookup_int(set, 0, 0.99f, conv->luma_percentiles);
    }
    uint32_t mark = 0;
    // Mark 1 is a dark frame. Mark 2 is a mostly black frame with bright highlights and distant
    // focus: median 5, 99th percentile 250, brightness 300 and distance 900 give 2.
    if ((!histogram || p99 < 20) && b < 100.0f)
        mark = 1;
    else if (p50 < 20 && p99 > 240 && b < 700.0f && d > 700)
        mark = 2;
    s->firework_marks[s->firework_pos] = mark;
    uint32_t result = 0;
    if (mark != 0)
    {
        uint32_t twos = 0;
        bool zero = false;
        // A firework needs every other mark in the ring to be non-zero and at least eight of them
        // to be 2. The current mark must be non-zero but is not counted among the eight.
        for (uint32_t k = 0; k < ka_ulo_dsd_firework_runs && !zero; ++k)
            if (k != s->firework_pos)
            {
                zero = s->firework_marks[k] == 0;
                twos += s->firework_marks[k] == 2 ? 1 : 0;
            }
        result = !zero && twos >= 8 ? ka_ulo_scene_firework : 0;
    }
    s->firework_pos = (s->firework_pos + 1) % ka_ulo_dsd_firework_runs;
    return result;
}

uint32_t ka_ulo_dsd_detect_landscape(ka_ulo_statistics *set, const ka_ulo_af_output *af)
{
    if (Brightness(set) <= 20000.0f || Distance(af) <= 700)
        return 0;
    const uint32_t m = ka_ulo_stats_middle_index(set);
    if (m >= set->num_inputs || set->inputs[m].rgbs_grid == nullptr)
        return 0;
    const ka_ulo_rgbs_grid *g = set->inputs[m].rgbs_grid;
    // Only the first third of the cells, in storage order, is averaged.
    const uint32_t cells = static_cast<uint32_t>(g->width) * g->height / 3;
    if (cells == 0)
        return 0;
    uint64_t sr = 0, sg = 0, sb = 0;
    for (uint32_t k = 0; k < cells; ++k)
    {
        const uint8_t *c = g->cells + 5 * k;
        sr += c[1];
        // Bytes 0 and 3 of a cell are averaged as green.
        sg += (c[0] + c[3]) / 2;
        sb += c[2];
    }
    const double n = static_cast<double>(g->width) * g->height / 3.0;
    const double R = std::min(255.0, sr / n * 1.473755), G = std::min(255.0, sg / n),
                 B = std::min(255.0, sb / n * 1.450592);
    // The factors of each row add up to about 1, so grey stays grey and fails the blue ratios. R
    // 60, G 110, B 200 gives blue 257, red -18.5 and green 116: the red divisor is raised to 1,
    // the green ratio is 2.2, and the scene is a landscape.
    const double b = std::max(0.0, -0.522766 * G - 0.070908 * R + 1.593658 * B);
    const double r = 2.057098 * R - 0.772034 * G - 0.285049 * B;
    if (b / std::max(1.0, r) < 1.5)
        return 0;
    const double gg = 1.559662 * G - 0.401871 * R - 0.157837 * B;
    return b / std::max(1.0, gg) >= 1.25 ? ka_ulo_scene_landscape : 0;
}

bool ka_ulo_dsd_backlight_fires(const ka_ulo_dsd_backlight_result *r)
{
    if (r == nullptr || r->background_pct < 15 || r->background_pct > 90)
        return false;
    const float bg = r->background_brightness, subject = r->subject_brightness;
    // A black subject would mean division by zero, so the background alone must then reach 5.
    // Otherwise, 100 against 15 passes both tests, while 40 against 5 has the ratio but a gap of
    // only 35.
    const bool ratio = subject == 0.0f ? bg != 0.0f && bg >= 5.0f : bg / subject >= 5.0f;
    const int32_t gap = static_cast<int32_t>(static_cast<int64_t>(bg) % 256) -
                        static_cast<int32_t>(static_cast<int64_t>(subject) % 256);
    return ratio && gap >= 50;
}

uint32_t ka_ulo_dsd_process(ka_ulo_dsd_state *s, ka_ulo_statistics *set, const ka_ulo_af_output *af, uint32_t mask)
{
    if (s == nullptr)
        return 0;
    uint32_t r = 0;
    if (set != nullptr)
    {
        // Bits 0, 2, 9 and 10: the four scenes the face test can return.
        if ((mask & 0x605) != 0)
            r = ka_ulo_dsd_detect_faces(s, set, af, mask);
        if (r == 0 && (mask & ka_ulo_scene_firework) != 0)
            r = ka_ulo_dsd_detect_firework(s, set, af);
        if (r == 0 && (mask & ka_ulo_scene_low_light) != 0 && ka_ulo_dsd_detect_08(set) != 0)
            r = ka_ulo_scene_low_light;
        if (r == 0 && (mask & ka_ulo_scene_landscape) != 0)
            r = ka_ulo_dsd_detect_landscape(set, af);
        if (r == 0 && (mask & ka_ulo_scene_backlight) != 0 && s->work != nullptr &&
            ka_ulo_dsd_backlight_fires(ka_ulo_dsd_backlight_analyse(set, s->work)))
            r = ka_ulo_scene_backlight;
        if (r == 0 && (mask & (ka_ulo_scene_document | ka_ulo_scene_barcode)) != 0)
            r = ka_ulo_dsd_detect_text(set, af, s, mask);
        if (r == 0 && (mask & ka_ulo_scene_action) != 0)
            r = ActionTest(s, set);
    }
    // The vote is stored even when it is 0 or the statistics are missing, so losing a scene takes
    // the same agreement as gaining one.
    s->recent[s->recent_pos] = r;
    // One differing vote holds the old scene until it has left the ring.
    if (std::all_of(std::begin(s->recent), std::end(s->recent), [r](uint32_t v) { return v == r; }))
        s->scene = r;
    s->recent_pos = (s->recent_pos + 1) % ka_ulo_dsd_agreement;
    return s->scene;
}

uint8_t ka_ulo_dsd_action_score(ka_ulo_statistics *set)
{
    return ka_ulo_dsd_detect_10(set);
}
