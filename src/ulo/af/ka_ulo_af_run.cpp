// The AF frame run: the caller's inputs, the ROI from the caller or from faces, gravity, the assist light,
// the fixed modes, the wait for the lens to settle and the hand-over to the focus search.
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_pdaf.h"
#include "ulo/af/ka_ulo_af_trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// While this holds, Faces neither moves the region of interest nor records the loss of a face, so
// a search finishes on the region it began with.
bool SearchRunning(const ka_ulo_af_state *s)
{
    return s->output.status == 1 || s->output.status == 2;
}

void ClearRoi(ka_ulo_af_state *s)
{
    ka_ulo_af_reset_roi(s);
}

uint64_t Timestamp(const ka_ulo_statistics *st)
{
    return st != nullptr ? st->frame_timestamp : 0;
}

// Area in 1/8192^2 units of a face {left, top, right, bottom}.
double FaceArea(const ka_ulo_face &f)
{
    // The edges are signed and widened before subtracting, so the differences cannot overflow. An
    // empty or reversed face gives 0, which FaceCounts rejects.
    const int64_t w = static_cast<int64_t>(static_cast<int32_t>(f.words[2])) - static_cast<int32_t>(f.words[0]);
    const int64_t h = static_cast<int64_t>(static_cast<int32_t>(f.words[3])) - static_cast<int32_t>(f.words[1]);
    return w > 0 && h > 0 ? static_cast<double>(w) * static_cast<double>(h) : 0.0;
}

ka_ulo_af_rect FaceRect(const ka_ulo_face &f)
{
    const int32_t l = static_cast<int32_t>(f.words[0]), t = static_cast<int32_t>(f.words[1]);
    const int32_t r = static_cast<int32_t>(f.words[2]), b = static_cast<int32_t>(f.words[3]);
    // Only the origin is cut at zero; the size comes from the uncut edges. A face from -100 to 300
    // becomes origin 0 with width 400.
    return {static_cast<uint32_t>(std::max(l, 0)), static_cast<uint32_t>(std::max(t, 0)),
            static_cast<uint32_t>(std::max(r - l, 0)), static_cast<uint32_t>(std::max(b - t, 0))};
}

// Decides whether another face is large enough to keep the focus when the first has area a0. The
// permitted ratio shrinks as the first face grows, and a candidate larger than the first passes.
bool FaceCounts(double a0, double area)
{
    if (area <= 0.0)
        return false;
    const double r = a0 / area;
    if (r > 2.0)
        return false;
    // Up to about 1 percent of the frame the ratio may be 2.0; from there it falls in a line to
    // 1.5 at 5 percent. An a0 of 2013266 gives 1.75, so the other face needs an area of at least
    // 1150438.
    if (a0 > 671089)
    {
        const double l1 = a0 >= 3355443 ? 1.5 : 2.0 - 0.5 * (a0 - 671089) / 2684354;
        if (r > l1)
            return false;
    }
    if (a0 <= 3355443)
        return true;
    // The last stretch runs from 1.5 at 5 percent to 1.2 at the full frame, with 1.35 halfway.
    const double l2 = a0 >= 67108864 ? 1.2 : 1.5 - 0.29999995 * (a0 - 3355443) / 63753420;
    return r <= l2;
}

