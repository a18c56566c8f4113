// A port observer attached to the machine hears every port access of the
// program, in order and at its time, also those the machine otherwise runs
// inline (the Sound Blaster's write port, the end of interrupt, the timer
// interrupt's lane) or as one block (strings of accesses); and attaching it
// changes nothing the program sees or the sink gets.
#include <gtest/gtest.h>

#include <ostream>
#include <tuple>
#include <vector>

#include "pc/machine.h"
#include "tests/support/port_tap.h"

namespace {

using pc::Machine;
using pc::Tick;

struct Access {
    Tick time;
    std::uint16_t port;
    std::uint8_t value;
    bool out;
    friend bool operator==(const Access&, const Access&) = default;
};
void PrintTo(const Access& a, std::ostream* out) {
    *out << (a.out ? "out " : "in ") << std::hex << a.port << " " << int(a.value) << std::dec << " at " << a.time;
}

struct Log : pc::PortObserver {
    std::vector<Access> accesses;
    void PortIn(Tick time, std::uint16_t port, std::uint8_t value) override {
        accesses.push_back({time, port, value, false});
    }
    void PortOut(Tick time, std::uint16_t port, std::uint8_t value) override {
        accesses.push_back({time, port, value, true});
    }
};

struct Sink : pc::AudioSink {
    std::vector<std::pair<Tick, std::uint8_t>> bytes;
    void DacByte(Tick time, std::uint8_t value, pc::DacSource) override { bytes.emplace_back(time, value); }
    void SpeakerChanged(Tick, const pc::SpeakerState&) override {}
};

constexpr pc::FarPtr kHandler{0x0200, 0x3000};
constexpr std::uint16_t kDsp = 0x22C;

// Direct-mode playback as a program's sample interrupt does it: wait, 10h,
// wait, the byte, end of interrupt.
struct Player {
    Machine& m;
    std::uint8_t level = 0;
    static void Interrupt(void* context) {
        Player& p = *static_cast<Player*>(context);
        while (p.m.In(kDsp) & 0x80) {}
        p.m.Out(kDsp, 0x10);
        while (p.m.In(kDsp) & 0x80) {}
        p.m.Out(kDsp, p.level += 37);
        p.m.Out(0x20, 0x20);
    }
};

// A second of the player's life: the card started, the timer hooked at
// 12300 Hz, retraces waited for, a palette entry written as a string, the
// status port read as one.
void Play(Machine& m) {
    static Player* player;  // the routine's context, alive while it runs
    Player p{m};
    player = &p;
    m.Out(0x226, 1);
    m.Loop(10);
    m.Out(0x226, 0);
    m.In(0x22E);
    m.In(0x22A);
    m.Out(kDsp, 0xD1);
    m.InstallRoutine(kHandler, &Player::Interrupt, player);
    m.WriteVector(8, kHandler);
    m.Out(0x43, 0x34);
    m.Out(0x40, 97);
    m.Out(0x40, 0);
    const std::uint8_t colour[3] = {63, 20, 5};
    std::uint8_t status[4];
    for (int frame = 0; frame < 70; ++frame) {
        while (m.In(0x3DA) & 0x08) {}
        while (!(m.In(0x3DA) & 0x08)) {}
        m.Out(0x3C8, std::uint8_t(frame));
        m.OutString(0x3C9, colour, 3);
        m.InString(0x3DA, status, 4);
    }
    m.Out(0x21, 0x01);  // the timer masked: the lane is left for good
    m.Elapse(2000);
    m.RemoveRoutine(kHandler);
}

TEST(PortObserver, HearsEveryAccessInOrderAsPortTapsSeeThem) {
    // Taps on the ports of the timer, the PIC, the card and the palette see
    // each access through the general path; the observer must hear the very
    // same list. (The retrace port stays untapped: a tap would hide its
    // promise to polls, and the run would go otherwise.)
    Machine tapped;
    std::vector<korvan_test::PortTap::Access> tapLog;
    {
        korvan_test::PortTap pic(tapped, tapped.pic, 0x20, 2, &tapLog);
        korvan_test::PortTap pit(tapped, tapped.pit, 0x40, 4, &tapLog);
        korvan_test::PortTap dsp(tapped, *tapped.GetSoundBlaster(), 0x220, 16, &tapLog);
        korvan_test::PortTap dac(tapped, tapped.vga, 0x3C8, 2, &tapLog);
        Play(tapped);
    }
    std::vector<Access> expected;
    for (const auto& a : tapLog) expected.push_back({a.time, a.port, a.value, a.out});

    Machine observed;
    Log log;
    observed.SetDebugObserver(&log);
    Play(observed);
    std::vector<Access> heard;
    std::size_t retraceReads = 0;
    for (const Access& a : log.accesses) {
        if (a.port == 0x3DA) {
            ++retraceReads;
        } else {
            heard.push_back(a);
        }
    }

    EXPECT_GE(retraceReads, 70u * (2 + 4));
    ASSERT_GT(expected.size(), 12000u * 5);  // a second of samples, five accesses each
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(heard[i], expected[i]) << "access " << i;
    }
}

// What the program and the sink see is the same with and without an
// observer (general path) as with none (inline ports, timer lane, blocks).
TEST(PortObserver, ChangesNothingTheProgramOrTheSinkSees) {
    auto run = [](bool observe) {
        Machine m;
        Sink sink;
        Log log;
        m.SetAudioSink(&sink);
        if (observe) m.SetDebugObserver(&log);
        Play(m);
        return std::tuple(sink.bytes, m.Now(), m.InterruptCount(0), m.pic.InService(), m.pic.Requests(),
                          m.pit.CurrentCount(0, m.Now()));
    };
    const auto plain = run(false);
    const auto observed = run(true);
    EXPECT_GT(std::get<0>(plain).size(), 12000u);
    EXPECT_EQ(plain, observed);
}

// Detaching it gives the machine its inline ports back; the accesses after
// that are not heard.
TEST(PortObserver, DetachedHearsNoMore) {
    Machine m;
    Log log;
    const Tick start = m.Now();
    m.SetDebugObserver(&log);
    m.In(kDsp);
    m.Out(0x20, 0x20);
    m.SetDebugObserver(nullptr);
    m.In(kDsp);
    m.Out(0x20, 0x20);
    ASSERT_EQ(log.accesses.size(), 2u);
    EXPECT_EQ(log.accesses[0], (Access{start + 1, kDsp, 0x7F, false}));
    EXPECT_EQ(log.accesses[1], (Access{start + 2, 0x20, 0x20, true}));
    EXPECT_EQ(m.io.HotPort(pc::IoMap::Hot::DspWrite), kDsp);
}

}  // namespace
