// Peak resident memory over one step of a test. getrusage's figure is the peak of the whole
// run, which an earlier test may have set higher than anything the step under test does; the
// kernel's own peak can be started anew.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace quendrix::test {

// Starts a new peak at the present resident size.
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Peak resident size since the last reset, in bytes; 0 when the kernel does not tell.
inline std::size_t peakMemory()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

}  // namespace quendrix::test
