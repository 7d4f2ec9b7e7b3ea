// Reading the first disk's serial number: the kernel's ATA pass-through, else sysfs.
#include "machine/HD.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

namespace quendrix {

namespace {

constexpr std::size_t kSerialOffset = 36;
constexpr std::size_t kSerialLength = 20;
constexpr std::size_t kIdentifyOffset = 16;
constexpr std::size_t kIdentifyLength = 512;

// The first disk is the first of these that the system has.
constexpr const char* kDiskNames[] = {"sda", "nvme0n1", "vda"};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// At most 20 bytes, ending at the first zero byte.
std::string serialText(const std::uint8_t* bytes, std::size_t size)
{
    const std::size_t limit = std::min(size, kSerialLength);
    const auto* end = std::find(bytes, bytes + limit, std::uint8_t{0});
    return std::string(bytes, end);
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Up to limit bytes of a file; empty when it cannot be read.
std::vector<std::uint8_t> readBytes(const std::string& path, std::size_t limit)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return {};
    std::vector<std::uint8_t> bytes(limit);
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, limit - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {};
        if (got == 0)
            break;
        filled += std::size_t(got);
    }
    bytes.resize(filled);
    return bytes;
}

// IDENTIFY DEVICE through ATA PASS-THROUGH (16); needs the right to send raw commands.
std::string serialFromPassThrough(const std::string& device)
{
    FileDescriptor disk(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (disk.get() < 0)
        return {};
    struct stat st;
    if (::fstat(disk.get(), &st) != 0 || !S_ISBLK(st.st_mode))
        return {};

    // PIO data-in, transfer length in the count field, in blocks, from the device.
    std::uint8_t cdb[16] = {};
    cdb[0] = 0x85;
    cdb[1] = 4 << 1;
    cdb[2] = 0x0e;
    cdb[6] = 1;
    cdb[8] = 1;
    cdb[13] = 0xa0;
    cdb[14] = 0xec;

    IdentifyReply reply{};
    std::uint8_t sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.dxfer_len = kIdentifyLength;
    io.dxferp = reply.data() + kIdentifyOffset;
    io.timeout = 5000;  // ms

    int result;
    do {
        result = ::ioctl(disk.get(), SG_IO, &io);
    } while (result < 0 && errno == EINTR);
    if (result != 0 || (io.info & SG_INFO_OK_MASK) != SG_INFO_OK || io.resid != 0)
        return {};
    return serialFromReply(reply);
}

// The serial that the kernel read from the drive: SCSI/SATA unit serial page, then the
// NVMe controller's and the virtio disk's serial attributes.
std::string serialFromSysfs(const std::string& block)
{
    const auto page = readBytes(block + "/device/vpd_pg80", 4096);
    if (page.size() > 4 && page[1] == 0x80) {
        const std::size_t length = std::size_t(page[2]) << 8 | page[3];
        const std::string serial = serialText(page.data() + 4, std::min(length, page.size() - 4));
        if (!serial.empty())
            return serial;
    }
    for (const char* attribute : {"/device/serial", "/serial"}) {
        auto text = readBytes(block + attribute, 4096);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const std::string serial = serialText(text.data(), text.size());
        if (!serial.empty())
            return serial;
    }
    return {};
}

}  // namespace

std::string serialFromReply(const IdentifyReply& reply)
{
    std::uint8_t swapped[kSerialLength];
    for (std::size_t i = 0; i < kSerialLength; i += 2) {
        swapped[i] = reply[kSerialOffset + i + 1];
        swapped[i + 1] = reply[kSerialOffset + i];
    }
    return serialText(swapped, kSerialLength);
}

std::string gethdserialUnder(const std::string& root)
{
    for (const char* name : kDiskNames) {
        const std::string device = root + "/dev/" + name;
        const std::string block = root + "/sys/block/" + name;
        if (!exists(device) && !exists(block))
            continue;
        std::string serial = serialFromPassThrough(device);
        if (serial.empty())
            serial = serialFromSysfs(block);
        return serial;
    }
    return {};
}

std::string gethdserial()
{
    try {
        return gethdserialUnder("");
    } catch (...) {
        // Only allocation can fail here; the identifier then stands for a missing serial.
        return {};
    }
}

}  // namespace quendrix
