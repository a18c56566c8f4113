/*
 * Decides whether a path may be written over, then writes regular files so that a failure leaves
 * the old contents alone. CheckOutput compares the target with the run's inputs by device and
 * inode and judges a regular file's first bytes through LooksLike. OutputFile gathers bytes in
 * pending_, passes them to fd_ through WriteAll and keeps the first error in error_, after which
 * Write and Flush return false. Open comes before any writing, and Commit renames the temporary
 * file over the target. Discard, shared by Open, the destructor and a failed Commit, cleans up
 * after a file that was not committed.
 */
#include "host/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <streambuf>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::size_t kHeadBytes = 64 * 1024;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The size test comes first because string_view::compare throws when the offset lies past the end.
bool At(std::string_view text, std::size_t offset, std::string_view tag) {
    return text.size() >= offset + tag.size() && text.compare(offset, tag.size(), tag) == 0;
}

// Bytes 4 to 7 hold the chunk size, which differs from file to file, so only the tags at 0 and 8
// are compared.
bool RiffOf(std::string_view head, std::string_view form) {
    return (StartsWith(head, "RIFF") || StartsWith(head, "RIFX")) && At(head, 8, form);
}

// UTF-8 without control bytes but tab, CR and LF. A sequence cut at the end
// of the head is allowed: the head may end inside a character.
bool LooksLikeText(std::string_view head) {
    std::size_t i = 0;
    while (i < head.size()) {
        const auto byte = static_cast<unsigned char>(head[i]);
        if (byte < 0x80) {
            if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Lead bytes C0 and C1 could only start overlong forms, and F5 and up would pass U+10FFFF,
        // so both end in the refusal below.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
        } else {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= head.size()) return true;
            if ((static_cast<unsigned char>(head[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

const char* KindName(OutputKind kind) {
    switch (kind) {
        case OutputKind::Wav: return "a WAV file";
        case OutputKind::Png: return "a PNG picture";
        case OutputKind::Text: return "a text file";
        case OutputKind::Sound: return "a sound file";
        case OutputKind::Video: return "a video file";
    }
    return "an output file";
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string ReadHead(const fs::path& file) {
    std::string head;
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return head;
    head.resize(kHeadBytes);
    std::size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t got = ::read(fd, head.data() + filled, head.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += std::size_t(got);
    }
    ::close(fd);
    head.resize(filled);
    return head;
}

mode_t DefaultMode() {
    // The mask can only be read by setting it, so the old value is put straight back, and the
    // static makes this happen once per process. A mask of 022 gives new files mode 0644.
    static const mode_t mask = [] {
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mode_t(0666) & ~mask;
}

}  // namespace

bool LooksLike(OutputKind kind, std::string_view head) {
    switch (kind) {
        case OutputKind::Wav: return RiffOf(head, "WAVE");
        case OutputKind::Png: return StartsWith(head, std::string_view("\x89PNG\r\n\x1a\n", 8));
        case OutputKind::Text: return LooksLikeText(head);
        case OutputKind::Sound:
            return RiffOf(head, "WAVE") || StartsWith(head, "RF64") || StartsWith(head, "fLaC") ||
                   StartsWith(head, "OggS") ||
                   (StartsWith(head, "FORM") && (At(head, 8, "AIFF") || At(head, 8, "AIFC"))) ||
                   StartsWith(head, ".snd") || StartsWith(head, "caff") || StartsWith(head, "riff");
        case OutputKind::Video:
            // An MP4 file starts with a four-byte box size, so its tag is looked for at offset 4.
            return At(head, 4, "ftyp") || StartsWith(head, "\x1a\x45\xdf\xa3") || RiffOf(head, "AVI ") ||
                   StartsWith(head, "OggS") || StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a") ||
                   StartsWith(head, "FLV");
    }
    return false;
}

namespace {

// Inode numbers are unique only within one device, so both must match. Hard links to one file
// therefore compare equal.
bool SameIdentity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The folder a name is in, "." for a bare name.
fs::path FolderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

// True when a file made at `target` (not there yet) would be `input`, a
// file the run keeps but has not made yet: the same folder, and a name DOS
// matches to it (any case).
bool WouldBecome(const fs::path& target, const fs::path& input) {
    struct stat inputFile {};
    // An input that exists cannot be the missing target, so only inputs still to be made go on to
    // the name test.
    if (::stat(input.c_str(), &inputFile) == 0) return false;
    struct stat a {
    }, b{};
    return ::stat(FolderOf(target).c_str(), &a) == 0 && ::stat(FolderOf(input).c_str(), &b) == 0 &&
           SameIdentity(a, b) && SameNameIgnoringCase(target.filename().string(), input.filename().string());
}

}  // namespace

bool SameOutputTarget(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) return SameIdentity(first, second);
    // Not there yet: the same place once links on the way are followed.
    std::error_code error1, error2;
    // Made absolute first, since a relative path with no existing part would stay relative: in /w,
    // out.wav and /w/out.wav then both give /w/out.wav.
    const fs::path placeA = fs::weakly_canonical(fs::absolute(a), error1);
    const fs::path placeB = fs::weakly_canonical(fs::absolute(b), error2);
    return !error1 && !error2 && placeA == placeB;
}

std::string CheckOutput(const fs::path& target, OutputKind kind, const std::vector<fs::path>& inputs, bool force) {
    if (target.empty()) return "needs a file name";
    struct stat link {};
    // lstat looks at a link itself, so a dangling link is not taken for a free name; it gets past
    // this branch and is refused by the stat below.
    if (::lstat(target.c_str(), &link) != 0) {
        if (errno != ENOENT) return Quoted(target) + ": " + std::strerror(errno);
        fs::path folder = target.parent_path();
        if (folder.empty()) folder = ".";
        struct stat place {};
        if (::stat(folder.c_str(), &place) != 0 || !S_ISDIR(place.st_mode)) {
            return Quoted(target) + ": there is no folder " + Quoted(folder);
        }
        // Both creating the temporary file and renaming it need write permission on the folder.
        if (::access(folder.c_str(), W_OK) != 0) return Quoted(target) + ": cannot write in " + Quoted(folder);
        for (const fs::path& input : inputs) {
            if (WouldBecome(target, input)) {
                return Quoted(target) + " is where this run keeps " + input.filename().string() +
                       "; an output never takes its place";
            }
        }
        return {};
    }
    struct stat file {};
    if (::stat(target.c_str(), &file) != 0) return Quoted(target) + " is a link that leads nowhere";
    for (const fs::path& input : inputs) {
        struct stat read {};
        if (::stat(input.c_str(), &read) == 0 && SameIdentity(read, file)) {
            return Quoted(target) + " is a file this run reads; an output never replaces it";
        }
    }
    if (S_ISDIR(file.st_mode)) return Quoted(target) + " is a folder";
    // Open writes in place to whatever is not a regular file, so a block device has to be stopped
    // here.
    if (S_ISBLK(file.st_mode)) return Quoted(target) + " is a disk device";
    if (!S_ISREG(file.st_mode)) return {};  // a character device or a pipe: written in place
    // force is first consulted after the input, folder and device refusals, so it overrides the
    // content check alone.
    if (force || file.st_size == 0) return {};
    if (LooksLike(kind, ReadHead(target))) return {};
    return Quoted(target) + " exists and is not " + KindName(kind) + " (--force replaces it)";
}

// The stream interface: every byte goes through OutputFile::Write.
class OutputFile::Buffer : public std::streambuf {
public:
    // No put area is ever set, so single characters arrive in overflow and blocks in xsputn. The
    // buffering is left to pending_, which keeps stream output in order with direct Write calls.
    explicit Buffer(OutputFile& file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        // An eof argument carries no character to write; not_eof returns a value that means
        // success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return file_.Write(&byte, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        return file_.Write(data, std::size_t(size)) ? size : 0;
    }
    int sync() override { return file_.Flush() ? 0 : -1; }

private:
    OutputFile& file_;
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // In place, path_ is the target itself and must not be deleted. An empty path_ means there is
    // nothing to remove, as after a successful Commit. A partial file survives only when something
    // failed; one merely abandoned is removed even with keepPartial_ set.
    if (!inPlace_ && !path_.empty() && !(keepPartial_ && Failed())) ::unlink(path_.c_str());
    path_.clear();
}

void OutputFile::Fail(int error) {
    if (error_.empty()) error_ = std::strerror(error);
}

bool OutputFile::Open(const fs::path& target, std::string& why) {
    // Must run before the resets below: it reads inPlace_, path_ and error_ as the previous file
    // left them.
    Discard();
    target_ = target;
    error_.clear();
    written_ = 0;
    pending_.clear();
    inPlace_ = false;
    struct stat file {};
    const bool exists = ::stat(target.c_str(), &file) == 0;
    if (exists && !S_ISREG(file.st_mode)) {
        // /dev/null, /dev/stdout, a FIFO: there is nothing to rename over.
        fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            why = "cannot open " + target.string() + ": " + std::strerror(errno);
            return false;
        }
        inPlace_ = true;
        path_ = target;
        return true;
    }
    // Through a link to a file: the file is replaced, the link stays.
    if (exists) {
        std::error_code error;
        const fs::path real = fs::canonical(target, error);
        if (!error) target_ = real;
    }
    mode_ = exists ? mode_t(file.st_mode & 07777) : DefaultMode();
    fs::path folder = target_.parent_path();
    // Placed in the target's own folder so that the rename in Commit stays within one file system,
    // where it can replace the target in one step.
    std::string pattern = (folder.empty() ? fs::path(".") : folder) / (target_.filename().string() + ".XXXXXX.part");
    // The 5 is the length of ".part", which follows the X's. mkostemps writes the chosen name into
    // pattern, so path_ is taken from it afterwards.
    fd_ = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
    if (fd_ < 0) {
        why = "cannot create " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    path_ = pattern;
    // mkostemps creates the file readable and writable by its owner alone, so the wanted mode is
    // set here. A failure still lets Open return true; Commit then reports it.
    if (::fchmod(fd_, mode_) != 0) Fail(errno);
    return true;
}

bool OutputFile::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd_, data, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            return false;
        }
        // Without this, a write that takes nothing would be repeated forever.
        if (done == 0) {
            Fail(EIO);
            return false;
        }
        written_ += std::uint64_t(done);
        data += done;
        size -= std::size_t(done);
    }
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || Failed()) return false;
    const auto* bytes = static_cast<const char*>(data);
    // With 60,000 bytes pending, a write of 10,000 would make 70,000, over 65,536: the 60,000 are
    // flushed and the 10,000 buffered. A block of 65,536 or more goes straight out after the
    // flush, so the order of bytes holds.
    if (pending_.size() + size > kBufferBytes) {
        if (!Flush()) return false;
        if (size >= kBufferBytes) return WriteAll(bytes, size);
    }
    pending_.insert(pending_.end(), bytes, bytes + size);
    return true;
}

bool OutputFile::Flush() {
    if (fd_ < 0 || Failed()) {
        pending_.clear();
        return false;
    }
    const bool ok = WriteAll(pending_.data(), pending_.size());
    pending_.clear();
    return ok;
}

bool OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    // Allowed after a failure: rewriting bytes already there does not grow
    // the file, so a header can still describe the part that was written.
    if (fd_ < 0) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // pwrite leaves the file position alone, so later appends still go to the end.
        const ssize_t done = ::pwrite(fd_, bytes, size, off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            Fail(done < 0 ? errno : EIO);
            return false;
        }
        bytes += done;
        offset += std::uint64_t(done);
        size -= std::size_t(done);
    }
    return true;
}

