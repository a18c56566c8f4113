#include "pc/dos.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pc/machine.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using pc::Dos;
using pc::FarPtr;
namespace dos_error = pc::dos_error;

// Scratch memory below the first MCB, for names and buffers the tests pass.
constexpr std::uint16_t kNameSegment = 0x0600;
constexpr std::uint16_t kBufferSegment = 0x0620;
constexpr std::uint16_t kFirstBlock = Dos::kFirstMcb + 1;
constexpr std::uint16_t kAllMemory = Dos::kMemoryTop - Dos::kFirstMcb - 1;
constexpr std::uint16_t kSystemOwner = 0x0008;

using TempDir = korvan_test::ScratchDirectory;

void WriteHostFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DosTest : public ::testing::Test {
protected:
    explicit DosTest(fs::path dosDirectory = {}) { Boot(dosDirectory); }

    void Boot(const fs::path& dosDirectory) {
        pc::MachineConfig config;
        config.dosDirectory = dosDirectory.empty() ? dir_.Path() : dosDirectory;
        machine_.reset();
        machine_ = std::make_unique<pc::Machine>(config);
    }

    pc::Machine& M() { return *machine_; }
    Dos& D() { return machine_->dos; }
    const fs::path& Root() const { return dir_.Path(); }

    FarPtr Name(const std::string& name) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            M().memory.Write8(kNameSegment, std::uint16_t(i), std::uint8_t(name[i]));
        }
        M().memory.Write8(kNameSegment, std::uint16_t(name.size()), 0);
        return {0, kNameSegment};
    }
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
    pc::DosResult<std::uint16_t> Open(const std::string& name, std::uint8_t mode) {
        return D().Open(Name(name), mode);
    }
    pc::DosResult<std::uint16_t> Create(const std::string& name, std::uint16_t attributes = 0) {
        return D().Create(Name(name), attributes);
    }
    // Reads everything from the handle's position on (at most 3000 bytes).
    std::string ReadAll(std::uint16_t handle) {
        auto result = D().Read(handle, Buffer(), 3000);
        EXPECT_TRUE(result.Ok());
        return BufferText(result.value);
    }
    pc::DosResult<std::uint16_t> WriteText(std::uint16_t handle, const std::string& text) {
        return D().Write(handle, Buffer(text), std::uint16_t(text.size()));
    }

    TempDir dir_;
    std::unique_ptr<pc::Machine> machine_;
};

// ------------------------------------------------------------------ memory

TEST_F(DosTest, ConventionalMemoryStartsAsOneFreeBlock) {
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].segment, kFirstBlock);
    EXPECT_EQ(blocks[0].paragraphs, kAllMemory);
    EXPECT_EQ(blocks[0].owner, 0);
    EXPECT_EQ(M().memory.Read8(Dos::kFirstMcb, 0), 'Z');
}

TEST_F(DosTest, AllocateSplitsFromTheLowestAddressWithMcbsInMemory) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x200);
    ASSERT_TRUE(a.Ok());
    ASSERT_TRUE(b.Ok());
    EXPECT_EQ(a.segment, kFirstBlock);
    EXPECT_EQ(b.segment, kFirstBlock + 0x101);
    // The MCB of a: 'M', owner DOS (no program runs), size.
    EXPECT_EQ(M().memory.Read8(a.segment - 1, 0), 'M');
    EXPECT_EQ(M().memory.Read16(a.segment - 1, 1), kSystemOwner);
    EXPECT_EQ(M().memory.Read16(a.segment - 1, 3), 0x100);
    // The free rest behind b is the last block.
    std::uint16_t rest = b.segment + 0x200;
    EXPECT_EQ(M().memory.Read8(rest, 0), 'Z');
    EXPECT_EQ(M().memory.Read16(rest, 1), 0);
    EXPECT_EQ(M().memory.Read16(rest, 3), kAllMemory - 0x100 - 1 - 0x200 - 1);
}

TEST_F(DosTest, FreedBlockIsReusedByTheNextAllocationThatFits) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x200);
    auto c = D().Allocate(0x100);
    ASSERT_TRUE(D().Free(b.segment).Ok());
    // Too big for the hole: goes behind c.
    auto big = D().Allocate(0x300);
    EXPECT_EQ(big.segment, c.segment + 0x101);
    // Fits the hole, which is lower: taken there, split.
    auto small = D().Allocate(0x80);
    EXPECT_EQ(small.segment, b.segment);
    auto second = D().Allocate(0x17F);  // exactly the rest of the hole
    EXPECT_EQ(second.segment, b.segment + 0x81);
    EXPECT_EQ(D().Blocks()[3].segment, c.segment);
    EXPECT_TRUE(a.Ok());
}

TEST_F(DosTest, AdjacentFreeBlocksMerge) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x100);
    auto c = D().Allocate(0x100);
    ASSERT_TRUE(c.Ok());
    ASSERT_TRUE(D().Free(a.segment).Ok());
    ASSERT_TRUE(D().Free(b.segment).Ok());
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].segment, a.segment);
    EXPECT_EQ(blocks[0].paragraphs, 0x201);
    EXPECT_EQ(blocks[0].owner, 0);
    // The merged hole holds a block bigger than either part.
    EXPECT_EQ(D().Allocate(0x201).segment, a.segment);
    // Freeing everything gives back the single block.
    ASSERT_TRUE(D().Free(a.segment).Ok());
    ASSERT_TRUE(D().Free(c.segment).Ok());
    blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].paragraphs, kAllMemory);
}

