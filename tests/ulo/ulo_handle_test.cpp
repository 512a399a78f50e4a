// The 3A library handle: creation with and without each input, absent components, maker-note records of
// creation and intake, tuning replacement and the persistent data.
#include "tuning_test_util.h"

#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/gbce/ka_ulo_gbce.h"
#include "ulo/nvm/ka_nvm.h"

#include <cstring>

namespace
{
// Lets HandlePtr release a handle through ka_ulo_deinit, so that a failed ASSERT, which returns
// early from the test, frees it as well.
struct HandleDeleter
{
    void operator()(ka_ulo_handle *h) const
    {
        ka_ulo_deinit(h);
    }
};
using HandlePtr = std::unique_ptr<ka_ulo_handle, HandleDeleter>;

// Payload size of (format, id) in a container, -1 when absent.
int64_t RecordSize(ka_mkn *mkn, uint8_t format, uint16_t id)
{
    // The container is serialized again for each query, so records added since the previous query
    // are found too.
    ka_binary_data view = ka_mkn_serialize(mkn, 0);
    // The size field goes in as 0 and is filled by the lookup; only the format and the id select
    // the record.
    ka_mkn_record_header query{0, format, 0, id};
    if (ka_mkn_get_record(&view, nullptr, &query, nullptr) != 0)
        return -1;
    // This is the payload size without the 8-byte record header. The signed 64-bit result keeps -1
    // apart from the 0 of an empty payload.
    return query.size;
}

// Inputs shared by several tests. The order of the members matters: they are initialised in the
// order of declaration, and each view points into the vector above it, which must not be resized
// later. Tests declare this object before their handle, so that the handle is destroyed first.
struct Inputs
{
    // A file that cannot be read gives an empty vector and no error, so a test that needs the
    // contents has to check for that itself.
    std::vector<uint8_t> tuning = GeneratedTuningBinary();
    ka_binary_data tuning_view{tuning.data(), static_cast<uint32_t>(tuning.size())};
    CmcOwner cmc{ka_cmc_parser_init(&tuning_view, nullptr)};
    std::vector<uint8_t> nvm = ReadGenerated("SIMMOD01_nvm_v1.bin");
    ka_binary_data nvm_view{nvm.data(), static_cast<uint32_t>(nvm.size())};
    MknPtr mkn{ka_mkn_create(0, 1 << 20, 0)};
};
} // namespace

TEST(UloHandle, RefusesZeroLimits)
{
    // Each call sets another one of the three numeric arguments to 0 and keeps the other two
    // valid, so a refusal can be traced to that argument.
    EXPECT_EQ(ka_ulo_init(nullptr, nullptr, nullptr, 0, 24, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(ka_ulo_init(nullptr, nullptr, nullptr, 32, 0, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 0, nullptr, nullptr), nullptr);
    // Releasing a null handle has to return quietly; the check is that the program gets past this
    // line.
    ka_ulo_deinit(nullptr);
}

TEST(UloHandle, CreatesWithoutAndWithEachInput)
{
    Inputs in;
    ASSERT_FALSE(in.tuning.empty());
    ASSERT_NE(in.cmc, nullptr);
    ASSERT_FALSE(in.nvm.empty());
    {
        // With no input at all the handle still gets a tuning, a statistics store and persistent
        // data, while the NVM and the statistics stay null. The inner scope destroys this handle
        // before the next one is created.
        HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 2, nullptr, nullptr));
        ASSERT_NE(h, nullptr);
        EXPECT_NE(h->tuning, nullptr);
        EXPECT_NE(h->stats_store, nullptr);
        EXPECT_NE(h->ulod, nullptr);
        EXPECT_EQ(h->nvm, nullptr);
        EXPECT_EQ(h->statistics, nullptr);
    }
    HandlePtr h(ka_ulo_init(&in.tuning_view, &in.nvm_view, nullptr, 32, 24, 2, in.cmc.get(), in.mkn.get()));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->nvm, nullptr);
    // The addresses are compared, not the contents: the handle's tuning refers to the caller's
    // characterisation, which therefore has to outlive the handle.
    EXPECT_EQ(h->tuning->cmc, in.cmc.get());
    EXPECT_EQ(RecordSize(in.mkn.get(), ka_mkn_format_bytes, ka_ulo_mkn_nvm), static_cast<int64_t>(in.nvm.size()));
    // The text record is as long as strlen reports, so the terminating zero is not part of the
    // payload.
    EXPECT_EQ(RecordSize(in.mkn.get(), ka_mkn_format_text, ka_ulo_mkn_version),
              static_cast<int64_t>(std::strlen(ka_ulo_get_version())));
    EXPECT_EQ(RecordSize(in.mkn.get(), ka_mkn_format_bytes, ka_ulo_mkn_cmc_general), 16);
    // The name is optional in a characterisation, and strlen must not be given a null pointer.
    if (in.cmc->name != nullptr)
    {
        EXPECT_EQ(RecordSize(in.mkn.get(), ka_mkn_format_text, ka_ulo_mkn_cmc_name),
                  static_cast<int64_t>(std::strlen(in.cmc->name)));
    }
    // A persistent-data container handed back in is accepted.
    ka_binary_data ulod{};
    ASSERT_EQ(ka_ulo_get_ulod_data(h.get(), &ulod), 0);
    // The bytes are copied into a vector of the test, so that the second handle's input does not
    // rest on memory reached through the first handle.
    std::vector<uint8_t> kept(static_cast<uint8_t *>(ulod.data), static_cast<uint8_t *>(ulod.data) + ulod.size);
    ka_binary_data kept_view{kept.data(), static_cast<uint32_t>(kept.size())};
    HandlePtr again(ka_ulo_init(&in.tuning_view, nullptr, &kept_view, 32, 24, 2, in.cmc.get(), nullptr));
    EXPECT_NE(again, nullptr);
}

