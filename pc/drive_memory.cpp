/*
 * Keeps a tree of files and folders in a map keyed by normalised path, with shipped files in a
 * second map keyed by bare name. Open looks a name up under the drive's mutex and returns a handle
 * that shares ownership of the file's content, so reads and writes afterwards need only that
 * content's own mutex. A handle therefore stays usable when PutFile or Ship puts new content under
 * its name, but goes on seeing the old bytes. Handles also share the drive's change counter, which
 * the host's own filling calls leave alone.
 */
#include "pc/drive_memory.h"

#include <algorithm>

namespace pc {

namespace {

class MemoryFile final : public DriveFile {
public:
    MemoryFile(std::shared_ptr<MemoryDrive::Content> content, std::shared_ptr<std::atomic<std::uint64_t>> changes)
        : content_(std::move(content)), changes_(std::move(changes)) {}
    // Gives the lock back before content_ goes: other handles may be waiting on it, and a
    // shared_mutex must not be destroyed while held.
    ~MemoryFile() override { Unlock(); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::optional<std::size_t> ReadAt(std::uint64_t position, std::span<std::uint8_t> bytes) override {
        const std::lock_guard guard(content_->mutex);
        const std::vector<std::uint8_t>& held = content_->bytes;
        // At or past the end nothing is read, and the subtraction below cannot wrap. With 10 bytes
        // held, asking for 4 at position 8 gives 2.
        if (position >= held.size()) return 0;
        const std::size_t n = std::min<std::size_t>(bytes.size(), std::size_t(held.size() - position));
        std::copy_n(held.begin() + std::ptrdiff_t(position), n, bytes.begin());
        return n;
    }

    std::size_t WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes) override {
        const std::lock_guard guard(content_->mutex);
        std::vector<std::uint8_t>& held = content_->bytes;
        // A write past the end fills the gap with zeros: 2 bytes at position 10 of a 4-byte file
        // make it 12 long, with bytes 4 to 9 zero.
        if (position + bytes.size() > held.size()) held.resize(std::size_t(position + bytes.size()));
        std::copy(bytes.begin(), bytes.end(), held.begin() + std::ptrdiff_t(position));
        ++*changes_;
        return bytes.size();
    }

    bool Resize(std::uint64_t length) override {
        const std::lock_guard guard(content_->mutex);
        content_->bytes.resize(std::size_t(length));
        ++*changes_;
        return true;
    }

    std::optional<std::uint64_t> Length() override {
        const std::lock_guard guard(content_->mutex);
        return content_->bytes.size();
    }

    bool ReadOnly() override {
        const std::lock_guard guard(content_->mutex);
        return content_->readOnly;
    }

    bool MakeReadOnly() override {
        const std::lock_guard guard(content_->mutex);
        content_->readOnly = true;
        ++*changes_;
        return true;
    }

    bool Lock(bool exclusive) override {
        // A shared_mutex is not recursive, so this handle's earlier lock must go first. Changing
        // from shared to exclusive thus leaves a moment when another handle can take the lock. The
        // wait below does not hold the content's mutex, so reads and writes go on meanwhile.
        Unlock();
        if (exclusive) {
            content_->lock.lock();
        } else {
            content_->lock.lock_shared();
        }
        held_ = exclusive ? Held::Exclusive : Held::Shared;
        return true;
    }

