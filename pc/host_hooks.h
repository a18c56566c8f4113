// Observation points a host may attach to a running program. Not part of a
// real PC: they cost no virtual time and change nothing the program sees.
#pragma once

namespace pc {

class HostHooks {
public:
    virtual ~HostHooks() = default;
    // A row tick of a music sequencer: order position, row, speed.
    virtual void RowTick(int /*orderPosition*/, int /*row*/, int /*speed*/) {}
    // The sequencer moved to an order position: the next one, a jump (also
    // to the position playing) or the wrap at the song's end.
    virtual void PositionEntered(int /*orderPosition*/) {}
    // The sequencer stopped for good (a song that does not repeat ended).
    virtual void SequencerHalted() {}
};

}  // namespace pc
