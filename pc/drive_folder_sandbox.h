// Opening host files under drive C:'s folder so that nothing outside it is
// ever opened, created or listed, even while another process swaps files and
// links in the folder: every open starts at the folder's own descriptor, and
// no link is followed out of it.
//
// With openat2 (Linux 5.6 on; never in a WebAssembly build) the kernel walks
// the path with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS. Without it, or for
// a link openat2 will not take
// (an absolute one), the walk is done here, one component at a time with
// openat and O_NOFOLLOW: a link is read and its target walked the same way,
// ".." from a link is undone on the walk's own stack of open folders, and an
// absolute link counts only where it names a place inside the folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace pc {

class SandboxRoot {
public:
    enum class Walk {
        Best,          // openat2 where the kernel has it, else component by component
        PerComponent,  // always the walk done here (for tests)
    };

    // `folder` must be a canonical absolute path (links resolved).
    explicit SandboxRoot(std::string folder, Walk walk = Walk::Best);
    ~SandboxRoot();
    SandboxRoot(const SandboxRoot&) = delete;
    SandboxRoot& operator=(const SandboxRoot&) = delete;

    bool Ok() const { return fd_ >= 0; }
    const std::string& Folder() const { return folder_; }

    // Opens `relative` (host names separated by "/"; "" is the folder
    // itself) with open(2) `flags`. O_CREAT makes a missing file with `mode`,
    // never truncates and never creates through a link that leads out; with
    // O_EXCL too, it fails (EEXIST) when the name is there, link or not.
    // A descriptor, or -1 with errno set: EXDEV for a way out of the folder,
    // ELOOP for too many links, else what the host said.
    int Open(std::string_view relative, int flags, mode_t mode = 0) const;

    // The names in the folder `relative`, "." and ".." left out. False when
    // it cannot be listed.
    bool List(std::string_view relative, std::vector<std::string>& names) const;

private:
    int Walked(std::string_view relative, int flags, mode_t mode) const;

    std::string folder_;
    int fd_ = -1;
    [[maybe_unused]] Walk walk_;  // unread where the kernel has no openat2
};

}  // namespace pc
