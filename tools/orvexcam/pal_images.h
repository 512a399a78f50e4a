// orvexcam pal images: every kernel's fixed output images after the two set-all walks.
#pragma once

int RunPalImagesCommand(int argc, char **argv);
