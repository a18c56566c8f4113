#include "pc/event_queue.h"

#include <algorithm>

namespace pc {

// Min-heap on (time, id): ids grow, so equal times keep their insertion order.
bool EventQueue::Later(const Entry& a, const Entry& b) {
    return a.when != b.when ? a.when > b.when : a.id > b.id;
}

EventQueue::EventId EventQueue::Add(Tick when, Callback callback) {
    EventId id = nextId_++;
    heap_.push_back(Entry{when, id, std::move(callback)});
    std::push_heap(heap_.begin(), heap_.end(), Later);
    return id;
}

void EventQueue::Cancel(EventId id) {
    for (const Entry& e : heap_) {
        if (e.id == id) {
            cancelled_.push_back(id);
            return;
        }
    }
}

void EventQueue::RunDue(Tick time) {
    while (!heap_.empty() && heap_.front().when <= time) {
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        Entry entry = std::move(heap_.back());
        heap_.pop_back();
        if (!cancelled_.empty()) {
            auto it = std::find(cancelled_.begin(), cancelled_.end(), entry.id);
            if (it != cancelled_.end()) {
                cancelled_.erase(it);
                continue;
            }
        }
        if (entry.when > now_) now_ = entry.when;
        entry.callback(now_);
    }
    if (time > now_) now_ = time;
}

}  // namespace pc
