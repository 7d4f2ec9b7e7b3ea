// Serial number of the first physical disk, as its ATA IDENTIFY DEVICE data reports it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quendrix {

// The SMART reply image: 16 bytes of header, then the 512 bytes of IDENTIFY data.
using IdentifyReply = std::array<std::uint8_t, 528>;

// The serial text of a reply: bytes 36 to 55 with each 16-bit word's bytes swapped,
// ending at the first zero byte. Padding spaces are kept.
std::string serialFromReply(const IdentifyReply& reply);

// The empty text when the disk cannot be read.
std::string gethdserial();

// gethdserial with every /dev and /sys path taken under root ("" is the running system), so
// that the sysfs readings can be tried against a fixture tree.
std::string gethdserialUnder(const std::string& root);

}  // namespace quendrix
