/*
 * Runs each test of SandboxRoot once per Walk value, against real files in a temporary tree that
 * the fixture builds and removes. The tree holds a root folder with a file inside it and files
 * beside it. The tests plant symbolic links in the root, open, create or list through the sandbox,
 * and check the descriptor and errno. They then look at the tree directly, past the sandbox, to
 * see that nothing outside has changed. Two tests need Linux: in them a second thread renames
 * names while the main thread opens them, until an atomic flag stops it.
 */
#include "pc/drive_folder_sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace pc {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in pc itself: inside the
// unnamed namespace below it would not be found, and parameters would print as raw values.
void PrintTo(SandboxRoot::Walk walk, std::ostream* out) {
    *out << (walk == SandboxRoot::Walk::Best ? "Best" : "PerComponent");
}

namespace {

namespace fs = std::filesystem;

// Reads from the descriptor's present offset until read() gives 0 or -1, so an error ends the text
// just as the end of the file does. The descriptor stays open; the caller closes it.
std::string ReadFd(int fd) {
    std::string text;
    char block[256];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) text.append(block, std::size_t(got));
    return text;
}

// The temporary stream closes at the end of the statement, so the bytes are in the file on return.
// An existing file is cut first; the parent folder must exist.
void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Opens by path, not through the sandbox, and gives an empty string when the file can't be opened.
std::string Get(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A drive folder "root" with a secret beside it, for either way of walking.
class SandboxTest : public testing::TestWithParam<SandboxRoot::Walk> {
protected:
    SandboxTest() {
        // The name of a parameterized test ends in its parameter, as in "/Best", so the two walks
        // of one test hash to different folders; the process id keeps parallel runs apart.
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        base_ = fs::temp_directory_path() /
                ("korvan-sandbox-" + std::to_string(::getpid()) + "-" + std::to_string(std::hash<std::string>()(test)));
        // Links left by an earlier run with the same process id would make create_symlink throw.
        fs::remove_all(base_);
        fs::create_directories(base_ / "root" / "sub");
        fs::create_directories(base_ / "outside");
        // Has to follow the creation, since canonical() throws on a missing path. If the temporary
        // folder is itself reached through a link, the absolute targets built from base_ and root_
        // still spell the resolved path.
        base_ = fs::canonical(base_);
        root_ = base_ / "root";
        Put(base_ / "secret.txt", "secret");
        Put(base_ / "outside" / "deep.txt", "deep secret");
        Put(root_ / "sub" / "file.txt", "inside");
    }
    // remove_all deletes links themselves and doesn't follow them.
    ~SandboxTest() override { fs::remove_all(base_); }

    fs::path base_, root_;
};

struct LinkCase {
    const char* name;
    const char* link;    // made in the root, named "l"
    const char* target;  // what it points to; "$ROOT" and "$BASE" are put in
    const char* open;    // opened relative to the root
    int error;           // 0: it opens and reads `content`
    const char* content;
};

[[maybe_unused]] std::string Expand(std::string text, const fs::path& root, const fs::path& base) {
    for (const auto& [key, value] : {std::pair{"$ROOT", root.string()}, std::pair{"$BASE", base.string()}}) {
        // Both keys are five characters long, hence the 5: "$ROOT/../secret.txt" becomes the
        // root's path followed by "/../secret.txt". Each search starts again from the front, so a
        // value must not contain its own key.
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 5, value);
    }
    return text;
}