TEST(UloHandle, CmcKeysAreMatchedAsWholeStrings)
{
    ka_cmc cmc{};
    // "timestamp" begins with "time", so a prefix comparison would also accept its one-character
    // value "x" for that key. "Module" has a null value, which must be skipped and not measured.
    ka_cmc_key_value pairs[] = {{"time", "12:00"}, {"timestamp", "x"}, {"Module", nullptr}, {"CPU", "sim"}};
    cmc.key_values = pairs;
    cmc.num_key_values = 4;
    MknPtr mkn(ka_mkn_create(0, 1 << 16, 0));
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 8, 6, 1, &cmc, mkn.get()));
    ASSERT_NE(h, nullptr);
    // 5 is the length of "12:00" and 3 that of "sim". The ids 191 and 173 must have no record at
    // all.
    EXPECT_EQ(RecordSize(mkn.get(), ka_mkn_format_text, 174), 5);
    EXPECT_EQ(RecordSize(mkn.get(), ka_mkn_format_text, 190), 3);
    EXPECT_EQ(RecordSize(mkn.get(), ka_mkn_format_text, 191), -1);
    EXPECT_EQ(RecordSize(mkn.get(), ka_mkn_format_text, 173), -1);
    h.reset();
    // Without a characterisation no key/value records.
    MknPtr bare(ka_mkn_create(0, 1 << 16, 0));
    HandlePtr plain(ka_ulo_init(nullptr, nullptr, nullptr, 8, 6, 1, nullptr, bare.get()));
    EXPECT_EQ(RecordSize(bare.get(), ka_mkn_format_text, 174), -1);
    // The version record shows that this handle did write to the container, so the -1 above means
    // the key records are absent and not that nothing was recorded.
    EXPECT_GT(RecordSize(bare.get(), ka_mkn_format_text, ka_ulo_mkn_version), 0);
}

