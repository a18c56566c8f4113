// DOS file handles: create, open, close, read, write and seek on the drive's
// files, and the character devices behind the first five handles.
#include <algorithm>

#include "pc/dos.h"
#include "pc/dos_internal.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr std::uint16_t kReadFault = 0x1E;
constexpr std::uint16_t kWriteFault = 0x1D;
// A FAT16 drive holds at most 2 GiB: writes past that find the disk full.
constexpr std::uint32_t kDriveLimit = 0x7FFFFFFF;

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
DosResult<std::uint16_t> Dos::OpenResolved(const Resolved& target, std::uint8_t access, Creation creation) {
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
    if (target.place.place == DrivePath::Place::Shipped && (create || access != 0)) {
        return {dos_error::kAccessDenied, 0};
    }

    const DriveAccess mode = access == 0   ? DriveAccess::Read
                             : access == 1 ? DriveAccess::Write
                                           : DriveAccess::ReadWrite;
    // The drive decides who was first: only one exclusive creator gets the file.
    const DriveCreation making = creation == Creation::None        ? DriveCreation::None
                                 : creation == Creation::Exclusive ? DriveCreation::Exclusive
                                                                   : DriveCreation::Create;
    DriveOpened opened = drive_->Open(target.place, mode, making);
    if (!opened.file) {
        if (opened.error == DriveError::Exists && creation == Creation::Exclusive) return {dos_error::kFileExists, 0};
        return {opened.error == DriveError::NotFound && !create ? dos_error::kFileNotFound : dos_error::kAccessDenied,
                0};
    }
    if ((create || access != 0) && opened.file->ReadOnly()) return {dos_error::kAccessDenied, 0};
    // Create truncates only now, once the file is known to be one it may.
    if (creation == Creation::Truncate && !opened.file->Resize(0)) return {dos_error::kAccessDenied, 0};
    file->file = std::move(opened.file);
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
        files_[result.value]->file->MakeReadOnly();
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
        case OpenFile::Device::Console: return {0, count == 0 ? std::uint16_t(0) : ReadConsole(buffer, count)};
        case OpenFile::Device::Null:
        case OpenFile::Device::Aux:
        case OpenFile::Device::Printer: return {0, 0};  // nothing attached: end of file at once
        case OpenFile::Device::File: break;
    }
    if (count == 0) return {0, 0};
    file->appendAtEnd = false;
    auto bytes = machine_.memory.Bytes(buffer.segment, buffer.offset, count);
    const std::optional<std::size_t> delivered = file->file->ReadAt(file->position, bytes);
    if (!delivered) return {kReadFault, 0};
    file->position += std::uint32_t(*delivered);
    return {0, std::uint16_t(*delivered)};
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
        case OpenFile::Device::Printer: return {0, count};  // nothing attached takes every byte
        case OpenFile::Device::File: break;
    }
    if (count == 0) {
        // Writing nothing sets the file's length to the current position.
        file->appendAtEnd = false;
        if (file->position <= kDriveLimit && !file->file->Resize(file->position)) {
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
        file->file->Lock(true);
        // Where the end is now, not where it was at the seek: another program
        // may have appended since.
        const std::optional<std::uint64_t> length = file->file->Length();
        if (!length) {
            file->file->Unlock();
            return {kWriteFault, 0};
        }
        file->position = std::uint32_t(*length);
    }
    const std::size_t done = file->file->WriteAt(file->position, bytes);
    if (append) file->file->Unlock();
    if (done == 0) return {kWriteFault, 0};
    // A short write (the host's disk filled up) reports what went, as DOS does.
    file->position += std::uint32_t(done);
    return {0, std::uint16_t(done)};
}

DosResult<std::uint32_t> Dos::Seek(std::uint16_t handle, std::uint8_t method, std::int32_t offset) {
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
        const std::optional<std::uint64_t> length = file->file->Lock(false) ? file->file->Length() : std::nullopt;
        file->file->Unlock();
        if (!length) return {kReadFault, 0};
        base = std::uint32_t(*length);
    }
    // DX:AX is unsigned: a position before the start wraps round to a large
    // one, where reads find the end of the file, as on DOS.
    file->position = base + std::uint32_t(offset);
    file->appendAtEnd = method == 2 && offset == 0;
    return {0, file->position};
}

}  // namespace pc
