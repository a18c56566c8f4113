/*
 * Plays a module on a fresh rig in two ways and turns each into text that can be compared byte for
 * byte. The trace calls the sequencer directly and writes the engine's state after each tick,
 * while the sound run lets virtual time and the timer interrupt drive playback into a digesting
 * sink. Row observers connect the two: one finds the end of the first pass, the other collects
 * rows to compare with those read back from a trace.
 */
#include "tests/golden/golden_trace.h"

#include <array>
#include <cstdio>
#include <sstream>

#include "engine/module_format.h"
#include "tests/engine/engine_rig.h"

namespace korvan_test {
namespace {

constexpr const char* kFormatLine =
    "# order row tick as each tick leaves them, then for each channel c (0-3) whose fields changed:"
    " cP<period> cV<volume> cS<step>\n";

// Notes the order positions the song enters, so the trace ends where the
// song starts over.
class PassWatcher : public engine::RowObserver {
public:
    // Only the first row tick marks its position, the one the song starts on. Without the flag,
    // the second row of a position would already count as a return to it.
    void RowTick(int orderPosition, int /*row*/, int /*speed*/) override {
        if (!started_) {
            started_ = true;
            Visit(orderPosition);
        }
    }
    void PositionEntered(int orderPosition) override { Visit(orderPosition); }
    // A halt replaces an ending already noted in the same tick, whereas Visit keeps the first one
    // it finds.
    void SequencerHalted() override { end_ = "end: the song halts"; }
    const std::string& End() const { return end_; }

private:
    void Visit(int orderPosition) {
        // The mask keeps the index within the 256 entries.
        auto& seen = visited_[std::size_t(orderPosition & 0xFF)];
        if (seen && end_.empty()) end_ = "end: position " + std::to_string(orderPosition) + " again";
        seen = true;
    }
    std::array<bool, 256> visited_{};
    bool started_ = false;
    std::string end_;
};

class RowList : public engine::RowObserver {
public:
    void RowTick(int orderPosition, int row, int /*speed*/) override { rows.emplace_back(orderPosition, row); }
    void SequencerHalted() override {}
    std::vector<std::pair<int, int>> rows;
};

class DigestSink : public pc::AudioSink {
public:
    void DacByte(pc::Tick, std::uint8_t value, pc::DacSource) override {
        ++count;
        // FNV-1a takes the exclusive or first and multiplies after, wrapping at 64 bits. Each step
        // builds on the last, so the order of the bytes counts as well as their values.
        digest = (digest ^ value) * 0x100000001B3ull;
    }
    void SpeakerChanged(pc::Tick, const pc::SpeakerState&) override {}
    std::uint64_t count = 0;
    std::uint64_t digest = 0xCBF29CE484222325ull;
};

struct ChannelFields {
    // Starting at -1 makes a field that is still 0 count as changed, so the first tick names it
    // too.
    int period = -1, volume = -1, step = -1;
};

void AppendChanged(std::ostringstream& line, int channel, int value, int& previous, char field) {
    if (value == previous) return;
    previous = value;
    line << ' ' << channel << field << value;
}

// A rig on the module's folder with the module loaded; the load's result.
engine::LoadError LoadInto(EngineRig& rig, const std::filesystem::path& module) {
    rig.engine->InitEngine(engine::Engine::kAutoDevice);
    return rig.engine->LoadModule(rig.Name(module.filename().string()), 0);
}

// The engine loads by file name from its DOS directory, so that directory must be the module's own
// folder.
pc::MachineConfig OnFolderOf(const std::filesystem::path& module) {
    pc::MachineConfig config;
    config.dosDirectory = module.parent_path();
    return config;
}

}  // namespace

std::string TraceModule(const std::filesystem::path& module) {
    EngineRig rig(OnFolderOf(module));
    engine::Engine& engine = *rig.engine;
    std::ostringstream out;
    out << "# golden trace of " << module.filename().string() << "\n" << kFormatLine;
    // A refused load is a result too: its code becomes the trace's text and can be pinned like any
    // other.
    if (const engine::LoadError error = LoadInto(rig, module); error != engine::load_error::kNone) {
        out << "load error " << int(error) << "\n";
        return out.str();
    }

    PassWatcher watcher;
    engine.SetRowObserver(&watcher);
    // What StartPlayback does besides hooking the timer; the interrupt would
    // call SequencerTick once every samplesPerTick samples.
    engine.playerState.sequencerHalted = 0;
    std::array<ChannelFields, engine::Engine::kChannels> previous{};
    int ticks = 0;
    // The ending is tested before the next tick, so the tick that ends the pass is still written
    // and counted.
    for (; ticks < kGoldenTickLimit && watcher.End().empty(); ++ticks) {
        engine.SequencerTick();
        const engine::PlayerState& state = engine.playerState;
        std::ostringstream line;
        // rowOffset counts bytes into the pattern; dividing by the size of a row gives the row
        // number.
        line << int(state.orderPosition) << ' ' << state.rowOffset / engine::module_format::kRowBytes << ' '
             << int(state.tick);
        for (int c = 0; c < engine::Engine::kChannels; ++c) {
            const engine::ChannelState& channel = engine.channels[std::size_t(c)];
            const engine::Voice& voice = engine.voices[std::size_t(c)];
            ChannelFields& last = previous[std::size_t(c)];
            AppendChanged(line, c, channel.period, last.period, 'P');
            AppendChanged(line, c, voice.volume, last.volume, 'V');
            AppendChanged(line, c, voice.step, last.step, 'S');
        }
        out << line.str() << '\n';
    }
    // The watcher is destroyed before the rig, which was declared first, so the engine must let go
    // of it here.
    engine.SetRowObserver(nullptr);
    out << (watcher.End().empty() ? "end: the tick limit" : watcher.End()) << " after " << ticks << " ticks\n";
    return out.str();
}

std::vector<std::pair<int, int>> RowTicksOfTrace(const std::string& trace) {
    // A row tick tells the position and row that the tick before it left.
    std::vector<std::pair<int, int>> rows;
    std::pair<int, int> before{0, 0};
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        int order = 0, row = 0, tick = 0;
        // The heading and "end:" lines yield no three numbers and are skipped; channel fields
        // after the numbers are ignored.
        if (std::sscanf(line.c_str(), "%d %d %d", &order, &row, &tick) != 3) continue;
        // Push before updating: for the lines "0 1 1", "0 2 0" the row tick is (0, 1), the place
        // the first line left, not (0, 2).
        if (tick == 0) rows.push_back(before);
        before = {order, row};
    }
    return rows;
}