std::ostream& OutputFile::Stream() {
    if (!stream_) {
        // The buffer refers back to this object. buffer_ is declared before stream_, so the stream
        // is destroyed before the buffer it uses.
        buffer_ = std::make_unique<Buffer>(*this);
        stream_ = std::make_unique<std::ostream>(buffer_.get());
    }
    return *stream_;
}

int OutputFile::Descriptor() {
    // Puts the bytes already appended ahead of whatever the library writes through the descriptor.
    Flush();
    return fd_;
}

void OutputFile::MarkFailed(const std::string& reason) {
    // error_ must not stay empty, because Failed() tests just that.
    if (error_.empty()) error_ = reason.empty() ? "write failed" : reason;
}

bool OutputFile::Commit(std::string& why) {
    if (fd_ < 0) {
        why = "cannot write " + target_.string() + ": it was never opened";
        return false;
    }
    if (stream_) stream_->flush();
    Flush();
    // Synced before the rename, so that after a crash the target's name does not lead to data that
    // never reached the disk. Pipes and many devices cannot be synced.
    if (!inPlace_ && !Failed() && ::fsync(fd_) != 0) Fail(errno);
    // close can report a write error that was held back until now.
    if (::close(fd_) != 0 && !Failed()) Fail(errno);
    fd_ = -1;
    if (!Failed() && !inPlace_ && ::rename(path_.c_str(), target_.c_str()) != 0) Fail(errno);
    if (Failed()) {
        why = "cannot write " + target_.string() + ": " + error_;
        if (!inPlace_ && keepPartial_) {
            why += "; what was written is in " + path_.string();
        } else {
            Discard();
        }
        return false;
    }
    // The temporary name is gone after the rename; clearing path_ leaves the destructor nothing to
    // unlink.
    path_.clear();
    return true;
}

bool WriteWholeFile(const fs::path& target, std::string_view bytes, std::string& why) {
    OutputFile file;
    if (!file.Open(target, why)) return false;
    // The result can be ignored: a failure is remembered, and Commit returns it with the reason.
    file.Write(bytes);
    return file.Commit(why);
}

}  // namespace host