TEST_F(DosTest, AllocationFailureReportsTheLargestFreeBlock) {
    auto none = D().Allocate(0xFFFF);
    EXPECT_EQ(none.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(none.largest, kAllMemory);

    auto a = D().Allocate(0x1000);
    auto b = D().Allocate(0x10);
    ASSERT_TRUE(D().Free(a.segment).Ok());
    std::uint16_t tail = kAllMemory - 0x1001 - 0x11;
    auto fail = D().Allocate(tail + 1);
    EXPECT_EQ(fail.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(fail.largest, tail);
    ASSERT_TRUE(D().Allocate(tail).Ok());
    fail = D().Allocate(0x1001);
    EXPECT_EQ(fail.largest, 0x1000);
    EXPECT_TRUE(b.Ok());
}

TEST_F(DosTest, ResizeShrinksGrowsAndReportsTheLargestPossible) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x100);
    auto c = D().Allocate(0x100);
    ASSERT_TRUE(c.Ok());

    // Shrink: the cut-off part is a free block right behind.
    ASSERT_TRUE(D().Resize(b.segment, 0x40).Ok());
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[1].paragraphs, 0x40);
    EXPECT_EQ(blocks[2].segment, b.segment + 0x41);
    EXPECT_EQ(blocks[2].paragraphs, 0xBF);
    EXPECT_EQ(blocks[2].owner, 0);

    // Grow back into it, partly and exactly.
    ASSERT_TRUE(D().Resize(b.segment, 0x80).Ok());
    EXPECT_EQ(D().Blocks()[1].paragraphs, 0x80);
    EXPECT_EQ(D().Blocks()[2].paragraphs, 0x7F);
    EXPECT_EQ(D().Blocks().size(), 5u);
    ASSERT_TRUE(D().Resize(b.segment, 0x100).Ok());
    EXPECT_EQ(D().Blocks()[1].paragraphs, 0x100);
    EXPECT_EQ(D().Blocks().size(), 4u);

    // No free block behind: the block's own size is the most it can have.
    auto fail = D().Resize(a.segment, 0x101);
    EXPECT_EQ(fail.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(fail.largest, 0x100);
    EXPECT_EQ(D().Blocks()[0].paragraphs, 0x100);

    // The last block before the free rest of memory.
    std::uint16_t rest = kAllMemory - 3 * 0x101;
    fail = D().Resize(c.segment, 0xFFFF);
    EXPECT_EQ(fail.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(fail.largest, 0x100 + 1 + rest);
    ASSERT_TRUE(D().Resize(c.segment, fail.largest).Ok());
    EXPECT_EQ(D().Blocks().size(), 3u);
    EXPECT_EQ(M().memory.Read8(c.segment - 1, 0), 'Z');
}

struct MemoryErrorCase {
    const char* what;
    std::uint16_t expected;
    std::function<std::uint16_t(Dos&, std::uint16_t block)> call;
};

TEST_F(DosTest, MemoryErrorCodes) {
    const std::vector<MemoryErrorCase> cases = {
        {"free inside a block", dos_error::kInvalidBlock,
         [](Dos& d, std::uint16_t block) { return d.Free(block + 1).error; }},
        {"free of an MCB's own segment", dos_error::kInvalidBlock,
         [](Dos& d, std::uint16_t block) { return d.Free(block - 1).error; }},
        {"free below the chain", dos_error::kInvalidBlock,
         [](Dos& d, std::uint16_t) { return d.Free(0x0100).error; }},
        {"free of video memory", dos_error::kInvalidBlock,
         [](Dos& d, std::uint16_t) { return d.Free(0xA000).error; }},
        {"resize inside a block", dos_error::kInvalidBlock,
         [](Dos& d, std::uint16_t block) { return d.Resize(block + 5, 1).error; }},
        {"resize of segment 0", dos_error::kInvalidBlock,
         [](Dos& d, std::uint16_t) { return d.Resize(0, 1).error; }},
    };
    for (const auto& c : cases) {
        Boot({});
        auto block = D().Allocate(0x100);
        ASSERT_TRUE(block.Ok());
        auto before = D().Blocks().size();
        EXPECT_EQ(c.call(D(), block.segment), c.expected) << c.what;
        EXPECT_EQ(D().Blocks().size(), before) << c.what;
    }
}

TEST_F(DosTest, DamagedChainIsErrorSeven) {
    auto a = D().Allocate(0x100);
    auto b = D().Allocate(0x100);
    ASSERT_TRUE(b.Ok());
    M().memory.Write8(b.segment - 1, 0, 'X');  // b's MCB overwritten
    EXPECT_EQ(D().Allocate(0x10).error, dos_error::kMcbDestroyed);
    EXPECT_EQ(D().Free(b.segment).error, dos_error::kMcbDestroyed);
    EXPECT_EQ(D().Resize(b.segment, 0x10).error, dos_error::kMcbDestroyed);
    EXPECT_EQ(D().Free(0x9000).error, dos_error::kMcbDestroyed);
    // A block before the damage is still reachable.
    EXPECT_TRUE(D().Resize(a.segment, 0x80).Ok());
    // A size that runs past the top of memory is damage too.
    M().memory.Write8(b.segment - 1, 0, 'M');
    M().memory.Write16(b.segment - 1, 3, 0xF000);
    EXPECT_EQ(D().Allocate(0x10).error, dos_error::kMcbDestroyed);
}

// ------------------------------------------------------------------ programs

TEST_F(DosTest, LoadProgramBuildsEnvironmentPrefixAndImage) {
    pc::ProgramImage image;
    image.bytes = {0x11, 0x22, 0x33, 0x44, 0x55};
    image.extraParagraphs = 0x100;
    auto program = D().LoadProgram(image, " SONG.MOD", "korvan2");
    std::uint16_t psp = program.pspSegment;
    EXPECT_EQ(program.imageSegment, psp + 0x10);
    EXPECT_EQ(D().CurrentPsp(), psp);

    auto& mem = M().memory;
    EXPECT_EQ(mem.Read8(psp, 0), 0xCD);
    EXPECT_EQ(mem.Read8(psp, 1), 0x20);
    EXPECT_EQ(mem.Read16(psp, 2), Dos::kMemoryTop);
    // Tail: length, text, carriage return.
    EXPECT_EQ(mem.Read8(psp, 0x80), 9);
    auto tail = mem.Bytes(psp, 0x81, 10);
    EXPECT_EQ(std::string(tail.begin(), tail.end()), " SONG.MOD\r");
    auto loaded = mem.Bytes(program.imageSegment, 0, 5);
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), image.bytes.begin()));

    // Environment first, then the program block with everything else.
    std::uint16_t environment = mem.Read16(psp, 0x2C);
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].segment, environment);
    EXPECT_EQ(blocks[0].owner, psp);
    EXPECT_EQ(blocks[1].segment, psp);
    EXPECT_EQ(blocks[1].owner, psp);
    EXPECT_EQ(psp + blocks[1].paragraphs, Dos::kMemoryTop);
    auto mcbName = mem.Bytes(psp - 1, 8, 8);
    EXPECT_EQ(std::string(mcbName.begin(), mcbName.end()), std::string("KORVAN2\0", 8));

    const std::string expected = std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0", 35) +
                                 std::string("C:\\KORVAN2.EXE\0", 15);
    auto text = mem.Bytes(environment, 0, expected.size());
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
}

