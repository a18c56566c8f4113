// The one queue of timed events of the machine (timer outputs, retrace edges,
// key arrivals, host captures). Events with the same time run in the order
// they were added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/types.h"

namespace pc {

class EventQueue {
public:
    using Callback = std::function<void(Tick when)>;

    Tick Now() const { return now_; }
    // Time of the earliest pending event, kNever when there is none.
    Tick NextTime() const { return nextTime_; }

    // Adds an event; a time in the past runs at the next RunUntil.
    void Add(Tick when, Callback callback);
    // The machine's one hot periodic source (the timer's IRQ0 channel) lives
    // beside the heap: `fire(context, when)` runs at `first` and then every
    // `period` ticks, before heap events of the same time; StopTimer ends it.
    using TimerFunction = void (*)(void* context, Tick when);
    void StartTimer(Tick first, Tick period, TimerFunction fire, void* context);
    void StopTimer();
    Tick TimerNext() const { return timerNext_; }
    Tick TimerPeriod() const { return timerPeriod_; }
    // A periodic timer's firing, when it is due at or before `time` and no
    // other event shares its time or comes before it: moves the clock to it
    // and re-arms the timer one period on, without calling its function (a
    // caller that knows what the firing does does it itself). Nothing is
    // then due at the new time: the heap's first event is later and the
    // timer a period on.
    [[gnu::always_inline]] bool TakePeriodicTimer(Tick time) {
        const Tick when = timerNext_;
        // An overdue timer (behind the clock) is left to RunTimerAlone.
        if (when > time || when >= heapNext_ || when < now_ || timerPeriod_ == 0) return false;
        now_ = when;
        timerNext_ = when + timerPeriod_;
        nextTime_ = heapNext_ < timerNext_ ? heapNext_ : timerNext_;
        return true;
    }
    // Runs every event due at or before `time` in time order (Now() is each
    // event's own time while it runs), then sets Now() to `time`.
    void RunUntil(Tick time) {
        if (nextTime_ > time) {
            if (time > now_) now_ = time;
            return;
        }
        RunDue(time);
    }
    // Moves the clock to `time`, which nothing is due at or before (the
    // caller has checked NextTime()).
    void Advance(Tick time) { now_ = time; }
    // The timer when it is the next event due at or before `time` and no
    // other event shares its time: runs it (and anything it makes due by
    // its own time) and returns true. The machine's waits run the periodic
    // timer interrupt through this, one firing after the other.
    bool RunTimerAlone(Tick time) {
        return RunTimerAlone(time, [this](Tick when) { timerFire_(timerContext_, when); });
    }
    // The same with the timer's function given by a caller that knows it
    // (`TimerFunctionIs`), so that it can be inlined.
    template <class Fire>
    [[gnu::always_inline]] bool RunTimerAlone(Tick time, Fire&& fire) {
        const Tick when = timerNext_;
        if (when > time || when >= heapNext_) return false;
        if (when > now_) now_ = when;
        timerNext_ = timerPeriod_ ? when + timerPeriod_ : kNever;
        nextTime_ = heapNext_ < timerNext_ ? heapNext_ : timerNext_;
        fire(now_);
        if (nextTime_ <= now_) RunDue(now_);
        return true;
    }
    bool TimerFunctionIs(TimerFunction fire, const void* context) const {
        return timerFire_ == fire && timerContext_ == context;
    }

private:
    using Sequence = std::uint64_t;  // order of adding, for events of the same time
    struct Entry {
        Tick when;
        Sequence id;
        std::uint32_t slot;  // index into callbacks_
    };
    static bool Later(const Entry& a, const Entry& b);
    void RunDue(Tick time);
    std::uint32_t TakeSlot(Callback callback);
    void UpdateNext() {
        heapNext_ = heap_.empty() ? kNever : heap_.front().when;
        nextTime_ = heapNext_ < timerNext_ ? heapNext_ : timerNext_;
    }
    Tick nextTime_ = kNever;
    Tick heapNext_ = kNever;
    Tick timerNext_ = kNever;
    Tick timerPeriod_ = 0;
    TimerFunction timerFire_ = nullptr;
    void* timerContext_ = nullptr;
    std::vector<Entry> heap_;
    std::vector<Callback> callbacks_;
    std::vector<std::uint32_t> freeSlots_;
    Tick now_ = 0;
    Sequence nextId_ = 1;
};

}  // namespace pc
