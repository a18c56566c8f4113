// The DOS tests' fixture: a machine over a scratch folder (or a drive in
// memory), names and buffers in scratch memory below the first MCB.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "pc/dos.h"
#include "pc/drive_memory.h"
#include "pc/machine.h"
#include "tests/support/scratch_directory.h"

namespace dos_fixture {

namespace fs = std::filesystem;
using pc::Dos;
using pc::FarPtr;
namespace dos_error = pc::dos_error;

// Scratch memory below the first MCB, for names and buffers the tests pass.
inline constexpr std::uint16_t kNameSegment = 0x0600;
// The name segment lies 0x20 paragraphs lower, so a name has 512 bytes, its closing zero included,
// before it would run into this buffer.
inline constexpr std::uint16_t kBufferSegment = 0x0620;
// A block's segment is that of its data; its MCB takes the one paragraph before it.
inline constexpr std::uint16_t kFirstBlock = Dos::kFirstMcb + 1;
inline constexpr std::uint16_t kAllMemory = Dos::kMemoryTop - Dos::kFirstMcb - 1;
inline constexpr std::uint16_t kSystemOwner = 0x0008;

using TempDir = korvan_test::ScratchDirectory;

inline void WriteHostFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DosTest : public ::testing::Test {
protected:
    // Boots during construction, so the constructor of a derived fixture can already use D() and
    // M().
    explicit DosTest(fs::path dosDirectory = {}) { Boot(dosDirectory); }

    void Boot(const fs::path& dosDirectory) {
        pc::MachineConfig config;
        config.dosDirectory = dosDirectory.empty() ? dir_.Path() : dosDirectory;
        // Destroys the old machine before the new one is built; a plain assignment would have both
        // alive at once. References taken from M() or D() before a Boot are dead afterwards.
        machine_.reset();
        machine_ = std::make_unique<pc::Machine>(config);
    }
    void BootOn(std::shared_ptr<pc::Drive> drive) {
        pc::MachineConfig config;
        config.drive = std::move(drive);
        machine_.reset();
        machine_ = std::make_unique<pc::Machine>(config);
    }

    pc::Machine& M() { return *machine_; }
    Dos& D() { return machine_->dos; }
    const fs::path& Root() const { return dir_.Path(); }

    // Each call writes to the same place, so a second name replaces the first one.
    FarPtr Name(const std::string& name) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            M().memory.Write8(kNameSegment, std::uint16_t(i), std::uint8_t(name[i]));
        }
        // Without this zero, a short name would keep the end of a longer one written before it.
        M().memory.Write8(kNameSegment, std::uint16_t(name.size()), 0);
        return {0, kNameSegment};
    }
    // Called without bytes, it leaves the old contents in place and just gives the address. No
    // terminator is added.
    FarPtr Buffer(const std::string& bytes = {}) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            M().memory.Write8(kBufferSegment, std::uint16_t(i), std::uint8_t(bytes[i]));
        }
        return {0, kBufferSegment};
    }
    std::string BufferText(std::size_t count) {
        auto bytes = M().memory.Bytes(kBufferSegment, 0, count);
        return std::string(bytes.begin(), bytes.end());
    }
    pc::DosResult<std::uint16_t> Open(const std::string& name, std::uint8_t mode) { return D().Open(Name(name), mode); }
    pc::DosResult<std::uint16_t> Create(const std::string& name, std::uint16_t attributes = 0) {
        return D().Create(Name(name), attributes);
    }
    // Reads everything from the handle's position on (at most 3000 bytes).
    std::string ReadAll(std::uint16_t handle) {
        // One read, so a longer file comes back cut to 3000 bytes. It overwrites whatever Buffer()
        // held.
        auto result = D().Read(handle, Buffer(), 3000);
        EXPECT_TRUE(result.Ok());
        return BufferText(result.value);
    }
    pc::DosResult<std::uint16_t> WriteText(std::uint16_t handle, const std::string& text) {
        return D().Write(handle, Buffer(text), std::uint16_t(text.size()));
    }

    // Declared before machine_, so the machine is destroyed first, while its folder still exists.
    TempDir dir_;
    std::unique_ptr<pc::Machine> machine_;
};

}  // namespace dos_fixture
