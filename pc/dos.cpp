#include "pc/dos.h"

#include <algorithm>
#include <system_error>

#include "pc/machine.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// Memory control block: 16 bytes in the paragraph before each block.
constexpr std::uint16_t kMcbSignature = 0;  // 'M' a block follows, 'Z' the last
constexpr std::uint16_t kMcbOwner = 1;      // PSP of the owner, 0 = free
constexpr std::uint16_t kMcbSize = 3;       // paragraphs, the MCB not counted
constexpr std::uint16_t kMcbName = 8;       // program name, 8 bytes
constexpr std::uint8_t kMore = 'M';
constexpr std::uint8_t kLast = 'Z';
// Owner of blocks allocated while no program runs (DOS itself).
constexpr std::uint16_t kSystemOwner = 0x0008;

// Program segment prefix fields.
constexpr std::uint16_t kPspMemoryTop = 0x02;
constexpr std::uint16_t kPspTerminate = 0x0A;  // saved int 22h, 23h, 24h
constexpr std::uint16_t kPspParent = 0x16;
constexpr std::uint16_t kPspEnvironment = 0x2C;
constexpr std::uint16_t kPspDosCall = 0x50;
constexpr std::uint16_t kPspFcb1 = 0x5C;
constexpr std::uint16_t kPspFcb2 = 0x6C;
constexpr std::uint16_t kPspTail = 0x80;
constexpr std::size_t kMaxTail = 126;  // 127 bytes with the carriage return

constexpr std::uint16_t kReadFault = 0x1E;
constexpr std::uint16_t kWriteFault = 0x1D;
constexpr std::size_t kMaxPath = 127;
// A FAT16 drive holds at most 2 GiB: writes past that find the disk full.
constexpr std::uint32_t kDriveLimit = 0x7FFFFFFF;
constexpr std::size_t kConsoleLine = 127;  // buffered input holds 127 bytes

constexpr std::uint32_t Paragraphs(std::size_t bytes) {
    return std::uint32_t((bytes + 15) / 16);
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string ToUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

std::string ToLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToUpper(a) == ToUpper(b);
}

bool Separator(char c) { return c == '\\' || c == '/'; }

// Characters no DOS name may hold (the separators are split off before).
bool ValidComponent(std::string_view component) {
    for (char c : component) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) return false;
        if (std::string_view("*?\"<>|:").find(c) != std::string_view::npos) return false;
    }
    return true;
}

// "SONG." names the same file as "SONG" on DOS.
std::string StripTrailingDots(std::string component) {
    while (component.size() > 1 && component.back() == '.') component.pop_back();
    return component;
}

bool ReadOnly(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error) return false;
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

}  // namespace

struct Dos::OpenFile {
    enum class Device { File, Console, Aux, Printer };
    Device device = Device::File;
    std::uint8_t access = 2;  // 0 read, 1 write, 2 both
    fs::path path;
    std::fstream stream;
    std::uint32_t position = 0;
    std::uint16_t owner = 0;
    bool CanRead() const { return access != 1; }
    bool CanWrite() const { return access != 0; }
};

struct Dos::Resolved {
    std::uint16_t error = 0;  // 0, or 2, 3, 5
    fs::path path;            // the host file, existing or to be created
    bool exists = false;
    bool directory = false;
    bool shipped = false;  // a shipped file standing in for a missing one
};

struct Dos::Chain {
    std::vector<BlockInfo> blocks;  // segment = the block, MCB one paragraph lower
    std::vector<bool> last;
    bool intact = false;
};

Dos::Dos(Machine& machine, fs::path directory)
    : machine_(machine), directory_(std::move(directory)) {
    std::error_code error;
    root_ = fs::weakly_canonical(fs::absolute(directory_, error), error);
    if (error) root_ = directory_.lexically_normal();

    // All of conventional memory above DOS is one free block.
    Memory& memory = machine_.memory;
    memory.Write8(kFirstMcb, kMcbSignature, kLast);
    memory.Write16(kFirstMcb, kMcbOwner, 0);
    memory.Write16(kFirstMcb, kMcbSize, std::uint16_t(kMemoryTop - kFirstMcb - 1));

    const OpenFile::Device devices[] = {OpenFile::Device::Console, OpenFile::Device::Console,
                                        OpenFile::Device::Console, OpenFile::Device::Aux,
                                        OpenFile::Device::Printer};
    for (std::size_t handle = 0; handle < std::size(devices); ++handle) {
        files_[handle] = std::make_unique<OpenFile>();
        files_[handle]->device = devices[handle];
    }
}

