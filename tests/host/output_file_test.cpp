/*
 * Checks how output files are judged before a run and replaced after it. LooksLike recognises a
 * kind from the first bytes, and CheckOutput uses a kind, the run's inputs and the force flag to
 * allow a target or give a reason against it. OutputFile then collects bytes in a temporary file
 * beside the target, which changes only at Commit; WriteWholeFile does the whole sequence in one
 * call. The tests work in a scratch folder and on the devices /dev/null and /dev/full.
 */
#include "host/output/output_file.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace host {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
protected:
    // The unnamed stream closes at the end of its statement, so the bytes are in the file before
    // the path is returned.
    fs::path Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every name in the folder, to see that no temporary file is left.
    std::vector<std::string> Names() const {
        // Sorted, because a directory is listed in no particular order.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    korvan_test::ScratchDirectory scratch_{"korvan-output"};
    const fs::path dir_ = scratch_.Path();
};

// The length is given since the text contains zero bytes, where a plain literal would end.
const std::string kModule = std::string("song title\0\0\0\0", 14) + std::string(1070, '\x01') + "M.K.";
const std::string kWav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

struct KindCase {
    const char* name;
    OutputKind kind;
    std::string head;
    bool looks;
};

TEST(OutputKinds, EachKindKnowsItsOwnFiles) {
    // A head may stop in the middle of a UTF-8 character and still be text, but a lone Latin-1
    // byte followed by a blank may not. Tab, CR and LF pass as text while the escape character
    // does not.
    const KindCase cases[] = {
        {"wav", OutputKind::Wav, kWav, true},
        {"module_as_wav", OutputKind::Wav, kModule, false},
        {"riff_avi_as_wav", OutputKind::Wav, "RIFF\0\0\0\0AVI LIST", false},
        {"png", OutputKind::Png, kPng, true},
        {"text_as_png", OutputKind::Png, "hello", false},
        {"trace_text", OutputKind::Text, "0 0 6\n0 1 6\n", true},
        {"utf8_capture", OutputKind::Text, "\xe2\x95\x94\xe2\x95\x90 K\r\n\t", true},
        {"utf8_cut_at_the_end", OutputKind::Text, "ab\xe2\x95", true},
        {"module_as_text", OutputKind::Text, kModule, false},
        {"latin1_as_text", OutputKind::Text, "caf\xe9 au lait", false},
        {"escape_as_text", OutputKind::Text, "\x1b[2J", false},
        {"flac_as_sound", OutputKind::Sound, "fLaC\0\0\0\x22", true},
        {"wav_as_sound", OutputKind::Sound, kWav, true},
        {"module_as_sound", OutputKind::Sound, kModule, false},
        {"mp4_as_video", OutputKind::Video,
         std::string("\0\0\0\x20"
                     "ftypisom",
                     12),
         true},
        {"webm_as_video", OutputKind::Video, "\x1a\x45\xdf\xa3\x9f", true},
        {"wav_as_video", OutputKind::Video, kWav, false},
    };
    for (const KindCase& c : cases) EXPECT_EQ(LooksLike(c.kind, c.head), c.looks) << c.name;
}

TEST_F(OutputFileTest, CheckRefusesInputsFoldersAndFilesOfAnotherKind) {
    const fs::path module = Put("song.mod", kModule);
    const fs::path notes = Put("notes.txt", "my notes\n");
    const fs::path old = Put("old.wav", kWav);
    const fs::path empty = Put("empty.wav", "");
    // The link has a harmless .wav name but leads to the input, so comparing names alone would not
    // find it.
    fs::create_symlink(module, dir_ / "link.wav");
    fs::create_symlink(dir_ / "gone", dir_ / "dangling.wav");
    fs::create_directories(dir_ / "folder.wav");
    const std::vector<fs::path> inputs = {module};
    struct Case {
        const char* name;
        fs::path target;
        bool force;
        const char* refusal;  // part of the reason, or "" when allowed
    };
    // Force lifts only the refusal for a file of another kind. An input, a folder and a dangling
    // link are refused even with it, and an empty file needs no force because it has nothing to
    // lose.
    const Case cases[] = {
        {"the_module", module, false, "this run reads"},
        {"the_module_even_forced", module, true, "this run reads"},
        {"a_link_to_the_module", dir_ / "link.wav", true, "this run reads"},
        {"a_file_of_another_kind", notes, false, "is not a WAV file (--force"},
        {"a_file_of_another_kind_forced", notes, true, ""},
        {"an_old_recording", old, false, ""},
        {"an_empty_file", empty, false, ""},
        {"a_new_file", dir_ / "new.wav", false, ""},
        {"a_missing_folder", dir_ / "no" / "new.wav", false, "there is no folder"},
        {"a_folder", dir_ / "folder.wav", true, "is a folder"},
        {"a_dangling_link", dir_ / "dangling.wav", true, "leads nowhere"},
        {"the_null_device", "/dev/null", false, ""},
    };
    for (const Case& c : cases) {
        const std::string why = CheckOutput(c.target, OutputKind::Wav, inputs, c.force);
        // Handled apart because searching for an empty string succeeds in any text and would hide
        // an unwanted refusal.
        if (*c.refusal == '\0') {
            EXPECT_EQ(why, "") << c.name;
        } else {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
        }
    }
    // Checking must leave the input as it was, even after the forced cases.
    EXPECT_EQ(Read(module), kModule);
}

