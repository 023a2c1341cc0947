#pragma once
// The settings of a sub-operator, read from its block once and kept until
// the block changes.
//
// While an operator evaluates its graph every consumer asks its sources for
// their output types, socket counts and layouts, and every step asks again,
// so the same parameters would be read from the blocks dozens of times a
// step. A sub-operator instead keeps what it read (`SettingsSnapshot`) and
// drops it when its block announces a change: the block relays every change
// of its values, of their controllers and keys, of wires and of undo as a
// message from the block to its owner, so the owner's handler calls
// Invalidate, and the owner drops it too when it is given another block
// (SetReference; loading builds new objects with new blocks).
//
// A setting read at a time is kept under that time: an animated value
// changes with time without any message, but the value at one time changes
// only with a message. Two times are kept, the least recently used one
// giving way, as an evaluation asks both for the layout at time 0 and for
// the values at the step's time.
template <class T, class Key = int>
class SettingsSnapshot {
public:
    template <class Read>
    T Get(Read&& read, Key key = Key()) {
        ++clock_;
        for (Slot& slot : slots_) {
            if (slot.used != 0 && slot.key == key) {
                slot.used = clock_;
                return slot.value;
            }
        }
        Slot& slot = slots_[0].used <= slots_[1].used ? slots_[0] : slots_[1];
        slot.value = read();
        slot.key = key;
        slot.used = clock_;
        return slot.value;
    }
    // Forgets what was read (the block changed or was replaced).
    void Invalidate() {
        for (Slot& slot : slots_) slot.used = 0;
    }

private:
    struct Slot {
        T value{};
        Key key{};
        unsigned long long used = 0;  // 0: empty; else the clock of the last use
    };
    Slot slots_[2];
    unsigned long long clock_ = 0;
};