TEST_P(SandboxTest, LinksAreFollowedOnlyWhileTheyStayInside) {
#ifndef __linux__
    GTEST_SKIP() << "links as Linux resolves them (O_NOFOLLOW, O_PATH, its errors)";
#else
    // EXDEV stands for a way out, ELOOP for a link to itself, ENOENT for a target missing inside.
    // "$ROOT/../secret.txt" begins with the root's own path, so comparing prefixes would let it
    // through; the ".." has to be resolved.
    const LinkCase cases[] = {
        {"relative_inside", "l", "sub/file.txt", "l", 0, "inside"},
        {"absolute_inside", "l", "$ROOT/sub/file.txt", "l", 0, "inside"},
        {"folder_inside", "l", "sub", "l/file.txt", 0, "inside"},
        {"dotdot_inside", "l", "sub/../sub/file.txt", "l", 0, "inside"},
        {"relative_out", "l", "../secret.txt", "l", EXDEV, ""},
        {"absolute_out", "l", "$BASE/secret.txt", "l", EXDEV, ""},
        {"absolute_through_the_root_and_out", "l", "$ROOT/../secret.txt", "l", EXDEV, ""},
        {"folder_out", "l", "../outside", "l/deep.txt", EXDEV, ""},
        {"absolute_folder_out", "l", "$BASE/outside", "l/deep.txt", EXDEV, ""},
        {"magic_link", "l", "/proc/self/root", "l/etc/hostname", EXDEV, ""},
        {"loop", "l", "l", "l", ELOOP, ""},
        {"missing", "l", "sub/none.txt", "l", ENOENT, ""},
    };
    const SandboxRoot sandbox(root_.string(), GetParam());
    ASSERT_TRUE(sandbox.Ok());
    for (const LinkCase& c : cases) {
        // Every case reuses the name "l". This removes the link and not its target, and in the
        // first round, with nothing there, it just returns false.
        fs::remove(root_ / c.link);
        fs::create_symlink(Expand(c.target, root_, base_), root_ / c.link);
        const int fd = sandbox.Open(c.open, O_RDONLY);
        // Saved at once, because the calls and output below may overwrite errno.
        const int error = fd < 0 ? errno : 0;
        if (c.error == 0) {
            EXPECT_GE(fd, 0) << c.name << ": " << std::strerror(error);
            if (fd >= 0) {
                EXPECT_EQ(ReadFd(fd), c.content) << c.name;
            }
        } else {
            EXPECT_EQ(fd, -1) << c.name;
            // The kernel reports a loop through RESOLVE_BENEATH as a way out too.
            if (c.error == ELOOP) {
                EXPECT_TRUE(error == ELOOP || error == EXDEV) << c.name << ": " << std::strerror(error);
            } else {
                EXPECT_EQ(error, c.error) << c.name << ": " << std::strerror(error);
            }
        }
        if (fd >= 0) ::close(fd);
    }
#endif
}

TEST_P(SandboxTest, CreatingMakesFilesOnlyInsideAndNeverTruncates) {
    const SandboxRoot sandbox(root_.string(), GetParam());
    fs::create_symlink("../made.txt", root_ / "out.txt");          // dangling, out
    fs::create_symlink(base_ / "secret.txt", root_ / "leak.txt");  // existing, out
    fs::create_symlink("sub/made.txt", root_ / "in.txt");          // dangling, in
    // One link has no target yet and the other has one, so both creating and opening outside are
    // tried.
    for (const char* name : {"out.txt", "leak.txt"}) {
        EXPECT_EQ(sandbox.Open(name, O_RDWR | O_CREAT, 0644), -1) << name;
        EXPECT_EQ(errno, EXDEV) << name;
    }
    EXPECT_FALSE(fs::exists(base_ / "made.txt"));
    EXPECT_EQ(Get(base_ / "secret.txt"), "secret");

    // O_CREAT through a dangling link makes the file the link names, here sub/made.txt.
    const int made = sandbox.Open("in.txt", O_RDWR | O_CREAT, 0644);
    ASSERT_GE(made, 0) << std::strerror(errno);
    ::close(made);
    EXPECT_TRUE(fs::is_regular_file(root_ / "sub" / "made.txt"));
    // There is no O_TRUNC here, so "inside" must survive the open.
    const int existing = sandbox.Open("sub/file.txt", O_RDWR | O_CREAT, 0644);
    ASSERT_GE(existing, 0);
    EXPECT_EQ(ReadFd(existing), "inside");
    ::close(existing);

    std::vector<std::string> names;
    ASSERT_TRUE(sandbox.List("sub", names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"file.txt", "made.txt"}));
    EXPECT_FALSE(sandbox.List("out.txt", names));
}

