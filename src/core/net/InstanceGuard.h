// Single-instance guard: a name that exists only while some process holds it.
#pragma once

#include <string>

namespace quendrix {

// Binds an abstract Unix socket named after the given name and the user id. The kernel
// drops the name when the holding process ends, however it ends, and the bind tells
// atomically whether another process holds it.
class InstanceGuard {
public:
    explicit InstanceGuard(const std::string& name);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when another process of this user holds the name.
    bool alreadyExists() const { return m_alreadyExists; }

private:
    int m_fd = -1;
    bool m_alreadyExists = false;
};

}  // namespace quendrix
