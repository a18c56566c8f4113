// The virtual PC: owns memory, the event queue, the port map and every
// device, and offers the processor-side primitives that program code uses
// (port input/output, interrupt flag, busy loops, vector table access).
//
// Every primitive takes a little virtual time and is a point where pending
// interrupts are delivered when the interrupt flag is set. Program code
// between primitives takes no virtual time. An interrupt runs the native
// routine found at its vector with the interrupt flag clear, to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/audio_sink.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/debug_observer.h"
#include "pc/drive_folder.h"
#include "pc/event_queue.h"
#include "pc/io_map.h"
#include "pc/keyboard_controller.h"
#include "pc/lpt.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/sound_blaster.h"
#include "pc/system_port.h"
#include "pc/types.h"
#include "pc/vga.h"

namespace pc {

struct MachineConfig {
    std::optional<std::uint16_t> soundBlasterBase = 0x220;  // nullopt: no card
    std::vector<std::uint16_t> lptBases = {0x378};          // LPT1, LPT2, ... (at most 4)
    Adapter adapter = Adapter::Vga;
    std::filesystem::path dosDirectory = std::filesystem::current_path();
    // Shown read only on drive C: where the directory lacks them.
    std::vector<ShippedFile> shippedFiles = {};
    // Drive C: itself when given (the two above are then unused); else the
    // folder `dosDirectory` with `shippedFiles`.
    std::shared_ptr<Drive> drive = nullptr;
};

class Machine {
public:
    // Virtual cost of one port access, in PIT ticks (about 0.84 us, an ISA cycle).
    static constexpr Tick kPortTicks = 1;
    // Busy-loop speed: iterations of a LOOP instruction per PIT tick (a 486
    // at about 66 MHz).
    static constexpr std::uint32_t kLoopsPerTick = 8;

    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& Config() const { return config_; }
    Tick Now() const { return events.Now(); }

    // --- processor primitives ---
    // In and Out are the hottest calls of every program: kept inline.
    [[gnu::always_inline]] std::uint8_t In(std::uint16_t port) {
        const Tick now = Step(kPortTicks);
        if (port == io.HotPort(IoMap::Hot::DspWrite)) {
            // Reading the DSP's write port twice alike never jumps the clock:
            // the card is busy for at most one access after a write, so the
            // answer it promises to keep is never further off. Its record
            // can be dropped at once.
            static_assert(SoundBlaster::kBusyTicks <= kPortTicks + 1);
            lastPoll_ = 0;
            return static_cast<SoundBlaster*>(io.HotDevice(IoMap::Hot::DspWrite))->WriteStatus(now);
        }
        const IoMap::Binding& b = io.At(port);
        const std::uint8_t value = b.in(b.device, port);
        if (portObserver_) [[unlikely]]
            portObserver_->PortIn(Now(), port, value);
        // The same read twice in a row is a poll.
        const std::uint32_t poll = kPollValid | std::uint32_t(port) << 8 | value;
        if (poll == lastPoll_) {
            JumpPoll(port);
        } else {
            lastPoll_ = poll;
        }
        return value;
    }
    [[gnu::always_inline]] void Out(std::uint16_t port, std::uint8_t value) {
        const Tick now = Step(kPortTicks);
        lastPoll_ = 0;
        if (port == io.HotPort(IoMap::Hot::DspWrite)) {
            // The card raises no interrupt: nothing to deliver after it.
            static_cast<SoundBlaster*>(io.HotDevice(IoMap::Hot::DspWrite))->Write(now, value);
            return;
        }
        if (port == io.HotPort(IoMap::Hot::PicCommand) && value == Pic::kNonSpecificEoi) {
            pic.EndOfInterrupt();
        } else {
            if (portObserver_) [[unlikely]]
                portObserver_->PortOut(now, port, value);
            const IoMap::Binding& b = io.At(port);
            b.out(b.device, port, value);
        }
        // An unmasked line or an end of interrupt takes effect before the
        // next instruction.
        DeliverInterrupts();
    }
    // OUT DX, AX: low byte to `port`, high byte to `port` + 1.
    void OutWord(std::uint16_t port, std::uint16_t value);
    // REP OUTSB / REP INSB.
    void OutString(std::uint16_t port, const std::uint8_t* data, std::size_t count);
    void InString(std::uint16_t port, std::uint8_t* data, std::size_t count);
    void DisableInterrupts();  // CLI
    void EnableInterrupts();   // STI
    bool InterruptsEnabled() const { return interruptsEnabled_; }
    // A busy loop of `iterations` LOOP instructions; time passes, interrupts
    // are delivered at their own times.
    void Loop(std::uint32_t iterations);
    // Lets `ticks` of virtual time pass (BIOS waits, HLT-style idling).
    void Elapse(Tick ticks);
    // Lets time pass until `time` (no-op when it is in the past).
    void ElapseUntil(Tick time);