Dos::~Dos() = default;

// ---------------------------------------------------------------- console

void Dos::WriteConsole(std::uint8_t character) {
    if (character == '\t') {
        // The console driver expands tabs to the next multiple of 8 columns.
        std::uint8_t page = machine_.bios.GetVideoMode().page;
        do {
            machine_.bios.TeletypeOutput(' ');
        } while (machine_.bios.GetCursor(page).column % 8 != 0);
        return;
    }
    machine_.bios.TeletypeOutput(character);
}

// Buffered console input as DOS does it: a whole line is typed (with echo and
// backspace) before the first byte is handed out, CR LF ending it.
std::uint16_t Dos::ReadConsole(FarPtr buffer, std::uint16_t count) {
    if (consoleLine_.empty()) {
        std::string line;
        for (;;) {
            auto character = std::uint8_t(machine_.bios.WaitKey() & 0xFF);
            if (character == '\r') break;
            if (character == 0) continue;  // extended keys type nothing
            if (character == '\b') {
                if (!line.empty()) {
                    line.pop_back();
                    for (std::uint8_t c : {'\b', ' ', '\b'}) machine_.bios.TeletypeOutput(c);
                }
                continue;
            }
            if (line.size() + 2 >= kConsoleLine) {
                machine_.bios.TeletypeOutput(0x07);  // full: beep, as DOS does
                continue;
            }
            line.push_back(char(character));
            WriteConsole(character);
        }
        machine_.bios.TeletypeOutput('\r');
        machine_.bios.TeletypeOutput('\n');
        consoleLine_ = line + "\r\n";
    }
    std::size_t n = std::min<std::size_t>(count, consoleLine_.size());
    auto bytes = machine_.memory.Bytes(buffer.segment, buffer.offset, n);
    std::copy_n(consoleLine_.begin(), n, bytes.begin());
    consoleLine_.erase(0, n);
    return std::uint16_t(n);
}

void Dos::PrintString(FarPtr text) {
    machine_.Elapse(1);
    // A string without "$" would print memory forever; one segment is enough.
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        std::uint8_t c = machine_.memory.Read8(text.segment, std::uint16_t(text.offset + i));
        if (c == '$') return;
        WriteConsole(c);
    }
}

// ---------------------------------------------------------------- vectors

void Dos::SetVector(std::uint8_t number, FarPtr handler) {
    machine_.Elapse(1);
    machine_.WriteVector(number, handler);
}

FarPtr Dos::GetVector(std::uint8_t number) {
    machine_.Elapse(1);
    return machine_.ReadVector(number);
}

// ---------------------------------------------------------------- names

std::string Dos::ReadName(FarPtr name) const {
    std::string text;
    // One byte more than any valid path, so an overlong name is seen as such.
    for (std::size_t i = 0; i <= kMaxPath; ++i) {
        auto c = char(machine_.memory.Read8(name.segment, std::uint16_t(name.offset + i)));
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

bool Dos::Inside(const fs::path& hostPath) const {
    fs::path path = hostPath;
    // Dangling links are followed by hand: canonical forms stop at them, but
    // creating a file through one would make its target.
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(path, error)) {
            fs::path target = fs::read_symlink(path, error);
            if (error) return false;
            path = target.is_absolute() ? target : path.parent_path() / target;
            continue;
        }
        fs::path real = fs::weakly_canonical(path, error);
        if (error) return false;
        auto [rootEnd, realEnd] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
        return rootEnd == root_.end();
    }
    return false;  // a loop of links
}

