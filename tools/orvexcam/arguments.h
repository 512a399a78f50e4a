// The host's argument form: key=value and --key value alike, into a map; false (with the offending argument
// named) for anything else.
#pragma once

#include <cstdio>
#include <map>
#include <string>

inline bool ReadCommandArguments(const char *command, int argc, char **argv, std::map<std::string, std::string> *out)
{
    for (int i = 0; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0 && a.size() > 2 && i + 1 < argc)
            (*out)[a.substr(2)] = argv[++i];
        else if (const size_t eq = a.find('='); eq != std::string::npos && eq > 0)
            (*out)[a.substr(0, eq)] = a.substr(eq + 1);
        else
        {
            fprintf(stderr, "orvexcam %s: bad argument '%s'\n", command, a.c_str());
            return false;
        }
    }
    return true;
}