// Takes the region from the face list, or starts and ends the hold after the faces are gone. A
// caller's window has priority over faces.
void Faces(ka_ulo_statistics *st, ka_ulo_af_state *s)
{
    ka_ulo_af_roi &r = s->roi;
    const ka_ulo_face_list *list = st != nullptr ? st->faces : nullptr;
    const int32_t count =
        list != nullptr && list->faces != nullptr ? std::min<int32_t>(list->count, ka_ulo_max_faces) : 0;
    if (count >= 1)
    {
        if (!(r.roi_from_caller != 0 || SearchRunning(s)))
        {
            r.roi_from_face = 1;
            s->face_attribute = static_cast<int32_t>(list->kind);
            const ka_ulo_af_rect f0 = FaceRect(list->faces[0]);
            // A first face away from the previous region does not move it at once. If another
            // listed face still sits there and passes FaceCounts, the region stays, so a mere
            // reordering of the list does not make the focus jump.
            if (ka_ulo_af_roi_moved(&f0, &s->prev_roi, 2))
            {
                const double a0 = FaceArea(list->faces[0]);
                bool kept = false;
                for (int32_t k = 1; k < count && !kept; ++k)
                {
                    const ka_ulo_af_rect fk = FaceRect(list->faces[k]);
                    kept = !ka_ulo_af_roi_moved(&fk, &s->prev_roi, 2) && FaceCounts(a0, FaceArea(list->faces[k]));
                }
                if (!kept)
                {
                    r.roi = f0;
                    r.roi_changed = 1;
                    r.face_words[0] = list->faces[0].words[4];
                    r.face_words[1] = list->faces[0].words[5];
                }
            }
        }
        // Any listed face ends the hold, even when the region was not taken from it.
        r.roi_lost_timestamp = 0;
        s->hold_active = 0;
        return;
    }
    // Clearing roi_from_face makes this run once per loss, so the time marks the first frame
    // without a face and is not pushed forward by later ones.
    if (r.roi_from_face != 0 && !SearchRunning(s))
    {
        r.roi_lost_timestamp = Timestamp(st);
        r.roi_from_face = 0;
    }
    // With a loss at 1000 and a hold time of 500, frames up to 1499 keep the region and 1500
    // clears it.
    if (r.roi_lost_timestamp != 0 && st != nullptr)
    {
        if (Timestamp(st) - r.roi_lost_timestamp >= r.roi_hold_time)
        {
            // The lost time stays set: the automatic path sees the hold end, restarts the search and widens
            // the step-base reference.
            ClearRoi(s);
            s->hold_active = 0;
        }
        else
            s->hold_active = 1;
    }
}

// Gravity from the newest motion-sensor event: -a / b of its fifth and sixth words.
void Gravity(ka_ulo_statistics *st, ka_ulo_af_state *s)
{
    ka_ulo_stats_store *store = st != nullptr ? ka_ulo_stats_get_store(st) : nullptr;
    uint32_t count = 0;
    const void *event = store != nullptr ? ka_ulo_stats_store_event(store, 0, 0, &count) : nullptr;
    if (event == nullptr)
        return;
    float a, b;
    // The words are copied out as bytes because the event is untyped memory and need not be
    // aligned for a float.
    std::memcpy(&a, static_cast<const uint8_t *>(event) + 16, 4);
    std::memcpy(&b, static_cast<const uint8_t *>(event) + 20, 4);
    const float g = -a / b;
    s->gravity = g;
    // The comparison is with the value last applied, not last seen, so slow drift adds up. After
    // 0.50 was applied, 0.53 changes nothing, but 0.56 does.
    if (std::fabs(g - s->applied_gravity) > 0.05f)
    {
        s->applied_gravity = g;
        // The learned vector when the persistent data hold one, else the vector chosen at creation.
        const ka_ulo_af_lens_calibration &q = s->persistent.calibration();
        const bool learned = q.cal_lowest >= 0 && q.cal_highest >= 1 && q.cal_lowest != q.cal_highest;
        // Both working calibrations are derived from stored base vectors, so corrections replace
        // one another rather than pile up.
        ka_ulo_af_apply_gravity(learned ? &q : &s->base_active, &s->active, &s->optics, g);
        ka_ulo_af_apply_gravity(&s->base_nvm, &s->nvm, &s->optics, g);
    }
}

// The lens counts as moving up to and including the settle time. A frame stamped before the
// movement, or no statistics at all, gives age 0 and so also counts as moving.
bool ka_ulo_af_lens_moving(const ka_ulo_statistics *st, uint64_t moved, uint32_t settle)
{
    const uint64_t t = Timestamp(st);
    const uint64_t age = t > moved ? t - moved : 0;
    return age <= settle;
}

