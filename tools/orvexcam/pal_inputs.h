// orvexcam pal inputs: the input structures of the parameter layer, their rows and their defaults.
#pragma once

int RunPalInputsCommand(int argc, char **argv);