// Another process of the host swaps names for links that lead out, as fast
// as it can, while the drive opens, creates and lists them: nothing outside
// is ever read, listed or created.
TEST_P(SandboxTest, RacingSwapperNeverLeadsOut) {
#ifndef __linux__
    GTEST_SKIP() << "the swapping thread needs Linux: renameat2 and threads";
#else
    const SandboxRoot sandbox(root_.string(), GetParam());
    Put(root_ / "victim.txt", "inside");
    // Each link is the partner of a real name. RENAME_EXCHANGE swaps the two in one step, so
    // "victim.txt" and "sub" exist at every moment, either as the real thing or as a link out.
    fs::create_symlink(base_ / "secret.txt", root_ / "victim.link");
    fs::create_symlink(base_ / "outside", root_ / "sub.link");
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        const std::string victim = (root_ / "victim.txt").string(), victimLink = (root_ / "victim.link").string();
        const std::string sub = (root_ / "sub").string(), subLink = (root_ / "sub.link").string();
        while (!stop.load()) {
            ::renameat2(AT_FDCWD, victim.c_str(), AT_FDCWD, victimLink.c_str(), RENAME_EXCHANGE);
            ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, subLink.c_str(), RENAME_EXCHANGE);
            swaps.fetch_add(1);
        }
    });
    int readInside = 0;
    for (int i = 0; i < 3000; ++i) {
        // A failed open is a fair result, as the name may be a link out at that moment; what
        // counts is what a successful one reaches.
        if (const int fd = sandbox.Open("victim.txt", O_RDONLY); fd >= 0) {
            const std::string text = ReadFd(fd);
            ::close(fd);
            ASSERT_NE(text, "secret") << "read outside the drive at try " << i;
            ++readInside;
        }
        // deep.txt exists in the outside folder alone, so any success here is an escape.
        if (const int fd = sandbox.Open("sub/deep.txt", O_RDONLY); fd >= 0) {
            ::close(fd);
            ADD_FAILURE() << "opened a file outside the drive at try " << i;
            break;
        }
        if (const int fd = sandbox.Open("sub/new.txt", O_RDWR | O_CREAT, 0644); fd >= 0) ::close(fd);
        // If this open followed the link, the write below would replace the text of secret.txt,
        // which the check after the loop would show.
        if (const int fd = sandbox.Open("victim.txt", O_RDWR | O_CREAT, 0644); fd >= 0) {
            ::ftruncate(fd, 0);  // as DOS create does: it must only ever be the inside file
            ::write(fd, "inside", 6);
            ::close(fd);
        }
        std::vector<std::string> names;
        if (sandbox.List("sub", names)) {
            ASSERT_EQ(std::count(names.begin(), names.end(), "deep.txt"), 0) << "listed outside at try " << i;
        }
    }
    // Must come before the join, which would otherwise wait for ever.
    stop.store(true);
    swapper.join();
    // This and the next check show that the race took place and that some opens got through; a
    // sandbox refusing everything would pass the others.
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(readInside, 0);
    EXPECT_EQ(Get(base_ / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(base_ / "outside" / "new.txt"));
    // The exchanges move the links and not their targets, so this folder stays in place, still
    // holding deep.txt alone. The count also catches a stray file of any other name.
    EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "outside"), fs::directory_iterator()), 1);
#endif
}

// A ".." inside the drive must open even while renames elsewhere on the
// host make the kernel ask for its check to be done again.
TEST_P(SandboxTest, DotDotInsideOpensWhileTheHostRenames) {
#ifndef __linux__
    GTEST_SKIP() << "the swapping thread needs Linux: renameat2 and threads";
#else
    const SandboxRoot sandbox(root_.string(), GetParam());
    // Both names lie outside the root, so these renames don't touch the path being opened.
    const fs::path a = base_ / "outside" / "a", b = base_ / "outside" / "b";
    Put(a, "x");
    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        while (!stop.load()) {
            ::rename(a.c_str(), b.c_str());
            ::rename(b.c_str(), a.c_str());
        }
    });
    int failures = 0, lastError = 0;
    for (int i = 0; i < 20000; ++i) {
        const int fd = sandbox.Open("sub/../sub/file.txt", O_RDONLY);
        if (fd < 0) {
            // Counting instead of asserting lets the loop run on to the join.
            ++failures;
            lastError = errno;
            continue;
        }
        ::close(fd);
    }
    stop.store(true);
    renamer.join();
    EXPECT_EQ(failures, 0) << "last error: " << std::strerror(lastError);
#endif
}

INSTANTIATE_TEST_SUITE_P(Walks, SandboxTest, testing::Values(SandboxRoot::Walk::Best, SandboxRoot::Walk::PerComponent),
                         [](const testing::TestParamInfo<SandboxRoot::Walk>& info) {
                             // The suffix may hold only letters, digits and underscores, and must
                             // differ for each value.
                             return info.param == SandboxRoot::Walk::Best ? "Best" : "PerComponent";
                         });

}  // namespace
}  // namespace pc
