// DOS names on the drive: case, full stops, the sandbox's walls, devices.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/pc/dos_fixture.h"

namespace {

using namespace dos_fixture;

// The base constructor has already booted the machine when these files are written, so the tests
// also rely on the drive finding files that appear after power-on.
class DosNamesTest : public DosTest {
protected:
    DosNamesTest() {
        // Every file holds its own host name, so a read tells which one opened.
        for (const char* name : {"Song.mod", "Music/Sub/Deep.mod", "korvan2", "KORVAN2.DAT"}) {
            // Creates Music/Sub on the way, as WriteHostFile makes missing parent folders.
            WriteHostFile(Root() / name, name);
        }
    }
};

// The error is compared only when hostFile is null; rows that succeed carry 0 there.
struct NameCase {
    const char* dosName;
    const char* hostFile;  // nullptr: an error
    std::uint16_t error;
};

TEST_F(DosNamesTest, NamesMapCaseInsensitivelyInsideTheDirectory) {
    // The rows fix which error belongs to which failure. A missing last part is "file not found",
    // while a missing folder, a file used as a folder, another drive letter or a wildcard is "path
    // not found". Opening a folder is "access denied". KORVAN2.EXE reaches the host file korvan2,
    // which has no extension, yet KORVAN2.DAT keeps to its own file.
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
            // The content is the file's own relative path, so equality proves which host file was
            // opened, not just that one was.
            EXPECT_EQ(ReadAll(handle.value), c.hostFile) << c.dosName;
            EXPECT_TRUE(D().Close(handle.value).Ok());
            // HostPath must agree with Open. With true as second argument it answers for existing
            // files; with false it also gives the path that a new file would get.
            EXPECT_EQ(D().HostPath(c.dosName, true), Root() / c.hostFile) << c.dosName;
        } else {
            EXPECT_EQ(handle.error, c.error) << c.dosName;
        }
    }
}

// The full stop is dropped before the lookup, so "song." finds SONG and not a host file whose name
// ends in a full stop.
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
    // The lookup in another case returns the spelling on disk, NewFile.Txt. A missing file with
    // false keeps the spelling of the request, OTHER.TXT, behind the real folder name Music. A
    // missing folder gives no path even with false.
    EXPECT_EQ(D().HostPath("MUSIC\\NEWFILE.TXT", true), Root() / "Music" / "NewFile.Txt");
    EXPECT_EQ(D().HostPath("MUSIC\\OTHER.TXT", false), Root() / "Music" / "OTHER.TXT");
    EXPECT_EQ(D().HostPath("MUSIC\\OTHER.TXT", true), std::nullopt);
    EXPECT_EQ(D().HostPath("NOWHERE\\OTHER.TXT", false), std::nullopt);
    // Creating an existing file under another spelling truncates that file.
    auto again = Create("SONG.MOD");
    ASSERT_TRUE(again.Ok());
    // The file held the 8 characters of its own name before; Create emptied it under its old
    // spelling.
    EXPECT_EQ(fs::file_size(Root() / "Song.mod"), 0u);
    // Counts the direct children of the root, so NewFile.Txt inside Music does not add to the 4.
    auto entries = std::distance(fs::directory_iterator(Root()), fs::directory_iterator());
    EXPECT_EQ(entries, 4);  // Song.mod, Music, korvan2, KORVAN2.DAT: no new file
    EXPECT_EQ(Create("NOPE\\NEW.TXT").error, dos_error::kPathNotFound);
    EXPECT_EQ(Create("MUSIC").error, dos_error::kAccessDenied);
}

// Puts the drive one level below the scratch folder, so that secret.txt lies just outside it. The
// base constructor first boots over the whole scratch folder; the Boot at the end moves the
// machine to inner_.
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
    // Leading ".." steps, more of them than there are folders, and an absolute host path with and
    // without a drive letter. A ".." at the root of the drive stays at the root, so the first name
    // means SECRET.TXT inside inner_, which does not exist.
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
        // Either error will do, since it depends on whether the folders in the name exist below
        // the drive's root.
        EXPECT_TRUE(handle.error == dos_error::kFileNotFound || handle.error == dos_error::kPathNotFound) << name;
        auto host = D().HostPath(name, false);
        if (host) {
            // A search from the end that may match only at position 0 is a test for a prefix: the
            // path's folder has to begin with inner_.
            EXPECT_EQ(host->parent_path().string().rfind(inner_.string(), 0), 0u) << name;
        }
    }
    // Creating through ".." makes the file at the root of the DOS drive.
    auto created = Create("..\\..\\SECRET.TXT");
    ASSERT_TRUE(created.Ok());
    ASSERT_TRUE(WriteText(created.value, "x").Ok());
    // The handle is still open here, so the two reads also need Write to reach the host file at
    // once and not at Close.
    EXPECT_EQ(ReadHostFile(Root() / "secret.txt"), "secret");
    EXPECT_EQ(ReadHostFile(inner_ / "SECRET.TXT"), "x");
}

