// Loading a program (environment, program segment prefix, image) and its
// exit, which closes its files and frees its memory.
#include <algorithm>

#include "pc/dos.h"
#include "pc/dos_internal.h"
#include "pc/machine.h"

namespace pc {

using namespace dos_detail;

namespace {

// Program segment prefix fields.
constexpr std::uint16_t kPspMemoryTop = 0x02;
constexpr std::uint16_t kPspTerminate = 0x0A;  // saved int 22h, 23h, 24h
constexpr std::uint16_t kPspParent = 0x16;
constexpr std::uint16_t kPspEnvironment = 0x2C;
constexpr std::uint16_t kPspDosCall = 0x50;
constexpr std::uint16_t kPspFcb1 = 0x5C;
constexpr std::uint16_t kPspFcb2 = 0x6C;
// A length byte, the text from 81h on, then a carriage return; with 126 characters that return
// lands on FFh, the last byte of the prefix.
constexpr std::uint16_t kPspTail = 0x80;
constexpr std::size_t kMaxTail = 126;  // 127 bytes with the carriage return

// Rounds up, so 16 bytes take 1 paragraph and 17 take 2. The 32-bit result lets the size check
// compare images larger than a 16-bit count could hold.
constexpr std::uint32_t Paragraphs(std::size_t bytes) { return std::uint32_t((bytes + 15) / 16); }

}  // namespace

LoadedProgram Dos::LoadProgram(const ProgramImage& image, std::string_view commandTail) {
    return LoadProgram(image, commandTail, "PROGRAM");
}

// Takes the environment block first, then the largest block left, and lays out prefix and image in
// it. Any failure to get memory throws MachineFault; when only the program block fails, the
// environment is given back first.
LoadedProgram Dos::LoadProgram(const ProgramImage& image, std::string_view commandTail, std::string_view programName) {
    machine_.Elapse(1);
    Memory& memory = machine_.memory;
    // Cut at the first dot and to the 8 bytes the MCB name field holds: "setup.exe" becomes
    // "SETUP".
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

    // With the name PROGRAM the environment is 50 bytes long and takes 4 paragraphs.
    DosMemoryResult environmentBlock = AllocateBlock(std::uint16_t(Paragraphs(environment.size())));
    if (environmentBlock.error == dos_error::kMcbDestroyed) {
        throw MachineFault("DOS: memory control blocks destroyed, cannot load the program");
    }
    if (!environmentBlock.Ok()) throw MachineFault("DOS: no memory for the program's environment");

    // The program gets the largest block there is, as for an EXE that asks
    // for as much memory as it can have.
    std::uint16_t largest = AllocateBlock(0xFFFF).largest;
    // 10h paragraphs are the prefix itself. An image of 1000 bytes with 32 extra paragraphs needs
    // 16 + 63 + 32 = 111.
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
    // Both blocks were allocated under Owner(); they are handed to the new PSP so that Exit finds
    // them by their owner.
    memory.Write16(std::uint16_t(environmentSegment - 1), kMcbOwner, psp);
    memory.Write16(std::uint16_t(psp - 1), kMcbOwner, psp);
    for (std::uint16_t i = 0; i < 8; ++i) {
        memory.Write8(std::uint16_t(psp - 1), std::uint16_t(kMcbName + i), i < name.size() ? std::uint8_t(name[i]) : 0);
    }
    auto environmentBytes = memory.Bytes(environmentSegment, 0, environment.size());
    std::copy(environment.begin(), environment.end(), environmentBytes.begin());

    // The program segment prefix.
    auto prefix = memory.Bytes(psp, 0, 0x100);
    // The block may still hold old data, and the fields not set below have to read as zero.
    std::fill(prefix.begin(), prefix.end(), 0);
    memory.Write8(psp, 0, 0xCD);  // INT 20h
    memory.Write8(psp, 1, 0x20);
    // The first paragraph past the program's block.
    memory.Write16(psp, kPspMemoryTop, std::uint16_t(psp + largest));
    // Vector n lies at 0:n*4, so int 22h is read from 0:88h. The three go to 0Ah, 0Eh and 12h,
    // from where Exit puts them back.
    for (std::uint16_t i = 0; i < 3; ++i) {
        memory.WriteFar(psp, std::uint16_t(kPspTerminate + 4 * i), memory.ReadFar(0, std::uint16_t((0x22 + i) * 4)));
    }
    // Must come before currentPsp_ changes: this is the program Exit returns to.
    memory.Write16(psp, kPspParent, currentPsp_);
    memory.Write16(psp, kPspEnvironment, environmentSegment);
    memory.Write8(psp, kPspDosCall, 0xCD);  // INT 21h, RETF
    memory.Write8(psp, kPspDosCall + 1, 0x21);
    memory.Write8(psp, kPspDosCall + 2, 0xCB);
    // Blanks for the 11 name characters; the byte before them stays 0.
    for (std::uint16_t fcb : {kPspFcb1, kPspFcb2}) {
        for (std::uint16_t i = 1; i <= 11; ++i) memory.Write8(psp, std::uint16_t(fcb + i), ' ');
    }
    std::string_view tail = commandTail.substr(0, kMaxTail);
    memory.Write8(psp, kPspTail, std::uint8_t(tail.size()));
    for (std::size_t i = 0; i < tail.size(); ++i) {
        memory.Write8(psp, std::uint16_t(kPspTail + 1 + i), std::uint8_t(tail[i]));
    }
    // The carriage return is not counted in the length byte.
    memory.Write8(psp, std::uint16_t(kPspTail + 1 + tail.size()), 0x0D);

    auto imageSegment = std::uint16_t(psp + 0x10);
    if (!image.bytes.empty()) {
        auto target = memory.Bytes(imageSegment, 0, image.bytes.size());
        std::copy(image.bytes.begin(), image.bytes.end(), target.begin());
    }
    currentPsp_ = psp;
    return {psp, imageSegment};
}

// Does not return: it ends by throwing ProgramExit with the code. With no current PSP it only
// closes files and clears the console line.
void Dos::Exit(std::uint8_t code) {
    machine_.Elapse(1);
    std::uint16_t owner = Owner();
    for (auto& file : files_) {
        if (file && file->owner == owner) file.reset();  // its files and the devices it opened
    }
    consoleLine_.clear();
    if (currentPsp_ != 0) {
        Memory& memory = machine_.memory;
        std::uint16_t psp = currentPsp_;
        // Undoes what the program did to these vectors, from the copies LoadProgram saved in the
        // prefix.
        for (std::uint16_t i = 0; i < 3; ++i) {
            memory.WriteFar(0, std::uint16_t((0x22 + i) * 4),
                            memory.ReadFar(psp, std::uint16_t(kPspTerminate + 4 * i)));
        }
        std::uint16_t parent = memory.Read16(psp, kPspParent);
        // Frees each block the PSP owns, its environment included. Merging waits until the loop is
        // done, because it would remove MCBs the list still names.
        for (const BlockInfo& block : WalkChain().blocks) {
            if (block.owner == psp) memory.Write16(std::uint16_t(block.segment - 1), kMcbOwner, 0);
        }
        Consolidate();
        currentPsp_ = parent;
    }
    throw ProgramExit{code};
}

}  // namespace pc