Dos::Resolved Dos::Resolve(std::string_view dosName) const {
    Resolved result;
    if (dosName.size() > kMaxPath) {
        result.error = dos_error::kPathNotFound;
        return result;
    }
    if (dosName.size() >= 2 && dosName[1] == ':') {
        if (Upper(dosName[0]) != 'C') {
            result.error = dos_error::kPathNotFound;
            return result;
        }
        dosName.remove_prefix(2);
    }
    if (dosName.empty()) {
        result.error = dos_error::kFileNotFound;
        return result;
    }

    // "." and ".." are settled on the name alone: ".." at the root stays at
    // the root, so no name climbs out of the DOS directory.
    std::vector<std::string> components;
    std::string current;
    auto take = [&]() {
        if (current == ".") {
        } else if (current == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!current.empty()) {
            components.push_back(StripTrailingDots(current));
        }
        current.clear();
    };
    for (char c : dosName) {
        if (Separator(c)) {
            take();
        } else {
            current.push_back(c);
        }
    }
    take();

    fs::path directory = root_;
    result.path = root_;
    result.exists = true;
    result.directory = true;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        bool lastComponent = i + 1 == components.size();
        std::uint16_t missing = lastComponent ? dos_error::kFileNotFound : dos_error::kPathNotFound;
        if (!ValidComponent(component)) {
            result = Resolved{dos_error::kPathNotFound, {}, false, false};
            return result;
        }

        // Case-insensitive match; an exact spelling wins, else the first in
        // host order, so the choice never depends on the directory's order.
        std::optional<fs::path> match;
        std::optional<fs::path> executable;
        std::string wantedExecutable;
        if (lastComponent && component.size() > 4 &&
            SameName(std::string_view(component).substr(component.size() - 4), ".EXE")) {
            wantedExecutable = ToLower(std::string_view(component).substr(0, component.size() - 4));
        }
        std::error_code error;
        for (fs::directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error)) {
            std::string hostName = it->path().filename().string();
            if (SameName(hostName, component)) {
                std::string best = match ? match->filename().string() : std::string();
                if (!match || hostName == component || (best != component && hostName < best)) {
                    match = it->path();
                }
            } else if (!wantedExecutable.empty() && hostName == wantedExecutable) {
                executable = it->path();
            }
        }
        if (!match && executable && fs::is_regular_file(*executable, error)) match = executable;

        if (!match) {
            if (!lastComponent) {
                result = Resolved{missing, {}, false, false};
                return result;
            }
            if (i == 0) {
                for (const ShippedFile& file : shipped_) {
                    if (SameName(file.dosName, component) && fs::is_regular_file(file.hostFile, error)) {
                        result = Resolved{0, file.hostFile, true, false, true};
                        return result;
                    }
                }
            }
            fs::path created = directory / component;
            // A dangling link in the way would create its target elsewhere.
            if (fs::is_symlink(fs::symlink_status(created, error)) && !Inside(created)) {
                result = Resolved{dos_error::kAccessDenied, {}, false, false};
                return result;
            }
            result = Resolved{0, created, false, false};
            return result;
        }
        if (!Inside(*match)) {
            // A link that leads out of the DOS directory is not followed.
            std::uint16_t code = lastComponent ? dos_error::kAccessDenied : dos_error::kPathNotFound;
            result = Resolved{code, {}, false, false};
            return result;
        }
        bool isDirectory = fs::is_directory(*match, error);
        if (!lastComponent) {
            if (!isDirectory) {
                result = Resolved{dos_error::kPathNotFound, {}, false, false};
                return result;
            }
            directory = *match;
            continue;
        }
        result = Resolved{0, *match, true, isDirectory};
    }
    return result;
}

void Dos::AddShippedFile(std::string_view dosName, fs::path hostFile) {
    shipped_.push_back({std::string(dosName), std::move(hostFile)});
}

std::optional<fs::path> Dos::HostPath(std::string_view dosName, bool mustExist) const {
    Resolved target = Resolve(dosName);
    if (target.error != 0) return std::nullopt;
    if (mustExist && !target.exists) return std::nullopt;
    return target.path;
}

// ---------------------------------------------------------------- files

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

std::uint16_t Dos::Owner() const { return currentPsp_ != 0 ? currentPsp_ : kSystemOwner; }