void ka_ulo_af_select_step_base(ka_ulo_af_state *s)
{
    const ka_ulo_af_tuning_fields::RoiSet &set = s->tuning.roi_set[s->run_mode == 3 ? 0 : 1];
    const uint32_t b = s->tuning.step_divisor_base;
    uint32_t base = b;
    const ka_ulo_af_rect &roi = s->roi.roi, &ref = s->step_ref_roi;
    // Only a face region in run modes 3 and 0 leaves the common base.
    if (s->roi.roi_from_face != 0 && (s->run_mode == 3 || s->run_mode == 0))
    {
        const int64_t dw = std::llabs(static_cast<int64_t>(roi.w) - ref.w);
        const int64_t dh = std::llabs(static_cast<int64_t>(roi.h) - ref.h);
        // Percentages are compared by cross-multiplying, which needs no division by a reference
        // size that may be zero. With 20 percent and a reference width of 1000, a difference of up
        // to 200 selects the set's own base. Beyond that, a large face attribute selects one and a
        // half times that base, unless both sides differ by more than size_pct.
        if (dw * 100 <= static_cast<int64_t>(set.change_pct) * ref.w &&
            dh * 100 <= static_cast<int64_t>(set.change_pct) * ref.h)
            base = set.step_base;
        else if (std::abs(static_cast<int32_t>(s->roi.face_words[1])) > set.attribute_limit)
            base = dw * 100 > static_cast<int64_t>(set.size_pct) * ref.w &&
                           dh * 100 > static_cast<int64_t>(set.size_pct) * ref.h
                       ? b
                       : static_cast<uint32_t>(1.5 * set.step_base);
    }
    ka_ulo_af_set_step_divisors(s, base);
    s->step_base = static_cast<uint16_t>(base);
}

// Learns once per finished search; the flag is set first so that later frames with the same result
// do not learn again. It runs before the search driver in the frame, so it works on a result left
// by an earlier one.
void LearnAfterSearch(ka_ulo_af_state *s, int32_t c)
{
    if (s->peak_found != 0 && s->output.status == 3 && s->learned_this_search == 0)
    {
        s->learned_this_search = 1;
        const uint32_t *rc = s->trackers.range_counts;
        if (rc[1] > static_cast<uint32_t>(s->roi.cells / 2) || rc[4] > static_cast<uint32_t>(s->roi.cells / 4))
            ka_ulo_af_learn_infinity(s, c);
        // The calibration is adapted before the range is learned, and a change reported in the two
        // lowest bits rebuilds the learning data in between.
        const uint32_t flags = ka_ulo_af_adapt_calibration(s);
        if ((flags & 3) != 0)
            ka_ulo_af_rebuild_learning(s);
        ka_ulo_af_learn_range(s);
    }
}
} // namespace

// Applies the limits that ka_ulo_af_restart_analysis uses for a calm scene. A zero reference in
// any cell makes the result invalid, and so does a change in all cells, however they split into
// rises and falls.
bool ka_ulo_af_previous_result_valid(const ka_ulo_af_state *s)
{
    const ka_ulo_af_roi &r = s->roi;
    for (uint32_t i = 0; i < r.cells; ++i)
        if (s->monitor.ref_fv1[i] == 0)
            return false;
    const uint32_t *rise = s->monitor.ref_rise_counts, *fall = s->monitor.ref_fall_counts;
    const uint32_t *luma = s->monitor.ref_luma_counts;
    if (fall[2] > r.frac_half || rise[2] + fall[2] == r.cells)
        return false;
    if (fall[1] > r.frac_third || rise[1] + fall[1] >= r.frac_two_thirds)
        return false;
    return !(rise[4] + fall[4] >= r.frac_quarter || 2 * luma[4] >= r.frac_quarter);
}

// Internal positions may run against the driver's direction: with a maximum of 1023 an external 23
// becomes 1000. Without reversal only a negative offset matters, so -20 turns external 100 into
// 120.
int32_t ka_ulo_af_to_internal(const ka_ulo_af_state *s, int32_t external)
{
    if ((s->active.flags & 0xff) != 0)
        return static_cast<int32_t>(s->optics.max_lens_position) - external;
    return external - std::min(s->optics.lens_position_offset, 0);
}

