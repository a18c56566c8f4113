#include "tests/player/mod_writer.h"

#include <algorithm>
#include <fstream>

namespace player_test {

ModWriter::ModWriter(int sampleBytes) : patterns_(1, std::vector<std::uint8_t>(1024, 0)) {
    sample_.resize(std::size_t(sampleBytes & ~1));
    for (std::size_t i = 0; i < sample_.size(); ++i) sample_[i] = std::int8_t((i / 16) % 2 ? 100 : -100);
}

ModWriter& ModWriter::SetCell(int pattern, int row, int channel, Cell cell) {
    while (int(patterns_.size()) <= pattern) patterns_.emplace_back(1024, 0);
    std::uint8_t* bytes = &patterns_[std::size_t(pattern)][std::size_t(row * 16 + channel * 4)];
    bytes[0] = std::uint8_t((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F));
    bytes[1] = std::uint8_t(cell.period & 0xFF);
    bytes[2] = std::uint8_t(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F));
    bytes[3] = std::uint8_t(cell.parameter);
    return *this;
}

ModWriter& ModWriter::SetOrders(std::vector<int> orders) {
    orders_ = std::move(orders);
    return *this;
}

ModWriter& ModWriter::SetSampleVolume(int volume) {
    volume_ = volume;
    return *this;
}

ModWriter& ModWriter::LoopWhole() {
    loop_ = true;
    return *this;
}

std::vector<std::uint8_t> ModWriter::Bytes() const {
    std::vector<std::uint8_t> out(1084, 0);
    const char title[] = "player test";
    std::copy(title, title + sizeof title - 1, out.begin());
    auto word = [&out](std::size_t at, std::size_t value) {
        out[at] = std::uint8_t(value >> 8);
        out[at + 1] = std::uint8_t(value);
    };
    std::size_t header = 20;  // sample 1
    word(header + 22, sample_.size() / 2);
    out[header + 25] = std::uint8_t(volume_);
    word(header + 26, 0);
    word(header + 28, loop_ ? sample_.size() / 2 : 1);
    for (int s = 1; s < 31; ++s) word(20 + std::size_t(s) * 30 + 28, 1);
    out[950] = std::uint8_t(orders_.size());
    out[951] = 127;
    for (std::size_t i = 0; i < orders_.size(); ++i) out[952 + i] = std::uint8_t(orders_[i]);
    const char signature[] = "M.K.";
    std::copy(signature, signature + 4, out.begin() + 1080);
    int highest = 0;
    for (int order : orders_) highest = std::max(highest, order);
    for (int p = 0; p <= highest; ++p) {
        const std::vector<std::uint8_t>& pattern =
            p < int(patterns_.size()) ? patterns_[std::size_t(p)] : std::vector<std::uint8_t>(1024, 0);
        out.insert(out.end(), pattern.begin(), pattern.end());
    }
    for (std::int8_t byte : sample_) out.push_back(std::uint8_t(byte));
    return out;
}

void ModWriter::Write(const std::filesystem::path& file) const {
    std::vector<std::uint8_t> bytes = Bytes();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace player_test
