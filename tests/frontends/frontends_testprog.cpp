// A small program for the front-end scenarios: half a second of mode 13h
// with a palette of its own, then a text screen with colours and code page
// 437 glyphs that waits for a key and shows which one came (scan code and
// character, as int 16h gives them).
#include <cstdint>
#include <string_view>

#include "host/run/program.h"

namespace {

constexpr std::uint16_t kText = 0xB800;

void Put(pc::Machine& m, int row, int column, std::string_view text, std::uint8_t attribute) {
    auto cells = m.memory.Bytes(kText, std::uint16_t((row * 80 + column) * 2), text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        cells[i * 2] = std::uint8_t(text[i]);
        cells[i * 2 + 1] = attribute;
    }
}

void ShowGraphics(pc::Machine& m) {
    m.bios.SetVideoMode(0x13);
    auto screen = m.memory.Bytes(0xA000, 0, 64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[std::size_t(y * 320 + x)] = std::uint8_t((x / 10 + y / 10 * 32) & 0xFF);
    // A grey ramp over the first 64 entries, through the DAC ports.
    m.Out(0x3C8, 0);
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 3; ++c) m.Out(0x3C9, std::uint8_t(i));
    m.bios.WaitMicroseconds(500000);
}

void ShowText(pc::Machine& m) {
    m.bios.SetVideoMode(0x03);
    Put(m, 0, 0, "Korvan II front-end test", 0x1E);
    Put(m, 2, 0, "\x01\x0D\xFE\xFB\xC9\xCD\xBB", 0x0C);
    Put(m, 2, 10, "blink", 0x8F);
    Put(m, 4, 0, "Press a key.", 0x07);
    m.bios.SetCursorPosition(0, 4, 12);
}

void ShowKey(pc::Machine& m, std::uint16_t key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char text[] = {
        'K', 'e', 'y', ' ', kHex[(key >> 12) & 15], kHex[(key >> 8) & 15], kHex[(key >> 4) & 15], kHex[key & 15]};
    Put(m, 6, 0, std::string_view(text, sizeof text), 0x0A);
    m.bios.SetCursorPosition(0, 7, 0);
    m.bios.WaitMicroseconds(300000);
}

}  // namespace

int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "frontends_testprog";
    info.title = "Korvan II front-end test";
    info.version = "1.0";
    info.summary = "Shows mode 13h, then a text screen that waits for a key.";
    info.preferred = host::ProgramInfo::Preferred::Window;
    info.image = [] {
        pc::ProgramImage image;
        image.bytes.assign(16, 0);
        image.extraParagraphs = 0x100;
        return image;
    };
    info.entry = [](pc::Machine& m, const pc::LoadedProgram&) {
        ShowGraphics(m);
        ShowText(m);
        ShowKey(m, m.bios.WaitKey());
        m.dos.Exit(0);
    };
    return host::RunProgram(info, argc, argv);
}
