// The safe save of a settings file, and reading one whole: a crash or a full disk never
// leaves a cut file, and a failed write leaves the old one.
#pragma once

#include <optional>
#include <string>

namespace quendrix {

// The path as a message shows it: UTF-8 as it is, any other byte replaced, since the message
// box shows UTF-8 only and a folder name in GBK (unzipped from a Windows archive) would cut
// its text short.
std::string displayPath(const std::string& path);

// The system's text for an errno value.
std::string errorText(int error);

// The file's bytes; nothing, with the reason in error, when it cannot be read.
std::optional<std::string> readBytes(const std::string& path, int& error);

// Replaces the file with the bytes: a new file beside the old one, flushed to disk, then
// renamed over it, so a reader sees the old file or the new one, never a part of either. A
// symbolic link is written through, also to a file not made yet. The file keeps its mode and
// owner; a new one is made owner-only (within the umask); ownerOnly takes the group's and
// others' rights away in any case. Throws IniError naming the file.
void replaceFile(const std::string& path, const std::string& bytes, bool ownerOnly);

// Takes the group's and others' rights away from an existing file: for a file that a write
// left as it was but that holds a secret. Nothing was written, so a failure is no failed write.
void restrictToOwner(const std::string& path);

}  // namespace quendrix
