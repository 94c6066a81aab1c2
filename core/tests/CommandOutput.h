// Runs a shell command for a test and hands back what it wrote to standard output, for tests
// that check our output with another program (Python's parsers, addr2line, xprop) or run
// this test program again on one case.
#pragma once

#include <cstdio>
#include <string>

namespace KIV::Core::Testing
{

// Everything the command printed; empty when it could not start. `status`, when given,
// receives what pclose returned (0 for a command that exited with 0).
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) {
            *status = -1;
        }
        return output;
    }
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, count);
    }
    const int result = pclose(pipe);
    if (status != nullptr) {
        *status = result;
    }
    return output;
}

}
