// Sound Blaster DSP, parallel-port DACs, the speaker port and an absent card.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "pc/machine.h"

namespace {

using pc::Machine;
using pc::MachineConfig;

// Keeps what the machine sends, in order of arrival. Bytes keep their time and source; speaker
// changes keep the state alone.
struct RecordingSink : pc::AudioSink {
    struct Byte {
        pc::Tick time;
        std::uint8_t value;
        pc::DacSource source;
    };
    std::vector<Byte> bytes;
    std::vector<pc::SpeakerState> speaker;
    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override {
        bytes.push_back({time, value, source});
    }
    void SpeakerChanged(pc::Tick, const pc::SpeakerState& state) override { speaker.push_back(state); }
};

// Bit 7 of the port means busy. Each read takes machine time, so the polling itself brings the
// card to ready. An open bus reads FFh, which looks busy for ever, and the limit on reads turns
// that into false.
bool WaitWriteReady(Machine& m, std::uint16_t port) {
    for (int i = 0; i < 2550; ++i)
        if (!(m.In(port) & 0x80)) return true;
    return false;
}

TEST(SoundBlaster, ResetAnswersAndDirectOutputReachesTheSink) {
    Machine m;
    RecordingSink sink;
    m.SetAudioSink(&sink);
    // The reset is a 1 and then a 0 with a delay between them; the card then shows bit 7 at 22Eh
    // and gives AAh at 22Ah.
    m.Out(0x226, 1);
    m.Loop(10);
    m.Out(0x226, 0);
    EXPECT_EQ(m.In(0x22E) & 0x80, 0x80);
    EXPECT_EQ(m.In(0x22A), 0xAA);
    ASSERT_TRUE(WaitWriteReady(m, 0x22C));
    m.Out(0x22C, 0xD1);
    EXPECT_TRUE(m.GetSoundBlaster()->SpeakerOn());
    // Each sample takes two writes, the command 10h and then the byte, with a wait before either.
    // The sink gets the byte alone, so three rounds make three entries.
    for (std::uint8_t v : {0x80, 0x7F, 0x00}) {
        ASSERT_TRUE(WaitWriteReady(m, 0x22C));
        m.Out(0x22C, 0x10);
        ASSERT_TRUE(WaitWriteReady(m, 0x22C));
        m.Out(0x22C, v);
    }
    ASSERT_EQ(sink.bytes.size(), 3u);
    EXPECT_EQ(sink.bytes[0].value, 0x80);
    EXPECT_EQ(sink.bytes[2].value, 0x00);
    EXPECT_EQ(sink.bytes[1].source, pc::DacSource::SoundBlaster);
    EXPECT_LT(sink.bytes[0].time, sink.bytes[1].time);
}

TEST(SoundBlaster, BusyAfterAWriteThenReady) {
    Machine m;
    m.Out(0x22C, 0xD1);
    EXPECT_EQ(m.In(0x22C) & 0x80, 0x80);
    EXPECT_TRUE(WaitWriteReady(m, 0x22C));
}

struct AbsentCase {
    MachineConfig config;
    std::uint16_t port;
};

TEST(Bus, AbsentDevicesReadFF) {
    MachineConfig none;
    none.soundBlasterBase.reset();
    none.lptBases.clear();
    MachineConfig at280;
    at280.soundBlasterBase = 0x280;
    // In all five cases nothing answers at 22Ch, since the card is either left out or moved to
    // 280h. The wait below can therefore use that port throughout.
    for (const AbsentCase& c : {AbsentCase{none, 0x22C}, AbsentCase{none, 0x22E}, AbsentCase{at280, 0x22C},
                                AbsentCase{none, 0x378}, AbsentCase{none, 0x300}}) {
        Machine m(c.config);
        EXPECT_EQ(m.In(c.port), 0xFF) << std::hex << c.port;
        EXPECT_FALSE(WaitWriteReady(m, 0x22C));
    }
}

// The hot ports (the DSP's write port, the PIC's command port) have handlers
// of their own: a later claim must still take them over, and a release must
// leave an open bus.
TEST(Bus, AClaimOverAHotPortTakesItsAccesses) {
    // Answers 5Ah, which can't be mistaken for the FFh of an open bus. Values are kept as int so
    // that -1 can mark a read.
    struct Recorder : pc::PortDevice {
        std::vector<std::pair<std::uint16_t, int>> log;  // port, value written (-1: read)
        std::uint8_t In(std::uint16_t port) override {
            log.push_back({port, -1});
            return 0x5A;
        }
        void Out(std::uint16_t port, std::uint8_t value) override { log.push_back({port, value}); }
    };
    Machine m;
    RecordingSink sink;
    m.SetAudioSink(&sink);
    Recorder recorder;
    for (std::uint16_t port : {std::uint16_t(0x22C), std::uint16_t(0x20)}) {
        recorder.log.clear();
        m.io.Claim(port, 1, &recorder);
        EXPECT_EQ(m.In(port), 0x5A) << std::hex << port;
        m.Out(port, 0x10);
        m.Out(port, 0x20);
        EXPECT_EQ(recorder.log, (std::vector<std::pair<std::uint16_t, int>>{{port, -1}, {port, 0x10}, {port, 0x20}}));
        m.io.Release(port, 1);
        // Release doesn't bring back the device that had the port before the claim: the bus is
        // open, and the write below reaches nobody.
        EXPECT_EQ(m.In(port), 0xFF);
        m.Out(port, 0x10);
        EXPECT_EQ(recorder.log.size(), 3u);
    }
    EXPECT_TRUE(sink.bytes.empty()) << "a byte reached the DSP while its port was claimed elsewhere";
    // Given back to the card, the port works as before.
    m.io.Claim(0x220, 16, m.GetSoundBlaster());
    ASSERT_TRUE(WaitWriteReady(m, 0x22C));
    m.Out(0x22C, 0x10);
    ASSERT_TRUE(WaitWriteReady(m, 0x22C));
    m.Out(0x22C, 0x33);
    // Had a 10h from the loop reached the DSP as a command, it would have taken the 10h above as
    // its sample, and the value would be 10h instead of 33h.
    ASSERT_EQ(sink.bytes.size(), 1u);
    EXPECT_EQ(sink.bytes[0].value, 0x33);
}

TEST(Lpt, DataByteGoesOutAtOnce) {
    MachineConfig config;
    config.lptBases = {0x378, 0x278};
    Machine m(config);
    RecordingSink sink;
    m.SetAudioSink(&sink);
    // The second port of the list is written first, so the order in the sink is that of the writes
    // and not of the ports.
    m.Out(0x278, 0x42);
    m.Out(0x378, 0x99);
    ASSERT_EQ(sink.bytes.size(), 2u);
    EXPECT_EQ(sink.bytes[0].value, 0x42);
    EXPECT_EQ(sink.bytes[1].source, pc::DacSource::Parallel);
    // The data port reads back the last byte written to it.
    EXPECT_EQ(m.In(0x378), 0x99);
}

TEST(SystemPort, AcknowledgePulseKeepsSpeakerBits) {
    Machine m;
    m.Out(0x61, 0x03);
    std::uint8_t v = m.In(0x61);
    // Raises bit 7 and then drops it again, with the other bits as they were read; the pair counts
    // as one acknowledge. The mask 83h below checks that bit 7 is low and both speaker bits are
    // still set.
    m.Out(0x61, std::uint8_t(v | 0x80));
    m.Out(0x61, v);
    EXPECT_EQ(m.In(0x61) & 0x83, 0x03);
    EXPECT_EQ(m.systemPort.AcknowledgeCount(), 1u);
}

TEST(Speaker, GateAndDataChangesReachTheSinkWithTimerState) {
    Machine m;
    RecordingSink sink;
    m.SetAudioSink(&sink);
    // Channel 2, low byte only, mode 0: the single write of 50 below is then a complete count.
    m.Out(0x43, 0x90);
    // Sets bits 0 and 1, the gate and the data, and keeps the rest of the port. The sink may hear
    // of several changes, so the checks look at the last one.
    m.Out(0x61, std::uint8_t(m.In(0x61) | 0x03));
    m.Out(0x42, 50);
    ASSERT_FALSE(sink.speaker.empty());
    const pc::SpeakerState& last = sink.speaker.back();
    EXPECT_TRUE(last.gate);
    EXPECT_TRUE(last.data);
    EXPECT_EQ(last.mode, 0);
    EXPECT_EQ(last.count, 50u);
}

TEST(KeyboardController, CodesArriveInOrderEachRaisingIrq1) {
    Machine m;
    std::vector<std::uint8_t> seen;
    pc::FarPtr handler{0x0200, 0x2000};
    m.InstallRoutine(handler, [&] {
        seen.push_back(m.In(0x60));
        m.Out(0x20, 0x20);
    });
    m.WriteVector(9, handler);
    pc::Tick t = m.Now() + 1000;
    // Two codes fall due on the same tick and must still come singly and in order. They are due
    // 1000 ticks from now, so after 900 nothing may have arrived.
    m.keyboard.Queue(t, 0x1E);
    m.keyboard.Queue(t, 0x9E);
    m.keyboard.Queue(t + 5, 0x01);
    m.Elapse(900);
    EXPECT_TRUE(seen.empty());
    m.Elapse(pc::kPitHz / 100);
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x1E, 0x9E, 0x01}));
    EXPECT_FALSE(m.keyboard.Busy());
}

