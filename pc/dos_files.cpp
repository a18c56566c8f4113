// DOS file handles: create, open, close, read, write and seek on host files,
// and the character devices behind the first five handles.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "pc/dos.h"
#include "pc/dos_internal.h"
#include "pc/dos_sandbox.h"
#include "pc/machine.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kReadFault = 0x1E;
constexpr std::uint16_t kWriteFault = 0x1D;
// A FAT16 drive holds at most 2 GiB: writes past that find the disk full.
constexpr std::uint32_t kDriveLimit = 0x7FFFFFFF;

// New files get what the host's umask leaves of rw-rw-rw-.
constexpr mode_t kNewFileMode = 0666;

}  // namespace

int Dos::FreeHandleSlot() const {
    for (int handle = 0; handle < kMaxHandles; ++handle) {
        if (!files_[handle]) return handle;
    }
    return -1;
}

Dos::OpenFile* Dos::File(std::uint16_t handle) {
    if (handle >= kMaxHandles) return nullptr;
    return files_[handle].get();
}
DosResult<std::uint16_t> Dos::OpenResolved(const Resolved& target, std::uint8_t access,
                                           Creation creation) {
    const bool create = creation != Creation::None;
    int handle = FreeHandleSlot();
    if (handle < 0) return {dos_error::kTooManyOpenFiles, 0};
    if (target.error != 0) return {target.error, 0};
    auto file = std::make_unique<OpenFile>();
    file->access = access;
    file->owner = Owner();
    if (target.device != DosDevice::File) {
        file->device = target.device;
        files_[handle] = std::move(file);
        return {0, std::uint16_t(handle)};
    }
    if (!create && !target.exists) return {dos_error::kFileNotFound, 0};
    if (creation == Creation::Exclusive && target.exists) return {dos_error::kFileExists, 0};
    if (target.directory) return {dos_error::kAccessDenied, 0};
    // A shipped file is read only whatever its host permissions say.
    if (target.shipped && (create || access != 0)) return {dos_error::kAccessDenied, 0};

    // Never blocking on a pipe someone put there; never a terminal of ours.
    int flags = O_NOCTTY | O_NONBLOCK | (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR);
    if (create) flags = O_NOCTTY | O_NONBLOCK | O_RDWR | O_CREAT;
    // The host decides who was first: only one creator gets the file.
    if (creation == Creation::Exclusive) flags |= O_EXCL;
    if (target.shipped) {
        file->fd = ::open(target.path.c_str(), flags | O_CLOEXEC);
    } else {
        file->fd = sandbox_->Open(target.relative, flags, kNewFileMode);
    }
    if (file->fd < 0) {
        if (errno == EEXIST && creation == Creation::Exclusive) return {dos_error::kFileExists, 0};
        return {errno == ENOENT && !create ? dos_error::kFileNotFound : dos_error::kAccessDenied, 0};
    }
    struct stat status {};
    if (::fstat(file->fd, &status) != 0 || !S_ISREG(status.st_mode)) return {dos_error::kAccessDenied, 0};
    // The read-only attribute is the missing write permission; it holds
    // even for a host user whom the host itself would let write.
    if ((create || access != 0) && (status.st_mode & S_IWUSR) == 0) return {dos_error::kAccessDenied, 0};
    // Create truncates only now, once the file is known to be one it may.
    if (creation == Creation::Truncate && ::ftruncate(file->fd, 0) != 0) return {dos_error::kAccessDenied, 0};
    ::fcntl(file->fd, F_SETFL, ::fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
    files_[handle] = std::move(file);
    return {0, std::uint16_t(handle)};
}

DosResult<std::uint16_t> Dos::Create(FarPtr name, std::uint16_t attributes) {
    return CreateFile(name, attributes, Creation::Truncate);
}

DosResult<std::uint16_t> Dos::CreateNew(FarPtr name, std::uint16_t attributes) {
    return CreateFile(name, attributes, Creation::Exclusive);
}

DosResult<std::uint16_t> Dos::CreateFile(FarPtr name, std::uint16_t attributes, Creation creation) {
    machine_.Elapse(1);
    // A directory or a volume label cannot be made this way.
    if (attributes & 0x18) return {dos_error::kAccessDenied, 0};
    Resolved target = Resolve(ReadName(name));
    if (target.error == dos_error::kFileNotFound) target.error = dos_error::kPathNotFound;
    auto result = OpenResolved(target, 2, creation);
    if (result.Ok() && (attributes & 0x01) && files_[result.value]->device == DosDevice::File) {
        // Read-only from now on; the new handle itself may still write.
        struct stat status {};
        const int fd = files_[result.value]->fd;
        if (::fstat(fd, &status) == 0) ::fchmod(fd, status.st_mode & 07555);
    }
    return result;
}

DosResult<std::uint16_t> Dos::Open(FarPtr name, std::uint8_t mode) {
    machine_.Elapse(1);
    std::uint8_t access = mode & 0x07;
    if (access > 2) return {dos_error::kInvalidAccess, 0};
    return OpenResolved(Resolve(ReadName(name)), access, Creation::None);
}

DosResult<std::uint16_t> Dos::Close(std::uint16_t handle) {
    machine_.Elapse(1);
    if (!File(handle)) return {dos_error::kInvalidHandle, 0};
    files_[handle].reset();
    return {0, 0};
}

DosResult<std::uint16_t> Dos::Read(std::uint16_t handle, FarPtr buffer, std::uint16_t count) {
    machine_.Elapse(1);
    OpenFile* file = File(handle);
    if (!file) return {dos_error::kInvalidHandle, 0};
    if (!file->CanRead()) return {dos_error::kAccessDenied, 0};
    switch (file->device) {
        case OpenFile::Device::Console:
            return {0, count == 0 ? std::uint16_t(0) : ReadConsole(buffer, count)};
        case OpenFile::Device::Null:
        case OpenFile::Device::Aux:
        case OpenFile::Device::Printer:
            return {0, 0};  // nothing attached: end of file at once
        case OpenFile::Device::File:
            break;
    }
    if (count == 0) return {0, 0};
    file->appendAtEnd = false;
    auto bytes = machine_.memory.Bytes(buffer.segment, buffer.offset, count);
    std::size_t delivered = 0;
    while (delivered < count) {
        const ssize_t got = ::pread(file->fd, bytes.data() + delivered, count - delivered,
                                    off_t(file->position) + off_t(delivered));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {kReadFault, 0};
        if (got == 0) break;
        delivered += std::size_t(got);
    }
    file->position += std::uint32_t(delivered);
    return {0, std::uint16_t(delivered)};
}

DosResult<std::uint16_t> Dos::Write(std::uint16_t handle, FarPtr buffer, std::uint16_t count) {
    machine_.Elapse(1);
    OpenFile* file = File(handle);
    if (!file) return {dos_error::kInvalidHandle, 0};
    if (!file->CanWrite()) return {dos_error::kAccessDenied, 0};
    switch (file->device) {
        case OpenFile::Device::Console:
            for (std::uint16_t i = 0; i < count; ++i) {
                WriteConsole(machine_.memory.Read8(buffer.segment, std::uint16_t(buffer.offset + i)));
            }
            return {0, count};
        case OpenFile::Device::Null:
        case OpenFile::Device::Aux:
        case OpenFile::Device::Printer:
            return {0, count};  // nothing attached takes every byte
        case OpenFile::Device::File:
            break;
    }
    if (count == 0) {
        // Writing nothing sets the file's length to the current position.
        file->appendAtEnd = false;
        if (file->position <= kDriveLimit && ::ftruncate(file->fd, off_t(file->position)) != 0) {
            return {kWriteFault, 0};
        }
        return {0, 0};
    }
    std::uint32_t room = file->position < kDriveLimit ? kDriveLimit - file->position : 0;
    auto taken = std::uint16_t(std::min<std::uint32_t>(count, room));
    if (taken == 0) return {0, 0};  // the disk is full
    auto bytes = machine_.memory.Bytes(buffer.segment, buffer.offset, taken);
    // Held for the write, so that a seek to the end elsewhere never sees the
    // file's length halfway through these bytes.
    const bool append = file->appendAtEnd;
    if (append) {
        ::flock(file->fd, LOCK_EX);
        // Where the end is now, not where it was at the seek: another program
        // may have appended since.
        struct stat status {};
        if (::fstat(file->fd, &status) != 0) {
            ::flock(file->fd, LOCK_UN);
            return {kWriteFault, 0};
        }
        file->position = std::uint32_t(status.st_size);
    }
    std::size_t done = 0;
    while (done < taken) {
        const ssize_t put = ::pwrite(file->fd, bytes.data() + done, taken - done, off_t(file->position) + off_t(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += std::size_t(put);
    }
    if (append) ::flock(file->fd, LOCK_UN);
    if (done == 0) return {kWriteFault, 0};
    // A short write (the host's disk filled up) reports what went, as DOS does.
    file->position += std::uint32_t(done);
    return {0, std::uint16_t(done)};
}

DosResult<std::uint32_t> Dos::Seek(std::uint16_t handle, std::uint8_t method,
                                   std::int32_t offset) {
    machine_.Elapse(1);
    OpenFile* file = File(handle);
    if (!file) return {dos_error::kInvalidHandle, 0};
    if (method > 2) return {dos_error::kInvalidFunction, 0};
    if (file->device != OpenFile::Device::File) return {0, 0};
    std::uint32_t base = 0;
    if (method == 1) {
        base = file->position;
    } else if (method == 2) {
        // The length between other programs' appends, never in the middle
        // of one (they hold the lock while they write).
        struct stat status {};
        const bool known = ::flock(file->fd, LOCK_SH) == 0 && ::fstat(file->fd, &status) == 0;
        ::flock(file->fd, LOCK_UN);
        if (!known) return {kReadFault, 0};
        base = std::uint32_t(status.st_size);
    }
    // DX:AX is unsigned: a position before the start wraps round to a large
    // one, where reads find the end of the file, as on DOS.
    file->position = base + std::uint32_t(offset);
    file->appendAtEnd = method == 2 && offset == 0;
    return {0, file->position};
}

}  // namespace pc
