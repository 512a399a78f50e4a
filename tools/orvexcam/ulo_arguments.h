// The arguments of `orvexcam ulo` as the host's parser reads them, handed to the loop the command runs.
#pragma once

#include "forms.h"

#include <vector>

using UloArguments = std::vector<orvexcam::Argument>;

// An argument the loop does not take, named with the loop; returns 2 (the host then prints the forms).
int UloRefuse(const char *loop, const orvexcam::Argument &argument);
