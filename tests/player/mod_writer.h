// Small playable songs for the player's tests: one square-wave sample and a
// few cells, written through the shared module builder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace player_test {

struct Cell {
    int sample = 0;  // 1..31, 0 = none
    int period = 0;  // Amiga period, 0 = none
    int effect = 0;
    int parameter = 0;
};

class ModWriter {
public:
    // One pattern of 64 empty rows and one sample of `sampleBytes` bytes
    // (a square wave at full volume) to start with.
    explicit ModWriter(int sampleBytes = 512);

    ModWriter& SetCell(int pattern, int row, int channel, Cell cell);
    // Order list: the patterns played, in order.
    ModWriter& SetOrders(std::vector<int> orders);
    ModWriter& SetSampleVolume(int volume);
    // Makes sample 1 loop over its whole length.
    ModWriter& LoopWhole();
    std::vector<std::uint8_t> Bytes() const;
    void Write(const std::filesystem::path& file) const;

private:
    struct Placed {
        int row, channel;
        Cell cell;
    };
    std::vector<std::vector<Placed>> cells_;  // per pattern, in the order set
    std::vector<int> orders_ = {0};
    std::vector<std::int8_t> sample_;
    int volume_ = 64;
    bool loop_ = false;
};

}  // namespace player_test