    // Memory accesses that are points of delivery (a polled BIOS data area
    // word, the vector table). Bulk data goes through `memory` directly.
    std::uint8_t Peek8(std::uint16_t segment, std::uint16_t offset);
    std::uint16_t Peek16(std::uint16_t segment, std::uint16_t offset);
    void Poke8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
    void Poke16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
    FarPtr ReadVector(std::uint8_t number);
    void WriteVector(std::uint8_t number, FarPtr handler);

    // --- native code ---
    // Places a native routine at a far address (inside the owner's code or
    // the ROM), so that vectors can point at it and chaining works.
    void InstallRoutine(FarPtr address, std::function<void()> body);
    // The same for a plain function of a context pointer: an interrupt
    // handler entered thousands of times a second goes without the
    // std::function call.
    using RoutineFunction = void (*)(void* context);
    void InstallRoutine(FarPtr address, RoutineFunction function, void* context);
    void RemoveRoutine(FarPtr address);
    bool HasRoutine(FarPtr address) const;
    // Far call / jump to the routine at `address` (a chained handler). A
    // vector into nowhere is a MachineFault, as it would crash a real PC.
    void CallRoutine(FarPtr address) {
        // Keyed on segment:offset as given, which needs no linear address;
        // FindRoutine resolves a new one by its linear address.
        const std::uint64_t key = std::uint64_t(address.segment) << 16 | address.offset;
        if (key != cachedRoutineKey_) FindRoutine(address);
        cachedFunction_(cachedContext_);
    }
    // INT n from program code: runs the routine at vector n.
    void SoftwareInterrupt(std::uint8_t number);

    // --- host side ---
    void SetAudioSink(AudioSink* sink) { audioOut_.sink = sink; }
    // The host's debug observer for the program (nullptr: none), set before
    // the program starts. A PortObserver among them is told of every port
    // access from then on.
    DebugObserver* GetDebugObserver() const { return debugObserver_; }
    void SetDebugObserver(DebugObserver* observer);
    AudioSink* GetAudioSink() const { return audioOut_.sink; }
    void RaiseIrq(int line) { pic.Raise(line); }
    // Delivers pending interrupts now if the flag allows (used by devices and
    // the primitives; cheap when nothing is pending).
    void DeliverInterrupts() {
        if (interruptsEnabled_ && pic.HasDeliverable()) Dispatch();
    }
    // Count of hardware interrupts dispatched so far, per line (for tests).
    std::uint64_t InterruptCount(int line) const { return interruptCounts_[line & 7]; }
    SoundBlaster* GetSoundBlaster() { return soundBlaster_.get(); }

    // --- parts, in construction order ---
    Memory memory;
    EventQueue events;
    IoMap io;
    Pic pic;
    Pit pit;
    SystemPort systemPort;
    KeyboardController keyboard;
    Vga vga;
    Bios bios;
    Dos dos;

private:
    // Nothing due on the way: no interrupt can have become deliverable,
    // since every primitive that can make one so (an event, an unmasking
    // write, an end of interrupt, STI, IRET) delivers it before it returns.
    // Returns the new time: later than `ticks` from now when interrupts ran
    // on the way, their own accesses taking time too.
    [[gnu::always_inline]] Tick Step(Tick ticks) {
        const Tick target = events.Now() + ticks;
        if (events.NextTime() <= target) [[unlikely]] {
            ElapseUntil(target);
            return events.Now();
        }
        events.Advance(target);
        return target;
    }
    void Dispatch();
    [[gnu::always_inline]] inline void DispatchOne();
    void RunTimerLane(Tick time);
    std::size_t QuietAccesses(std::size_t count) const;
    void JumpPoll(std::uint16_t port);
    void FindRoutine(FarPtr address);

    MachineConfig config_;
    std::unique_ptr<SoundBlaster> soundBlaster_;
    std::vector<std::unique_ptr<Lpt>> lpts_;
    AudioOut audioOut_;
    DebugObserver* debugObserver_ = nullptr;
    PortObserver* portObserver_ = nullptr;
    bool interruptsEnabled_ = true;
    std::uint32_t loopRemainder_ = 0;
    struct Routine {
        RoutineFunction function = nullptr;
        void* context = nullptr;
        std::unique_ptr<std::function<void()>> body;  // owned, when installed as one
    };
    std::unordered_map<std::uint32_t, Routine> routines_;
    static constexpr std::uint64_t kNoRoutineKey = ~std::uint64_t(0);  // no segment:offset packs to it
    std::uint64_t cachedRoutineKey_ = kNoRoutineKey;
    RoutineFunction cachedFunction_ = nullptr;
    void* cachedContext_ = nullptr;
    std::uint64_t interruptCounts_[8] = {};
    // The last port read, packed as kPollValid | port << 8 | value; 0 when
    // anything else happened since.
    static constexpr std::uint32_t kPollValid = 1u << 24;
    std::uint32_t lastPoll_ = 0;
};

}  // namespace pc
