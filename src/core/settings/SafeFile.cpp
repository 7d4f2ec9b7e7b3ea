// The safe save of a settings file: a new file beside the old one, flushed, renamed over it.
#include "settings/SafeFile.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "settings/IniError.h"

namespace quendrix {

std::string displayPath(const std::string& path)
{
    // The returned string is newly allocated, so it is copied into text before g_free releases it.
    gchar* shown = g_filename_display_name(path.c_str());
    std::string text = shown;
    g_free(shown);
    return text;
}

std::string errorText(int error)
{
    return std::system_category().message(error);
}

namespace {

// Every failed save ends here, naming the path as the caller gave it rather than any link target
// it resolves to.
[[noreturn]] void writeFailed(const std::string& path, int error)
{
    throw IniError("无法写入设置文件 " + displayPath(path) + "：" + errorText(error));
}

}  // namespace

std::optional<std::string> readBytes(const std::string& path, int& error)
{
    // Cleared first, so a successful read reports 0.
    error = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried; 0 bytes means end of file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is taken before close, which could overwrite it.
            error = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return bytes;
}

namespace {

mode_t newFileMode()
{
    // Owner only: config.ini may hold the remembered credentials. The umask still applies,
    // read without changing the process's.
    mode_t mask = 022;
    // When no Umask line can be read, the mask stays 022. Example: "Umask: 0277" gives 0600 &
    // ~0277 = 0400.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            mask = mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0600 & ~mask;
}

// The file a path names once its symbolic links are followed, also when that file does not
// exist yet: replacing the link itself would undo the user's redirection.
std::string linkTarget(const std::string& path)
{
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        // A path that is absent or not a link ends the walk, so a dangling link yields the file it
        // points to.
        if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return target;
        if (hops == 40)
            writeFailed(path, ELOOP);
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), buffer, sizeof buffer);
        if (length < 0)
            writeFailed(path, errno);
        // readlink does not terminate the text, and a full buffer may hold a truncated target.
        if (std::size_t(length) == sizeof buffer)
            writeFailed(path, ENAMETOOLONG);
        std::string next(buffer, std::size_t(length));
        const std::size_t slash = target.rfind('/');
        // A relative target counts from the link's own folder: "/a/b/config.ini" pointing to
        // "../c.ini" gives "/a/b/../c.ini".
        if (!next.starts_with('/') && slash != std::string::npos)
            next = target.substr(0, slash + 1) + next;
        target = std::move(next);
    }
}

}  // namespace

void replaceFile(const std::string& path, const std::string& bytes, bool ownerOnly)
{
    const std::string target = linkTarget(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // Example: an existing 0644 file keeps 0644, or becomes 0600 when ownerOnly is set.
    mode_t mode = exists ? (old.st_mode & 07777) : newFileMode();
    if (ownerOnly)
        mode &= 0700;

    // The temporary file lies in the target's folder, so the rename stays within one filesystem.
    std::string temporary = folder + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        writeFailed(path, errno);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        writeFailed(path, error);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes is reported as EIO instead of looping forever.
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        done += std::size_t(n);
    }
    if (::fchmod(fd, mode) != 0)
        fail(errno);
    // Keep the owner when root writes a user's file; failing that, the content still counts.
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    // The data reaches the disk before the rename makes it visible under the real name.
    if (::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        writeFailed(path, error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        writeFailed(path, error);
    }
    // The folder is synced so the rename itself survives a crash; by now the file is already
    // replaced, so failures here are ignored.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void restrictToOwner(const std::string& path)
{
    struct stat status {};
    // The mode is only changed when the group or others hold a right, and a failure is ignored.
    if (::stat(path.c_str(), &status) == 0 && (status.st_mode & 077) != 0)
        ::chmod(path.c_str(), status.st_mode & 0700);
}

}  // namespace quendrix