int32_t ka_ulo_af_to_external(const ka_ulo_af_state *s, int32_t internal)
{
    // The value is limited before a reversal, so a negative internal position ends at the maximum
    // rather than beyond it.
    int32_t v = std::max(0, internal);
    if ((s->active.flags & 0xff) != 0)
        v = static_cast<int32_t>(s->optics.max_lens_position) - v;
    return v + std::min(s->optics.lens_position_offset, 0);
}

// Runs one frame: inputs and regions first, then the window and its cells, then the search or a
// fixed position, and last the reported distances. lens_position is external, while c and the
// positions handed to the search are internal.
ka_err ka_ulo_af_process(ka_ulo_statistics *st, ka_ulo_af_state *s, uint32_t run_mode, uint32_t af_mode,
                         uint32_t focus_range, uint32_t trigger, uint32_t assist_light_on, const ka_ulo_af_rect *window,
                         int32_t lens_position, uint64_t lens_movement_time, const ka_ulo_af_manual *manual,
                         uint8_t reset)
{
    ka_ulo_af_roi &r = s->roi;
    ka_ulo_af_output &out = s->output;
    const uint8_t layout_changed = st != nullptr ? st->grid_changed : 0;
    float gain = 1.0f;
    if (reset == 1)
        ka_ulo_af_reset_search(s);
    if (af_mode != s->af_mode)
    {
        s->af_mode = af_mode;
        if (af_mode == 0)
            ka_ulo_af_reset_search(s);
    }
    s->af_trigger = trigger;
    s->focus_range = focus_range;
    if (manual != nullptr)
    {
        s->manual_distance = manual->distance;
        s->manual_lens_position = ka_ulo_af_to_internal(s, manual->lens_position);
        s->manual_image_distance = manual->image_distance;
        s->manual_kind = manual->kind;
    }
    const int32_t c = ka_ulo_af_to_internal(s, lens_position);
    Gravity(st, s);
    const ka_ulo_af_lens_calibration &conv = (s->nvm.flags & 0x100u) != 0 ? s->nvm : s->active;
    // A missing or empty window clears the region only if the caller had set it, so a face region
    // survives.
    if (window == nullptr || window->w == 0 || window->h == 0)
    {
        if (r.roi_from_caller != 0)
            ClearRoi(s);
    }
    else
    {
        r.roi_from_caller = 1;
        if (ka_ulo_af_roi_moved(window, &s->prev_roi, 0))
        {
            r.roi = *window;
            r.roi_changed = 1;
            s->prev_roi = *window;
            if (trigger == 1)
                ka_ulo_af_reset_search(s);
        }
    }
    const uint32_t hold = s->tuning.roi_set[run_mode == 3 ? 0 : 1].hold_time;
    r.roi_hold_time = static_cast<uint32_t>(
        std::clamp<int64_t>(st != nullptr ? ka_ulo_stats_face_centred_time(st, hold) : hold, 0, 0xffffffff));
    s->multi_cell_flag = st != nullptr ? ka_ulo_stats_config_flag_16(st) : 0;
    s->scene_flag = st != nullptr ? ka_ulo_stats_get_scene_flag(st) : 0;
    // Faces needs the caller's window settled first and still compares with the previous region,
    // which is updated only afterwards.
    Faces(st, s);
    if (s->maker_note != nullptr)
        ka_mkn_add_record(s->maker_note, ka_mkn_format_bytes, 212, &s->hold_active, 1, nullptr);
    if (r.roi_changed == 1)
        s->prev_roi = r.roi;
    if (run_mode != 3 && s->one_shot_frames == 0)
    {
        const uint32_t b =
            st != nullptr ? static_cast<uint32_t>(std::max(0.0f, ka_ulo_stats_get_scene_brightness(st))) : 0;
        // Two limits keep the request from flickering. With 50 and 80, a brightness of 60 asks for
        // the light only if it is already on. The choice is made before a one-shot run counts its
        // first frame and then stands for that run.
        if (b < s->tuning.assist_low && assist_light_on == 0)
            out.if_use_ast = 1;
        else
            out.if_use_ast = b < s->tuning.assist_high && assist_light_on == 1 ? 1 : 0;
    }
    if (run_mode == 1)
    {
        if (s->one_shot_frames == 0)
        {
            if (out.if_use_ast == 1)
            {
                s->assist_used = 1;
                ka_ulo_af_reset_search(s);
            }
            else if (out.status == 0)
            {
                // A one-shot run straight after a continuous run whose result still holds keeps the lens.
                if (s->run_mode == 2 && ka_ulo_af_previous_result_valid(s) && c != 0)
                {
                    // This return skips the conversion at the end, so next_vcm takes the external
                    // position directly while the image distance is worked out from the internal
                    // one.
                    out.status = 3;
                    out.next_vcm = lens_position;
                    out.action = 0;
                    out.image_distance =
                        static_cast<uint32_t>(ka_ulo_af_position_to_image_distance(c, &s->active, &s->optics));
                    return ka_err_none;
                }
                ka_ulo_af_reset_search(s);
            }
        }
    }
    else
    {
        // Keeps the mode that preceded a one-shot run, which ka_ulo_af_restart_analysis reads when
        // deciding whether to end that run early.
        s->last_run_mode = run_mode;
        s->one_shot_next = 0;
        s->assist_used = 0;
    }
    // Stored only now because the one-shot check above has to see the mode of the previous frame.
    s->run_mode = run_mode;
    r.window_mode = st != nullptr && ka_ulo_stats_config_bit0(st) != 0 ? ka_ulo_stats_config_byte(st) : 0;
    const ka_ulo_af_pdaf_grid *pdaf = st != nullptr ? st->pdaf_grid : nullptr;
    if (r.roi_changed != 0 || r.grid_changed != 0 || layout_changed != 0 || r.window_mode != 0)
    {
        if (ka_ulo_af_configure_window(st, s, pdaf) == ka_err_none)
        {
            s->window_slot = static_cast<int16_t>(ka_ulo_af_find_window_slot(st, s));
            const uint32_t u = s->persistent.slot_step_units()[s->window_slot];
            // A stored step unit replaces the tuned levels. With u = 80 they start 30, 80, 160,
            // 240, 320, and the fifth is the floor a cell must exceed to become strongest_cell.
            if (u != 0)
            {
                const uint32_t lv[11] = {
                    (u >> 3) + (u >> 2), u, 2 * u, 3 * u, 4 * u, 6 * u, 8 * u, 12 * u, 16 * u, 24 * u, 32 * u};
                std::memcpy(s->tuning.fv_levels, lv, sizeof(lv));
            }
        }
        s->result_updated = 1;
    }
    if (s->window_slot >= 0)
    {
        // The gain relates the slot's stored area to twice the present cell area: 9600 with cells
        // of 60 by 40 gives 2.0. A zero on either side leaves it at 1.
        const uint32_t a = s->persistent.slot_areas()[s->window_slot];
        if (a != 0 && r.cell_width != 0 && r.cell_height != 0)
            gain = static_cast<float>(a) / (2.0f * r.cell_width * r.cell_height);
    }
    ka_ulo_af_cell_stats *cells = ka_ulo_af_gather_cells(s, st, gain, pdaf);
    LearnAfterSearch(s, c);
    const bool automatic = af_mode == 0 || af_mode == 5 || af_mode == 6 || af_mode == 7;
    if (automatic)
    {
        if (cells != nullptr && st != nullptr)
        {
            // After a peak, a commanded move or an open wait, frames taken while the lens travels
            // are kept from the search. Their values are saved in settle_fv1 and no new move is
            // issued.
            if (s->peak_found != 0 || out.action != 0 || s->settle_wait != 0)
            {
                if (ka_ulo_af_lens_moving(st, lens_movement_time, s->optics.settle_time_us))
                {
                    s->settle_wait = 1;
                    s->settle_seen = 1;
                    std::memcpy(s->deltas.settle_fv1, cells->fv1, 4 * r.cells);
                    out.action = 0;
                    return ka_err_none;
                }
                // The first frame after the movement clears the wait and goes on to the search at
                // once. A wait without a frame seen in motion is not cleared here.
                if (s->settle_seen != 0)
                    s->settle_seen = 0, s->settle_wait = 0;
            }
            if (s->settle_wait == 0)
            {
                if (r.roi_lost_timestamp != 0)
                {
                    // During the hold the lens stays still. Once it ends, the search restarts and
                    // the reference becomes the full frame, which must happen before the step base
                    // is chosen below.
                    if (Timestamp(st) - r.roi_lost_timestamp < r.roi_hold_time)
                    {
                        out.action = 0;
                        return ka_err_none;
                    }
                    ka_ulo_af_reset_search(s);
                    s->step_ref_roi = {0, 0, ka_ulo_af_frame, ka_ulo_af_frame};
                }
                r.roi_lost_timestamp = 0;
                if (r.roi_changed == 1 || s->step_reselect == 1)
                {
                    ka_ulo_af_select_step_base(s);
                    s->step_reselect = 0;
                }
                ka_ulo_af_search_driver(st, cells, s, lens_movement_time, c);
            }
        }
    }
    else if (af_mode == 1 || af_mode == 2 || af_mode == 3)
    {
        // The fixed modes go straight to a position: infinity, the hyperfocal distance, or the
        // caller's distance, image distance or position. Manual kind 0 leaves the lens where it
        // is. An af_mode in neither group changes neither target nor action.
        int32_t target = c;
        bool fixed = true;
        if (af_mode == 1)
            target = conv.cal_infinity;
        else if (af_mode == 2)
            target = ka_ulo_af_distance_to_position(&s->nvm, &s->optics, s->optics.hyperfocal);
        else if (s->manual_kind == 0)
        {
            out.next_vcm = c;
            out.action = 0;
            fixed = false;
        }
        else if (s->manual_kind == 1)
            target = s->manual_lens_position = ka_ulo_af_distance_to_position(&conv, &s->optics, s->manual_distance);
        else if (s->manual_kind == 3)
            target = s->manual_lens_position =
                ka_ulo_af_image_distance_to_position(&conv, &s->optics, s->manual_image_distance);
        else
            target = s->manual_lens_position;
        if (fixed)
        {
            out.next_vcm = target;
            out.action = target != c ? 1 : 0;
        }
        out.status = 3;
        s->result_updated = 1;
    }
    // A manual distance is converted back with the calibration that turned it into a position, so
    // the reported distance agrees with the requested one.
    const bool by_conv = af_mode == 3 && (s->manual_kind == 1 || s->manual_kind == 3);
    if (c != s->prev_position)
        out.distance =
            static_cast<uint16_t>(ka_ulo_af_position_to_distance(by_conv ? &conv : &s->active, &s->optics, c));
    // The other algorithms read where the lens is going from the statistics.
    if (st != nullptr)
        st->focus_distance =
            static_cast<uint16_t>(ka_ulo_af_position_to_distance(&s->active, &s->optics, out.next_vcm));
    out.next_vcm = std::max(0, out.next_vcm);
    out.image_distance =
        static_cast<uint32_t>(ka_ulo_af_position_to_image_distance(out.next_vcm, &s->active, &s->optics));
    // Comes after the distance calculations because those take internal positions.
    out.next_vcm = ka_ulo_af_to_external(s, out.next_vcm);
    ka_ulo_af_write_trace(s, cells, lens_position);
    if (s->maker_note != nullptr)
        ka_mkn_add_record(s->maker_note, ka_mkn_format_u16, 213, &s->step_base, 1, nullptr);
    // Cleared only on the full path. An early return leaves the flag set, so a region change that
    // arrives while the lens settles still gets its step base on a later frame.
    r.roi_changed = 0;
    return ka_err_none;
}
