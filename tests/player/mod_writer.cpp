/*
 * Gathers cells, an order list and one sample in memory, and turns them into module bytes when
 * Bytes or Write is called. The setters return the writer so that calls can be chained, and they
 * may come in any order before that. Bytes changes nothing in the writer, so more cells can be
 * added and the song built again.
 */
#include "tests/player/mod_writer.h"

#include <algorithm>
#include <fstream>

#include "tests/support/module_builder.h"

namespace player_test {

// Sample length is stored in 16-bit words, so an odd size is rounded down: 513 becomes 512. The
// wave holds -100 for 16 bytes, then 100 for 16, which gives 16 cycles in 512 bytes.
ModWriter::ModWriter(int sampleBytes) : cells_(1) {
    sample_.resize(std::size_t(sampleBytes & ~1));
    for (std::size_t i = 0; i < sample_.size(); ++i) sample_[i] = std::int8_t((i / 16) % 2 ? 100 : -100);
}

ModWriter& ModWriter::SetCell(int pattern, int row, int channel, Cell cell) {
    // Setting a cell in pattern 3 first also creates empty patterns before it. The order list does
    // not grow with them; SetOrders must name a new pattern for it to be played.
    if (int(cells_.size()) <= pattern) cells_.resize(std::size_t(pattern) + 1);
    cells_[std::size_t(pattern)].push_back({row, channel, cell});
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
    korvan_test::ModuleBuilder module;
    module.Title("player test");
    const auto words = std::uint16_t(sample_.size() / 2);
    korvan_test::SampleDef sample;
    sample.length = words;
    sample.volume = std::uint8_t(volume_);
    sample.loopLength = loop_ ? words : std::uint16_t(1);
    sample.data.assign(sample_.begin(), sample_.end());
    module.Sample(1, sample);
    // The other samples are empty, with the one-word loop length a tracker
    // writes for "no loop".
    korvan_test::SampleDef empty;
    empty.volume = 0;
    empty.loopLength = 1;
    for (int number = 2; number <= 31; ++number) module.Sample(number, empty);
    std::vector<std::uint8_t> orders(orders_.begin(), orders_.end());
    module.Orders(orders, int(orders_.size()));
    for (std::size_t pattern = 0; pattern < cells_.size(); ++pattern) {
        for (const Placed& placed : cells_[pattern]) {
            module.Cell(int(pattern), placed.row, placed.channel,
                        {placed.cell.sample, placed.cell.period, placed.cell.effect, placed.cell.parameter});
        }
    }
    return module.Build();
}

void ModWriter::Write(const std::filesystem::path& file) const {
    std::vector<std::uint8_t> bytes = Bytes();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace player_test
