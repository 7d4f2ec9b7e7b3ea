// The IDENTIFY reply block: the serial is bytes 36 to 55 with each word's bytes swapped, up
// to the first zero byte, and nothing of the block beyond them.
#include <algorithm>

#include "FuzzCheck.h"
#include "machine/HD.h"

using namespace quendrix;
using namespace quendrix::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    IdentifyReply reply{};
    std::copy_n(data, std::min(size, reply.size()), reply.begin());
    const std::string serial = serialFromReply(reply);

    require(serial.size() <= 20, "at most 20 characters");
    for (std::size_t i = 0; i < serial.size(); ++i) {
        require(serial[i] != '\0', "no zero byte inside");
        require(std::uint8_t(serial[i]) == reply[36 + (i ^ 1)], "the swapped serial bytes");
    }
    if (serial.size() < 20)
        require(reply[36 + (serial.size() ^ 1)] == 0, "ends at a zero byte");
    return 0;
}
