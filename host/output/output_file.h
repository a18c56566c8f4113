// Files a run writes (--wav, --capture, --trace-rows, recordings): nothing a
// run reads is ever replaced, and a failed write never takes the place of a
// good file.
//
// How a writer uses it:
//
//   1. Before the run, for every output: CheckOutput(target, kind, inputs,
//      force). A non-empty answer is the reason to refuse; print
//      "<program>: <option> <answer>" and exit 2. It refuses the run's inputs
//      (the module, files drive C: serves), directories, a missing folder,
//      and an existing file that does not look like `kind` unless `force`.
//   2. OutputFile file; file.Open(target, why): the bytes go to a temporary
//      file beside the target ("<name>.XXXXXX.part"). Character devices and
//      pipes (/dev/null, /dev/stdout, a FIFO) are written in place instead.
//   3. Write(), Stream() (an std::ostream onto the same bytes), WriteAt()
//      (e.g. a header rewritten in place) or Descriptor() for a library that
//      writes itself. Errors are remembered, not thrown.
//   4. Commit(why): flush, sync, close, rename over the target. False when any
//      byte could not be written; `why` is one line naming the file. Then the
//      target is left as it was: the temporary file is removed, or kept when
//      the writer asked for KeepPartialOnFailure() (a WAV readable up to the
//      failure), and `why` says where.
//   An OutputFile destroyed without Commit removes its temporary file.
//
// For a whole file at once: WriteWholeFile(target, bytes, why).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What an existing file must look like to be replaced without --force. An
// empty file may always be replaced.
enum class OutputKind {
    Wav,    // RIFF/WAVE
    Png,    // the PNG signature
    Text,   // UTF-8 text without control bytes but tab, CR, LF (.txt captures, row traces)
    Sound,  // any sound file libsndfile writes: WAV, RF64, FLAC, Ogg, AIFF, AU, CAF, W64
    Video,  // MP4/MOV, Matroska/WebM, AVI, Ogg, GIF, FLV
};

// True when `head` (the first bytes of a file, up to 64 KiB) looks like `kind`.
bool LooksLike(OutputKind kind, std::string_view head);

// Empty when `target` may be written; else why not, e.g.
// "song.mod: that is the module this run plays" or
// "notes.txt exists and is not a WAV file (--force replaces it)".
// `inputs` are the files the run reads or keeps: a target that is one of
// them (the same file, through any name or link; or, for one not made yet,
// its name in its folder, in any case) is refused even with `force`.
std::string CheckOutput(const std::filesystem::path& target, OutputKind kind,
                        const std::vector<std::filesystem::path>& inputs, bool force);

// True when two output names are one file: the same file where both exist,
// else the same place once links are followed.
bool SameOutputTarget(const std::filesystem::path& a, const std::filesystem::path& b);

class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the file. False with `why` ("cannot create out.wav: ...").
    bool Open(const std::filesystem::path& target, std::string& why);
    bool IsOpen() const { return fd_ >= 0; }

    // Appends bytes (buffered). False once anything failed.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Writes at `offset` from the start, past the buffer (flush first if the
    // bytes there are still buffered), even after a failure. Only for files
    // written via a temporary file or another seekable target.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // The buffered bytes to the file now.
    bool Flush();
    // A stream onto the same buffer, for writers that speak std::ostream.
    std::ostream& Stream();
    // For libraries that write by themselves (libsndfile's sf_open_fd with
    // close_desc off, an FFmpeg AVIOContext): the buffer is flushed and the
    // descriptor given; it stays this object's to close. What such a writer
    // finds wrong it reports with MarkFailed, so Commit refuses the file.
    int Descriptor();
    void MarkFailed(const std::string& reason);

    // Bytes that have reached the file (after the last successful Flush).
    std::uint64_t Written() const { return written_; }
    bool Failed() const { return !error_.empty(); }
    // On failure the temporary file stays (and Commit names it).
    void KeepPartialOnFailure() { keepPartial_ = true; }

    // Puts the file in place; see the top of this file.
    bool Commit(std::string& why);

    const std::filesystem::path& Target() const { return target_; }
    // The file the bytes go to now: the temporary file, or the target itself.
    const std::filesystem::path& Path() const { return path_; }

private:
    class Buffer;
    void Fail(int error);
    bool WriteAll(const char* data, std::size_t size);
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool inPlace_ = false;
    bool keepPartial_ = false;
    mode_t mode_ = 0;
    std::uint64_t written_ = 0;
    std::string error_;  // the first failure, e.g. "No space left on device"
    std::vector<char> pending_;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// Writes `bytes` as the whole of `target`, through a temporary file.
bool WriteWholeFile(const std::filesystem::path& target, std::string_view bytes, std::string& why);

}  // namespace host
