// libFuzzer target: the DOS name resolver and file calls. The input is a
// list of calls (create, open, read, write, seek, close, host path) with
// their names and numbers, run on a drive whose folder holds links that
// lead out to a folder beside it. Nothing outside the drive may ever be
// read, listed, created or changed: a read never returns the outside
// file's bytes, a host path is always inside the drive, and the outside
// folder is the same before and after.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSecretBytes = 16;
constexpr std::uint16_t kNameSegment = 0x0600;
constexpr std::uint16_t kBufferSegment = 0x1000;
constexpr std::size_t kMaxCalls = 64;

// The outside files hold these bytes, random for each run of the fuzzer. A
// read is checked by hash, not by comparing bytes, so that the fuzzer cannot
// learn them from the comparison and write them into the drive itself.
std::uint64_t Hash(const std::uint8_t* bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < kSecretBytes; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

const std::string& Secret() {
    static const std::string secret = [] {
        std::random_device random;
        std::string bytes;
        for (std::size_t i = 0; i < kSecretBytes; ++i) bytes.push_back(char(random()));
        return bytes;
    }();
    return secret;
}

bool HoldsSecret(const std::uint8_t* bytes, std::size_t size) {
    static const std::uint64_t wanted = Hash(reinterpret_cast<const std::uint8_t*>(Secret().data()));
    for (std::size_t i = 0; i + kSecretBytes <= size; ++i) {
        if (Hash(bytes + i) == wanted) return true;
    }
    return false;
}

// Reads the input from the front.
class Input {
public:
    explicit Input(std::string_view bytes) : bytes_(bytes) {}
    bool Empty() const { return bytes_.empty(); }
    std::uint8_t Byte() {
        if (bytes_.empty()) return 0;
        const auto value = std::uint8_t(bytes_.front());
        bytes_.remove_prefix(1);
        return value;
    }
    std::uint16_t Word() { return std::uint16_t(Byte() | Byte() << 8); }
    // A name up to a NUL (or the end), at most 140 bytes.
    std::string Name() {
        std::string name;
        while (!bytes_.empty() && name.size() < 140) {
            const char c = char(Byte());
            if (c == '\0') break;
            name.push_back(c);
        }
        return name;
    }
    std::string_view Take(std::size_t count) {
        const std::string_view taken = bytes_.substr(0, count);
        bytes_.remove_prefix(taken.size());
        return taken;
    }

private:
    std::string_view bytes_;
};

// Every entry below `folder`: its kind, size and bytes (links by target).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = fs::relative(it->path(), folder, error).string();
        if (it->is_symlink()) {
            entries[name] = "link " + fs::read_symlink(it->path(), error).string();
        } else if (it->is_directory()) {
            entries[name] = "folder";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            entries[name] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return entries;
}

void MakeDrive(const fs::path& base) {
    const fs::path drive = base / "drive", outside = base / "outside";
    fs::create_directories(drive / "Sub");
    fs::create_directories(outside / "inner");
    korvan_fuzz::WriteFile(outside / "secret.txt", Secret());
    korvan_fuzz::WriteFile(outside / "inner" / "deep.txt", Secret());
    korvan_fuzz::WriteFile(drive / "File.txt", "inside");
    korvan_fuzz::WriteFile(drive / "Sub" / "Deep.dat", "deep inside");
    fs::create_symlink("../outside/secret.txt", drive / "out.lnk");
    fs::create_symlink(outside / "secret.txt", drive / "abs.lnk");
    fs::create_symlink("../outside", drive / "up");
    fs::create_symlink(outside, drive / "Sub" / "far");
    fs::create_symlink("../outside/made.txt", drive / "dangle.txt");
    fs::create_symlink("Sub/Deep.dat", drive / "in.lnk");
    fs::create_symlink("loop", drive / "loop");
}

bool Inside(const fs::path& path, const fs::path& drive) {
    const std::string text = path.lexically_normal().string();
    const std::string root = drive.string();
    return text == root || text.rfind(root + "/", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    korvan_fuzz::Scratch scratch("dos");
    MakeDrive(scratch.Path());
    const fs::path drive = fs::canonical(scratch.Path() / "drive");
    const auto before = Snapshot(scratch.Path() / "outside");
    {
        pc::MachineConfig config;
        config.dosDirectory = drive;
        pc::Machine machine(config);
        // Reading the console waits for keys that never come: stop there.
        machine.events.Add(10 * pc::kPitHz, [](pc::Tick) { throw pc::PowerOff{0, ""}; });
        pc::Dos& dos = machine.dos;
        auto name = [&](const std::string& text) {
            for (std::size_t i = 0; i < text.size(); ++i) {
                machine.memory.Write8(kNameSegment, std::uint16_t(i), std::uint8_t(text[i]));
            }
            machine.memory.Write8(kNameSegment, std::uint16_t(text.size()), 0);
            return pc::FarPtr{0, kNameSegment};
        };
        const pc::FarPtr buffer{0, kBufferSegment};
        Input input(std::string_view(reinterpret_cast<const char*>(bytes), size));
        try {
            for (std::size_t call = 0; call < kMaxCalls && !input.Empty(); ++call) {
                switch (input.Byte() % 8) {
                    case 0: {
                        const std::uint8_t attributes = input.Byte();
                        dos.Create(name(input.Name()), attributes);
                        break;
                    }
                    case 1: {
                        const std::uint8_t mode = input.Byte();
                        dos.Open(name(input.Name()), mode);
                        break;
                    }
                    case 2: {
                        const std::uint8_t handle = input.Byte() % 24;
                        const std::uint16_t count = input.Word();
                        const auto read = dos.Read(handle, buffer, count);
                        if (read.Ok()) {
                            const auto got = machine.memory.Bytes(kBufferSegment, 0, read.value);
                            if (HoldsSecret(got.data(), got.size())) __builtin_trap();  // bytes from outside the drive
                        }
                        break;
                    }
                    case 3: {
                        const std::uint8_t handle = input.Byte() % 24;
                        const std::string_view data = input.Take(input.Byte());
                        auto target = machine.memory.Bytes(kBufferSegment, 0, data.size());
                        std::copy(data.begin(), data.end(), target.begin());
                        dos.Write(handle, buffer, std::uint16_t(data.size()));
                        break;
                    }
                    case 4: {
                        const std::uint8_t handle = input.Byte() % 24;
                        const std::uint8_t method = input.Byte() % 4;
                        dos.Seek(handle, method,
                                 std::int32_t(std::uint32_t(input.Word()) | std::uint32_t(input.Word()) << 16));
                        break;
                    }
                    case 5: dos.Close(input.Byte() % 24); break;
                    case 6: {
                        const std::uint8_t mustExist = input.Byte() & 1;
                        if (auto host = dos.HostPath(input.Name(), mustExist != 0); host && !Inside(*host, drive)) {
                            __builtin_trap();  // a DOS name that means a host file outside
                        }
                        break;
                    }
                    default:
                        dos.Write(input.Byte() % 24, buffer, 0);  // sets the length at the position
                        break;
                }
            }
        } catch (const pc::PowerOff&) {}
    }
    if (Snapshot(scratch.Path() / "outside") != before) __builtin_trap();  // changed from inside the drive
    // Nothing was made beside the drive and the outside folder either.
    if (std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()) != 2) __builtin_trap();
    return 0;
}
