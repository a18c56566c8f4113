// The DOS: construction, the console and the vector services. Names, file
// handles, the memory chain and program load and exit each
// have a file of their own (dos_*.cpp); the drive holds the bytes (drive*.h).
#include "pc/dos.h"

#include <algorithm>

#include "pc/dos_internal.h"
#include "pc/machine.h"

namespace pc {

using namespace dos_detail;

namespace {

// Owner of blocks allocated while no program runs (DOS itself).
constexpr std::uint16_t kSystemOwner = 0x0008;
constexpr std::size_t kConsoleLine = 127;  // buffered input holds 127 bytes

}  // namespace

Dos::Dos(Machine& machine, std::shared_ptr<Drive> drive) : machine_(machine), drive_(std::move(drive)) {
    // All of conventional memory above DOS is one free block.
    Memory& memory = machine_.memory;
    memory.Write8(kFirstMcb, kMcbSignature, kLast);
    memory.Write16(kFirstMcb, kMcbOwner, 0);
    memory.Write16(kFirstMcb, kMcbSize, std::uint16_t(kMemoryTop - kFirstMcb - 1));

    const OpenFile::Device devices[] = {OpenFile::Device::Console, OpenFile::Device::Console, OpenFile::Device::Console,
                                        OpenFile::Device::Aux, OpenFile::Device::Printer};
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

std::uint16_t Dos::Owner() const { return currentPsp_ != 0 ? currentPsp_ : kSystemOwner; }

}  // namespace pc
