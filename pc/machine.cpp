#include "pc/machine.h"

#include <cstdio>
#include <string>

namespace pc {

namespace {
std::string Hex4(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}
}  // namespace

Machine::Machine(MachineConfig config)
    : pic(io),
      pit(events, pic, systemPort, audioOut_, io),
      systemPort(*this, io),
      keyboard(*this, io),
      vga(*this, io, config.adapter),
      bios(*this),
      dos(*this, config.drive ? config.drive : std::make_shared<FolderDrive>(config.dosDirectory, config.shippedFiles)),
      config_(std::move(config)) {
    if (config_.soundBlasterBase) {
        soundBlaster_ = std::make_unique<SoundBlaster>(events, audioOut_, io, *config_.soundBlasterBase);
    }
    for (std::size_t i = 0; i < config_.lptBases.size() && i < 4; ++i) {
        std::uint16_t base = config_.lptBases[i];
        lpts_.push_back(base ? std::make_unique<Lpt>(events, audioOut_, io, base) : nullptr);
    }
    bios.PowerOn();
}

Machine::~Machine() = default;

void Machine::SetDebugObserver(DebugObserver* observer) {
    debugObserver_ = observer;
    portObserver_ = dynamic_cast<PortObserver*>(observer);
    // Every access through the handlers, where the observer hears of it.
    io.SuspendHot(portObserver_ != nullptr);
}

void Machine::JumpPoll(std::uint16_t port) {
    // The same status read twice in a row: the program is polling. Jump to
    // the moment the answer can change, which is what the polling loop would
    // have spent its time on. Interrupts on the way run at their own times
    // inside ElapseUntil; a device promises that only time changes the
    // answer, not them.
    const PortDevice* device = io.Device(port);
    if (!device) return;
    Tick until = device->StableUntil(port, Now());
    if (until > Now() + kPortTicks) ElapseUntil(until - kPortTicks);
}

void Machine::OutWord(std::uint16_t port, std::uint16_t value) {
    Out(port, std::uint8_t(value));
    Out(std::uint16_t(port + 1), std::uint8_t(value >> 8));
}

// How many accesses of a string can run before the next event is due: access
// i happens after its own port time, so all with Now() + (i + 1) * cost below
// the event's time go as one block.
std::size_t Machine::QuietAccesses(std::size_t count) const {
    Tick next = events.NextTime();
    if (next == kNever) return count;
    if (next <= Now() + kPortTicks) return 0;
    Tick room = (next - Now() - 1) / kPortTicks;
    return room < count ? std::size_t(room) : count;
}

void Machine::OutString(std::uint16_t port, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        std::size_t quiet = portObserver_ ? 0 : QuietAccesses(count);
        if (quiet == 0) {
            Out(port, *data++);
            --count;
            continue;
        }
        // Nothing can interrupt these: only the clock moves between them.
        PortDevice* device = io.Device(port);
        if (device && device->TakesBlocks(port)) {
            events.RunUntil(Now() + quiet * kPortTicks);
            device->OutBlock(port, data, quiet);
        } else {
            for (std::size_t i = 0; i < quiet; ++i) {
                events.RunUntil(Now() + kPortTicks);
                if (device) device->Out(port, data[i]);
            }
        }
        data += quiet;
        count -= quiet;
        lastPoll_ = 0;
        DeliverInterrupts();
    }
}

void Machine::InString(std::uint16_t port, std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        std::size_t quiet = portObserver_ ? 0 : QuietAccesses(count);
        if (quiet == 0) {
            Step(kPortTicks);
            const std::uint8_t value = io.In(port);
            if (portObserver_) portObserver_->PortIn(Now(), port, value);
            *data++ = value;
            --count;
            continue;
        }
        PortDevice* device = io.Device(port);
        if (device && device->TakesBlocks(port)) {
            events.RunUntil(Now() + quiet * kPortTicks);
            device->InBlock(port, data, quiet);
        } else {
            for (std::size_t i = 0; i < quiet; ++i) {
                events.RunUntil(Now() + kPortTicks);
                data[i] = device ? device->In(port) : std::uint8_t(0xFF);
            }
        }
        data += quiet;
        count -= quiet;
    }
    lastPoll_ = 0;
}

void Machine::DisableInterrupts() {
    lastPoll_ = 0;
    interruptsEnabled_ = false;
}

void Machine::EnableInterrupts() {
    lastPoll_ = 0;
    interruptsEnabled_ = true;
    DeliverInterrupts();
}

void Machine::Loop(std::uint32_t iterations) {
    lastPoll_ = 0;
    std::uint64_t total = std::uint64_t(loopRemainder_) + iterations;
    loopRemainder_ = std::uint32_t(total % kLoopsPerTick);
    Elapse(total / kLoopsPerTick);
}

void Machine::Elapse(Tick ticks) { ElapseUntil(Now() + ticks); }

// Takes the highest-priority deliverable interrupt and runs its handler.
inline void Machine::DispatchOne() {
    const int line = pic.Acknowledge();
    ++interruptCounts_[line];
    const FarPtr vector = memory.ReadVector(std::uint8_t(Pic::kVectorBase + line));
    // The interrupted code goes on with the poll it was in: keep its
    // record across the handler, which polls ports of its own.
    const std::uint32_t poll = lastPoll_;
    lastPoll_ = 0;
    interruptsEnabled_ = false;
    CallRoutine(vector);
    interruptsEnabled_ = true;  // IRET: interrupts were enabled when it was taken
    lastPoll_ = poll;
}

