#include "pc/event_queue.h"

#include <algorithm>

namespace pc {

// Min-heap on (time, id): ids grow, so equal times keep their insertion order.
bool EventQueue::Later(const Entry& a, const Entry& b) { return a.when != b.when ? a.when > b.when : a.id > b.id; }

std::uint32_t EventQueue::TakeSlot(Callback callback) {
    if (!freeSlots_.empty()) {
        std::uint32_t slot = freeSlots_.back();
        freeSlots_.pop_back();
        callbacks_[slot] = std::move(callback);
        return slot;
    }
    callbacks_.push_back(std::move(callback));
    return std::uint32_t(callbacks_.size() - 1);
}

void EventQueue::Add(Tick when, Callback callback) {
    Sequence id = nextId_++;
    heap_.push_back(Entry{when, id, TakeSlot(std::move(callback))});
    std::push_heap(heap_.begin(), heap_.end(), Later);
    UpdateNext();
}

void EventQueue::StartTimer(Tick first, Tick period, TimerFunction fire, void* context) {
    timerNext_ = first;
    timerPeriod_ = period;
    timerFire_ = fire;
    timerContext_ = context;
    UpdateNext();
}

void EventQueue::StopTimer() {
    timerNext_ = kNever;
    UpdateNext();
}

void EventQueue::RunDue(Tick time) {
    while (nextTime_ <= time) {
        if (timerNext_ <= time && (heap_.empty() || timerNext_ <= heap_.front().when)) {
            Tick when = timerNext_;
            if (when > now_) now_ = when;
            // Rescheduled before it runs, so the callback may stop or restart it.
            timerNext_ = timerPeriod_ ? when + timerPeriod_ : kNever;
            UpdateNext();
            timerFire_(timerContext_, now_);
            continue;
        }
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        Entry entry = heap_.back();
        heap_.pop_back();
        UpdateNext();
        // The callback leaves its slot while it runs: it may add events and
        // so move the slot vector.
        Callback callback = std::move(callbacks_[entry.slot]);
        freeSlots_.push_back(entry.slot);
        if (entry.when > now_) now_ = entry.when;
        callback(now_);
    }
    if (time > now_) now_ = time;
}

}  // namespace pc