SoundOfAMinute PlayAMinute(pc::Machine& machine, engine::Engine& engine) {
    SoundOfAMinute sound;
    DigestSink sink;
    RowList rows;
    // Sink and observer go in before playback starts, so that the first byte and the first row are
    // caught.
    machine.SetAudioSink(&sink);
    engine.SetRowObserver(&rows);
    // The machine may have taken timer interrupts before this call, so only the difference belongs
    // to the minute.
    const std::uint64_t interruptsBefore = machine.InterruptCount(0);
    sound.started = engine.StartPlayback();
    machine.Elapse(kGoldenSoundSeconds * pc::kPitHz);
    sound.stopped = engine.StopPlayback();
    sound.sampleInterrupts = machine.InterruptCount(0) - interruptsBefore;
    // Sink and observer are locals, while the machine and engine belong to the caller; both must
    // be detached before returning.
    machine.SetAudioSink(nullptr);
    engine.SetRowObserver(nullptr);
    sound.dacBytes = sink.count;
    sound.digest = sink.digest;
    sound.rows = std::move(rows.rows);
    return sound;
}

std::string SoundLine(const SoundOfAMinute& sound) {
    // Sixteen hex digits and the terminating zero. Padding with zeros keeps the digest the same
    // width for small values.
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(sound.digest));
    return std::to_string(kGoldenSoundSeconds) + " s: " + std::to_string(sound.dacBytes) + " DAC bytes, FNV-1a 64 " +
           digest + "\n";
}

std::string SoundOfModule(const std::filesystem::path& module) {
    EngineRig rig(OnFolderOf(module));
    if (const engine::LoadError error = LoadInto(rig, module); error != engine::load_error::kNone) {
        return "load error " + std::to_string(int(error)) + "\n";
    }
    return SoundLine(PlayAMinute(*rig.machine, *rig.engine));
}

std::filesystem::path GoldenFile(const std::filesystem::path& directory, const std::string& module,
                                 const std::string& extension) {
    const std::filesystem::path name(module);
    // "own/song.mod" with ".trace" gives own/song.trace below the directory. Only the last
    // extension is replaced, so "a.b.mod" becomes a.b.trace.
    return directory / name.parent_path() / (name.stem().string() + extension);
}

}  // namespace korvan_test
