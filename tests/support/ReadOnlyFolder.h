// Makes a folder refuse writes for as long as the object lives, in a way that holds for root
// as well: a read-only bind mount in a mount namespace of this process, else the immutable
// attribute, else (for other users) plain permissions.
#pragma once

#include <string>

namespace quendrix::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when none of the ways worked; the test then cannot run here.
    bool active() const { return m_how != How::none; }

private:
    enum class How { none, mount, immutable, permissions };
    bool refusesNewFiles() const;
    void release();

    std::string m_folder;
    How m_how = How::none;
};

}  // namespace quendrix::test
