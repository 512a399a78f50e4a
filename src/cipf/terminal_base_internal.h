// Shared between the terminal base's property and buffer halves.
#pragma once

#include <cstdint>

struct ka_cipf_terminal;

extern const char kTerminalBaseTag[];
uint32_t terminal_stage_index(const ka_cipf_terminal *terminal);