TEST(UloHandle, AbsentComponentsAnswerTheirStatuses)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->ae, nullptr); // the exposure is created with the handle
    EXPECT_NE(h->af, nullptr); // the focus is created with the handle unless its tuning disables it
    EXPECT_NE(h->scd, nullptr); // created, and disabled until a tuning enables it
    // The tone curve is always there; before any statistics it is the tuning's first row.
    ASSERT_NE(h->gbce, nullptr);
    const ka_ulo_gbce_input gbce_in{2, 0, 0, 0.0f, 0};
    ka_ulo_gbce_output *gbce = nullptr;
    EXPECT_EQ(ka_ulo_gbce_run(h.get(), &gbce_in, &gbce), 0);
    ASSERT_NE(gbce, nullptr);
    EXPECT_EQ(gbce->gamma_lut_0[0], 0.0f);
    // A null input is an argument error even though the component exists and has just run.
    EXPECT_EQ(ka_ulo_gbce_run(h.get(), nullptr, &gbce), ka_err_argument);
    // Any non-null input will do: an absent component never reads it.
    const void *input = h.get();
    // The exposure is present: it hands out its result and checks the exposure count.
    ka_ulo_ae_input ae_in{};
    ka_ulo_ae_results *ae = nullptr;
    // The exposure count is still 0 here. The call fails, yet the result pointer is set, so
    // callers have to go by the status and not by the pointer.
    EXPECT_EQ(ka_ulo_ae_run(h.get(), &ae_in, &ae), ka_err_argument);
    EXPECT_NE(ae, nullptr);
    ae_in.num_exposures = 1;
    EXPECT_EQ(ka_ulo_ae_run(h.get(), &ae_in, &ae), ka_err_none);
    // The result is the handle's own object and not a copy, so the caller must not free it. The
    // same holds for the focus output below.
    EXPECT_EQ(ae, h->ae->results);
    EXPECT_EQ(ka_ulo_ae_run(nullptr, &ae_in, &ae), ka_err_argument);
    // The pointer starts at an invalid non-null address, so finding null afterwards proves that
    // the call wrote it. It is never dereferenced. The sa pointer below starts the same way.
    ka_ulo_awb_output *awb = reinterpret_cast<ka_ulo_awb_output *>(1);
    EXPECT_EQ(ka_ulo_awb_run(h.get(), static_cast<const ka_ulo_awb_input *>(input), &awb), 0);
    EXPECT_EQ(awb, nullptr);
    ka_ulo_af_result *af = nullptr;
    const ka_ulo_af_input af_in{};
    EXPECT_EQ(ka_ulo_af_run(h.get(), &af_in, &af), ka_err_none);
    EXPECT_EQ(af, &h->af->output);
    ka_ulo_pa_output *pa = nullptr;
    // Both pa calls report an absent component as ka_err_corrupted, whereas the awb, sa and dsd
    // calls return 0 with an empty result.
    EXPECT_EQ(ka_ulo_pa_run_v1(h.get(), static_cast<const ka_ulo_pa_input *>(input), &pa), ka_err_corrupted);
    ka_ulo_pa_compact_output *compact = nullptr;
    EXPECT_EQ(ka_ulo_pa_run(h.get(), static_cast<const ka_ulo_pa_input *>(input), &compact), ka_err_corrupted);
    ka_ulo_sa_output *sa = reinterpret_cast<ka_ulo_sa_output *>(1);
    EXPECT_EQ(ka_ulo_sa_run_v2(h.get(), static_cast<const ka_ulo_sa_input *>(input), &sa), 0);
    EXPECT_EQ(sa, nullptr);
    ka_ulo_scd_result *scd = nullptr;
    // The component exists but is disabled, which is reported as an argument error and not as an
    // empty success.
    EXPECT_EQ(ka_ulo_scd_run(h.get(), &scd), ka_err_argument);
    // 7 is an arbitrary non-zero start, so the 0 read below must have come from the call.
    uint32_t scene = 7;
    EXPECT_EQ(ka_ulo_dsd_run(h.get(), static_cast<const ka_ulo_dsd_input *>(input), &scene), 0);
    EXPECT_EQ(scene, 0u);
    // No statistics have been taken in yet, so there is no histogram to hand out.
    EXPECT_EQ(ka_ulo_get_histogram(h.get()), nullptr);
    EXPECT_EQ(ka_ulo_statistics_set(h.get(), nullptr), ka_err_argument);
    EXPECT_EQ(ka_ulo_set_tuning(h.get(), nullptr), ka_err_argument);
}

TEST(UloHandle, PersistentDataKeepsItsSizeAndTuningIsReplaced)
{
    Inputs in;
    HandlePtr h(ka_ulo_init(&in.tuning_view, nullptr, nullptr, 32, 24, 1, in.cmc.get(), nullptr));
    ASSERT_NE(h, nullptr);
    ka_binary_data a{}, b{};
    EXPECT_EQ(ka_ulo_get_ulod_data(nullptr, &a), ka_err_argument);
    ASSERT_EQ(ka_ulo_get_ulod_data(h.get(), &a), 0);
    ASSERT_EQ(ka_ulo_get_ulod_data(h.get(), &b), 0);
    // Asking twice without any work in between must not make the persistent data grow.
    EXPECT_EQ(a.size, b.size);
    EXPECT_GE(a.size, ka_mkn_header_size);
    // The table is fetched once and read again after the tuning changes, so the test relies on the
    // store refilling this same table in place.
    ka_ulo_stats_key_table *keys = ka_ulo_stats_store_key_table(h->stats_store);
    const uint32_t registered = keys->rows[0].count; // the exposure's own keys
    // An extra key in row 0 that no component registers. If the tuning change failed to clear the
    // table, the final count would be above the registered one.
    ka_ulo_tuning_row_insert_key(keys, 0, 0.77f);
    EXPECT_EQ(ka_ulo_set_tuning(h.get(), &in.tuning_view), 0);
    // The keys are cleared and the exposure and the tone curve register theirs again.
    EXPECT_EQ(keys->rows[0].count, registered);
    // A binary that fails its check leaves the defaults, which every component takes.
    std::vector<uint8_t> junk(64, 0xAB);
    ka_binary_data junk_view{junk.data(), 64};
    EXPECT_EQ(ka_ulo_set_tuning(h.get(), &junk_view), 0);
}

