/*
 * Serves drive C: from a host folder through POSIX calls. Tree entries are reached through the
 * sandbox object, which is given the root folder, while shipped files are looked up in a list and
 * opened by their own host path. Stat classifies an entry through a short-lived descriptor; Open
 * checks that it got a regular file and hands the descriptor to a file object, which then does all
 * reading, writing and locking on it. Host errors are reduced to the few the drive interface
 * knows.
 */
#include "pc/drive_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "pc/drive_folder_sandbox.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// New files get what the host's umask leaves of rw-rw-rw-.
constexpr mode_t kNewFileMode = 0666;

// Owns the descriptor and closes it once, which is why copying is ruled out.
class FolderFile final : public DriveFile {
public:
    explicit FolderFile(int fd) : fd_(fd) {}
    ~FolderFile() override { ::close(fd_); }
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;

    // pread may deliver less than asked or be interrupted, so it is repeated until the span is
    // full or the file ends. A short count therefore means the end of the file, as ReadWhole
    // relies on.
    std::optional<std::size_t> ReadAt(std::uint64_t position, std::span<std::uint8_t> bytes) override {
        std::size_t delivered = 0;
        while (delivered < bytes.size()) {
            const ssize_t got =
                ::pread(fd_, bytes.data() + delivered, bytes.size() - delivered, off_t(position) + off_t(delivered));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::nullopt;
            if (got == 0) break;
            delivered += std::size_t(got);
        }
        return delivered;
    }

    // An error midway reports the bytes already written, not 0. A write of 0 bytes also ends the
    // loop, which could otherwise spin forever.
    std::size_t WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(position) + off_t(done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            done += std::size_t(put);
        }
        return done;
    }

    bool Resize(std::uint64_t length) override { return ::ftruncate(fd_, off_t(length)) == 0; }

    std::optional<std::uint64_t> Length() override {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) return std::nullopt;
        return std::uint64_t(status.st_size);
    }

    // It holds even for a host user whom the host itself would let write.
    bool ReadOnly() override {
        // Only the owner's write bit counts. A file whose status cannot be read is taken as
        // read-only.
        struct stat status {};
        return ::fstat(fd_, &status) != 0 || (status.st_mode & S_IWUSR) == 0;
    }

    bool MakeReadOnly() override {
        struct stat status {};
        // The mask drops the write bits of owner, group and others and keeps the rest: 0644
        // becomes 0444.
        return ::fstat(fd_, &status) == 0 && ::fchmod(fd_, status.st_mode & 07555) == 0;
    }

    // Waits until the lock is granted. flock ties it to the opening, so two openings of one file
    // exclude each other even within one process.
    bool Lock(bool exclusive) override { return ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) == 0; }
    void Unlock() override { ::flock(fd_, LOCK_UN); }

private:
    int fd_;
};

// Whatever is neither "exists" nor "not found" counts as denied.
DriveError ErrorOf(int error) {
    if (error == EEXIST) return DriveError::Exists;
    if (error == ENOENT) return DriveError::NotFound;
    return DriveError::Denied;
}

}  // namespace

// The root is made absolute with its links resolved as far as the path exists; if that fails, the
// path is only tidied as text. The sandbox is built last, from the final root.
FolderDrive::FolderDrive(const fs::path& folder, std::vector<ShippedFile> shipped) : shipped_(std::move(shipped)) {
    std::error_code error;
    root_ = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) root_ = folder.lexically_normal();
    sandbox_ = std::make_unique<SandboxRoot>(root_.string());
}

// Defined here because unique_ptr needs the complete SandboxRoot to delete it.
FolderDrive::~FolderDrive() = default;

// Matches the exact spelling; the DOS side compares without case and passes on the name as listed.
// The pointer leads into shipped_.
const ShippedFile* FolderDrive::Shipped(const std::string& dosName) const {
    for (const ShippedFile& file : shipped_) {
        if (file.dosName == dosName) return &file;
    }
    return nullptr;
}

DriveEntry FolderDrive::Stat(const DrivePath& path) const {
    if (path.place == DrivePath::Place::Shipped) {
        const ShippedFile* file = Shipped(path.name);
        std::error_code error;
        return file && fs::is_regular_file(file->hostFile, error) ? DriveEntry::File : DriveEntry::Missing;
    }
    // O_PATH only locates the entry, so a pipe or device is not really opened and no read
    // permission on the file is needed.
    const int fd = sandbox_->Open(path.name, O_PATH);
    // Any failure but a missing entry becomes Outside, which ResolveLast answers with "access
    // denied".
    if (fd < 0) return errno == ENOENT ? DriveEntry::Missing : DriveEntry::Outside;
    struct stat status {};
    const bool ok = ::fstat(fd, &status) == 0;
    ::close(fd);
    if (!ok) return DriveEntry::Outside;
    if (S_ISDIR(status.st_mode)) return DriveEntry::Folder;
    if (S_ISREG(status.st_mode)) return DriveEntry::File;
    return DriveEntry::Other;
}

bool FolderDrive::List(std::string_view folder, std::vector<std::string>& names) const {
    return sandbox_->List(folder, names);
}

std::vector<std::string> FolderDrive::ShippedNames() const {
    std::vector<std::string> names;
    for (const ShippedFile& file : shipped_) names.push_back(file.dosName);
    return names;
}

DriveOpened FolderDrive::Open(const DrivePath& path, DriveAccess access, DriveCreation creation) {
    // Never blocking on a pipe someone put there; never a terminal of ours.
    int flags = O_NOCTTY | O_NONBLOCK;
    flags |= access == DriveAccess::Read ? O_RDONLY : access == DriveAccess::Write ? O_WRONLY : O_RDWR;
    // Creating replaces the access mode asked for: the file is opened for reading and writing.
    if (creation != DriveCreation::None) flags = O_NOCTTY | O_NONBLOCK | O_RDWR | O_CREAT;
    // The host decides who was first: only one creator gets the file.
    if (creation == DriveCreation::Exclusive) flags |= O_EXCL;
    int fd = -1;
    if (path.place == DrivePath::Place::Shipped) {
        const ShippedFile* file = Shipped(path.name);
        if (!file) return {nullptr, DriveError::NotFound};
        // Settled before the host is asked, so a shipped file is never opened for writing or
        // created.
        if (access != DriveAccess::Read || creation != DriveCreation::None) return {nullptr, DriveError::Denied};
        fd = ::open(file->hostFile.c_str(), flags | O_CLOEXEC);
    } else {
        fd = sandbox_->Open(path.name, flags, kNewFileMode);
    }
    if (fd < 0) return {nullptr, ErrorOf(errno)};
    // Takes the descriptor before the checks, so that the early return below closes it.
    auto opened = std::make_unique<FolderFile>(fd);
    struct stat status {};
    // A folder can be opened for reading too, so a successful open does not yet prove a regular
    // file.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {nullptr, DriveError::Denied};
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {std::move(opened), DriveError::None};
}

std::optional<fs::path> FolderDrive::HostPath(const DrivePath& path) const {
    if (path.place == DrivePath::Place::Shipped) {
        const ShippedFile* file = Shipped(path.name);
        if (!file) return std::nullopt;
        return file->hostFile;
    }
    // Appending an empty name would leave a trailing separator on the root. Whether the entry
    // exists is not checked.
    return path.name.empty() ? root_ : root_ / path.name;
}

}  // namespace pc
