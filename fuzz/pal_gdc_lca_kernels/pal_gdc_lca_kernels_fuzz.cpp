// The kernel entries over what the camera module and the stabilisation hand them: an arbitrary morph table into
// the mesh-based GDC kernels, an arbitrary aberration grid into lca_1_0 and an arbitrary lens-distortion record and
// view into gdc7 and gdc5. No crash, no read past a table (each sits in a heap block of exactly its size), no
// write outside the payload.
#include "fuzz_reader.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc5_layout.h"
#include "pal/ka_pal_gdc5_params.h"
#include "pal/ka_pal_gdc_mesh.h"
#include "pal/ka_pal_gdc_mesh_kernel.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_gdc7.h"
#include "pal/kernels/ka_pal_lca_1_0.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <memory>
#include <vector>

namespace
{

using fuzz_reader::Reader;

// A kind of 0 to 15, one in sixteen, takes raw float bits, so NaN and infinities come up; the rest
// give 0 to 4095.9375 in sixteenths, for instance 40 becomes 2.5.
float Coordinate(Reader &in)
{
    // Mostly plain coordinates, sometimes any bit pattern.
    const uint8_t kind = in.Take<uint8_t>();
    return kind < 16 ? in.Take<float>() : static_cast<float>(in.Take<uint16_t>()) / 16.0f;
}

// The braced list guarantees that the fields are drawn left to right; in an ordinary argument list
// the order would be unspecified, and the same input could mean different things in different
// builds.
ka_isp_vyr_resolution_info Resolution(Reader &in)
{
    // Sizes run from 0 to 8999, so empty images are included; crops are multiples of 4 from -512
    // to 508 and may exceed the size they belong to.
    const auto size = [&in] { return static_cast<int32_t>(in.Take<uint16_t>() % 9000); };
    const auto crop = [&in] { return static_cast<int32_t>(in.Take<int8_t>()) * 4; };
    return {size(), size(), {crop(), crop(), crop(), crop()}, size(), size(), {crop(), crop(), crop(), crop()}};
}

// The result is the only owner of the block: callers put its raw pointer into a record, so it must
// stay in scope until the kernel has returned. A count of zero still allocates one float, the one
// case where the block is larger than the count.
std::unique_ptr<float[]> Floats(Reader &in, size_t n)
{
    std::unique_ptr<float[]> v(new float[n == 0 ? 1 : n]);
    for (size_t i = 0; i < n; ++i)
    {
        v[i] = Coordinate(in);
    }
    return v;
}

// Builds one morph table and one run description and hands them to a single kernel chosen by uuid.
// Everything is drawn before the switch, so the input has the same layout whichever kernel runs.
void MeshKernels(Reader &in)
{
    static constexpr uint32_t kUuids[] = {14376, 15925, 35089, 55837, 41165};
    const uint32_t uuid = kUuids[in.Take<uint8_t>() % 5];
    gdc_morph_table morph{};
    morph.tetragon_width = in.Take<uint8_t>();
    morph.tetragon_height = in.Take<uint8_t>();
    morph.morph_width = in.Take<uint8_t>();
    morph.morph_height = in.Take<uint8_t>();
    morph.identity = in.Take<uint8_t>() & 1;
    // The arrays hold what the morph grid names; a table may bring fewer points than its tetragon grid needs.
    const size_t points = size_t{morph.morph_width} * morph.morph_height;
    const auto x = Floats(in, points), y = Floats(in, points);
    morph.x = x.get();
    morph.y = y.get();
    ka_isp_vyr_resolution_info res = Resolution(in);
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = uuid;
    run.enable = in.Take<uint8_t>() & 1;
    // Current geometry and history share one object, so the two never disagree here.
    run.resolution_info = &res;
    run.resolution_history = &res;
    run.metadata[0] = in.Take<uint8_t>() & 1;
    run.metadata[1] = in.Take<uint8_t>() & 1;
    run.metadata[2] = in.Take<uint16_t>();
    run.metadata[3] = static_cast<int32_t>(in.Take<uint32_t>());

    auto cache = std::make_unique<ka_pal_gdc_lut_input>();
    ka_pal_set_input_defaults(60400, cache.get());
    ka_pal_gdc3_input f3{};
    ka_pal_set_input_defaults(3512, &f3);
    f3.interpolation_type = in.Take<uint8_t>() % 4;
    f3.filter_size = 4 + in.Take<uint8_t>() % 3;
    ka_pal_gdc4_2_input f4{};
    ka_pal_set_input_defaults(40507, &f4);
    f4.interpolation_type = f3.interpolation_type;
    ka_pal_gdc_bpp_input bpp{};
    ka_pal_set_input_defaults(7627, &bpp);
    // The morph table is withheld when the low three bits are zero, 32 of the 256 byte values, so
    // the kernels also run without a mesh.
    void *m = (in.Take<uint8_t>() & 7) != 0 ? &morph : nullptr;

    // GDC5 takes its size from its own layout constants, the others from gdc_layout_of. With a
    // larger block, a write beyond the payload would land in spare memory and go unnoticed.
    const uint32_t size = uuid == 41165 ? gdc5_at::payload_size : gdc_layout_of(uuid).payload_size;
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size]());
    switch (uuid)
    {
    case 14376:
        ka_pal_compute_gdc3(&run, &f3, cache.get(), m, payload.get());
        break;
    case 15925:
        ka_pal_compute_gdc3_1(&run, &f3, cache.get(), m, payload.get());
        break;
    case 35089:
        ka_pal_compute_gdc3_1_1(&run, &f3, cache.get(), m, payload.get());
        break;
    case 55837:
        ka_pal_compute_gdc4_2(&run, &f4, cache.get(), m, &bpp, payload.get());
        break;
    // Only 41165 arrives here. A uuid added to kUuids without its own case would run GDC5 on a
    // payload sized for another layout.
    default: {
        ka_pal_gdc5_filter_input f5{};
        ka_pal_set_input_defaults(40386, &f5);
        ka_pal_gdc5_bpp_input b5{};
        ka_pal_set_input_defaults(10384, &b5);
        ka_pal_gdc5_mode_input mode{};
        ka_pal_set_input_defaults(44420, &mode);
        auto ldc = std::make_unique<ka_pal_gdc5_ldc_input>();
        ka_pal_set_input_defaults(50057, ldc.get());
        ka_pal_gdc5_view_input limits{};
        ka_pal_set_input_defaults(13205, &limits);
        ka_pal_compute_gdc5(&run, &f5, &b5, &mode, cache.get(), m, nullptr, nullptr, nullptr, nullptr, ldc.get(),
                            &limits, payload.get());
    }
    }
}