    // held_ picks the unlock that matches how the lock was taken; with none held this does
    // nothing, so repeated calls are harmless.
    void Unlock() override {
        if (held_ == Held::Exclusive) content_->lock.unlock();
        if (held_ == Held::Shared) content_->lock.unlock_shared();
        held_ = Held::None;
    }

private:
    enum class Held { None, Shared, Exclusive };
    std::shared_ptr<MemoryDrive::Content> content_;
    std::shared_ptr<std::atomic<std::uint64_t>> changes_;
    Held held_ = Held::None;
};

}  // namespace

// Empty and "." parts are dropped and the rest joined: "./a//b/" gives "a/b". A ".." is kept as an
// ordinary name.
std::string MemoryDrive::Normal(std::string_view path) {
    std::string out;
    std::string part;
    auto take = [&] {
        if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
        part.clear();
    };
    for (const char c : path) {
        if (c == '/') {
            take();
        } else {
            part.push_back(c);
        }
    }
    // The last part has no slash after it to trigger this.
    take();
    return out;
}

std::string MemoryDrive::Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Expects mutex_ to be held already. Parents are made first, the recursion ending when Parent of a
// top-level name gives the empty root. A file found on the way becomes a folder and its content
// leaves the tree.
void MemoryDrive::MakeFolders(const std::string& path) {
    if (path.empty()) return;
    MakeFolders(Parent(path));
    Node& node = tree_[path];
    node.folder = true;
    node.content.reset();
}

void MemoryDrive::PutFile(std::string_view path, std::vector<std::uint8_t> bytes, bool readOnly) {
    const std::string name = Normal(path);
    const std::lock_guard guard(mutex_);
    MakeFolders(Parent(name));
    // Fresh content rather than new bytes in the old one; no handle can see it yet, so its mutex
    // is not needed.
    auto content = std::make_shared<Content>();
    content->bytes = std::move(bytes);
    content->readOnly = readOnly;
    tree_[name] = Node{false, std::move(content)};
}

void MemoryDrive::MakeFolder(std::string_view path) {
    const std::lock_guard guard(mutex_);
    MakeFolders(Normal(path));
}

void MemoryDrive::Ship(std::string_view dosName, std::vector<std::uint8_t> bytes) {
    auto content = std::make_shared<Content>();
    content->bytes = std::move(bytes);
    content->readOnly = true;
    const std::lock_guard guard(mutex_);
    shipped_[std::string(dosName)] = std::move(content);
}

std::uint64_t MemoryDrive::Changes() const { return changes_->load(); }

DriveEntry MemoryDrive::Stat(const DrivePath& path) const {
    const std::lock_guard guard(mutex_);
    if (path.place == DrivePath::Place::Shipped) {
        return shipped_.count(path.name) != 0 ? DriveEntry::File : DriveEntry::Missing;
    }
    const std::string name = Normal(path.name);
    // The root has no node in tree_, so it is answered here.
    if (name.empty()) return DriveEntry::Folder;
    const auto found = tree_.find(name);
    if (found == tree_.end()) return DriveEntry::Missing;
    return found->second.folder ? DriveEntry::Folder : DriveEntry::File;
}

bool MemoryDrive::List(std::string_view folder, std::vector<std::string>& names) const {
    names.clear();
    const std::string name = Normal(folder);
    const std::lock_guard guard(mutex_);
    if (!name.empty()) {
        const auto found = tree_.find(name);
        if (found == tree_.end() || !found->second.folder) return false;
    }
    for (const auto& [path, node] : tree_) {
        // Only direct children match. For folder "a", "a/b" gives "b", while "a/b/c" has the
        // parent "a/b" and is passed over.
        if (Parent(path) == name) names.push_back(path.substr(name.empty() ? 0 : name.size() + 1));
    }
    return true;
}

std::vector<std::string> MemoryDrive::ShippedNames() const {
    const std::lock_guard guard(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, content] : shipped_) names.push_back(name);
    return names;
}

DriveOpened MemoryDrive::Open(const DrivePath& path, DriveAccess access, DriveCreation creation) {
    // Held from lookup to insertion, so of two exclusive creations of one name only one succeeds.
    const std::lock_guard guard(mutex_);
    if (path.place == DrivePath::Place::Shipped) {
        const auto found = shipped_.find(path.name);
        if (found == shipped_.end()) return {nullptr, DriveError::NotFound};
        if (access != DriveAccess::Read || creation != DriveCreation::None) return {nullptr, DriveError::Denied};
        return {std::make_unique<MemoryFile>(found->second, changes_), DriveError::None};
    }
    const std::string name = Normal(path.name);
    const auto found = tree_.find(name);
    if (name.empty() || (found != tree_.end() && found->second.folder)) return {nullptr, DriveError::Denied};
    if (found != tree_.end()) {
        if (creation == DriveCreation::Exclusive) return {nullptr, DriveError::Exists};
        return {std::make_unique<MemoryFile>(found->second.content, changes_), DriveError::None};
    }
    if (creation == DriveCreation::None) return {nullptr, DriveError::NotFound};
    const std::string parent = Parent(name);
    if (!parent.empty()) {
        const auto folder = tree_.find(parent);
        // Missing parents are not made here, unlike in PutFile: creating "a/b" without a folder
        // "a" fails.
        if (folder == tree_.end() || !folder->second.folder) return {nullptr, DriveError::NotFound};
    }
    auto content = std::make_shared<Content>();
    tree_[name] = Node{false, content};
    ++*changes_;
    return {std::make_unique<MemoryFile>(std::move(content), changes_), DriveError::None};
}

std::optional<std::filesystem::path> MemoryDrive::HostPath(const DrivePath&) const { return std::nullopt; }

}  // namespace pc
