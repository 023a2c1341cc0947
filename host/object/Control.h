// Controllers: reference targets that answer a value at a time, and the
// global animate mode.
//
// GetValue(t, &v, valid) writes the value at t and narrows `valid` to the
// interval around t in which the value stays what it is, so a caller that
// started from FOREVER re-reads only when its time leaves the interval.
// SetValue changes the value and tells the dependents (REFMSG_CHANGE, all
// parts, for all time).
//
// The default float and bool controllers are keyframe controllers. Without
// keys they hold one constant value. With animate mode off, SetValue replaces
// a key at exactly t, else moves the whole curve by the change; with animate
// mode on it creates or replaces the key at t (the first key set at a time
// other than 0 also gets a key at 0 holding the former constant, so the value
// before it does not jump). The value at a key time is the key's exact value;
// between keys the float controller interpolates linearly and the bool
// controller holds the earlier key. IsAnimated answers 1 exactly when there
// are keys. Changes made while the hold is holding can be undone.
#pragma once

#include <vector>

#include "host/object/ReferenceTarget.h"

enum GetSetMethod { CTRL_ABSOLUTE, CTRL_RELATIVE };

class Control : public ReferenceTarget {
public:
    // `val` points at the value type of the controller (float for float and
    // bool controllers).
    virtual void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) = 0;
    virtual void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) = 0;

    // Copies the animation of another controller of the same value type.
    virtual void Copy(Control* from) { (void)from; }

    virtual BOOL IsKeyable() { return FALSE; }
    virtual int NumKeys() { return 0; }
    virtual TimeValue GetKeyTime(int i) { (void)i; return 0; }
    virtual BOOL IsLeaf() { return TRUE; }

    // A copy of this controller through a remap directory (a fresh one when
    // none is given).
    Control* CloneControl(RemapDir* remap = nullptr);
};

// The keyframe controller behind the default float and bool controllers.
class KeyframeFloatControl : public Control {
public:
    enum class Interpolation { Linear, Step };
    struct Key {
        TimeValue time;
        float value;
    };

    explicit KeyframeFloatControl(Interpolation interpolation = Interpolation::Linear);

    void GetClassName(TSTR& s) override;
    Class_ID ClassID() override;
    SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
    BOOL IsAnimated() override { return m_keys.empty() ? FALSE : TRUE; }

    void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    void Copy(Control* from) override;

    BOOL IsKeyable() override { return TRUE; }
    int NumKeys() override { return static_cast<int>(m_keys.size()); }
    TimeValue GetKeyTime(int i) override;

    ReferenceTarget* Clone(RemapDir& remap) override;
    // Chunks: 0x0100 the constant (float), 0x0110 the keys ((int32 time,
    // float value) pairs). Keys read back are sorted with one key per time.
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // Direct access for the host and tests.
    float Evaluate(TimeValue t, Interval* valid = nullptr) const;
    const std::vector<Key>& Keys() const { return m_keys; }
    Interpolation GetInterpolation() const { return m_interpolation; }
    bool IsBool() const { return m_interpolation == Interpolation::Step; }

private:
    friend class KeyframeStateRestore;
    struct State {
        float constant;
        std::vector<Key> keys;
    };
    State Snapshot() const { return State{m_constant, m_keys}; }
    void Apply(const State& s);
    float Normalise(float v) const;

    Interpolation m_interpolation;
    float m_constant = 0.0f;
    std::vector<Key> m_keys;  // sorted by time, one key per time
};

// Class ids of the default controllers (registered by the host).
constexpr Class_ID kKeyframeFloatControlClassID(0x7a617601, 0x00000001);
constexpr Class_ID kKeyframeBoolControlClassID(0x7a617601, 0x00000002);

class ClassDesc;
// The descriptors of the two default controllers (private classes of super
// class CTRL_FLOAT_CLASS_ID), so files that name them can create them.
ClassDesc* GetKeyframeFloatControlDesc();
ClassDesc* GetKeyframeBoolControlDesc();
// Files both descriptors in the host's class directory (once; later calls do
// nothing). The host calls it at start-up, before any file is read.
void RegisterControllerClasses();

Control* NewDefaultFloatController();
Control* NewDefaultBoolController();

// Animate mode: while on, controller SetValue sets keys.
BOOL Animating();
void AnimateOn();
void AnimateOff();
// Sets the mode and answers the former one.
BOOL SetAnimateMode(BOOL on);

// Turns animate mode on for the guard's lifetime and back as it was.
class AnimateOnGuard {
public:
    AnimateOnGuard() : m_was(SetAnimateMode(TRUE)) {}
    ~AnimateOnGuard() { SetAnimateMode(m_was); }
    AnimateOnGuard(const AnimateOnGuard&) = delete;
    AnimateOnGuard& operator=(const AnimateOnGuard&) = delete;

private:
    BOOL m_was;
};