DosResult<std::uint16_t> Dos::OpenResolved(const Resolved& target, std::uint8_t access,
                                           bool create) {
    int handle = FreeHandleSlot();
    if (handle < 0) return {dos_error::kTooManyOpenFiles, 0};
    if (target.error != 0) return {target.error, 0};
    if (!create && !target.exists) return {dos_error::kFileNotFound, 0};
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
    if (create) {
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
    machine_.Elapse(1);
    // A directory or a volume label cannot be made this way.
    if (attributes & 0x18) return {dos_error::kAccessDenied, 0};
    Resolved target = Resolve(ReadName(name));
    if (target.error == dos_error::kFileNotFound) target.error = dos_error::kPathNotFound;
    auto result = OpenResolved(target, 2, true);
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
    return OpenResolved(Resolve(ReadName(name)), access, false);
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
        file->stream.clear();
        file->stream.seekg(0, std::ios::end);
        std::streamoff size = file->stream.tellg();
        file->stream.clear();
        if (size < 0) return {kReadFault, 0};
        base = std::uint32_t(size);
    }
    // DX:AX is unsigned: a position before the start wraps round to a large
    // one, where reads find the end of the file, as on DOS.
    file->position = base + std::uint32_t(offset);
    return {0, file->position};
}

// ---------------------------------------------------------------- memory

Dos::Chain Dos::WalkChain() const {
    Chain chain;
    const Memory& memory = machine_.memory;
    std::uint32_t mcb = kFirstMcb;
    while (mcb < kMemoryTop) {
        auto segment = std::uint16_t(mcb);
        std::uint8_t signature = memory.Read8(segment, kMcbSignature);
        if (signature != kMore && signature != kLast) return chain;
        std::uint16_t size = memory.Read16(segment, kMcbSize);
        chain.blocks.push_back({std::uint16_t(mcb + 1), size, memory.Read16(segment, kMcbOwner)});
        chain.last.push_back(signature == kLast);
        if (signature == kLast) {
            chain.intact = true;
            return chain;
        }
        mcb += 1u + size;
    }
    return chain;  // ran past the top of conventional memory without a 'Z'
}

std::vector<Dos::BlockInfo> Dos::Blocks() const { return WalkChain().blocks; }

// Merges every run of adjacent free blocks into one; stops at damage.
void Dos::Consolidate() {
    Memory& memory = machine_.memory;
    std::uint32_t mcb = kFirstMcb;
    while (mcb < kMemoryTop) {
        auto segment = std::uint16_t(mcb);
        std::uint8_t signature = memory.Read8(segment, kMcbSignature);
        if (signature != kMore) return;  // the last block, or damage
        std::uint32_t next = mcb + 1u + memory.Read16(segment, kMcbSize);
        if (next >= kMemoryTop) return;
        auto nextSegment = std::uint16_t(next);
        std::uint8_t nextSignature = memory.Read8(nextSegment, kMcbSignature);
        if (nextSignature != kMore && nextSignature != kLast) return;
        if (memory.Read16(segment, kMcbOwner) == 0 && memory.Read16(nextSegment, kMcbOwner) == 0) {
            std::uint32_t merged = next - mcb + memory.Read16(nextSegment, kMcbSize);
            memory.Write16(segment, kMcbSize, std::uint16_t(merged));
            memory.Write8(segment, kMcbSignature, nextSignature);
            continue;  // the merged block may meet another free one
        }
        mcb = next;
    }
}

// Cuts the block behind `mcb` to `paragraphs`; the rest becomes a free block.
void Dos::SplitBlock(std::uint16_t mcb, std::uint16_t paragraphs) {
    Memory& memory = machine_.memory;
    std::uint16_t size = memory.Read16(mcb, kMcbSize);
    if (paragraphs >= size) return;
    std::uint8_t signature = memory.Read8(mcb, kMcbSignature);
    auto rest = std::uint16_t(mcb + 1 + paragraphs);
    for (std::uint16_t i = 0; i < 16; ++i) memory.Write8(rest, i, 0);
    memory.Write8(rest, kMcbSignature, signature);
    memory.Write16(rest, kMcbOwner, 0);
    memory.Write16(rest, kMcbSize, std::uint16_t(size - paragraphs - 1));
    memory.Write8(mcb, kMcbSignature, kMore);
    memory.Write16(mcb, kMcbSize, paragraphs);
}

DosMemoryResult Dos::AllocateBlock(std::uint16_t paragraphs) {
    if (!WalkChain().intact) return {dos_error::kMcbDestroyed, 0, 0};
    Consolidate();
    Chain chain = WalkChain();
    std::uint16_t largest = 0;
    for (const BlockInfo& block : chain.blocks) {
        if (block.owner != 0) continue;
        if (block.paragraphs >= paragraphs) {
            auto mcb = std::uint16_t(block.segment - 1);
            SplitBlock(mcb, paragraphs);
            machine_.memory.Write16(mcb, kMcbOwner, Owner());
            return {0, block.segment, 0};
        }
        largest = std::max(largest, block.paragraphs);
    }
    return {dos_error::kInsufficientMemory, 0, largest};
}

