// Keyframe rotation and scale controllers. Keys are kept sorted by time with
// at most one key per time, so evaluation is a binary search followed by one
// interpolation; an undo record holds the whole (short) key table before and
// after a change.
#include "host/scene/TransformControls.h"
#include "host/object/SceneEdits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/object/ChunkFormat.h"
#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/RemapDir.h"

namespace {

// Save writes these ids and Load matches on them, so a changed number would make Load pass over
// chunks saved before, without an error.
constexpr USHORT kConstantChunk = 0x0100;
constexpr USHORT kKeysChunk = 0x0110;

// memcpy carries the exact bit pattern across, which a pointer cast may not do under the aliasing
// rules; BitsFloat is the way back.
std::uint32_t FloatBits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

float BitsFloat(std::uint32_t u) {
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// The chunk is closed even when the write fails, so begin and end stay paired. A short write
// counts as a failure just as an error code does.
IOResult WriteChunk(ISave* isave, USHORT id, const std::vector<std::uint8_t>& bytes) {
    isave->BeginChunk(id);
    ULONG written = 0;
    IOResult r = isave->Write(bytes.data(), ULONG(bytes.size()), &written);
    isave->EndChunk();
    return r == IO_OK && written == bytes.size() ? IO_OK : IO_ERROR;
}

template <class Traits>
void PutValue(std::uint8_t* at, const typename Traits::Value& v) {
    float f[Traits::kFloats];
    Traits::ToFloats(v, f);
    for (int i = 0; i < Traits::kFloats; ++i) StoreLE32(at + 4 * i, FloatBits(f[i]));
}

// False for a value that is not finite.
template <class Traits>
bool GetValueAt(const std::uint8_t* at, typename Traits::Value& v) {
    float f[Traits::kFloats];
    for (int i = 0; i < Traits::kFloats; ++i) {
        f[i] = BitsFloat(LoadLE32(at + 4 * i));
        // This returns before v is assigned, so a bad float leaves the caller's value as it was.
        if (!std::isfinite(f[i])) return false;
    }
    // Normalising here means that a stored quaternion of four zeros comes back as the identity.
    v = Traits::Normalise(Traits::FromFloats(f));
    return true;
}

// The undo record that Record creates. It puts a whole key table back through Apply, which records
// nothing, so undo and redo add no entries of their own.
template <class Traits>
class KeyTableRestore : public RestoreObj {
public:
    using Ctrl = KeyframeValueControl<Traits>;
    KeyTableRestore(Ctrl* ctrl, typename Ctrl::State before, typename Ctrl::State after)
        : m_ctrl(ctrl), m_life(ctrl->GetLifeToken()), m_before(std::move(before)), m_after(std::move(after)) {}
    void Restore(int) override { Put(m_before); }
    void Redo() override { Put(m_after); }
    // The keys of both tables live outside the object, so sizeof alone would miss them.
    int Size() override {
        return int(sizeof(*this) + (m_before.keys.size() + m_after.keys.size()) * sizeof(typename Ctrl::Key));
    }
    TSTR Description() override { return TSTR(Traits::Name()); }

private:
    void Put(const typename Ctrl::State& s) {
        // m_ctrl is a plain pointer and this record can outlive the controller, so the life token
        // is asked first; once the controller is gone, undo and redo do nothing.
        if (!m_life.Alive()) return;
        m_ctrl->Apply(s);
        m_ctrl->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
    Ctrl* m_ctrl;
    ObjectLifeToken m_life;
    typename Ctrl::State m_before;
    typename Ctrl::State m_after;
};

}  // namespace

// A quaternion of length zero cannot be scaled to unit length, so it becomes the identity.
Quat RotationKeyTraits::Normalise(const Quat& v) {
    Quat q = v;
    if (q.LengthSquared() == 0.0f) return IdentQuat();
    return q.Normalize();
}

Quat RotationKeyTraits::Interpolate(const Quat& a, const Quat& b, float u) { return Slerp(a, b, u).Normalize(); }

Quat RotationKeyTraits::Shift(const Quat& key, const Quat& from, const Quat& to) {
    // The turn that takes `from` to `to`, applied before the key: at t the
    // curve then reads change * from = to, and between keys the arcs turn
    // with it (spherical interpolation commutes with a common turn).
    return Normalise((to * Inverse(from)) * key);
}

template <class Traits>
TimeValue KeyframeValueControl<Traits>::GetKeyTime(int i) {
    // An index out of range gives 0, which is also a possible key time, so callers have to check
    // against NumKeys to tell the two apart.
    return i >= 0 && i < NumKeys() ? m_keys[size_t(i)].time : 0;
}

template <class Traits>
typename Traits::Value KeyframeValueControl<Traits>::Evaluate(TimeValue t, Interval* valid) const {
    Interval iv = FOREVER;
    Value value = m_constant;
    if (!m_keys.empty()) {
        const Key& first = m_keys.front();
        const Key& last = m_keys.back();
        // The two outer tests take every t at or beyond the end keys, so the search below runs
        // only with first.time < t < last.time. That is what guarantees that both the key found
        // and the one before it exist.
        if (t <= first.time) {
            value = first.value;
            iv.Set(TIME_NegInfinity, first.time);
        } else if (t >= last.time) {
            value = last.value;
            iv.Set(last.time, TIME_PosInfinity);
        } else {
            // First key after t; t lies in [a.time, b.time).
            auto next = std::upper_bound(m_keys.begin(), m_keys.end(), t,
                                         [](TimeValue tv, const Key& k) { return tv < k.time; });
            const Key& b = *next;
            const Key& a = *(next - 1);
            // Tested before the equal pair below, so at an inner key the validity is one instant
            // even when the next key holds the same value; the segment that ends here may hold
            // other values.
            if (t == a.time) {
                value = a.value;
                iv.SetInstant(t);
            } else if (a.value == b.value) {
                value = a.value;
                iv.Set(a.time, b.time);
            } else {
                // With keys at 0 and 100, t = 25 gives u = 0.25.
                float u = float(double(t - a.time) / double(b.time - a.time));
                value = Traits::Interpolate(a.value, b.value, u);
                iv.SetInstant(t);
            }
        }
    }
    if (valid) *valid &= iv;
    return value;
}

template <class Traits>
void KeyframeValueControl<Traits>::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
    if (!val) return;
    // For CTRL_RELATIVE val is read as well as written, so it must already hold a proper Value.
    Value v = Evaluate(t, &valid);
    Value* out = static_cast<Value*>(val);
    *out = method == CTRL_RELATIVE ? Traits::Compose(v, *out) : v;
}

// Replaces the state without an undo record or a notification; callers that need either do it
// themselves. The keys passed in must already be sorted with one per time, because Evaluate
// searches them as they stand.
template <class Traits>
void KeyframeValueControl<Traits>::Apply(const State& s) {
    m_constant = s.constant;
    m_keys = s.keys;
}

// Called after a change, with the snapshot taken before it; the current state becomes the redo
// side. When nothing differs there is neither an undo entry nor a notification.
template <class Traits>
void KeyframeValueControl<Traits>::Record(State before) {
    // The sizes are compared first because std::equal reads as many entries from m_keys as
    // `before` has.
    const bool same = before.constant == m_constant && before.keys.size() == m_keys.size() &&
                      std::equal(before.keys.begin(), before.keys.end(), m_keys.begin(),
                                 [](const Key& x, const Key& y) { return x.time == y.time && x.value == y.value; });
    if (same) return;
    if (theHold.Holding()) theHold.Put(new KeyTableRestore<Traits>(this, std::move(before), Snapshot()));
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

template <class Traits>
void KeyframeValueControl<Traits>::SetValue(TimeValue t, void* val, int, GetSetMethod method) {
    if (!val) return;
    NoteSceneEdit();
    Value v = *static_cast<Value*>(val);
    if (method == CTRL_RELATIVE) v = Traits::Compose(Evaluate(t), v);
    v = Traits::Normalise(v);

    State before = Snapshot();
    auto byTime = [](const Key& k, TimeValue tv) { return k.time < tv; };
    auto at = std::lower_bound(m_keys.begin(), m_keys.end(), t, byTime);
    // A key at exactly t is replaced whether or not animate mode is on.
    if (at != m_keys.end() && at->time == t) {
        at->value = v;
    } else if (Animating()) {
        // With constant A and a first key B at t = 50, the table becomes (0, A), (50, B).
        if (m_keys.empty() && t != 0) m_keys.push_back(Key{0, m_constant});
        // The push above may invalidate `at`, so the place is searched again. For t = -50 this
        // puts the new key in front of the one at 0.
        at = std::lower_bound(m_keys.begin(), m_keys.end(), t, byTime);
        m_keys.insert(at, Key{t, v});
    } else if (m_keys.empty()) {
        m_constant = v;
    } else {
        // Has to be read before the loop alters the keys it is computed from. For scale, going
        // from (1, 1, 1) to (2, 1, 1) adds (1, 0, 0) to each key.
        const Value from = Evaluate(t);
        for (Key& k : m_keys) k.value = Traits::Normalise(Traits::Shift(k.value, from, v));
    }
    Record(std::move(before));
}

template <class Traits>
void KeyframeValueControl<Traits>::Copy(Control* from) {
    if (!from || from == this || from->SuperClassID() != SuperClassID()) return;
    State before = Snapshot();
    // Equal class ids are what make the cast to this type valid; another class is only asked for
    // its value through GetValue.
    if (from->ClassID() == ClassID()) {
        auto* other = static_cast<KeyframeValueControl*>(from);
        m_constant = other->m_constant;
        m_keys = other->m_keys;
    } else {
        Value v = Traits::Default();
        Interval iv = FOREVER;
        from->GetValue(0, &v, iv);
        m_keys.clear();
        m_constant = Traits::Normalise(v);
    }
    Record(std::move(before));
}

template <class Traits>
ReferenceTarget* KeyframeValueControl<Traits>::Clone(RemapDir& remap) {
    auto* copy = new KeyframeValueControl;
    copy->m_constant = m_constant;
    copy->m_keys = m_keys;
    BaseClone(this, copy, remap);
    return copy;
}

template <class Traits>
IOResult KeyframeValueControl<Traits>::Save(ISave* isave) {
    if (!isave) return IO_ERROR;
    // A rotation value takes 16 bytes and its key 20; a scale value takes 12 and its key 16. Load
    // computes the same sizes, so both must change together.
    constexpr size_t kValueSize = 4 * Traits::kFloats, kKeySize = 4 + kValueSize;
    std::vector<std::uint8_t> bytes(kValueSize);
    PutValue<Traits>(bytes.data(), m_constant);
    IOResult r = WriteChunk(isave, kConstantChunk, bytes);
    if (r != IO_OK || m_keys.empty()) return r;
    bytes.assign(m_keys.size() * kKeySize, 0);
    for (size_t i = 0; i < m_keys.size(); ++i) {
        StoreLE32(&bytes[i * kKeySize], std::uint32_t(m_keys[i].time));
        PutValue<Traits>(&bytes[i * kKeySize + 4], m_keys[i].value);
    }
    return WriteChunk(isave, kKeysChunk, bytes);
}

template <class Traits>
IOResult KeyframeValueControl<Traits>::Load(ILoad* iload) {
    if (!iload) return IO_ERROR;
    constexpr ULONG kValueSize = 4 * Traits::kFloats, kKeySize = 4 + kValueSize;
    // Chunks are read into a copy that is applied only after the last one has closed well. A chunk
    // kind that does not appear keeps the current content, and unknown ids are just closed.
    State loaded = Snapshot();
    for (;;) {
        IOResult open = iload->OpenChunk();
        if (open == IO_END) break;
        if (open != IO_OK) return IO_ERROR;
        const ULONG length = iload->CurChunkLength();
        bool ok = true;
        if (iload->CurChunkID() == kConstantChunk) {
            std::uint8_t word[kValueSize];
            ULONG got = 0;
            ok = length == kValueSize && iload->Read(word, kValueSize, &got) == IO_OK && got == kValueSize &&
                 GetValueAt<Traits>(word, loaded.constant);
        } else if (iload->CurChunkID() == kKeysChunk) {
            // The count comes from the chunk's own length, so it cannot ask for
            // more than the data holds; a ragged tail is an error.
            ok = length % kKeySize == 0;
            std::vector<std::uint8_t> bytes(ok ? length : 0);
            ULONG got = 0;
            ok = ok && (bytes.empty() || (iload->Read(bytes.data(), length, &got) == IO_OK && got == length));
            std::vector<Key> keys;
            keys.reserve(bytes.size() / kKeySize);
            for (size_t at = 0; ok && at < bytes.size(); at += kKeySize) {
                // The time goes back through int32 so that negative times survive their storage as
                // unsigned words.
                Key k{TimeValue(std::int32_t(LoadLE32(&bytes[at]))), Traits::Default()};
                ok = GetValueAt<Traits>(&bytes[at + 4], k.value);
                keys.push_back(k);
            }
            // The sort must be stable: keys of equal time stay in file order, which lets the loop
            // below keep the later one by overwriting.
            std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
            loaded.keys.clear();
            for (const Key& k : keys) {
                if (!loaded.keys.empty() && loaded.keys.back().time == k.time)
                    loaded.keys.back() = k;
                else
                    loaded.keys.push_back(k);
            }
        }
        // CloseChunk comes first in the test, so the chunk is closed even when its content was
        // bad.
        if (iload->CloseChunk() != IO_OK || !ok) return IO_ERROR;
    }
    Apply(loaded);
    return IO_OK;
}

// The member bodies live in this file and the header declares these two instantiations extern, so
// a further traits type needs its own line here.
template class KeyframeValueControl<RotationKeyTraits>;
template class KeyframeValueControl<ScaleKeyTraits>;
