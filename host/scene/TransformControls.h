// Keyframe controllers for the rotation and the scale of a node's transform.
//
// Both follow the default float controller's rules (host/object/Control.h):
// without keys they hold one constant; with animate mode on, SetValue sets a
// key at t (the first key set at a time other than 0 also gets a key at 0
// holding the former constant, so the value before it does not jump); with
// animate mode off it replaces a key at exactly t, or moves the whole curve by
// the change. At a key time the value is the key's own; before the first and
// after the last key it holds that key; between keys the rotation turns along
// the shorter arc (spherical interpolation) and the scale is linear.
// GetValue narrows the caller's validity exactly like the float keys: an
// instant between differing keys, the whole segment between equal keys, and
// open-ended before the first and after the last key. Changes made while the
// hold is holding can be undone; Clone copies the keys; Save and Load keep
// them.
//
// Value types: the rotation controller reads and writes a Quat (normalised
// on the way in), the scale controller a Point3 of factors along the node's
// local axes (a negative factor mirrors).
#pragma once

#include <vector>

#include "host/math/Math.h"
#include "host/object/Control.h"

constexpr SClass_ID CTRL_ROTATION_CLASS_ID = 0x900C;
constexpr SClass_ID CTRL_SCALE_CLASS_ID = 0x900D;
constexpr Class_ID ROTATION_KEYS_CLASS_ID(0x7a617604, 0x3);
constexpr Class_ID SCALE_KEYS_CLASS_ID(0x7a617604, 0x4);

// What differs between the rotation and the scale keys.
struct RotationKeyTraits {
    using Value = Quat;
    static constexpr SClass_ID kSuperClassID = CTRL_ROTATION_CLASS_ID;
    static constexpr Class_ID ClassID() { return ROTATION_KEYS_CLASS_ID; }
    static constexpr int kFloats = 4;
    static const char* Name() { return "Rotation Keys"; }
    static Value Default() { return IdentQuat(); }
    static Value Normalise(const Value& v);
    static Value Interpolate(const Value& a, const Value& b, float u);
    // `change` applied after `base` (relative get and set).
    static Value Compose(const Value& base, const Value& change) { return base * change; }
    // Moves a key so that the curve's value at t turns from `from` to `to`.
    static Value Shift(const Value& key, const Value& from, const Value& to);
    static void ToFloats(const Value& v, float* f) { f[0] = v.x, f[1] = v.y, f[2] = v.z, f[3] = v.w; }
    static Value FromFloats(const float* f) { return Quat(f[0], f[1], f[2], f[3]); }
};

struct ScaleKeyTraits {
    using Value = Point3;
    static constexpr SClass_ID kSuperClassID = CTRL_SCALE_CLASS_ID;
    static constexpr Class_ID ClassID() { return SCALE_KEYS_CLASS_ID; }
    static constexpr int kFloats = 3;
    static const char* Name() { return "Scale Keys"; }
    static Value Default() { return Point3(1, 1, 1); }
    static Value Normalise(const Value& v) { return v; }
    static Value Interpolate(const Value& a, const Value& b, float u) { return a + (b - a) * u; }
    static Value Compose(const Value& base, const Value& change) { return base * change; }
    // Like the position keys, the curve moves by the difference.
    static Value Shift(const Value& key, const Value& from, const Value& to) { return key + (to - from); }
    static void ToFloats(const Value& v, float* f) { f[0] = v.x, f[1] = v.y, f[2] = v.z; }
    static Value FromFloats(const float* f) { return Point3(f[0], f[1], f[2]); }
};

template <class Traits>
class KeyframeValueControl : public Control {
public:
    using Value = typename Traits::Value;
    struct Key {
        TimeValue time;
        Value value;
    };

    Class_ID ClassID() override { return Traits::ClassID(); }
    SClass_ID SuperClassID() override { return Traits::kSuperClassID; }
    void GetClassName(TSTR& s) override { s = Traits::Name(); }
    BOOL IsAnimated() override { return m_keys.empty() ? FALSE : TRUE; }
    BOOL IsKeyable() override { return TRUE; }
    int NumKeys() override { return static_cast<int>(m_keys.size()); }
    TimeValue GetKeyTime(int i) override;

    // `val` points at a Value. CTRL_RELATIVE composes: the controller's value
    // first, then the one given.
    void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    // Copies the keys of a controller of the same class; of any other
    // controller of the same super class, its value at time 0.
    void Copy(Control* from) override;

    ReferenceTarget* Clone(RemapDir& remap) override;
    // Chunks: 0x0100 the constant (kFloats floats), 0x0110 the keys (int32
    // time, kFloats floats each), little-endian. A length that does not fit,
    // or a value that is not finite, fails the load and keeps what was there.
    // Keys read back are sorted with one key per time (the later one wins).
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    Value Evaluate(TimeValue t, Interval* valid = nullptr) const;
    const std::vector<Key>& Keys() const { return m_keys; }

    struct State {
        Value constant;
        std::vector<Key> keys;
    };
    void Apply(const State& s);

private:
    State Snapshot() const { return State{m_constant, m_keys}; }
    void Record(State before);

    Value m_constant = Traits::Default();
    std::vector<Key> m_keys;  // sorted by time, one key per time
};

extern template class KeyframeValueControl<RotationKeyTraits>;
extern template class KeyframeValueControl<ScaleKeyTraits>;

using KeyframeRotationControl = KeyframeValueControl<RotationKeyTraits>;
using KeyframeScaleControl = KeyframeValueControl<ScaleKeyTraits>;