void Lca(Reader &in)
{
    ka_cmc_lca_record cmc{};
    cmc.center_x = in.Take<uint16_t>();
    cmc.center_y = in.Take<uint16_t>();
    cmc.grid_width = in.Take<uint8_t>() % 40;
    cmc.grid_height = in.Take<uint8_t>() % 40;
    cmc.spacing_x = in.Take<uint16_t>() % 2048;
    cmc.spacing_y = in.Take<uint16_t>() % 2048;
    // Each side is 0 to 39, so a table has at most 39 * 39 = 1521 nodes, and one zero side empties
    // all four.
    const size_t nodes = size_t{cmc.grid_width} * cmc.grid_height;
    const auto bx = Floats(in, nodes), by = Floats(in, nodes), rx = Floats(in, nodes), ry = Floats(in, nodes);
    cmc.blue_x = bx.get();
    cmc.blue_y = by.get();
    cmc.red_x = rx.get();
    cmc.red_y = ry.get();
    ka_pal_lca_1_0_input tuning{};
    ka_pal_set_input_defaults(6209, &tuning);
    tuning.rmax_measured = static_cast<int32_t>(in.Take<uint32_t>() % 1048561);
    tuning.sensitivity_correction_blue = in.Take<uint8_t>() % 129;
    tuning.sensitivity_correction_red = in.Take<uint8_t>() % 129;
    tuning.radial_shift_correction_enable = in.Take<uint8_t>() & 1;
    ka_isp_vyr_resolution_info history = Resolution(in);
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = 25352;
    run.enable = 1;
    run.resolution_history = &history;
    auto payload = std::make_unique<ka_pal_lca_1_0_params>();
    ka_pal_compute_lca_1_0(&run, &tuning, &cmc, payload.get());
}