TEST_F(OutputFileTest, TargetChangesOnlyAtCommit) {
    const fs::path target = Put("out.txt", "the good old file\n");
    ::chmod(target.c_str(), 0640);
    OutputFile file;
    std::string why;
    ASSERT_TRUE(file.Open(target, why)) << why;
    file.Stream() << "new ";
    file.Write("text\n");
    // Without the flush the bytes could still sit in the buffer, and reading the temporary file
    // below would miss them.
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(Read(target), "the good old file\n");
    // Until the commit, Path names the temporary file, not the target.
    EXPECT_EQ(Read(file.Path()), "new text\n");
    ASSERT_TRUE(file.Commit(why)) << why;
    EXPECT_EQ(Read(target), "new text\n");
    // The temporary file has taken the target's place, so no second name remains.
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);  // the replaced file's mode is kept
}

TEST_F(OutputFileTest, AbandonedFileLeavesTheTargetAndNoTemporaryFile) {
    const fs::path target = Put("out.txt", "keep me\n");
    {
        // The inner block ends without a commit, and the destructor is what removes the temporary
        // file.
        OutputFile file;
        std::string why;
        ASSERT_TRUE(file.Open(target, why)) << why;
        file.Write(std::string(200000, 'x'));  // more than the buffer: on disk already
    }
    EXPECT_EQ(Read(target), "keep me\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, WritingThroughALinkReplacesTheFileNotTheLink) {
    const fs::path real = Put("real.txt", "old\n");
    fs::create_symlink(real, dir_ / "link.txt");
    std::string why;
    // The link is followed first, so the new bytes land in real.txt and link.txt goes on pointing
    // to it.
    ASSERT_TRUE(WriteWholeFile(dir_ / "link.txt", "new\n", why)) << why;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(Read(real), "new\n");
}

TEST_F(OutputFileTest, FullDeviceFailsWithTheFileNamed) {
    std::string why;
    // On Linux /dev/full refuses each write with "no space left", which gives a full disk without
    // filling one.
    EXPECT_FALSE(WriteWholeFile("/dev/full", "some bytes", why));
    EXPECT_NE(why.find("/dev/full"), std::string::npos) << why;
    EXPECT_NE(why.find("No space left"), std::string::npos) << why;
    // The reason has to fit on one line of an error message.
    EXPECT_EQ(why.find('\n'), std::string::npos);
    EXPECT_TRUE(WriteWholeFile("/dev/null", "some bytes", why)) << why;
}

TEST_F(OutputFileTest, FailedFileKeptOnRequestWithItsNameSaid) {
    fs::create_symlink("/dev/full", dir_ / "full.txt");
    OutputFile device;
    std::string why;
    ASSERT_TRUE(device.Open(dir_ / "full.txt", why)) << why;
    device.Write("x");
    // The write's own result is not looked at; the error is remembered and comes out here, under
    // the name the caller gave rather than the device behind the link.
    EXPECT_FALSE(device.Commit(why));
    EXPECT_NE(why.find("full.txt"), std::string::npos) << why;

    // A regular file that loses bytes at a file size limit.
    const fs::path target = Put("out.wav", kWav);
    OutputFile file;
    ASSERT_TRUE(file.Open(target, why)) << why;
    // Asks that the bytes written so far survive a failure, instead of being removed with the
    // temporary file.
    file.KeepPartialOnFailure();
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit; ignored, it lets the
    // write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    file.Write(std::string(100, 'p'));
    // The bytes must reach the disk while the limit holds. No check stands between here and the
    // restoring of limit and handler, so a failed one cannot leave them changed for later tests.
    file.Flush();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    const fs::path partial = file.Path();
    // Of the 100 bytes given, the limit let 10 through, and only those are counted.
    EXPECT_EQ(file.Written(), 10u);
    EXPECT_FALSE(file.Commit(why));
    EXPECT_NE(why.find("cannot write " + target.string() + ": File too large"), std::string::npos) << why;
    // The message also names the partial file, so that the user can find what was kept.
    EXPECT_NE(why.find(partial.string()), std::string::npos) << why;
    EXPECT_EQ(Read(partial), std::string(10, 'p'));
    // A failed commit leaves the old recording as it was.
    EXPECT_EQ(Read(target), kWav);
}

}  // namespace
}  // namespace host