DosMemoryResult Dos::Allocate(std::uint16_t paragraphs) {
    machine_.Elapse(1);
    return AllocateBlock(paragraphs);
}

DosMemoryResult Dos::FreeBlock(std::uint16_t segment) {
    Chain chain = WalkChain();
    auto found = std::find_if(chain.blocks.begin(), chain.blocks.end(),
                              [&](const BlockInfo& block) { return block.segment == segment; });
    if (found == chain.blocks.end()) {
        return {chain.intact ? dos_error::kInvalidBlock : dos_error::kMcbDestroyed, 0, 0};
    }
    machine_.memory.Write16(std::uint16_t(segment - 1), kMcbOwner, 0);
    Consolidate();
    return {0, 0, 0};
}

DosMemoryResult Dos::Free(std::uint16_t segment) {
    machine_.Elapse(1);
    return FreeBlock(segment);
}

DosMemoryResult Dos::Resize(std::uint16_t segment, std::uint16_t paragraphs) {
    machine_.Elapse(1);
    Chain chain = WalkChain();
    auto found = std::find_if(chain.blocks.begin(), chain.blocks.end(),
                              [&](const BlockInfo& block) { return block.segment == segment; });
    if (found == chain.blocks.end()) {
        return {chain.intact ? dos_error::kInvalidBlock : dos_error::kMcbDestroyed, 0, 0};
    }
    Memory& memory = machine_.memory;
    auto mcb = std::uint16_t(segment - 1);
    // The block is the caller's from now on, so merging leaves it alone.
    if (found->owner == 0) memory.Write16(mcb, kMcbOwner, Owner());
    Consolidate();

    std::uint16_t size = memory.Read16(mcb, kMcbSize);
    if (paragraphs > size) {
        std::uint32_t available = size;
        std::uint32_t next = std::uint32_t(mcb) + 1u + size;
        bool nextFree = memory.Read8(mcb, kMcbSignature) == kMore && next < kMemoryTop &&
                        memory.Read16(std::uint16_t(next), kMcbOwner) == 0;
        if (nextFree) available += 1u + memory.Read16(std::uint16_t(next), kMcbSize);
        if (paragraphs > available) {
            return {dos_error::kInsufficientMemory, 0, std::uint16_t(available)};
        }
        memory.Write8(mcb, kMcbSignature, memory.Read8(std::uint16_t(next), kMcbSignature));
        memory.Write16(mcb, kMcbSize, std::uint16_t(available));
    }
    SplitBlock(mcb, paragraphs);
    Consolidate();
    return {0, segment, 0};
}

// ---------------------------------------------------------------- programs

LoadedProgram Dos::LoadProgram(const ProgramImage& image, std::string_view commandTail) {
    return LoadProgram(image, commandTail, "PROGRAM");
}