TEST_F(DosSandboxTest, LinksOutOfTheDirectoryAreNotFollowed) {
    fs::create_directory_symlink(Root(), inner_ / "up");
    fs::create_symlink(Root() / "secret.txt", inner_ / "leak.txt");
    // Creating through this link would make made.txt outside the drive, which the check for that
    // file below would catch.
    fs::create_symlink(Root() / "made.txt", inner_ / "new.txt");  // dangling
    WriteHostFile(inner_ / "real.txt", "inside");
    fs::create_symlink(inner_ / "real.txt", inner_ / "alias.txt");

    // A linked folder that leads out counts as a missing path, whereas a linked file that leads
    // out is found but refused. Create has to refuse before it truncates, or secret.txt would lose
    // its content.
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
#ifndef __linux__
    GTEST_SKIP() << "the swapping thread needs Linux: renameat2 and threads";
#else
    WriteHostFile(inner_ / "victim.txt", "inside");
    fs::create_directories(inner_ / "sub");
    fs::create_directories(Root() / "outside");
    // Each link waits under a second name until the swapper exchanges it with the real file or
    // folder.
    fs::create_symlink(Root() / "secret.txt", inner_ / "victim.link");
    fs::create_symlink(Root() / "outside", inner_ / "sub.link");
    std::atomic<bool> stop{false};
    // The thread uses stop and inner_ by reference, so it must be joined before either goes away.
    std::thread swapper([&] {
        const std::string victim = (inner_ / "victim.txt").string(), victimLink = (inner_ / "victim.link").string();
        const std::string sub = (inner_ / "sub").string(), subLink = (inner_ / "sub.link").string();
        // RENAME_EXCHANGE swaps both names in one step. The name victim.txt therefore exists at
        // every moment, now as the file and now as the link, and a check made just before an open
        // can be out of date by the time of the open.
        while (!stop.load()) {
            ::renameat2(AT_FDCWD, victim.c_str(), AT_FDCWD, victimLink.c_str(), RENAME_EXCHANGE);
            ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, subLink.c_str(), RENAME_EXCHANGE);
        }
    });
    for (int i = 0; i < 1000; ++i) {
        // A refused open is a valid result, because the link may be in place at that moment. What
        // must not happen is a success that yields the outside text.
        if (auto handle = Open("VICTIM.TXT", 0); handle.Ok()) {
            const std::string text = ReadAll(handle.value);
            D().Close(handle.value);
            ASSERT_NE(text, "secret") << "read outside the drive at try " << i;
        }
        if (auto handle = Create("SUB\\NEW.TXT"); handle.Ok()) D().Close(handle.value);
        // Create empties the file, so the text is written back for the reads of later rounds.
        if (auto handle = Create("VICTIM.TXT"); handle.Ok()) {
            WriteText(handle.value, "inside");
            D().Close(handle.value);
        }
    }
    // Stopping and joining come before the last checks, so nothing moves while they look.
    stop.store(true);
    swapper.join();
    // This catches a truncation or write through the file link, and the next check a file created
    // through the folder link.
    EXPECT_EQ(ReadHostFile(Root() / "secret.txt"), "secret");
    EXPECT_TRUE(fs::is_empty(Root() / "outside"));
#endif
}

// A device is known by the name before the extension, in either case and in any folder:
// SUB\NUL.DAT is NUL.
TEST_F(DosTest, DeviceNamesAreDevicesNeverHostFiles) {
    fs::create_directories(Root() / "sub");
    const char* devices[] = {"NUL",  "nul.txt",  "Nul.Mod", "C:\\NUL", "SUB\\NUL.DAT", "AUX",
                             "COM1", "com4.log", "PRN",     "LPT1",    "lpt4.txt"};
    for (const char* name : devices) {
        auto created = Create(name);
        ASSERT_TRUE(created.Ok()) << name;
        // The device reports all 9 bytes of "swallowed" as written although it stores none.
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
    // The numbers just outside the device range, a longer word and a plain name all have to give
    // real files.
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
        // The line feed at the end leaves the cursor on the next row, which is where the second
        // round writes.
        EXPECT_EQ(WriteText(console.value, "Hi\r\n").value, 4);
        D().Close(console.value);
    }
    // Each cell takes two bytes, the character and then its attribute, so the text is in bytes 0
    // and 2, and the next row starts at 80 * 2 = 160.
    auto bytes = M().memory.Bytes(0xB800, 0, 4);
    EXPECT_EQ(std::string({char(bytes[0]), char(bytes[2])}), "Hi");
    EXPECT_EQ(M().memory.Read8(0xB800, 160), 'H');  // the second write on the next row
    EXPECT_FALSE(fs::exists(Root() / "CON"));
    EXPECT_FALSE(fs::exists(Root() / "con.txt"));
}

}  // namespace
