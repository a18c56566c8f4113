// The DOS services the programs use, as methods named after what they do.
//
//   09h PrintString   25h SetVector   35h GetVector   3Ch Create   3Dh Open
//   3Eh Close   3Fh Read   40h Write   42h Seek   48h Allocate   49h Free
//   4Ah Resize   4Ch Exit   5Bh CreateNew
//
// Memory is a real MCB chain in conventional memory (up to A000h): allocation
// takes the lowest free block that fits (first fit), error 7 for a damaged
// chain, 8 for too little memory (with the largest free block), 9 for a
// segment that is not the start of a block.
//
// Files: drive C: is a `Drive` given to the machine (by default the host's
// current directory as a `FolderDrive`; a `MemoryDrive` for a host with no
// folder to give). Names match the drive's entries case-insensitively; "\"
// and "/" both separate directories; ".." never leaves the drive (as at the
// root of a drive). A program file NAME.EXE is the entry `name` (an
// executable of the host) in that directory. A shipped file shows at the
// drive's root under its DOS name, read only, while the drive itself has no
// entry of that name: the drive's own file always wins. A write right after
// a seek to the end lands at the file's end as it is at that moment, under
// the file's lock, so that two programs appending to one file at once both
// keep their bytes. Error codes: 2 file not found, 3 path not found, 4 too
// many open files, 5 access denied, 6 invalid handle, 0Ch bad access code,
// 01h bad seek method, 50h file exists (CreateNew).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drive.h"
#include "pc/types.h"

namespace pc {

class Machine;

namespace dos_error {
inline constexpr std::uint16_t kInvalidFunction = 0x01;
inline constexpr std::uint16_t kFileNotFound = 0x02;
inline constexpr std::uint16_t kPathNotFound = 0x03;
inline constexpr std::uint16_t kTooManyOpenFiles = 0x04;
inline constexpr std::uint16_t kAccessDenied = 0x05;
inline constexpr std::uint16_t kInvalidHandle = 0x06;
inline constexpr std::uint16_t kMcbDestroyed = 0x07;
inline constexpr std::uint16_t kInsufficientMemory = 0x08;
inline constexpr std::uint16_t kInvalidBlock = 0x09;
inline constexpr std::uint16_t kInvalidAccess = 0x0C;
inline constexpr std::uint16_t kFileExists = 0x50;
}  // namespace dos_error

// Result of a DOS call: error 0 means success (carry clear) and `value` holds
// what AX would; otherwise `error` is the DOS error code (carry set).
template <class T>
struct DosResult {
    std::uint16_t error = 0;
    T value{};
    bool Ok() const { return error == 0; }
};

// Allocation and resize also report the largest free block on failure (BX).
struct DosMemoryResult {
    std::uint16_t error = 0;
    std::uint16_t segment = 0;  // Allocate: the new block's segment
    std::uint16_t largest = 0;  // on error 8: the largest available, paragraphs
    bool Ok() const { return error == 0; }
};

// A program as DOS loads it: the image bytes go right behind the 256-byte
// prefix; `extraParagraphs` more are required behind the image (stack, BSS).
struct ProgramImage {
    std::vector<std::uint8_t> bytes;
    std::uint16_t extraParagraphs = 0;
};

struct LoadedProgram {
    std::uint16_t pspSegment = 0;
    std::uint16_t imageSegment = 0;  // pspSegment + 10h
};

class Dos {
public:
    static constexpr std::uint16_t kFirstMcb = 0x0700;  // below: DOS and its buffers
    static constexpr std::uint16_t kMemoryTop = 0xA000;
    static constexpr int kMaxHandles = 20;

    Dos(Machine& machine, std::shared_ptr<Drive> drive);
    ~Dos();