TEST(UloHandle, IntakeRecordsByIdAndSize)
{
    MknPtr mkn(ka_mkn_create(0, 1 << 20, 0));
    // The store is limited to 8 by 6 cells. The 4 by 3 grid below fits, and the 9 by 6 grid
    // further down is one column too wide.
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 8, 6, 1, nullptr, mkn.get()));
    ka_ulo_ae_exposure_params exposure{};
    exposure.exposure_time = 10000;
    exposure.num_stages = 2;
    exposure.stages[0].gain = exposure.stages[1].gain = 1.0f;
    ka_ulo_ae_exposure_result result{};
    // The input reaches the exposure through a chain of pointers to locals, so the later change of
    // num_stages takes effect without building the input again.
    result.exposure = &exposure;
    uint8_t weights[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ka_ulo_ae_weight_grid wg{4, 3, weights};
    ka_ulo_ae_results ae{};
    ae.exposures = &result;
    ae.num_exposures = 1;
    ae.weight_grid = &wg;
    // 4 * 3 cells of 5 bytes make 60 bytes, the expected size of the grid record. Each byte also
    // has the value 60, which the histogram check below uses.
    std::vector<uint8_t> cells(4 * 3 * 5, 60);
    ka_ulo_rgbs_grid grid{cells.data(), 4, 3, 1, 0};
    ka_ulo_rgbs_grid *grids[1] = {&grid};
    std::vector<uint32_t> bins(16, 1);
    ka_ulo_histogram hist{};
    hist.num_bins = 16;
    // Arrays 0 and 2 share 16 counters of 4 bytes, 64 bytes each, and array 1 stays null. Records
    // 132 and 134 must therefore exist, while 133 must not.
    hist.arrays[0] = hist.arrays[2] = bins.data();
    ka_ulo_histogram *hists[1] = {&hist};
    std::vector<int32_t> response(4 * 3, 9);
    // Only the first response is given: 12 values of 4 bytes make its 48-byte record. The second
    // is null and must leave no record.
    ka_ulo_af_grid af{4, 3, 16, 16, response.data(), nullptr};
    ka_ulo_af_grid *afs[1] = {&af};
    ka_ulo_statistics_input in{};
    in.frame_id = 1;
    in.frame_ae_results = &ae;
    in.rgbs_grids = grids;
    in.num_rgbs_grids = 1;
    in.histograms = hists;
    in.num_histograms = 1;
    in.af_grids = afs;
    in.num_af_grids = 1;
    ASSERT_EQ(ka_ulo_statistics_set(h.get(), &in), 0);
    ASSERT_NE(h->statistics, nullptr);
    ka_mkn *m = mkn.get();
    EXPECT_EQ(RecordSize(m, ka_mkn_format_bytes, ka_ulo_mkn_grid), 60);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_u16, ka_ulo_mkn_grid_size), 4);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_bytes, ka_ulo_mkn_exposure), 72);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_bytes, ka_ulo_mkn_weights), 12);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_u16, ka_ulo_mkn_weights_size), 4);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_bytes, ka_ulo_mkn_histogram), 80);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_u32, 132), 64);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_u32, 133), -1);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_u32, 134), 64);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_u16, ka_ulo_mkn_focus_size), 8);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_i32, ka_ulo_mkn_focus_response_1), 48);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_i32, ka_ulo_mkn_focus_response_2), -1);
    const ka_ulo_histogram *plain = ka_ulo_get_histogram(h.get());
    ASSERT_NE(plain, nullptr);
    // This cannot be the supplied histogram, which has just 16 bins and no array 5. It is counted
    // from the grid: all 12 cells hold 60, so bin 60 reads 12.
    EXPECT_EQ(plain->arrays[5][60], 12u);
    // The same frame again with a grid above the store's limits: the grid kept for the frame is recorded, with
    // no more cells than it holds.
    std::vector<uint8_t> big(9 * 6 * 5, 70);
    // 9 * 6 * 5 is 270 bytes. A record sized from this input would read past the 60 bytes of the
    // grid kept for the frame.
    ka_ulo_rgbs_grid large{big.data(), 9, 6, 1, 0};
    grids[0] = &large;
    // The pointer and the count are cleared together, so that this intake has no histograms.
    in.histograms = nullptr;
    in.num_histograms = 0;
    ASSERT_EQ(ka_ulo_statistics_set(h.get(), &in), 0);
    EXPECT_EQ(RecordSize(m, ka_mkn_format_bytes, ka_ulo_mkn_grid), 60);
    // The fitting grid is put back, so that the stage count is the one thing wrong with the next
    // intake.
    grids[0] = &grid;
    // A refused intake leaves the handle without statistics.
    exposure.num_stages = 3;
    in.frame_id = 2;
    EXPECT_EQ(ka_ulo_statistics_set(h.get(), &in), ka_err_argument);
    // The pointer must be cleared and not left on the previous frame, or later runs would work
    // with outdated statistics.
    EXPECT_EQ(h->statistics, nullptr);
}