void Gdc7(Reader &in)
{
    const int32_t count = in.Take<uint8_t>() % 80;
    const auto radii = Floats(in, static_cast<size_t>(count));
    direct_cmc_distortion_curve curve = {Coordinate(in), Coordinate(in), in.Take<uint8_t>() % 3u, count, radii.get()};
    float optical[6];
    for (float &o : optical)
    {
        o = Coordinate(in);
    }
    // Bits 0 and 1 attach the curve and the optical values, bit 2 passes the distortion record and
    // bit 3 the transform list; bit 7 goes into sa. With 0x05 the record carries the curve but no
    // optical values, and the list is null. With bit 2 clear, bits 0 and 1 have no effect.
    const uint8_t flags = in.Take<uint8_t>();
    direct_cmc_parsed_geometric_distortion2 cmc = {in.Take<uint8_t>() % 4u, nullptr, Coordinate(in),
                                                   (flags & 1) ? &curve : nullptr, (flags & 2) ? optical : nullptr};
    ka_pal_wfov_view view{};
    view.enable = 1;
    view.projection_type = in.Take<uint8_t>() % 6;
    view.zoom = Coordinate(in);
    view.cone_angle = Coordinate(in);
    view.vertical_stretch = Coordinate(in);
    view.window_rotation = Coordinate(in);
    view.view_yaw = Coordinate(in);
    view.fill[0] = in.Take<uint16_t>();
    const gdc7_geometry g = {
        in.Take<uint16_t>(), in.Take<uint16_t>(), 0, 0, Coordinate(in), 1920, 1080, 0, 0, Coordinate(in),
        in.Take<uint16_t>(), in.Take<uint16_t>(), 0, 0, Coordinate(in)};
    // The geometry is laid over the view at byte 112 without going through a member, so the offset
    // has to follow the layout of ka_pal_wfov_view. The copy replaces whatever was set in its
    // range before.
    std::memcpy(reinterpret_cast<uint8_t *>(&view) + 112, &g, sizeof g);
    ka_pal_gdc_transform_list list{};
    // Any byte value, drawn without regard to the number of entries, so the count and the array
    // can disagree.
    list.count = in.Take<uint8_t>();
    for (auto &e : list.entries)
    {
        e.m[0] = Coordinate(in);
        e.m[8] = Coordinate(in);
    }
    ka_isp_vyr_resolution_info res = Resolution(in);
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = 21644;
    run.enable = 1;
    run.resolution_info = &res;
    run.resolution_history = &res;
    ka_pal_system_api_gdc7_t sa{static_cast<uint8_t>(flags >> 7), 1};
    ka_cmc_module_size_record size{{0, 0, 0, 0}, in.Take<uint16_t>(), in.Take<uint16_t>()};
    auto payload = std::make_unique<ka_pal_gdc7_params>();
    ka_pal_compute_gdc7(&run, &size, (flags & 4) ? &cmc : nullptr, (flags & 8) ? &list : nullptr, &view, &sa,
                        payload.get());
}

} // namespace

// The first byte modulo 3 picks the group, so 0, 3 and 6 all lead to the mesh kernels. The order
// and width of the later reads form the input format; inserting or moving one changes what a saved
// corpus means. Nothing the kernels compute is checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    switch (in.Take<uint8_t>() % 3)
    {
    case 0:
        MeshKernels(in);
        break;
    case 1:
        Lca(in);
        break;
    default:
        Gdc7(in);
        break;
    }
    return 0;
}
