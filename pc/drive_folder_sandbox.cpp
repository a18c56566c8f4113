#include "pc/drive_folder_sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define KORVAN_HAS_OPENAT2 1
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>

namespace pc {

namespace {

// Links followed in one walk, as the kernel allows.
constexpr int kMaxLinks = 40;
// Attempts at a name that other processes keep creating and removing.
constexpr int kMaxCreateRaces = 16;

#ifdef KORVAN_HAS_OPENAT2
constexpr int kOpenat2Attempts = 8;

std::atomic<bool>& Openat2Missing() {
    static std::atomic<bool> missing{false};
    return missing;
}
#endif

std::vector<std::string> Split(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (const char c : path) {
        if (c == '/') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

int Fail(int error) {
    errno = error;
    return -1;
}

// The open folders of a walk, the drive's folder at the bottom.
class FolderStack {
public:
    explicit FolderStack(int root) { folders_.push_back(::fcntl(root, F_DUPFD_CLOEXEC, 0)); }
    ~FolderStack() {
        for (const int fd : folders_) {
            if (fd >= 0) ::close(fd);
        }
    }
    FolderStack(const FolderStack&) = delete;
    FolderStack& operator=(const FolderStack&) = delete;
    bool Ok() const { return folders_.front() >= 0; }
    int Top() const { return folders_.back(); }
    bool AtRoot() const { return folders_.size() == 1; }
    void Push(int fd) { folders_.push_back(fd); }
    void Pop() {
        ::close(folders_.back());
        folders_.pop_back();
    }
    void BackToRoot() {
        while (!AtRoot()) Pop();
    }

private:
    std::vector<int> folders_;
};

}  // namespace

SandboxRoot::SandboxRoot(std::string folder, Walk walk) : folder_(std::move(folder)), walk_(walk) {
    fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

SandboxRoot::~SandboxRoot() {
    if (fd_ >= 0) ::close(fd_);
}

int SandboxRoot::Open(std::string_view relative, int flags, mode_t mode) const {
    if (fd_ < 0) return Fail(EBADF);
#ifdef KORVAN_HAS_OPENAT2
    if (walk_ == Walk::Best && !Openat2Missing().load()) {
        open_how how{};
        how.flags = std::uint64_t(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const std::string path = relative.empty() ? std::string(".") : std::string(relative);
        // The kernel answers EAGAIN when a rename anywhere on the system
        // raced its check of a ".." step; asking again is the documented
        // remedy, and the walk below is safe on its own if it keeps racing.
        long fd = -1;
        for (int attempt = 0; attempt < kOpenat2Attempts; ++attempt) {
            fd = ::syscall(SYS_openat2, fd_, path.c_str(), &how, sizeof how);
            if (fd >= 0 || errno != EAGAIN) break;
        }
        if (fd >= 0) return int(fd);
        if (errno == ENOSYS || errno == EPERM) {
            Openat2Missing().store(true);  // an old kernel, or a filter that forbids it
        } else if (errno != EXDEV && errno != ELOOP && errno != EAGAIN) {
            return -1;
        }
        // EXDEV and ELOOP: a way out, or an absolute link that may still
        // name a place inside; the walk here tells them apart.
    }
#endif
    return Walked(relative, flags, mode);
}

int SandboxRoot::Walked(std::string_view relative, int flags, mode_t mode) const {
    FolderStack folders(fd_);
    if (!folders.Ok()) return -1;
    std::deque<std::string> pending;
    for (std::string& part : Split(relative)) pending.push_back(std::move(part));
    int links = 0;

    // Puts the link's target in front of what remains of the walk.
    auto follow = [&](int folder, const std::string& name) -> int {
        if (++links > kMaxLinks) return ELOOP;
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(folder, name.c_str(), target, sizeof target);
        if (length < 0) return errno;
        if (std::size_t(length) >= sizeof target) return ENAMETOOLONG;
        std::vector<std::string> parts = Split(std::string_view(target, std::size_t(length)));
        if (target[0] == '/') {
            const std::vector<std::string> root = Split(folder_);
            if (parts.size() < root.size() || !std::equal(root.begin(), root.end(), parts.begin())) return EXDEV;
            parts.erase(parts.begin(), parts.begin() + std::ptrdiff_t(root.size()));
            folders.BackToRoot();
        }
        pending.insert(pending.begin(), parts.begin(), parts.end());
        return 0;
    };

    for (;;) {
        if (pending.empty()) {
            // The walk ends on a folder (the root, or where ".." led).
            return ::openat(folders.Top(), ".", (flags & ~O_CREAT) | O_CLOEXEC);
        }
        const std::string name = pending.front();
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (folders.AtRoot()) return Fail(EXDEV);
            folders.Pop();
            continue;
        }
        const int folder = folders.Top();
        if (!pending.empty()) {
            const int fd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return -1;
            struct stat status {};
            if (::fstat(fd, &status) != 0) {
                const int error = errno;
                ::close(fd);
                return Fail(error);
            }
            if (S_ISLNK(status.st_mode)) {
                ::close(fd);
                if (const int error = follow(folder, name); error != 0) return Fail(error);
                continue;
            }
            if (!S_ISDIR(status.st_mode)) {
                ::close(fd);
                return Fail(ENOTDIR);
            }
            folders.Push(fd);
            continue;
        }
        // The last name: open it, or make it, or follow the link it is.
        // Made exclusively, a name that is there already (a link too) is taken.
        if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
            return ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        }
        const int openFlags = (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC;
        auto isLink = [&] {
            struct stat status {};
            return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
        };
        bool followed = false;
        for (int attempt = 0; attempt < kMaxCreateRaces && !followed; ++attempt) {
            const int fd = ::openat(folder, name.c_str(), openFlags, mode);
            if (fd >= 0) {
                struct stat status {};
                // O_PATH with O_NOFOLLOW opens the link itself.
                if ((flags & O_PATH) == 0 || ::fstat(fd, &status) != 0 || !S_ISLNK(status.st_mode)) return fd;
                ::close(fd);
            } else if (errno == ENOENT && (flags & O_CREAT) != 0) {
                const int made = ::openat(folder, name.c_str(), openFlags | O_CREAT | O_EXCL, mode);
                if (made >= 0) return made;
                // EEXIST: made meanwhile, or a dangling link: look again.
                if (errno != EEXIST) return -1;
                continue;
            } else if (const int error = errno; error == ENOENT || !isLink()) {
                return Fail(error);
            }
            if (const int error = follow(folder, name); error != 0) return Fail(error);
            followed = true;
        }
        if (!followed) return Fail(EAGAIN);
    }
}

bool SandboxRoot::List(std::string_view relative, std::vector<std::string>& names) const {
    names.clear();
    const int fd = Open(relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    return true;
}

}  // namespace pc
