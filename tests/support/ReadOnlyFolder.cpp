// A folder made read-only by a bind mount, else by the immutable flag.
#include "ReadOnlyFolder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendrix::test {

namespace {

// Flips only the immutable bit and keeps the other flags as read; returns false if the folder will
// not open or if either ioctl fails.
bool setImmutable(const std::string& folder, bool on)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(std::string folder) : m_folder(std::move(folder))
{
    // Without root only mode 0555 is tried, because root passes permission checks; for root a
    // read-only bind mount is tried in a private mount namespace.
    if (::geteuid() != 0) {
        if (::chmod(m_folder.c_str(), 0555) == 0)
            m_how = How::permissions;
    } else if (::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(m_folder.c_str(), m_folder.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        // The bind is made first and then remounted read-only; if the remount fails, the writable
        // bind is detached again.
        if (::mount(nullptr, m_folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                    nullptr) == 0)
            m_how = How::mount;
        else
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    // Root falls back to the immutable flag when any mount step failed.
    if (m_how == How::none && ::geteuid() == 0 && setImmutable(m_folder, true))
        m_how = How::immutable;
    // A probe file decides: if one can still be created, the change is undone and active() gives
    // false.
    if (m_how != How::none && !refusesNewFiles())
        release();
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    release();
}

void ReadOnlyFolder::release()
{
    switch (m_how) {
        case How::mount:
            ::umount2(m_folder.c_str(), MNT_DETACH);
            break;
        case How::immutable:
            setImmutable(m_folder, false);
            break;
        case How::permissions:
            ::chmod(m_folder.c_str(), 0755);
            break;
        case How::none:
            break;
    }
    // Setting it back to none makes the destructor's call do nothing after the constructor has
    // already released.
    m_how = How::none;
}

bool ReadOnlyFolder::refusesNewFiles() const
{
    const std::string probe = m_folder + "/.probe";
    // Any failure to create the probe counts as refusing, not only a read-only error.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
}

}  // namespace quendrix::test
