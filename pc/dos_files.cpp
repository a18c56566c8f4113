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
#include "pc/machine.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kReadFault = 0x1E;
constexpr std::uint16_t kWriteFault = 0x1D;
// A FAT16 drive holds at most 2 GiB: writes past that find the disk full.
constexpr std::uint32_t kDriveLimit = 0x7FFFFFFF;

bool ReadOnly(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error) return false;
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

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
    if (!create && !target.exists) return {dos_error::kFileNotFound, 0};
    if (creation == Creation::Exclusive && target.exists) return {dos_error::kFileExists, 0};
    std::error_code error;
    if (target.exists) {
        if (target.directory || !fs::is_regular_file(target.path, error)) {
            return {dos_error::kAccessDenied, 0};
        }
        // The read-only attribute is the missing write permission; it holds
        // even for a host user whom the host itself would let write. A
        // shipped file is read only whatever its host permissions say.
        if ((create || access != 0) && (target.shipped || ReadOnly(target.path))) {
            return {dos_error::kAccessDenied, 0};
        }
    }

    auto file = std::make_unique<OpenFile>();
    file->access = access;
    file->path = target.path;
    file->owner = Owner();
    // Unbuffered, so that two handles on one file see each other's bytes.
    file->stream.rdbuf()->pubsetbuf(nullptr, 0);
    std::ios::openmode mode = std::ios::binary | std::ios::in;
    if (creation == Creation::Exclusive) {
        // The host decides who was first: only one creator gets the file.
        int made = ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made < 0) return {errno == EEXIST ? dos_error::kFileExists : dos_error::kAccessDenied, 0};
        ::close(made);
        mode |= std::ios::out;
    } else if (create) {
        mode |= std::ios::out | std::ios::trunc;
    } else if (access != 0) {
        mode |= std::ios::out;  // in|out opens without truncating
    }
    file->stream.open(target.path, mode);
    if (!file->stream.is_open()) return {dos_error::kAccessDenied, 0};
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
    if (result.Ok() && (attributes & 0x01)) {
        // Read-only from now on; the new handle itself may still write.
        std::error_code error;
        fs::permissions(files_[result.value]->path,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, error);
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
        case OpenFile::Device::Aux:
        case OpenFile::Device::Printer:
            return {0, 0};  // nothing attached: end of file at once
        case OpenFile::Device::File:
            break;
    }
    if (count == 0) return {0, 0};
    file->appendAtEnd = false;
    auto bytes = machine_.memory.Bytes(buffer.segment, buffer.offset, count);
    file->stream.clear();
    file->stream.seekg(std::streamoff(file->position));
    file->stream.read(reinterpret_cast<char*>(bytes.data()), count);
    auto delivered = std::uint16_t(file->stream.gcount());
    if (file->stream.bad()) return {kReadFault, 0};
    file->stream.clear();
    file->position += delivered;
    return {0, delivered};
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
        case OpenFile::Device::Aux:
        case OpenFile::Device::Printer:
            return {0, count};  // nothing attached takes every byte
        case OpenFile::Device::File:
            break;
    }
    std::error_code error;
    if (count == 0) {
        // Writing nothing sets the file's length to the current position.
        file->appendAtEnd = false;
        if (file->position <= kDriveLimit) {
            file->stream.flush();
            fs::resize_file(file->path, file->position, error);
            if (error) return {kWriteFault, 0};
        }
        return {0, 0};
    }
    std::uint32_t room = file->position < kDriveLimit ? kDriveLimit - file->position : 0;
    auto taken = std::uint16_t(std::min<std::uint32_t>(count, room));
    if (taken == 0) return {0, 0};  // the disk is full
    auto bytes = machine_.memory.Bytes(buffer.segment, buffer.offset, taken);
    if (file->appendAtEnd) {
        // Where the end is now, not where it was at the seek: another
        // program may have appended since.
        int fd = ::open(file->path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) return {kWriteFault, 0};
        // Held for the write, so that a seek to the end elsewhere never sees
        // the file's length halfway through these bytes.
        ::flock(fd, LOCK_EX);
        ssize_t written = ::write(fd, bytes.data(), taken);
        off_t end = ::lseek(fd, 0, SEEK_CUR);
        ::close(fd);
        if (written != ssize_t(taken) || end < 0) return {kWriteFault, 0};
        file->position = std::uint32_t(end);
        return {0, taken};
    }
    file->stream.clear();
    file->stream.seekp(std::streamoff(file->position));
    file->stream.write(reinterpret_cast<const char*>(bytes.data()), taken);
    file->stream.flush();
    if (!file->stream) {
        file->stream.clear();
        return {kWriteFault, 0};
    }
    file->position += taken;
    return {0, taken};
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
        int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        const bool known = fd >= 0 && ::flock(fd, LOCK_SH) == 0 && ::fstat(fd, &status) == 0;
        if (fd >= 0) ::close(fd);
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
