// Runs a shell command and returns what it printed on standard output, with its exit status.
#pragma once

#include <cstdio>
#include <string>

inline std::string RunCommand(const std::string &command, int *status)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        *status = -1;
        return output;
    }
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}