    // 09h: prints the string at `text` up to "$" through the BIOS teletype.
    void PrintString(FarPtr text);
    // 25h / 35h
    void SetVector(std::uint8_t number, FarPtr handler);
    FarPtr GetVector(std::uint8_t number);
    // 3Ch: creates or truncates; the name is NUL-terminated at `name`.
    DosResult<std::uint16_t> Create(FarPtr name, std::uint16_t attributes);
    // 5Bh: as Create, but error 50h when the file exists already; of two
    // programs creating one name at once, exactly one succeeds.
    DosResult<std::uint16_t> CreateNew(FarPtr name, std::uint16_t attributes);
    // 3Dh: access mode 0 read, 1 write, 2 read/write (low 3 bits of `mode`).
    DosResult<std::uint16_t> Open(FarPtr name, std::uint8_t mode);
    // 3Eh
    DosResult<std::uint16_t> Close(std::uint16_t handle);
    // 3Fh: reads up to `count` bytes to `buffer`; value = bytes read.
    DosResult<std::uint16_t> Read(std::uint16_t handle, FarPtr buffer, std::uint16_t count);
    // 40h: value = bytes written. Handles 1 and 2 write to the console.
    DosResult<std::uint16_t> Write(std::uint16_t handle, FarPtr buffer, std::uint16_t count);
    // 42h: method 0 from start, 1 from current, 2 from end; value = new position.
    DosResult<std::uint32_t> Seek(std::uint16_t handle, std::uint8_t method, std::int32_t offset);
    // 48h / 49h / 4Ah
    DosMemoryResult Allocate(std::uint16_t paragraphs);
    DosMemoryResult Free(std::uint16_t segment);
    DosMemoryResult Resize(std::uint16_t segment, std::uint16_t paragraphs);
    // 4Ch: ends the running program (throws ProgramExit).
    [[noreturn]] void Exit(std::uint8_t code);

    // EXEC as far as the runner needs it: builds the environment, the program
    // segment prefix (command tail at 80h) and the program block, which takes
    // all free memory as DOS gives an EXE with maximum allocation.
    LoadedProgram LoadProgram(const ProgramImage& image, std::string_view commandTail);
    // The same for a program with its DOS name (e.g. "KORVAN2"): the name goes
    // into the environment's program path C:\NAME.EXE and the block's MCB.
    // The form above loads the program as PROGRAM.EXE.
    LoadedProgram LoadProgram(const ProgramImage& image, std::string_view commandTail, std::string_view programName);

    // Host view of a DOS name (for tests and the host): where the host keeps
    // it, or nullopt when a directory on the way does not exist or the drive
    // is no host folder.
    std::optional<std::filesystem::path> HostPath(std::string_view dosName, bool mustExist) const;
    // The bytes of the file a DOS name means, read through the drive as the
    // program would read them; nullopt when it cannot be opened or read.
    std::optional<std::vector<std::uint8_t>> ReadFile(std::string_view dosName) const;
    Drive& DriveC() const { return *drive_; }

    // MCB chain walk, for tests: (segment of the block, paragraphs, owner).
    struct BlockInfo {
        std::uint16_t segment, paragraphs, owner;
    };
    std::vector<BlockInfo> Blocks() const;
    std::uint16_t CurrentPsp() const { return currentPsp_; }

private:
    struct OpenFile;
    std::string ReadName(FarPtr name) const;
    OpenFile* File(std::uint16_t handle);
    int FreeHandleSlot() const;
    void Consolidate();

    struct Resolved;
    struct Chain;
    Resolved Resolve(std::string_view dosName) const;
    std::uint16_t EnterDirectory(std::string& directory, const std::string& component) const;
    Resolved ResolveLast(const std::string& directory, const std::string& component, bool atRoot) const;
    std::optional<std::string> FindEntry(const std::string& directory, const std::string& component,
                                         bool lastComponent) const;
    enum class Creation { None, Truncate, Exclusive };
    DosResult<std::uint16_t> OpenResolved(const Resolved& target, std::uint8_t access, Creation creation);
    DosResult<std::uint16_t> CreateFile(FarPtr name, std::uint16_t attributes, Creation creation);
    Chain WalkChain() const;
    DosMemoryResult AllocateBlock(std::uint16_t paragraphs);
    DosMemoryResult FreeBlock(std::uint16_t segment);
    void SplitBlock(std::uint16_t mcb, std::uint16_t paragraphs);
    std::uint16_t Owner() const;
    void WriteConsole(std::uint8_t character);
    std::uint16_t ReadConsole(FarPtr buffer, std::uint16_t count);

    Machine& machine_;
    std::array<std::unique_ptr<OpenFile>, kMaxHandles> files_;
    std::uint16_t currentPsp_ = 0;
    std::shared_ptr<Drive> drive_;  // every file is opened through it
    std::string consoleLine_;       // typed console line not yet read
};

}  // namespace pc
