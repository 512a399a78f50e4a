// The system's hardware video encoder transforms as the simulated machine offers them: asynchronous transforms
// (NV12 in, Annex-B HEVC over x265 or H.264 over x264 out) with their event generator and codec properties. Each
// is found by MFTEnumEx only after its registration, as a machine without such an encoder has none.
#pragma once

#include <platform/codecapi.h>
#include <platform/mf.h>

// Codec properties: CODECAPI_StreamingEncoderMode allows 0, 1 and 2, CODECAPI_StreamingEncoderOption 1 to 5.

struct OrvexSimEncoderOptions
{
    // Offer NV12 instead of a coded type as the available output type.
    bool offerNoCodedType = false;
    // After this many coded frames (0: never) the encoder changes its output type once: ProcessOutput answers
    // MF_E_TRANSFORM_STREAM_CHANGE and input waits until the output type is set again.
    UINT32 streamChangeAfterFrames = 0;
    // A stalled encoder: it never asks for input.
    bool requestNoInput = false;
};

// Registers an encoder for this process (options null: the defaults); a second call replaces the first.
// Unregistering an encoder that is not registered answers MF_E_NOT_FOUND.
HRESULT OrvexRegisterSimHevcEncoder(const OrvexSimEncoderOptions *options);
HRESULT OrvexUnregisterSimHevcEncoder();
HRESULT OrvexRegisterSimH264Encoder(const OrvexSimEncoderOptions *options);
HRESULT OrvexUnregisterSimH264Encoder();
