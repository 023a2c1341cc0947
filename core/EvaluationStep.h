#pragma once
// One evaluation step of a Data Operator, as a serial number the graph's
// sub-operators can compare against.
//
// While an operator evaluates its graph nothing edits the graph's settings,
// yet every consumer asks its sources for their output types, socket counts
// and layouts, so the same parameters would be read from the blocks dozens
// of times a step. A sub-operator instead keeps a snapshot of its settings
// tagged with the step's serial (`StepSnapshot`): the first read of a step
// fills it, later reads of the same step return it. Outside a step the serial
// is 0 and every read goes to the blocks, so editing, undo, loading and the
// user interface always see the current values. The snapshot is also dropped
// when its block announces a change, so even an edit made during a step is
// never hidden.
#include <cstdint>

// Opens an evaluation step for its lifetime. Steps may nest (an operator's
// step can bring another system up to date); entering or leaving a nested
// step starts a new serial, so nothing read before it is reused after it.
class EvaluationStep {
public:
    EvaluationStep();
    ~EvaluationStep();
    EvaluationStep(const EvaluationStep&) = delete;
    EvaluationStep& operator=(const EvaluationStep&) = delete;
};

// The serial of the current step, or 0 outside any step.
std::uint64_t CurrentEvaluationStep();

// A value read once per evaluation step, under an optional key (the time the
// settings were read at). Two keys are kept, as a step asks both for the
// layout at time 0 and for the values at the step's time. Outside a step the
// value is read every time.
template <class T, class Key = int>
class StepSnapshot {
public:
    template <class Read>
    T Get(Read&& read, Key key = Key()) {
        const std::uint64_t step = CurrentEvaluationStep();
        if (step == 0) return read();
        for (Slot& slot : slots_)
            if (slot.serial == step && slot.key == key) return slot.value;
        // Replace the older of the two.
        Slot& slot = slots_[0].serial <= slots_[1].serial ? slots_[0] : slots_[1];
        slot.value = read();
        slot.key = key;
        slot.serial = step;
        return slot.value;
    }
    // Forgets the snapshot (its block changed).
    void Invalidate() {
        for (Slot& slot : slots_) slot.serial = 0;
    }

private:
    struct Slot {
        T value{};
        Key key{};
        std::uint64_t serial = 0;
    };
    Slot slots_[2];
};
