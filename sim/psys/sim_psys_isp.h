// What the simulated PSYS device makes of a command on the video road (187 -> 189) or the still road (198 -> 196):
// a command whose data-in terminal describes a Bayer frame and whose data-out terminal describes NV12 runs the ISP
// model from its input buffer into its output buffer; one whose data-in terminal describes NV12 scales it onto
// each NV12 output. The frame descriptors come from the host, so every size and
// offset is checked against the buffers before a sample is read or written; a command that fails the checks is
// completed with the device's error word and its buffers are left alone.
#pragma once

#include "psys/psys_records.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/psys/sim_psys_params.h"
#include "sim/sensormodel/sim_rgbir_scene.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvex::sim
{
// The imaging unit works on bands of the frame at once: its ISP stages and its statistics units split a large frame
// over this many of the camera's row threads. On one thread the model takes longer than a frame period at 1080p in
// the instrumented build, and the pipeline's six commands back up behind the device.
constexpr uint32_t kPsysBands = 4;

// Error words the device completes a refused ISP command with.
constexpr uint32_t kPsysErrorFrameTooSmall = 0xE0010001; // a buffer smaller than its frame descriptor says
constexpr uint32_t kPsysErrorFrameSize = 0xE0010002;     // a frame size the model cannot run (0, odd, a short stride)
constexpr uint32_t kPsysErrorParameters = 0xE0010003;    // parameter records the stages cannot use

enum class PsysIspDecision : uint8_t
{
    NotIsp, // the terminals do not describe a Bayer input and an NV12 output
    Run,
    Refuse,
};

struct PsysIspJob
{
    ::sim::IspRawFrame in;
    ::sim::IspNv12Frame out;
    uint32_t red_site; // the input's Bayer order, as the demosaic record takes it
};

// Decides on a command's data terminals: Run with the job filled in, Refuse with the error word, or NotIsp.
PsysIspDecision PsysDecodeIsp(const ka_qmz_frame_descriptor &in, uint8_t *in_memory, uint32_t in_size,
                              const ka_qmz_frame_descriptor &out, uint8_t *out_memory, uint32_t out_size,
                              PsysIspJob *job, uint32_t *error_word);
// The raw frame of a Bayer input terminal on its own (the statistics units read it whatever the output is):
// false when the descriptor is not a Bayer frame the model takes or the buffer cannot hold it.
bool PsysRawInput(const ka_qmz_frame_descriptor &in, const uint8_t *memory, uint32_t size, ::sim::IspRawFrame *raw,
                  uint32_t *red_site);
// Runs a decoded job with the records; 0 or the error word.
uint32_t PsysRunIsp(const PsysIspJob &job, const ::sim::IspParams &params);

// The window of a frame, a window PsysReadBayerCrop or PsysCentredWindow gave for it: the same rows, from the
// window's first sample.
::sim::IspRawFrame PsysWindowOf(const ::sim::IspRawFrame &frame, const PsysBayerWindow &window);

// The still road's scaler takes its input cropped, centred, to its output's aspect (the graph's scaler kernel holds
// the crop, in a record none of the group's sections carries): the window of a frame of `width` x `height` for an
// output of `out_width` x `out_height`, on whole Bayer quads; the whole frame for an output of its aspect or of no
// size.
void PsysCentredWindow(uint32_t width, uint32_t height, uint32_t out_width, uint32_t out_height,
                       PsysBayerWindow *window);

// The device's output scaler: an NV12 input resized onto an NV12 output of any size (the output formatter and the
// display and post-processing scalers of the second groups). Decides like PsysDecodeIsp: NotIsp unless both
// terminals describe NV12, Refuse with the error word for a size or buffer the frames do not fit.
struct PsysScaleJob
{
    const uint8_t *y, *uv;
    uint32_t y_stride, uv_stride, width, height;
    ::sim::IspNv12Frame out;
    // With a scaler program: the window it reads and its step in place of the input resized onto the output.
    bool programmed = false;
    PsysScalerProgram program;
    // A command of several fragments: each fragment's program, base and output columns (programmed is then unused).
    std::vector<PsysScalerFragment> fragments;
};
PsysIspDecision PsysDecodeScale(const ka_qmz_frame_descriptor &in, const uint8_t *in_memory, uint32_t in_size,
                                const ka_qmz_frame_descriptor &out, uint8_t *out_memory, uint32_t out_size,
                                PsysScaleJob *job, uint32_t *error_word);
// Bilinear, each plane on its own (the chroma pairs as pairs); the same size is a copy. A program's window starts at
// its columns and steps by its step; the window's columns and rows past the input repeat its edge. Fragments each
// write their output columns from their own program, placed against the first fragment's.
void PsysRunScale(const PsysScaleJob &job);
// Whether the job writes its input's samples unchanged: one fragment, an output of the input's size, each plane read
// from its first sample at a step of one.
bool PsysScaleIsCopy(const PsysScaleJob &job);

// The RGB-IR unit of group 187 (its kernel 80) writes the infrared image of the frame's scene on manifest terminal
// 12, the pipeline's infrared output: a 16-bit plane in the raw frame's Bayer format, of the terminal's own size,
// which the infrared road reads as its raw input. The unit takes the sensor's own infrared sites, one per quad of the
// colour sites, which see the infrared share of the scene's light (::sim::kRgbIrSceneShare) and fill to their own
// white level whatever the colour sites beside them do. A raw frame whose sensor has no infrared sites (none noted
// for it, or not one per quad) gives the unit nothing better than its colour sites: each quad's mean above black
// times the share.
constexpr uint16_t kPsysIrBlack = 64;
constexpr uint16_t kPsysIrWhite = 1023;
struct PsysIrJob
{
    ::sim::IspRawFrame in;
    // The infrared sites of the input frame, when its sensor has them.
    std::shared_ptr<const ::sim::InfraredSites> sites;
    uint16_t *out;
    uint32_t out_width, out_height;
    size_t out_stride; // bytes
    // With `in` the input feeder's window of the frame (as the colour road reads it): the window's first quad column
    // and row in the frame, where it starts on the frame's infrared sites, and the frame's quads across and down (0:
    // the window's own).
    uint32_t quad_left = 0, quad_top = 0;
    uint32_t frame_quads_x = 0, frame_quads_y = 0;
};
// NotIsp unless both terminals describe a 16-bit Bayer frame; Refuse with the error word for a frame the buffers do
// not hold (the descriptors are the host's).
PsysIspDecision PsysDecodeInfrared(const ka_qmz_frame_descriptor &in, const uint8_t *in_memory, uint32_t in_size,
                                   const ka_qmz_frame_descriptor &out, uint8_t *out_memory, uint32_t out_size,
                                   PsysIrJob *job, uint32_t *error_word);
// Each output sample from the infrared site (or the input quad) under it, nearest; the mean of the infrared image.
float PsysRunInfrared(const PsysIrJob &job);
} // namespace orvex::sim