TEST_F(DosTest, CommandTailIsCutAt126Characters) {
    pc::ProgramImage image;
    image.bytes.assign(16, 0);
    auto program = D().LoadProgram(image, std::string(200, 'x'));
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x80), 126);
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x81 + 125), 'x');
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x81 + 126), 0x0D);
    // An empty tail: length 0, the carriage return at 81h.
    Boot({});
    program = D().LoadProgram(image, "");
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x80), 0);
    EXPECT_EQ(M().memory.Read8(program.pspSegment, 0x81), 0x0D);
}

TEST_F(DosTest, ProgramOwnsAllMemoryUntilItShrinksItsBlock) {
    pc::ProgramImage image;
    image.bytes.assign(0x2000, 0xAB);
    auto program = D().LoadProgram(image, "");
    std::uint16_t psp = program.pspSegment;
    auto none = D().Allocate(1);
    EXPECT_EQ(none.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(none.largest, 0);

    // Start-up shrinks the program block; the rest goes back to DOS and the
    // next allocation lands right behind the program.
    std::uint16_t keep = 0x10 + 0x200 + 2;
    ASSERT_TRUE(D().Resize(psp, keep).Ok());
    auto buffer = D().Allocate(4000);
    ASSERT_TRUE(buffer.Ok());
    EXPECT_EQ(buffer.segment, psp + keep + 1);
    EXPECT_EQ(D().Blocks().back().owner, 0);
    EXPECT_EQ(D().Blocks()[2].owner, psp);
}

TEST_F(DosTest, ProgramThatDoesNotFitIsAMachineFault) {
    pc::ProgramImage image;
    image.bytes.assign(0x1000, 0);
    image.extraParagraphs = 0x9800;
    EXPECT_THROW(D().LoadProgram(image, ""), pc::MachineFault);
    // Nothing is left allocated by the failed load.
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].paragraphs, kAllMemory);
    EXPECT_EQ(D().CurrentPsp(), 0);
}

TEST_F(DosTest, ExitClosesFilesFreesBlocksAndThrows) {
    WriteHostFile(Root() / "DATA.BIN", "data");
    auto before = D().Allocate(0x20);  // DOS's own, survives the exit
    pc::ProgramImage image;
    image.bytes.assign(0x100, 0);
    auto program = D().LoadProgram(image, "");
    ASSERT_TRUE(D().Resize(program.pspSegment, 0x40).Ok());
    auto mine = D().Allocate(0x100);
    ASSERT_TRUE(mine.Ok());
    auto handle = Open("DATA.BIN", 0);
    ASSERT_TRUE(handle.Ok());

    try {
        D().Exit(3);
        FAIL() << "Exit returned";
    } catch (const pc::ProgramExit& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    EXPECT_EQ(D().Close(handle.value).error, dos_error::kInvalidHandle);
    EXPECT_EQ(D().CurrentPsp(), 0);
    auto blocks = D().Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].segment, before.segment);
    EXPECT_EQ(blocks[0].owner, kSystemOwner);
    EXPECT_EQ(blocks[1].owner, 0);
    EXPECT_EQ(blocks[1].segment + blocks[1].paragraphs, Dos::kMemoryTop);
}

// ------------------------------------------------------------------ file names

class DosNamesTest : public DosTest {
protected:
    DosNamesTest() {
        // Every file holds its own host name, so a read tells which one opened.
        for (const char* name : {"Song.mod", "Music/Sub/Deep.mod", "korvan2", "KORVAN2.DAT"}) {
            WriteHostFile(Root() / name, name);
        }
    }
};

struct NameCase {
    const char* dosName;
    const char* hostFile;  // nullptr: an error
    std::uint16_t error;
};

TEST_F(DosNamesTest, NamesMapCaseInsensitivelyInsideTheDirectory) {
    const NameCase cases[] = {
        {"SONG.MOD", "Song.mod", 0},
        {"song.mod", "Song.mod", 0},
        {"C:SONG.MOD", "Song.mod", 0},
        {"c:\\Song.Mod", "Song.mod", 0},
        {"C:\\MUSIC\\SUB\\DEEP.MOD", "Music/Sub/Deep.mod", 0},
        {"music/sub/deep.MOD", "Music/Sub/Deep.mod", 0},
        {"\\music/SUB\\deep.mod", "Music/Sub/Deep.mod", 0},
        {".\\MUSIC\\.\\SUB\\DEEP.MOD", "Music/Sub/Deep.mod", 0},
        {"MUSIC\\SUB\\..\\..\\SONG.MOD", "Song.mod", 0},
        {"KORVAN2.EXE", "korvan2", 0},
        {"korvan2.exe", "korvan2", 0},
        {"KORVAN2.DAT", "KORVAN2.DAT", 0},
        {"NOPE.MOD", nullptr, dos_error::kFileNotFound},
        {"MUSIC\\NOPE.MOD", nullptr, dos_error::kFileNotFound},
        {"NOPE\\SONG.MOD", nullptr, dos_error::kPathNotFound},
        {"MUSIC\\NOPE\\DEEP.MOD", nullptr, dos_error::kPathNotFound},
        {"SONG.MOD\\X", nullptr, dos_error::kPathNotFound},
        {"A:\\SONG.MOD", nullptr, dos_error::kPathNotFound},
        {"D:SONG.MOD", nullptr, dos_error::kPathNotFound},
        {"SO?G.MOD", nullptr, dos_error::kPathNotFound},
        {"", nullptr, dos_error::kFileNotFound},
        {"MUSIC", nullptr, dos_error::kAccessDenied},
        {"C:\\", nullptr, dos_error::kAccessDenied},
        {"KORVAN2", "korvan2", 0},
    };
    for (const auto& c : cases) {
        auto handle = Open(c.dosName, 0);
        if (c.hostFile) {
            ASSERT_TRUE(handle.Ok()) << c.dosName << " error " << handle.error;
            EXPECT_EQ(ReadAll(handle.value), c.hostFile) << c.dosName;
            EXPECT_TRUE(D().Close(handle.value).Ok());
            EXPECT_EQ(D().HostPath(c.dosName, true), Root() / c.hostFile) << c.dosName;
        } else {
            EXPECT_EQ(handle.error, c.error) << c.dosName;
        }
    }
}

