// RGB-IR verification mode of the simulated camera: beside every colour statistics frame the sensor also reads out
// an infrared image of the same scene, with an exposure of its own.
//
// How the two exposure streams are told apart: both controllers send their exposure as the same 20-byte record on
// the sensor set's id 0. The simulated RGB-IR sensor has one exposure register bank per image and switches between
// them with its readout: an exposure record that arrives after the IR image of a frame was read out (knob
// ORVEX_SIM3A_RENDER_IR) and before the next colour frame is read out (ORVEX_SIM3A_RENDER) goes to the IR image;
// every other record goes to the colour image. The 3A side steps the companion on the IR statistics right after
// they are read out and the main controller on the colour ones, so each controller's record lands on its image.
// A record that comes before the stream's first readout (the stream start's first AE results) is the colour
// image's. Each image applies its records with the same sensor delay (ORVEX_SIM3A_EXPOSURE_DELAY).
#pragma once

// Included by sim_camera_3a.h after the frame record it uses; include that header, not this one.

#include "sim/sensormodel/sim_rgbir_scene.h"
#include "sim/sensormodel/sim_sensor_latch.h"

#include <vector>

enum : ULONG
{
    // SET u32: 1 turns the RGB-IR verification mode on, 0 off (the default); GET: the mode.
    ORVEX_SIM3A_RGBIR_MODE = 90,
    // GET: the IR image's statistics (records 101, 102, 103, the colour frame's sizes) of the last colour frame
    // rendered, exposed with the IR image's exposure; ERROR_NOT_SUPPORTED outside the mode, ERROR_INVALID_STATE
    // before a colour frame or a second time for the same one.
    ORVEX_SIM3A_RENDER_IR = 91,
    // GET Sim3AFrameInfo of an IR image, a KSP_NODE whose NodeId is its frame number.
    ORVEX_SIM3A_IR_FRAME_INFO = 92,
    // GET: the exposure records the IR image received so far (u32).
    ORVEX_SIM3A_IR_EXPOSURES = 93,
};

class SimRgbIrChannel
{
  public:
    bool On() const
    {
        return m_on;
    }
    // The colour frame `frame` was read out: exposure records go to the colour image until its IR image is.
    void NoteColourReadout(UINT32 frame);
    // Whether an exposure record received now belongs to the IR image.
    bool TakesExposure() const
    {
        return m_on && m_readingIr;
    }
    // Queues an IR exposure record (its time and gains in `exposure`) with the sensor delay, counted from the
    // last IR image.
    void WriteExposure(const Sim3AFrameInfo &exposure, const BYTE *record, UINT32 delay);
    // Starts the IR image of the last colour frame: false when there is none to start.
    bool StartImage(sim::SensorState *state);
    void NoteImageMean(float mean);
    // The knobs of the mode (ids 90, 92 and 93).
    HRESULT Knob(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned);

  private:
    bool m_on = false;
    bool m_readingIr = false;
    UINT32 m_colourFrame = 0;
    UINT32 m_irFrame = 0;
    UINT32 m_exposures = 0;
    sim::SensorLatch m_latch;
    std::vector<Sim3AFrameInfo> m_frames;
};
