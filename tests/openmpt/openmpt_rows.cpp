// Prints "order row" at every row start of a module's first pass, as
// libopenmpt plays it: the independent trace that the engine's row trace is
// compared with.
#include <libopenmpt/libopenmpt.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: openmpt_rows MODULE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "openmpt_rows: cannot open %s\n", argv[1]);
        return 2;
    }
    try {
        openmpt::module module(file);
        module.set_repeat_count(0);
        std::printf("type %s\n", module.get_metadata("type").c_str());
        // Its own reading of every pattern break, so that the comparison
        // can tell a parameter it reads differently from a sequencer rule.
        for (std::int32_t pattern = 0; pattern < module.get_num_patterns(); ++pattern) {
            for (std::int32_t row = 0; row < module.get_pattern_num_rows(pattern); ++row) {
                for (std::int32_t channel = 0; channel < module.get_num_channels(); ++channel) {
                    const std::string effect = module.format_pattern_row_channel_command(
                        pattern, row, channel, openmpt::module::command_effect);
                    if (effect != "D") continue;
                    const int parameter = module.get_pattern_row_channel_command(pattern, row, channel,
                                                                                 openmpt::module::command_parameter);
                    std::printf("break %d %d %d %d\n", pattern, row, channel, parameter);
                }
            }
        }
        constexpr std::int32_t kRate = 8000;
        // Chunks far shorter than a tick, so no row start is missed.
        std::vector<std::int16_t> buffer(8);
        int lastOrder = -1, lastRow = -1;
        for (;;) {
            const int order = module.get_current_order();
            const int row = module.get_current_row();
            if (order != lastOrder || row != lastRow) {
                std::printf("%d %d\n", order, row);
                lastOrder = order;
                lastRow = row;
            }
            if (module.read(kRate, buffer.size(), buffer.data()) == 0) break;
        }
    } catch (const openmpt::exception& error) {
        std::fprintf(stderr, "openmpt_rows: %s\n", error.what());
        return 1;
    }
    return 0;
}