TEST_F(DosNamesTest, TrailingFullStopNamesTheFileWithoutExtension) {
    WriteHostFile(Root() / "SONG", "plain");
    auto handle = Open("song.", 0);
    ASSERT_TRUE(handle.Ok());
    EXPECT_EQ(ReadAll(handle.value), "plain");
}

TEST_F(DosNamesTest, NewFileKeepsTheNameAsGiven) {
    auto handle = Create("Music\\NewFile.Txt");
    ASSERT_TRUE(handle.Ok());
    EXPECT_TRUE(fs::exists(Root() / "Music" / "NewFile.Txt"));
    EXPECT_EQ(D().HostPath("MUSIC\\NEWFILE.TXT", true), Root() / "Music" / "NewFile.Txt");
    EXPECT_EQ(D().HostPath("MUSIC\\OTHER.TXT", false), Root() / "Music" / "OTHER.TXT");
    EXPECT_EQ(D().HostPath("MUSIC\\OTHER.TXT", true), std::nullopt);
    EXPECT_EQ(D().HostPath("NOWHERE\\OTHER.TXT", false), std::nullopt);
    // Creating an existing file under another spelling truncates that file.
    auto again = Create("SONG.MOD");
    ASSERT_TRUE(again.Ok());
    EXPECT_EQ(fs::file_size(Root() / "Song.mod"), 0u);
    auto entries = std::distance(fs::directory_iterator(Root()), fs::directory_iterator());
    EXPECT_EQ(entries, 4);  // Song.mod, Music, korvan2, KORVAN2.DAT: no new file
    EXPECT_EQ(Create("NOPE\\NEW.TXT").error, dos_error::kPathNotFound);
    EXPECT_EQ(Create("MUSIC").error, dos_error::kAccessDenied);
}

class DosSandboxTest : public DosTest {
protected:
    DosSandboxTest() : DosTest() {
        inner_ = Root() / "dos";
        fs::create_directories(inner_);
        WriteHostFile(Root() / "secret.txt", "secret");
        Boot(inner_);
    }
    fs::path inner_;
};

TEST_F(DosSandboxTest, NoNameReachesOutsideTheDirectory) {
    const std::string outside = (Root() / "secret.txt").string();
    const std::vector<std::string> names = {"..\\SECRET.TXT",
                                            "../secret.txt",
                                            "C:\\..\\SECRET.TXT",
                                            "..\\..\\..\\..\\SECRET.TXT",
                                            "\\..\\DOS\\..\\SECRET.TXT",
                                            outside,
                                            "C:" + outside};
    for (const std::string& name : names) {
        auto handle = Open(name, 0);
        EXPECT_FALSE(handle.Ok()) << name;
        EXPECT_TRUE(handle.error == dos_error::kFileNotFound ||
                    handle.error == dos_error::kPathNotFound)
            << name;
        auto host = D().HostPath(name, false);
        if (host) {
            EXPECT_EQ(host->parent_path().string().rfind(inner_.string(), 0), 0u) << name;
        }
    }
    // Creating through ".." makes the file at the root of the DOS drive.
    auto created = Create("..\\..\\SECRET.TXT");
    ASSERT_TRUE(created.Ok());
    ASSERT_TRUE(WriteText(created.value, "x").Ok());
    EXPECT_EQ(ReadHostFile(Root() / "secret.txt"), "secret");
    EXPECT_EQ(ReadHostFile(inner_ / "SECRET.TXT"), "x");
}

TEST_F(DosSandboxTest, LinksOutOfTheDirectoryAreNotFollowed) {
    fs::create_directory_symlink(Root(), inner_ / "up");
    fs::create_symlink(Root() / "secret.txt", inner_ / "leak.txt");
    fs::create_symlink(Root() / "made.txt", inner_ / "new.txt");  // dangling
    WriteHostFile(inner_ / "real.txt", "inside");
    fs::create_symlink(inner_ / "real.txt", inner_ / "alias.txt");

    EXPECT_EQ(Open("UP\\SECRET.TXT", 0).error, dos_error::kPathNotFound);
    EXPECT_EQ(Create("UP\\OTHER.TXT").error, dos_error::kPathNotFound);
    EXPECT_EQ(Open("LEAK.TXT", 0).error, dos_error::kAccessDenied);
    EXPECT_EQ(Create("LEAK.TXT").error, dos_error::kAccessDenied);
    EXPECT_EQ(Create("NEW.TXT").error, dos_error::kAccessDenied);
    EXPECT_EQ(ReadHostFile(Root() / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(Root() / "made.txt"));
    // A link that stays inside works like the file.
    auto alias = Open("ALIAS.TXT", 0);
    ASSERT_TRUE(alias.Ok());
    EXPECT_EQ(ReadAll(alias.value), "inside");
}

// The drive's folder while another host process swaps its file and folder
// for links that lead out: the DOS never reads or creates outside.
TEST_F(DosSandboxTest, RacingSwapperNeverLeadsTheDriveOut) {
    WriteHostFile(inner_ / "victim.txt", "inside");
    fs::create_directories(inner_ / "sub");
    fs::create_directories(Root() / "outside");
    fs::create_symlink(Root() / "secret.txt", inner_ / "victim.link");
    fs::create_symlink(Root() / "outside", inner_ / "sub.link");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string victim = (inner_ / "victim.txt").string(), victimLink = (inner_ / "victim.link").string();
        const std::string sub = (inner_ / "sub").string(), subLink = (inner_ / "sub.link").string();
        while (!stop.load()) {
            ::renameat2(AT_FDCWD, victim.c_str(), AT_FDCWD, victimLink.c_str(), RENAME_EXCHANGE);
            ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, subLink.c_str(), RENAME_EXCHANGE);
        }
    });
    for (int i = 0; i < 1000; ++i) {
        if (auto handle = Open("VICTIM.TXT", 0); handle.Ok()) {
            const std::string text = ReadAll(handle.value);
            D().Close(handle.value);
            ASSERT_NE(text, "secret") << "read outside the drive at try " << i;
        }
        if (auto handle = Create("SUB\\NEW.TXT"); handle.Ok()) D().Close(handle.value);
        if (auto handle = Create("VICTIM.TXT"); handle.Ok()) {
            WriteText(handle.value, "inside");
            D().Close(handle.value);
        }
    }
    stop.store(true);
    swapper.join();
    EXPECT_EQ(ReadHostFile(Root() / "secret.txt"), "secret");
    EXPECT_TRUE(fs::is_empty(Root() / "outside"));
}