// The timer lane: the periodic IRQ0 into its handler while nothing else goes
// on, firing after firing. In that state a firing is always the same: the
// clock moves to it and the timer re-arms one period on (nothing else is
// due, so no event runs), the timer stamps it, IRQ0 is raised and at once
// acknowledged (no line is pending or in service, IRQ0 is open: it goes
// straight into service), and the handler runs with interrupts off. The lane
// does just that, and leaves for the general path the moment the state is
// any other: interrupts off, a line pending, masked or left in service by the
// handler, a new count waiting, an event due, a port observer listening.
// The poll record stays clear: nothing between the firings polls.
void Machine::RunTimerLane(Tick time) {
    if (portObserver_) return;
    for (;;) {
        if (!interruptsEnabled_ || !pic.TimerLaneOpen() || !pit.Channel0Steady(events.TimerPeriod())) return;
        if (!events.TakePeriodicTimer(time)) return;
        pit.StampChannel0(events.Now());
        pic.EnterTimerInterrupt();
        ++interruptCounts_[0];
        const FarPtr vector = memory.ReadVector(Pic::kVectorBase);
        interruptsEnabled_ = false;
        CallRoutine(vector);
        interruptsEnabled_ = true;  // IRET
        lastPoll_ = 0;
        while (interruptsEnabled_ && pic.HasDeliverable()) DispatchOne();
    }
}

void Machine::ElapseUntil(Tick time) {
    lastPoll_ = 0;
    for (;;) {
        // The periodic timer interrupt, firing after firing, while nothing
        // else is due: in the lane while it holds, else one firing at a time.
        if (events.TimerFunctionIs(Pit::FireChannel0, &pit)) {
            for (;;) {
                RunTimerLane(time);
                if (!events.RunTimerAlone(time, [this](Tick when) { pit.Channel0Fired(when); })) break;
                while (interruptsEnabled_ && pic.HasDeliverable()) DispatchOne();
            }
        } else {
            while (events.RunTimerAlone(time)) DeliverInterrupts();
        }
        Tick next = events.NextTime();
        if (next > time) break;
        events.RunUntil(next);
        DeliverInterrupts();
    }
    events.RunUntil(time);
    DeliverInterrupts();
}

std::uint8_t Machine::Peek8(std::uint16_t segment, std::uint16_t offset) {
    Step(1);
    lastPoll_ = 0;
    return memory.Read8(segment, offset);
}

std::uint16_t Machine::Peek16(std::uint16_t segment, std::uint16_t offset) {
    Step(1);
    lastPoll_ = 0;
    return memory.Read16(segment, offset);
}

void Machine::Poke8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    Step(1);
    lastPoll_ = 0;
    memory.Write8(segment, offset, value);
}

void Machine::Poke16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    Step(1);
    lastPoll_ = 0;
    memory.Write16(segment, offset, value);
}

FarPtr Machine::ReadVector(std::uint8_t number) {
    Step(1);
    lastPoll_ = 0;
    return memory.ReadVector(number);
}

void Machine::WriteVector(std::uint8_t number, FarPtr handler) {
    Step(1);
    lastPoll_ = 0;
    memory.WriteFar(0, std::uint16_t(number * 4), handler);
}

void Machine::InstallRoutine(FarPtr address, std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    void* context = owned.get();
    routines_[address.Linear()] =
        Routine{[](void* function) { (*static_cast<std::function<void()>*>(function))(); }, context, std::move(owned)};
    cachedRoutineKey_ = kNoRoutineKey;
    cachedFunction_ = nullptr;
}

void Machine::InstallRoutine(FarPtr address, RoutineFunction function, void* context) {
    routines_[address.Linear()] = Routine{function, context, nullptr};
    cachedRoutineKey_ = kNoRoutineKey;
    cachedFunction_ = nullptr;
}

void Machine::RemoveRoutine(FarPtr address) {
    routines_.erase(address.Linear());
    cachedRoutineKey_ = kNoRoutineKey;
    cachedFunction_ = nullptr;
}

bool Machine::HasRoutine(FarPtr address) const { return routines_.count(address.Linear()) != 0; }

// Looks the routine up and makes it the cached one (the IRQ0 handler is
// entered 12000 times a second).
void Machine::FindRoutine(FarPtr address) {
    auto it = routines_.find(address.Linear());
    if (it == routines_.end()) {
        throw MachineFault("jump to " + Hex4(address.segment) + ":" + Hex4(address.offset) +
                           ", where there is no code");
    }
    cachedRoutineKey_ = std::uint64_t(address.segment) << 16 | address.offset;
    cachedFunction_ = it->second.function;
    cachedContext_ = it->second.context;
}

void Machine::SoftwareInterrupt(std::uint8_t number) {
    FarPtr vector = ReadVector(number);
    bool saved = interruptsEnabled_;
    interruptsEnabled_ = false;  // INT clears IF; IRET gives the old flags back
    CallRoutine(vector);
    interruptsEnabled_ = saved;
    DeliverInterrupts();
}

void Machine::Dispatch() {
    while (interruptsEnabled_ && pic.HasDeliverable()) DispatchOne();
}

}  // namespace pc
