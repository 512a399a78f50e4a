// The host's argument form for commands that read their arguments by key: key=value and --key value alike, against
// the command's forms (forms.h); false (with the offending argument named) for anything else.
#pragma once

#include "forms.h"

#include <map>
#include <string>
#include <vector>

inline bool ReadCommandArguments(const char *command, int argc, char **argv, std::map<std::string, std::string> *out)
{
    std::vector<orvexcam::Argument> arguments;
    if (!orvexcam::ReadArguments(command, argc, argv, &arguments))
        return false;
    for (const orvexcam::Argument &a : arguments)
    {
        if (a.key.empty())
        {
            fprintf(stderr, "orvexcam %s: bad argument '%s' (not here)\n", command, a.value.c_str());
            return false;
        }
        (*out)[a.key] = a.value;
    }
    return true;
}
