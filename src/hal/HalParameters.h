// The 3A side's answers to the HAL pipeline's parameter requests (types 0 to 5): the stage's setup gets every
// record of its program group's run list, and each frame request the records of its group's part, computed from
// the latest published 3A results.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"
#include "graph/gqmz_gcqueries.h"
#include "hal/HalCallback.h"

// Answers request `p` of frame kind `kind` (0 video to 5 HDR still) with the controller's ISP updates into the
// request's buffer: true with the written size in `Parametersize`. A setup answer (type 4) also hands back the group's
// run list (counter) and tuning mode (owner value), which the HAL returns with the stage's frame requests; a burst
// answer (type 5) the still kind as the stage's mode. False for another type or when nothing was written. The
// tone-mapping request (which result the update takes, and the pending multi-frame count it consumes) goes with the
// pre-GDC and input-system updates.
bool HalAnswerParameterRequest(CAdvCI3ABase *controller, GQMZ::IGcQueryProvider *graph, INT32 kind, CallbackParams *p,
                               LtmRequest *ltm = nullptr);