LoadedProgram Dos::LoadProgram(const ProgramImage& image, std::string_view commandTail,
                               std::string_view programName) {
    machine_.Elapse(1);
    Memory& memory = machine_.memory;
    std::string name = ToUpper(programName.substr(0, programName.find('.')).substr(0, 8));

    // The environment: the strings, an empty one, then the count word 1 and
    // the program's own path.
    std::string environment;
    environment += "COMSPEC=C:\\COMMAND.COM";
    environment.push_back('\0');
    environment += "PATH=C:\\";
    environment.push_back('\0');
    environment.push_back('\0');
    environment.push_back('\x01');
    environment.push_back('\0');
    environment += "C:\\" + name + ".EXE";
    environment.push_back('\0');

    DosMemoryResult environmentBlock =
        AllocateBlock(std::uint16_t(Paragraphs(environment.size())));
    if (environmentBlock.error == dos_error::kMcbDestroyed) {
        throw MachineFault("DOS: memory control blocks destroyed, cannot load the program");
    }
    if (!environmentBlock.Ok()) throw MachineFault("DOS: no memory for the program's environment");

    // The program gets the largest block there is, as for an EXE that asks
    // for as much memory as it can have.
    std::uint16_t largest = AllocateBlock(0xFFFF).largest;
    std::uint32_t needed = 0x10u + Paragraphs(image.bytes.size()) + image.extraParagraphs;
    if (largest < needed) {
        FreeBlock(environmentBlock.segment);
        throw MachineFault("DOS: program too big to fit in memory");
    }
    DosMemoryResult programBlock = AllocateBlock(largest);
    if (!programBlock.Ok()) {
        FreeBlock(environmentBlock.segment);
        throw MachineFault("DOS: program too big to fit in memory");
    }
    std::uint16_t psp = programBlock.segment;
    std::uint16_t environmentSegment = environmentBlock.segment;
    memory.Write16(std::uint16_t(environmentSegment - 1), kMcbOwner, psp);
    memory.Write16(std::uint16_t(psp - 1), kMcbOwner, psp);
    for (std::uint16_t i = 0; i < 8; ++i) {
        memory.Write8(std::uint16_t(psp - 1), std::uint16_t(kMcbName + i),
                      i < name.size() ? std::uint8_t(name[i]) : 0);
    }
    auto environmentBytes = memory.Bytes(environmentSegment, 0, environment.size());
    std::copy(environment.begin(), environment.end(), environmentBytes.begin());

    // The program segment prefix.
    auto prefix = memory.Bytes(psp, 0, 0x100);
    std::fill(prefix.begin(), prefix.end(), 0);
    memory.Write8(psp, 0, 0xCD);  // INT 20h
    memory.Write8(psp, 1, 0x20);
    memory.Write16(psp, kPspMemoryTop, std::uint16_t(psp + largest));
    for (std::uint16_t i = 0; i < 3; ++i) {
        memory.WriteFar(psp, std::uint16_t(kPspTerminate + 4 * i),
                        memory.ReadFar(0, std::uint16_t((0x22 + i) * 4)));
    }
    memory.Write16(psp, kPspParent, currentPsp_);
    memory.Write16(psp, kPspEnvironment, environmentSegment);
    memory.Write8(psp, kPspDosCall, 0xCD);  // INT 21h, RETF
    memory.Write8(psp, kPspDosCall + 1, 0x21);
    memory.Write8(psp, kPspDosCall + 2, 0xCB);
    for (std::uint16_t fcb : {kPspFcb1, kPspFcb2}) {
        for (std::uint16_t i = 1; i <= 11; ++i) memory.Write8(psp, std::uint16_t(fcb + i), ' ');
    }
    std::string_view tail = commandTail.substr(0, kMaxTail);
    memory.Write8(psp, kPspTail, std::uint8_t(tail.size()));
    for (std::size_t i = 0; i < tail.size(); ++i) {
        memory.Write8(psp, std::uint16_t(kPspTail + 1 + i), std::uint8_t(tail[i]));
    }
    memory.Write8(psp, std::uint16_t(kPspTail + 1 + tail.size()), 0x0D);

    auto imageSegment = std::uint16_t(psp + 0x10);
    if (!image.bytes.empty()) {
        auto target = memory.Bytes(imageSegment, 0, image.bytes.size());
        std::copy(image.bytes.begin(), image.bytes.end(), target.begin());
    }
    currentPsp_ = psp;
    return {psp, imageSegment};
}

void Dos::Exit(std::uint8_t code) {
    machine_.Elapse(1);
    std::uint16_t owner = Owner();
    for (auto& file : files_) {
        if (file && file->device == OpenFile::Device::File && file->owner == owner) file.reset();
    }
    consoleLine_.clear();
    if (currentPsp_ != 0) {
        Memory& memory = machine_.memory;
        std::uint16_t psp = currentPsp_;
        for (std::uint16_t i = 0; i < 3; ++i) {
            memory.WriteFar(0, std::uint16_t((0x22 + i) * 4),
                            memory.ReadFar(psp, std::uint16_t(kPspTerminate + 4 * i)));
        }
        std::uint16_t parent = memory.Read16(psp, kPspParent);
        for (const BlockInfo& block : WalkChain().blocks) {
            if (block.owner == psp) memory.Write16(std::uint16_t(block.segment - 1), kMcbOwner, 0);
        }
        Consolidate();
        currentPsp_ = parent;
    }
    throw ProgramExit{code};
}

}  // namespace pc
