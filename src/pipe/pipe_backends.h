// Installs this library's stage backends (file sink, program-group factory with the interleaved-code stage,
// multi-frame stage) into the pipe framework's backend entries; called once before a pipe builder is created.
#pragma once

void ka_pipe_install_stage_backends();