TEST(UloHandle, OlderSensorEventsGrowIntoTheCurrentEntries)
{
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 8, 6, 1, nullptr, nullptr));
    ASSERT_NE(h, nullptr);
    // Two 24-byte entries {u64 time, u32 value, 4 reserved, u64 value}.
    uint8_t old[2][24] = {};
    for (uint64_t k = 0; k < 2; ++k)
    {
        // The second entry (k = 1) gets time 2000, second value 78 and value 6, the numbers
        // expected at the end. Distinct values show up any field that lands in the wrong place.
        const uint64_t time = 1000 * (k + 1), second = 77 + k;
        const uint32_t value = 5 + static_cast<uint32_t>(k);
        std::memcpy(old[k], &time, 8);
        std::memcpy(old[k] + 8, &value, 4);
        std::memcpy(old[k] + 16, &second, 8);
    }
    // The first list is not converted: its leading byte 9 serves as a marker that has to come back
    // unchanged.
    uint8_t first[32] = {9};
    ka_ulo_stats_sensor_events_v1 events{};
    events.lists[0] = {first, 1};
    events.lists[3] = {old, 2};
    EXPECT_EQ(ka_ulo_sensor_events_set_v1(nullptr, &events), ka_err_argument);
    ASSERT_EQ(ka_ulo_sensor_events_set_v1(h.get(), &events), 0);
    uint32_t count = 0;
    // Index 0 is the newest entry, here the last one of the list handed in, with time 2000.
    const auto *newest = static_cast<const uint8_t *>(ka_ulo_stats_store_event(h->stats_store, 3, 0, &count));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(count, 2u);
    uint64_t time, second;
    uint32_t value;
    float unset;
    // The fields are in a new order: the 8-byte value moves from offset 16 to 8 and the 4-byte
    // value from 8 to 16. memcpy avoids assumptions about the alignment of the stored bytes.
    std::memcpy(&time, newest, 8);
    std::memcpy(&second, newest + 8, 8);
    std::memcpy(&value, newest + 16, 4);
    // Offset 20 + 28 = 48 lies past the end of a 24-byte entry. The conversion has to fill this
    // float with -1 and the byte at 52 with 0, not leave them undefined.
    std::memcpy(&unset, newest + 20 + 28, 4);
    EXPECT_EQ(time, 2000u);
    EXPECT_EQ(second, 78u);
    EXPECT_EQ(value, 6u);
    EXPECT_FLOAT_EQ(unset, -1.0f);
    EXPECT_EQ(newest[52], 0);
    const auto *kept = static_cast<const uint8_t *>(ka_ulo_stats_store_event(h->stats_store, 0, 0, nullptr));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept[0], 9);
    // An empty fourth list stays empty.
    events.lists[3] = {old, 0};
    ASSERT_EQ(ka_ulo_sensor_events_set_v1(h.get(), &events), 0);
    // count still holds 2 from the earlier call, so the 0 below proves that it is written even
    // when the list is empty.
    ka_ulo_stats_store_event(h->stats_store, 3, 0, &count);
    EXPECT_EQ(count, 0u);
}