TEST_F(DosTest, DeviceNamesAreDevicesNeverHostFiles) {
    fs::create_directories(Root() / "sub");
    const char* devices[] = {"NUL",  "nul.txt", "Nul.Mod",  "C:\\NUL", "SUB\\NUL.DAT", "AUX", "COM1",
                             "com4.log", "PRN", "LPT1", "lpt4.txt"};
    for (const char* name : devices) {
        auto created = Create(name);
        ASSERT_TRUE(created.Ok()) << name;
        EXPECT_EQ(WriteText(created.value, "swallowed").value, 9) << name;
        EXPECT_TRUE(D().Close(created.value).Ok()) << name;
        auto opened = Open(name, 2);
        ASSERT_TRUE(opened.Ok()) << name;
        EXPECT_EQ(D().Read(opened.value, Buffer(), 10).value, 0) << name;  // nothing to read: end of file
        EXPECT_EQ(D().Seek(opened.value, 2, 0).value, 0u) << name;
        D().Close(opened.value);
        EXPECT_EQ(D().HostPath(name, false), std::nullopt) << name;
    }
    // No host file came of any of them; names that only look alike are files.
    EXPECT_EQ(std::distance(fs::directory_iterator(Root()), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(Root() / "sub"));
    for (const char* name : {"LPT5.TXT", "COM0", "NULL", "CONFIG.SYS"}) {
        auto created = Create(name);
        ASSERT_TRUE(created.Ok()) << name;
        D().Close(created.value);
        EXPECT_TRUE(fs::is_regular_file(Root() / name)) << name;
    }
}

TEST_F(DosTest, ConDeviceWritesToTheConsole) {
    for (const char* name : {"CON", "con.txt"}) {
        auto console = Create(name);
        ASSERT_TRUE(console.Ok()) << name;
        EXPECT_EQ(WriteText(console.value, "Hi\r\n").value, 4);
        D().Close(console.value);
    }
    auto bytes = M().memory.Bytes(0xB800, 0, 4);
    EXPECT_EQ(std::string({char(bytes[0]), char(bytes[2])}), "Hi");
    EXPECT_EQ(M().memory.Read8(0xB800, 160), 'H');  // the second write on the next row
    EXPECT_FALSE(fs::exists(Root() / "CON"));
    EXPECT_FALSE(fs::exists(Root() / "con.txt"));
}

// ------------------------------------------------------------------ files

struct AccessCase {
    std::uint8_t mode;
    std::uint16_t openError;
    std::uint16_t readError;
    std::uint16_t writeError;
};

TEST_F(DosTest, AccessModesAreHonoured) {
    const AccessCase cases[] = {
        {0x00, 0, 0, dos_error::kAccessDenied},
        {0x01, 0, dos_error::kAccessDenied, 0},
        {0x02, 0, 0, 0},
        {0x40, 0, 0, dos_error::kAccessDenied},  // sharing bits do not change access
        {0x42, 0, 0, 0},
        {0x03, dos_error::kInvalidAccess, 0, 0},
        {0x07, dos_error::kInvalidAccess, 0, 0},
    };
    for (const auto& c : cases) {
        WriteHostFile(Root() / "FILE.BIN", "abcdef");
        auto handle = Open("FILE.BIN", c.mode);
        ASSERT_EQ(handle.error, c.openError) << int(c.mode);
        if (!handle.Ok()) continue;
        auto read = D().Read(handle.value, Buffer(), 2);
        EXPECT_EQ(read.error, c.readError) << int(c.mode);
        if (read.Ok()) {
            EXPECT_EQ(read.value, 2);
            EXPECT_EQ(BufferText(2), "ab");
        }
        auto written = WriteText(handle.value, "XY");
        EXPECT_EQ(written.error, c.writeError) << int(c.mode);
        ASSERT_TRUE(D().Close(handle.value).Ok());
        // Opening for writing never truncates; a write lands at the position.
        std::string expected = "abcdef";
        if (written.Ok()) expected.replace(read.Ok() ? 2 : 0, 2, "XY");
        EXPECT_EQ(ReadHostFile(Root() / "FILE.BIN"), expected) << int(c.mode);
    }
}

TEST_F(DosTest, ReadOnlyFilesOpenOnlyForReading) {
    WriteHostFile(Root() / "RO.TXT", "fixed");
    fs::permissions(Root() / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
    auto reading = Open("RO.TXT", 0);
    ASSERT_TRUE(reading.Ok());
    EXPECT_EQ(ReadAll(reading.value), "fixed");
    EXPECT_EQ(Open("RO.TXT", 1).error, dos_error::kAccessDenied);
    EXPECT_EQ(Open("RO.TXT", 2).error, dos_error::kAccessDenied);
    EXPECT_EQ(Create("RO.TXT").error, dos_error::kAccessDenied);
    EXPECT_EQ(ReadHostFile(Root() / "RO.TXT"), "fixed");

    // Created read-only: this handle writes, the next open for writing fails.
    auto made = Create("MADE.TXT", 0x01);
    ASSERT_TRUE(made.Ok());
    EXPECT_TRUE(WriteText(made.value, "once").Ok());
    ASSERT_TRUE(D().Close(made.value).Ok());
    EXPECT_EQ(ReadHostFile(Root() / "MADE.TXT"), "once");
    EXPECT_EQ(Open("MADE.TXT", 2).error, dos_error::kAccessDenied);
    EXPECT_EQ(Create("DIR", 0x10).error, dos_error::kAccessDenied);
}

// A shipped file stands in for a missing one, read only; the drive's own
// file of that name always wins.
TEST_F(DosTest, ShippedFileShowsReadOnlyWhereTheDriveLacksIt) {
    TempDir shipped("korvan-shipped");
    const fs::path data = shipped.Path() / "KORVAN2.DAT";
    WriteHostFile(data, "shipped");
    pc::MachineConfig config;
    config.dosDirectory = Root();
    config.shippedFiles = {{"KORVAN2.DAT", data}, {"GONE.DAT", shipped.Path() / "GONE.DAT"}};
    machine_ = std::make_unique<pc::Machine>(config);

    for (const char* name : {"KORVAN2.DAT", "korvan2.dat", "C:\\KORVAN2.DAT", ".\\Korvan2.Dat", "C:/korvan2.dat"}) {
        auto handle = Open(name, 0);
        ASSERT_TRUE(handle.Ok()) << name;
        EXPECT_EQ(ReadAll(handle.value), "shipped") << name;
        EXPECT_EQ(D().Seek(handle.value, 2, 0).value, 7u) << name;
        ASSERT_TRUE(D().Close(handle.value).Ok());
    }
    // Writing is refused in every form, and nothing is copied onto the drive.
    EXPECT_EQ(Open("KORVAN2.DAT", 1).error, dos_error::kAccessDenied);
    EXPECT_EQ(Open("KORVAN2.DAT", 2).error, dos_error::kAccessDenied);
    EXPECT_EQ(Create("KORVAN2.DAT").error, dos_error::kAccessDenied);
    EXPECT_EQ(ReadHostFile(data), "shipped");
    EXPECT_TRUE(fs::is_empty(Root()));
    // Only the drive's root shows it; a shipped file missing on the host is
    // simply not there.
    fs::create_directories(Root() / "SUB");
    EXPECT_EQ(Open("SUB\\KORVAN2.DAT", 0).error, dos_error::kFileNotFound);
    EXPECT_EQ(Open("GONE.DAT", 0).error, dos_error::kFileNotFound);

    // The drive's own file wins, and writes go to it alone.
    WriteHostFile(Root() / "Korvan2.dat", "own");
    auto own = Open("KORVAN2.DAT", 2);
    ASSERT_TRUE(own.Ok());
    EXPECT_EQ(ReadAll(own.value), "own");
    EXPECT_TRUE(WriteText(own.value, "+").Ok());
    ASSERT_TRUE(D().Close(own.value).Ok());
    EXPECT_EQ(ReadHostFile(Root() / "Korvan2.dat"), "own+");
    EXPECT_EQ(ReadHostFile(data), "shipped");
}

TEST_F(DosTest, CreateNewRefusesAnExistingFile) {
    auto made = D().CreateNew(Name("NEW.TXT"), 0);
    ASSERT_TRUE(made.Ok());
    EXPECT_TRUE(WriteText(made.value, "first").Ok());
    ASSERT_TRUE(D().Close(made.value).Ok());
    EXPECT_EQ(D().CreateNew(Name("new.txt"), 0).error, dos_error::kFileExists);
    EXPECT_EQ(ReadHostFile(Root() / "NEW.TXT"), "first");
    EXPECT_EQ(D().CreateNew(Name("NOWHERE\\NEW.TXT"), 0).error, dos_error::kPathNotFound);
}

// Two programs that each seek to the end and write both keep their bytes;
// any other position is written where it says.
TEST_F(DosTest, WriteAfterASeekToTheEndAppendsAtTheEndOfThatMoment) {
    WriteHostFile(Root() / "BOOK.CMT", "0123");
    pc::MachineConfig config;
    config.dosDirectory = Root();
    pc::Machine other(config);
    auto mine = Open("BOOK.CMT", 2);
    ASSERT_TRUE(mine.Ok());
    for (std::size_t i = 0; i < 5; ++i) other.memory.Write8(kNameSegment, std::uint16_t(i), std::uint8_t("BOOK."[i]));
    for (std::size_t i = 0; i < 4; ++i) other.memory.Write8(kNameSegment, std::uint16_t(5 + i), std::uint8_t("CMT"[i]));
    auto theirs = other.dos.Open({0, kNameSegment}, 2);
    ASSERT_TRUE(theirs.Ok());
    EXPECT_EQ(D().Seek(mine.value, 2, 0).value, 4u);
    EXPECT_EQ(other.dos.Seek(theirs.value, 2, 0).value, 4u);
    EXPECT_TRUE(WriteText(mine.value, "mine").Ok());
    for (std::size_t i = 0; i < 6; ++i) other.memory.Write8(kBufferSegment, std::uint16_t(i), std::uint8_t("theirs"[i]));
    auto written = other.dos.Write(theirs.value, {0, kBufferSegment}, 6);
    EXPECT_TRUE(written.Ok());
    EXPECT_EQ(written.value, 6);
    // The position follows the bytes each handle wrote.
    EXPECT_EQ(D().Seek(mine.value, 1, 0).value, 8u);
    EXPECT_EQ(other.dos.Seek(theirs.value, 1, 0).value, 14u);
    EXPECT_EQ(ReadHostFile(Root() / "BOOK.CMT"), "0123minetheirs");

    // A seek elsewhere writes in place again.
    ASSERT_TRUE(D().Seek(mine.value, 0, 1).Ok());
    EXPECT_TRUE(WriteText(mine.value, "X").Ok());
    ASSERT_TRUE(D().Close(mine.value).Ok());
    ASSERT_TRUE(other.dos.Close(theirs.value).Ok());
    EXPECT_EQ(ReadHostFile(Root() / "BOOK.CMT"), "0X23minetheirs");
}

TEST_F(DosTest, OpeningADirectoryIsDenied) {
    fs::create_directories(Root() / "SUB");
    EXPECT_EQ(Open("SUB", 0).error, dos_error::kAccessDenied);
    EXPECT_EQ(Open("sub", 2).error, dos_error::kAccessDenied);
}

TEST_F(DosTest, ReadDeliversFewerBytesAtTheEnd) {
    WriteHostFile(Root() / "TEN.BIN", "0123456789");
    auto handle = Open("TEN.BIN", 0);
    ASSERT_TRUE(handle.Ok());
    const std::pair<std::uint16_t, std::uint16_t> reads[] = {{4, 4}, {10, 6}, {10, 0}, {1, 0}};
    for (auto [asked, delivered] : reads) {
        auto result = D().Read(handle.value, Buffer(), asked);
        ASSERT_TRUE(result.Ok());
        EXPECT_EQ(result.value, delivered) << asked;
    }
    EXPECT_EQ(D().Seek(handle.value, 1, 0).value, 10u);
}

struct SeekCase {
    std::uint8_t method;
    std::int32_t offset;
    std::uint16_t error;
    std::uint32_t position;
};

TEST_F(DosTest, SeekMethods) {
    WriteHostFile(Root() / "TEN.BIN", "0123456789");
    auto handle = Open("TEN.BIN", 0);
    ASSERT_TRUE(handle.Ok());
    const SeekCase cases[] = {
        {0, 3, 0, 3},          {1, 2, 0, 5},      {1, -1, 0, 4},
        {2, 0, 0, 10},         {2, -3, 0, 7},     {0, 0x12345, 0, 0x12345},
        {3, 0, dos_error::kInvalidFunction, 0},   {0xFF, 0, dos_error::kInvalidFunction, 0},
        {0, -2, 0, 0xFFFFFFFEu},
    };
    for (const auto& c : cases) {
        auto result = D().Seek(handle.value, c.method, c.offset);
        EXPECT_EQ(result.error, c.error) << int(c.method) << " " << c.offset;
        if (result.Ok()) {
            EXPECT_EQ(result.value, c.position) << int(c.method) << " " << c.offset;
        }
    }
    // Before the start the position wraps; reads there find nothing.
    EXPECT_EQ(D().Read(handle.value, Buffer(), 4).value, 0);
    // Writing there finds the drive full instead of making a 4 GiB file.
    ASSERT_TRUE(D().Close(handle.value).Ok());
    handle = Open("TEN.BIN", 2);
    ASSERT_TRUE(D().Seek(handle.value, 0, -2).Ok());
    auto written = WriteText(handle.value, "zz");
    EXPECT_TRUE(written.Ok());
    EXPECT_EQ(written.value, 0);
    EXPECT_EQ(fs::file_size(Root() / "TEN.BIN"), 10u);
    ASSERT_TRUE(D().Seek(handle.value, 2, -2).Ok());
    EXPECT_EQ(ReadAll(handle.value), "89");
}

TEST_F(DosTest, WritesExtendAndAZeroCountTruncates) {
    auto handle = Create("OUT.BIN");
    ASSERT_TRUE(handle.Ok());
    EXPECT_EQ(WriteText(handle.value, "0123456789").value, 10);
    ASSERT_TRUE(D().Seek(handle.value, 0, 4).Ok());
    EXPECT_EQ(D().Write(handle.value, Buffer(), 0).value, 0);
    EXPECT_EQ(ReadHostFile(Root() / "OUT.BIN"), "0123");
    // A write past the end fills the gap with zeros.
    ASSERT_TRUE(D().Seek(handle.value, 0, 6).Ok());
    ASSERT_TRUE(WriteText(handle.value, "Z").Ok());
    EXPECT_EQ(ReadHostFile(Root() / "OUT.BIN"), std::string("0123\0\0Z", 7));
    // Read back through the same handle, from the start.
    ASSERT_TRUE(D().Seek(handle.value, 0, 0).Ok());
    EXPECT_EQ(ReadAll(handle.value), std::string("0123\0\0Z", 7));
    // Create truncates an existing file.
    ASSERT_TRUE(D().Close(handle.value).Ok());
    ASSERT_TRUE(Create("out.bin").Ok());
    EXPECT_EQ(fs::file_size(Root() / "OUT.BIN"), 0u);
}

TEST_F(DosTest, TwoHandlesOnOneFileSeeEachOthersWrites) {
    auto writer = Create("LOG.TXT");
    ASSERT_TRUE(writer.Ok());
    auto reader = Open("LOG.TXT", 0);
    ASSERT_TRUE(reader.Ok());
    ASSERT_TRUE(WriteText(writer.value, "hello").Ok());
    EXPECT_EQ(ReadAll(reader.value), "hello");
}

TEST_F(DosTest, FileHandlesStartAtFiveAndRunOut) {
    WriteHostFile(Root() / "A.TXT", "a");
    std::vector<std::uint16_t> handles;
    for (int i = 5; i < Dos::kMaxHandles; ++i) {
        auto handle = Open("A.TXT", 0);
        ASSERT_TRUE(handle.Ok());
        EXPECT_EQ(handle.value, i);
        handles.push_back(handle.value);
    }
    EXPECT_EQ(Open("A.TXT", 0).error, dos_error::kTooManyOpenFiles);
    EXPECT_EQ(Create("B.TXT").error, dos_error::kTooManyOpenFiles);
    EXPECT_FALSE(fs::exists(Root() / "B.TXT"));
    ASSERT_TRUE(D().Close(9).Ok());
    EXPECT_EQ(Open("A.TXT", 0).value, 9);
}

TEST_F(DosTest, InvalidHandlesAreErrorSix) {
    WriteHostFile(Root() / "A.TXT", "a");
    auto handle = Open("A.TXT", 0);
    ASSERT_TRUE(handle.Ok());
    ASSERT_TRUE(D().Close(handle.value).Ok());
    for (std::uint16_t bad : {handle.value, std::uint16_t(6), std::uint16_t(Dos::kMaxHandles),
                              std::uint16_t(0xFFFF)}) {
        EXPECT_EQ(D().Close(bad).error, dos_error::kInvalidHandle) << bad;
        EXPECT_EQ(D().Read(bad, Buffer(), 1).error, dos_error::kInvalidHandle) << bad;
        EXPECT_EQ(D().Write(bad, Buffer("x"), 1).error, dos_error::kInvalidHandle) << bad;
        EXPECT_EQ(D().Seek(bad, 0, 0).error, dos_error::kInvalidHandle) << bad;
    }
}

TEST_F(DosTest, AuxAndPrinterHaveNothingAttached) {
    EXPECT_EQ(D().Write(3, Buffer("abc"), 3).value, 3);
    EXPECT_EQ(D().Write(4, Buffer("abc"), 3).value, 3);
    EXPECT_EQ(D().Read(3, Buffer(), 3).value, 0);
    EXPECT_EQ(D().Read(4, Buffer(), 3).value, 0);
}

TEST_F(DosTest, ClosedStandardHandleIsReusedFirst) {
    WriteHostFile(Root() / "A.TXT", "a");
    ASSERT_TRUE(D().Close(3).Ok());
    EXPECT_EQ(Open("A.TXT", 0).value, 3);
}

// ------------------------------------------------------------------ vectors, time

TEST_F(DosTest, VectorsAreFarPointersInTheTable) {
    D().SetVector(0x60, FarPtr{0x1234, 0x5678});
    EXPECT_EQ(M().memory.Read16(0, 0x60 * 4), 0x1234);
    EXPECT_EQ(M().memory.Read16(0, 0x60 * 4 + 2), 0x5678);
    EXPECT_EQ(D().GetVector(0x60), (FarPtr{0x1234, 0x5678}));
    M().memory.WriteFar(0, 0x61 * 4, FarPtr{0x0010, 0xF000});
    EXPECT_EQ(D().GetVector(0x61), (FarPtr{0x0010, 0xF000}));
}

TEST_F(DosTest, EveryServiceTakesVirtualTime) {
    WriteHostFile(Root() / "A.TXT", "a");
    const std::vector<std::function<void()>> services = {
        [&] { D().Allocate(1); },
        [&] { D().Free(0x1234); },
        [&] { D().Resize(0x1234, 1); },
        [&] { Open("A.TXT", 0); },
        [&] { D().Close(77); },
        [&] { D().Read(77, Buffer(), 1); },
        [&] { D().Write(77, Buffer(), 1); },
        [&] { D().Seek(77, 0, 0); },
        [&] { D().GetVector(8); },
        [&] { D().SetVector(0x60, {}); },
    };
    for (std::size_t i = 0; i < services.size(); ++i) {
        pc::Tick before = M().Now();
        services[i]();
        EXPECT_GT(M().Now(), before) << i;
    }
}

// ------------------------------------------------------------------ console

class DosConsoleTest : public DosTest {
protected:
    // Character at a text screen cell of page 0 (mode 3 after power-on).
    char Cell(int row, int column) {
        return char(M().memory.Read8(0xB800, std::uint16_t((row * 80 + column) * 2)));
    }
    std::string Row(int row, int length) {
        std::string text;
        for (int column = 0; column < length; ++column) text.push_back(Cell(row, column));
        return text;
    }
    int CursorColumn() { return M().bios.GetCursor(0).column; }
    int CursorRow() { return M().bios.GetCursor(0).row; }
};

TEST_F(DosConsoleTest, PrintStringStopsAtTheDollar) {
    M().bios.SetVideoMode(3);
    const std::string text = "Hi\r\nthere$junk";
    D().PrintString(Buffer(text));
    EXPECT_EQ(Row(0, 2), "Hi");
    EXPECT_EQ(Row(1, 6), "there ");
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 5);
}

TEST_F(DosConsoleTest, PrintStringWithoutDollarEndsAfterOneSegment) {
    M().bios.SetVideoMode(3);
    auto bytes = M().memory.Bytes(0x1000, 0, 0x10000);
    std::fill(bytes.begin(), bytes.end(), 'x');
    M().memory.Write8(0x2000, 0, '$');  // right behind the segment: never reached
    D().PrintString(FarPtr{0, 0x1000});
    // 65536 characters fill 819 rows and 16 columns of the last one.
    EXPECT_EQ(CursorColumn(), 65536 % 80);
    EXPECT_EQ(CursorRow(), 24);
}

TEST_F(DosConsoleTest, StandardOutputAndErrorWriteToTheScreenWithTabs) {
    M().bios.SetVideoMode(3);
    EXPECT_EQ(WriteText(1, "ab\tc").value, 4);
    EXPECT_EQ(Row(0, 9), "ab      c");
    EXPECT_EQ(WriteText(2, "\r\nE").value, 3);
    EXPECT_EQ(Cell(1, 0), 'E');
}

TEST_F(DosConsoleTest, StandardInputReadsATypedLineWithEcho) {
    M().bios.SetVideoMode(3);
    // Keys straight into the BIOS buffer: a, b, backspace, c, Enter.
    const std::uint16_t keys[] = {0x1E61, 0x3062, 0x0E08, 0x2E63, 0x1C0D};
    std::uint16_t slot = pc::Bios::kBufferStart;
    for (std::uint16_t key : keys) {
        M().memory.Write16(pc::Bios::kDataSegment, slot, key);
        slot += 2;
    }
    M().memory.Write16(pc::Bios::kDataSegment, pc::Bios::kBufferHead, pc::Bios::kBufferStart);
    M().memory.Write16(pc::Bios::kDataSegment, pc::Bios::kBufferTail, slot);

    auto first = D().Read(0, Buffer(), 3);
    ASSERT_TRUE(first.Ok());
    EXPECT_EQ(BufferText(first.value), "ac\r");
    auto rest = D().Read(0, Buffer(), 10);
    ASSERT_TRUE(rest.Ok());
    EXPECT_EQ(BufferText(rest.value), "\n");
    EXPECT_EQ(Row(0, 3), "ac ");
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 0);
}

}  // namespace
