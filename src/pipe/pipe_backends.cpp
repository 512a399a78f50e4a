#include "pipe/pipe_backends.h"

#include "cipf/cipf_common_backend.h"
#include "pipe/cipf_stage_file_sink.h"
#include "pipe/multiframe_stage.h"
#include "pipe/pg_factory.h"

void ka_pipe_install_stage_backends()
{
    const ka_cipf_backend_entries entries{filesink_stage_create, zeb_pgf_populate, plexa_stage_create};
    ka_cipf_set_backend_entries(&entries);
}