TEST(Machine, PollOfRetraceJumpsButSeesEveryEdge) {
    Machine m;
    // Wait for ten retrace starts the way a program does; with the jump this
    // takes few reads, and the time still lands on the edges.
    int reads = 0;
    // The first loop leaves a retrace already running and the second waits for the next to start,
    // so each round ends on a new edge. At that point the time since the frame's start must be
    // within the length of a retrace.
    for (int frame = 0; frame < 10; ++frame) {
        while (m.In(0x3DA) & 0x08) ++reads;
        while (!(m.In(0x3DA) & 0x08)) ++reads;
        std::uint64_t f = m.vga.FrameAt(m.Now());
        EXPECT_LE(m.Now() - pc::Vga::FrameStart(f), pc::Vga::kRetraceTicks);
    }
    // Reads that end a loop aren't counted. The limit comes to fewer than 20 repeated reads per
    // frame.
    EXPECT_LT(reads, 200);
}

}  // namespace

namespace {

// A string output is the same as a loop of single outputs: every byte at the
// same virtual time, and the timer interrupts in between at theirs.
TEST(Machine, StringOutputMatchesSingleOutputsAcrossInterrupts) {
    // Runs the same program on a fresh machine each time, so both runs start at the same tick and
    // their times can be compared directly.
    auto run = [](bool asString) {
        Machine m;
        RecordingSink sink;
        m.SetAudioSink(&sink);
        std::vector<pc::Tick> interrupts;
        pc::FarPtr handler{0x0300, 0x2000};
        m.InstallRoutine(handler, [&] {
            interrupts.push_back(m.Now());
            m.Out(0x20, 0x20);
        });
        m.WriteVector(8, handler);
        m.Out(0x43, 0x34);
        // A count of 97 gives an interrupt every 97 ticks, several of them within the output
        // below.
        m.Out(0x40, 97);
        m.Out(0x40, 0);
        std::vector<std::uint8_t> data(700);
        // The values wrap at 256, as in 37 * 7 = 259, stored as 3. Neighbours differ, so a lost or
        // swapped byte shows.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7);
        if (asString) {
            m.OutString(0x378, data.data(), data.size());
        } else {
            for (std::uint8_t b : data) m.Out(0x378, b);
        }
        std::vector<std::pair<pc::Tick, std::uint8_t>> bytes;
        for (const auto& b : sink.bytes) bytes.emplace_back(b.time, b.value);
        return std::make_tuple(bytes, interrupts, m.Now());
    };
    auto single = run(false);
    auto string = run(true);
    EXPECT_EQ(std::get<0>(single), std::get<0>(string));
    EXPECT_EQ(std::get<1>(single), std::get<1>(string));
    EXPECT_EQ(std::get<2>(single), std::get<2>(string));
    // Shows that interrupts did fall inside the string. With one tick for each output, 700 bytes
    // take at least 700 ticks, and 700 / 97 is a little over 7.
    EXPECT_GE(std::get<1>(string).size(), 6u);
}

}  // namespace
