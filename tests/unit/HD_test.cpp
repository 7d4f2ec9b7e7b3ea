// The disk serial from ATA IDENTIFY data, from the pass-through or from sysfs, and this machine's.
#include "machine/HD.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace quendrix {
namespace {

namespace fs = std::filesystem;

// Places a serial field, given in reading order, as the drive stores it: two characters per
// word, the first in the high byte.
IdentifyReply replyWithSerial(const std::string& field, std::uint8_t filler = 0)
{
    // Every byte outside the serial field keeps the filler, so a test can check that the reader
    // ignores its neighbours.
    IdentifyReply reply;
    reply.fill(filler);
    std::string padded = field;
    // Pads with zero bytes to the 20-byte field, or cuts a longer input down to it.
    padded.resize(20, '\0');
    for (std::size_t i = 0; i < 20; ++i)
        reply[36 + (i ^ 1)] = std::uint8_t(padded[i]);
    return reply;
}

TEST(SerialFromReply, SwapsTheBytesOfEachWord)
{
    // Zeroed, so the zero at byte 40 ends the serial after four characters.
    IdentifyReply reply{};
    reply[36] = '2';
    reply[37] = '1';
    reply[38] = '4';
    reply[39] = '3';
    EXPECT_EQ(serialFromReply(reply), "1234");
}

TEST(SerialFromReply, ReadsTheFieldAsTheDriveReportsIt)
{
    struct Case {
        std::string field;
        std::string serial;
    };
    // The cases show that leading and trailing spaces are kept, that the first zero byte ends the
    // serial whether it falls in the high or the low byte of a word, and that a zero at the start
    // gives an empty serial.
    const Case cases[] = {
        {"WD-WCC4E1234567", "WD-WCC4E1234567"},
        {"     WD-WCC4E1234567", "     WD-WCC4E1234567"},
        {"S1  ", "S1  "},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
        {std::string("AB\0DEFGHIJ", 10), "AB"},
        {std::string("ABC\0EFGHIJ", 10), "ABC"},
        {std::string("\0BCDEFGHIJ", 10), ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serialFromReply(replyWithSerial(c.field)), c.serial) << c.field;
}

// With a full 20-character field no zero byte ends the serial, so only the field length stops the
// reader from taking in the filler.
TEST(SerialFromReply, OtherIdentifyDataPlaysNoPart)
{
    // Every byte around the field set, byte 56 included.
    EXPECT_EQ(serialFromReply(replyWithSerial("ABCDEFGHIJKLMNOPQRST", 'Z')),
              "ABCDEFGHIJKLMNOPQRST");
    // Here the padding zeros inside the field end the serial before the filler is reached.
    EXPECT_EQ(serialFromReply(replyWithSerial("XY", 'Z')), "XY");
    EXPECT_EQ(serialFromReply(replyWithSerial("", 0xff)), "");
}

TEST(Gethdserial, ReadsThisMachineWithoutFailing)
{
    std::string serial;
    // Runs on the real machine, so only properties are checked: no exception, at most the 20-byte
    // field, no zero byte, and the same answer on a second call.
    ASSERT_NO_THROW(serial = gethdserial());
    EXPECT_LE(serial.size(), 20u);
    EXPECT_EQ(serial.find('\0'), std::string::npos);
    EXPECT_EQ(gethdserial(), serial);
    // Printed so that a run shows which serial this machine gives.
    std::cout << "disk serial of this machine: [" << serial << "]\n";
}

// Owns a fresh temporary directory laid out like a root file system, and removes it with
// everything under it when the object goes.
class FixtureTree {
public:
    FixtureTree()
    {
        std::string pattern = (fs::temp_directory_path() / "quendrix-hd-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in the buffer in place; on failure the root stays empty,
        // which each test asserts against before writing.
        m_root = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~FixtureTree()
    {
        // The error_code overload keeps the removal from throwing out of the destructor.
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }
    void write(const std::string& relative, const std::string& bytes) const
    {
        const fs::path path = fs::path(m_root) / relative;
        fs::create_directories(path.parent_path());
        // Binary mode and the string's full size keep embedded zero bytes in the written file.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    const std::string& root() const { return m_root; }

private:
    std::string m_root;
};

std::string unitSerialPage(const std::string& serial)
{
    // Byte 1 is the page code 0x80, byte 2 is zero and byte 3 is the payload length, so this form
    // holds serials of up to 255 bytes.
    return std::string("\x00\x80\x00", 3) + char(serial.size()) + serial;
}

TEST(GethdserialUnder, TakesTheSerialOfTheFirstDiskFromSysfs)
{
    using Files = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        Files files;
        std::string serial;
    };
    // The cases show the sysfs order sda, then nvme0n1, then vda; the declared page length wins
    // over the file size; the serial is cut to 20 bytes; a wrong page code gives nothing; and only
    // the trailing newline of an attribute is dropped.
    const Case cases[] = {
        {"sata unit serial page, padding kept",
         {{"dev/sda", "not a block device"},
          {"sys/block/sda/device/vpd_pg80", unitSerialPage("     WD-WCC4E1234567")}},
         "     WD-WCC4E1234567"},
        {"page longer than the field",
         {{"sys/block/sda/device/vpd_pg80", unitSerialPage("0123456789ABCDEFGHIJKLMN")}},
         "0123456789ABCDEFGHIJ"},
        {"page length shorter than the file",
         {{"sys/block/sda/device/vpd_pg80", std::string("\x00\x80\x00\x04", 4) + "ABCDEFGH"}},
         "ABCD"},
        {"zero byte inside the page",
         {{"sys/block/sda/device/vpd_pg80", unitSerialPage(std::string("AB\0CD", 5))}},
         "AB"},
        {"wrong page code",
         {{"sys/block/sda/device/vpd_pg80", std::string("\x00\x83\x00\x04", 4) + "ABCD"}},
         ""},
        {"nvme serial attribute",
         {{"sys/block/nvme0n1/device/serial", "S4EWNX0R123456      \n"}},
         "S4EWNX0R123456      "},
        {"virtio serial attribute", {{"sys/block/vda/serial", "overlayblk"}}, "overlayblk"},
        {"sda comes before the others",
         {{"sys/block/vda/serial", "virtio"},
          {"sys/block/nvme0n1/device/serial", "nvme\n"},
          {"sys/block/sda/device/vpd_pg80", unitSerialPage("sata")}},
         "sata"},
        {"nvme comes before vda",
         {{"sys/block/vda/serial", "virtio"}, {"sys/block/nvme0n1/device/serial", "nvme\n"}},
         "nvme"},
        {"a first disk without a serial does not give way to the next",
         {{"dev/sda", ""}, {"sys/block/vda/serial", "virtio"}},
         ""},
        {"no disk at all", {{"sys/block/loop0/size", "0\n"}}, ""},
    };
    for (const auto& c : cases) {
        // A fresh tree for each case, so no case sees another's files.
        FixtureTree tree;
        ASSERT_FALSE(tree.root().empty());
        for (const auto& [path, bytes] : c.files)
            tree.write(path, bytes);
        EXPECT_EQ(gethdserialUnder(tree.root()), c.serial) << c.name;
    }
}

// A real block device that refuses the pass-through request, as loop, virtio and NVMe disks
// do; skipped where the sandbox gives none.
std::string refusingBlockDevice()
{
    // Only whether the path opens is checked; the descriptor is closed at once and the path is
    // returned.
    for (const char* path : {"/dev/loop0", "/dev/loop1", "/dev/zram0"}) {
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
    }
    return {};
}

TEST(GethdserialUnder, FallsBackToSysfsWhenTheDiskRefusesThePassThrough)
{
    const std::string device = refusingBlockDevice();
    if (device.empty())
        GTEST_SKIP() << "no block device can be opened here";
    FixtureTree tree;
    ASSERT_FALSE(tree.root().empty());
    fs::create_directories(fs::path(tree.root()) / "dev");
    // The link makes the pass-through attempt reach a real device, which refuses it, so the serial
    // must come from the sysfs page.
    fs::create_symlink(device, fs::path(tree.root()) / "dev/sda");
    tree.write("sys/block/sda/device/vpd_pg80", unitSerialPage("  Z1D2K3LM"));
    EXPECT_EQ(gethdserialUnder(tree.root()), "  Z1D2K3LM");
}

std::size_t openDescriptors()
{
    std::size_t count = 0;
    // The iterator holds a descriptor of its own while it runs, the same in both counts, so it
    // cancels out.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(GethdserialUnder, LeavesNoDescriptorOpen)
{
    FixtureTree tree;
    ASSERT_FALSE(tree.root().empty());
    tree.write("dev/sda", "not a block device");
    // A two-byte page with the wrong code, so the call must fall back to the sda serial attribute
    // written next.
    tree.write("sys/block/sda/device/vpd_pg80", std::string("\x00\x83", 2));
    tree.write("sys/block/sda/device/serial", "S1\n");
    const std::string device = refusingBlockDevice();
    FixtureTree blockTree;
    // Without a device, blockTree has no dev/sda, and the loop still calls gethdserialUnder on it
    // for the no-disk path.
    if (!device.empty()) {
        fs::create_directories(fs::path(blockTree.root()) / "dev");
        fs::create_symlink(device, fs::path(blockTree.root()) / "dev/sda");
    }

    const std::size_t before = openDescriptors();
    // Twenty rounds turn a leak of one descriptor per call into twenty extra in the final count.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(gethdserialUnder(tree.root()), "S1");
        gethdserialUnder(blockTree.root());
        gethdserial();
    }
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace quendrix
