// Loaded into quendrix-service with LD_PRELOAD by the tests: accept4() fails with the errors
// named in QUENDRIX_ACCEPT_FAULTS (comma-separated, e.g. "ENFILE,ECONNABORTED"), one per
// call, and then works as usual. The connection stays queued, as after a real failure.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

int errorNamed(const std::string& name)
{
    static const struct {
        const char* name;
        int number;
    } known[] = {{"ENFILE", ENFILE}, {"EMFILE", EMFILE}, {"ENOBUFS", ENOBUFS},
                 {"ENOMEM", ENOMEM}, {"EPROTO", EPROTO}, {"ECONNABORTED", ECONNABORTED},
                 {"EINVAL", EINVAL}, {"EBADF", EBADF},   {"EPERM", EPERM}};
    for (const auto& k : known) {
        if (name == k.name)
            return k.number;
    }
    return EINVAL;
}

int nextFault()
{
    static std::mutex mutex;
    static std::string faults = [] {
        const char* text = std::getenv("QUENDRIX_ACCEPT_FAULTS");
        return std::string(text ? text : "");
    }();
    std::lock_guard guard(mutex);
    if (faults.empty())
        return 0;
    auto comma = faults.find(',');
    std::string name = faults.substr(0, comma);
    faults.erase(0, comma == std::string::npos ? faults.size() : comma + 1);
    return errorNamed(name);
}

}  // namespace

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags)
{
    using Accept = int (*)(int, sockaddr*, socklen_t*, int);
    static auto real = reinterpret_cast<Accept>(dlsym(RTLD_NEXT, "accept4"));
    if (int fault = nextFault()) {
        errno = fault;
        return -1;
    }
    return real(fd, address, length, flags);
}
