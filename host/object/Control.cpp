// Controllers: the keyframe controller behind the default float and bool
// controllers, and the global animate mode.
//
// Keys are kept sorted by time with at most one key per time, so evaluation
// is a binary search followed by one interpolation.
#include "host/object/Control.h"
#include "host/object/SceneEdits.h"

#include <algorithm>

#include <cstring>

#include "host/object/ChunkFormat.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/RemapDir.h"

namespace {

// Turns a time into a float or bool value from a constant and a sorted key table. Evaluate is the
// read path behind GetValue. SetValue and Copy take a snapshot, edit the state, hand a
// KeyframeStateRestore to the hold if it is holding, and notify the dependents; undo and redo come
// back through that record. Save and Load carry the constant and the keys in separate chunks. The
// flag below is shared by the whole program and decides whether SetValue may add keys.
bool gAnimating = false;

}  // namespace

// Undo record of a keyframe controller change: the whole key table before and
// after (tables are short).
class KeyframeStateRestore : public RestoreObj {
public:
    KeyframeStateRestore(KeyframeFloatControl* ctrl, KeyframeFloatControl::State before,
                         KeyframeFloatControl::State after)
        : m_ctrl(ctrl), m_life(ctrl->GetLifeToken()), m_before(std::move(before)), m_after(std::move(after)) {}
    void Restore(int) override { Apply(m_before); }
    void Redo() override { Apply(m_after); }
    // Counts 8 bytes a key, 4 for the time and 4 for the value: 2 keys before and 3 after add 40.
    int Size() override { return int(sizeof(*this) + (m_before.keys.size() + m_after.keys.size()) * 8); }
    TSTR Description() override { return TSTR("Controller Keys"); }

private:
    void Apply(const KeyframeFloatControl::State& s) {
        // The token is tested before m_ctrl is touched; once the controller is gone, undo and redo
        // do nothing.
        if (!m_life.Alive()) return;
        m_ctrl->Apply(s);
        // The controller's own Apply only assigns the state, so dependents learn of the undone
        // change from this message.
        m_ctrl->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
    KeyframeFloatControl* m_ctrl;
    ObjectLifeToken m_life;
    KeyframeFloatControl::State m_before;
    KeyframeFloatControl::State m_after;
};

Control* Control::CloneControl(RemapDir* remap) {
    // With a caller's remap the clone joins that larger copy, and backpatching is left to the
    // caller. A local remap is backpatched below before the clone is returned.
    if (remap) return static_cast<Control*>(remap->CloneRef(this));
    DefaultRemapDir own;
    auto* clone = static_cast<Control*>(own.CloneRef(this));
    own.Backpatch();
    return clone;
}

KeyframeFloatControl::KeyframeFloatControl(Interpolation interpolation) : m_interpolation(interpolation) {}

void KeyframeFloatControl::GetClassName(TSTR& s) { s = IsBool() ? "Boolean Keys" : "Float Keys"; }

Class_ID KeyframeFloatControl::ClassID() {
    return IsBool() ? kKeyframeBoolControlClassID : kKeyframeFloatControlClassID;
}

TimeValue KeyframeFloatControl::GetKeyTime(int i) {
    // An index out of range answers 0, which is also a possible key time, so callers should check
    // NumKeys first.
    if (i < 0 || i >= NumKeys()) return 0;
    return m_keys[size_t(i)].time;
}

float KeyframeFloatControl::Normalise(float v) const {
    // A bool controller holds just 0 and 1: an input of 0.3 or -2 becomes 1.
    if (IsBool()) return v != 0.0f ? 1.0f : 0.0f;
    return v;
}

// Finds the value at t and the interval over which that answer stays the same. Before the first
// key and after the last, the end value is held. For a linear controller with value 0 at time 0
// and 10 at time 100, t = 25 gives u = 0.25 and the value 2.5, valid at 25 alone.
float KeyframeFloatControl::Evaluate(TimeValue t, Interval* valid) const {
    Interval iv = FOREVER;
    float value = m_constant;
    if (!m_keys.empty()) {
        const Key& first = m_keys.front();
        const Key& last = m_keys.back();
        if (t <= first.time) {
            value = first.value;
            iv.Set(TIME_NegInfinity, first.time);
        } else if (t >= last.time) {
            value = last.value;
            iv.Set(last.time, TIME_PosInfinity);
        } else {
            // First key after t; t lies in [prev.time, next.time).
            auto next = std::upper_bound(m_keys.begin(), m_keys.end(), t,
                                         [](TimeValue tv, const Key& k) { return tv < k.time; });
            // The end tests above leave t strictly between the first and last key times, so next
            // is neither begin nor end and both keys exist.
            const Key& b = *next;
            const Key& a = *(next - 1);
            if (m_interpolation == Interpolation::Step) {
                value = a.value;
                // Times are whole numbers, so the earlier key holds through the tick before the
                // next one: keys at 0 and 100 give 0 to 99.
                iv.Set(a.time, b.time - 1);
            } else if (t == a.time) {
                value = a.value;  // exact at a key
                iv.SetInstant(t);
            } else if (a.value == b.value) {
                value = a.value;
                iv.Set(a.time, b.time);
            } else {
                // One key per time keeps this divisor from being zero.
                double u = double(t - a.time) / double(b.time - a.time);
                value = float(double(a.value) + (double(b.value) - double(a.value)) * u);
                iv.SetInstant(t);
            }
        }
    }
    // Narrows the caller's interval and never widens it, so reading several controllers in turn
    // leaves the span where all their values hold.
    if (valid) *valid &= iv;
    return value;
}

void KeyframeFloatControl::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
    if (!val) return;
    float v = Evaluate(t, &valid);
    // Relative mode adds to what val already holds, so the caller must have initialised it.
    if (method == CTRL_RELATIVE)
        *static_cast<float*>(val) += v;
    else
        *static_cast<float*>(val) = v;
}

void KeyframeFloatControl::Apply(const State& s) {
    m_constant = s.constant;
    m_keys = s.keys;
}

void KeyframeFloatControl::SetValue(TimeValue t, void* val, int, GetSetMethod method) {
    if (!val) return;
    NoteSceneEdit();
    float v = *static_cast<float*>(val);
    // A relative change is resolved first, so the branches below deal with one absolute target:
    // adding 2 where the curve reads 5 aims for 7.
    if (method == CTRL_RELATIVE) v += Evaluate(t);
    v = Normalise(v);

    // Taken before any edit, since it serves both the no-change test and the undo record.
    State before = Snapshot();
    auto at = std::lower_bound(m_keys.begin(), m_keys.end(), t, [](const Key& k, TimeValue tv) { return k.time < tv; });
    const bool keyAtT = at != m_keys.end() && at->time == t;
    if (keyAtT) {
        at->value = v;
    } else if (Animating()) {
        // With constant 5 and a first key of 9 at time 10, the table becomes 5 at 0 and 9 at 10.
        if (m_keys.empty() && t != 0) m_keys.push_back(Key{0, m_constant});
        // The push_back may have reallocated the vector and invalidated the iterator, so the
        // position is searched again. A negative t lands before the key at 0.
        at = std::lower_bound(m_keys.begin(), m_keys.end(), t, [](const Key& k, TimeValue tv) { return k.time < tv; });
        m_keys.insert(at, Key{t, v});
    } else if (m_keys.empty()) {
        m_constant = v;
    } else if (IsBool()) {
        // The key that governs t takes the value.
        auto governing = (at == m_keys.begin()) ? at : at - 1;
        // Before the first key, Evaluate answers that first key's value, so it is the one to
        // change. Elsewhere no key sits at t, so the one before the search position governs.
        governing->value = v;
    } else {
        // The difference is taken before any key moves, and one shift for all keeps the curve's
        // shape. With values 0 and 10 at times 0 and 100, setting 7 at 50 finds 5, so the keys
        // become 2 and 12.
        const float delta = v - Evaluate(t);
        for (Key& k : m_keys) k.value += delta;
    }

    // A call that leaves constant and keys as they were adds no undo record and sends no message.
    if (before.constant == m_constant && before.keys.size() == m_keys.size() &&
        std::equal(before.keys.begin(), before.keys.end(), m_keys.begin(),
                   [](const Key& x, const Key& y) { return x.time == y.time && x.value == y.value; }))
        return;
    // Built after the edit because it needs both states. The old one is moved away here and must
    // not be read afterwards.
    if (theHold.Holding()) theHold.Put(new KeyframeStateRestore(this, std::move(before), Snapshot()));
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void KeyframeFloatControl::Copy(Control* from) {
    // Only a float controller's value fits the float it is read into.
    if (!from || from == this || from->SuperClassID() != CTRL_FLOAT_CLASS_ID) return;
    State before = Snapshot();
    // These two ids are what KeyframeFloatControl reports, which is what permits the cast. Values
    // are normalised to this controller's kind, so a float key of 0.5 becomes 1 in a bool
    // controller; key times, and so their order, stay unchanged.
    if (from->ClassID() == kKeyframeFloatControlClassID || from->ClassID() == kKeyframeBoolControlClassID) {
        auto* other = static_cast<KeyframeFloatControl*>(from);
        m_constant = Normalise(other->m_constant);
        m_keys = other->m_keys;
        for (Key& k : m_keys) k.value = Normalise(k.value);
    } else {
        // Another kind of controller: keep its value at time 0.
        float v = 0.0f;
        Interval iv = FOREVER;
        from->GetValue(0, &v, iv);
        m_keys.clear();
        m_constant = Normalise(v);
    }
    if (theHold.Holding()) theHold.Put(new KeyframeStateRestore(this, std::move(before), Snapshot()));
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

ReferenceTarget* KeyframeFloatControl::Clone(RemapDir& remap) {
    auto* clone = new KeyframeFloatControl(m_interpolation);
    // The state is assigned directly and not through SetValue or Copy, so filling the clone
    // records no key change and notifies nobody.
    clone->m_constant = m_constant;
    clone->m_keys = m_keys;
    BaseClone(this, clone, remap);
    return clone;
}

namespace {

constexpr USHORT kConstantChunk = 0x0100;
constexpr USHORT kKeysChunk = 0x0110;

// Copies the bit pattern with memcpy, because reading a float through an integer pointer would
// break the aliasing rules. 1.0f gives 0x3F800000.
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

// Treats a short write as an error even when Write itself reported IO_OK.
IOResult WriteAll(ISave* isave, const void* data, ULONG n) {
    ULONG written = 0;
    IOResult r = isave->Write(data, n, &written);
    return (r == IO_OK && written != n) ? IO_ERROR : r;
}

// Serves both controller kinds. The interpolation picks the names and class id and is passed on by
// Create, so a new object reports the same id as its descriptor.
class KeyframeControlDesc : public ClassDesc {
public:
    explicit KeyframeControlDesc(KeyframeFloatControl::Interpolation interpolation) : m_interpolation(interpolation) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return new KeyframeFloatControl(m_interpolation); }
    const TCHAR* ClassName() override { return IsBool() ? "Boolean Keys" : "Float Keys"; }
    SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
    Class_ID ClassID() override { return IsBool() ? kKeyframeBoolControlClassID : kKeyframeFloatControlClassID; }
    const TCHAR* Category() override { return ""; }
    const TCHAR* InternalName() override { return IsBool() ? "BooleanKeys" : "FloatKeys"; }

private:
    bool IsBool() const { return m_interpolation == KeyframeFloatControl::Interpolation::Step; }
    KeyframeFloatControl::Interpolation m_interpolation;
};

}  // namespace

IOResult KeyframeFloatControl::Save(ISave* isave) {
    if (!isave) return IO_ERROR;
    std::uint8_t word[4];
    StoreLE32(word, FloatBits(m_constant));
    isave->BeginChunk(kConstantChunk);
    IOResult r = WriteAll(isave, word, 4);
    // Closed before the result is examined, so the chunk calls stay paired even after a failed
    // write.
    isave->EndChunk();
    if (r != IO_OK || m_keys.empty()) return r;

    // Each key takes 8 bytes, so key 2 has its time at byte 16 and its value at byte 20.
    std::vector<std::uint8_t> bytes(m_keys.size() * 8);
    for (size_t i = 0; i < m_keys.size(); ++i) {
        StoreLE32(&bytes[i * 8], std::uint32_t(m_keys[i].time));
        StoreLE32(&bytes[i * 8 + 4], FloatBits(m_keys[i].value));
    }
    isave->BeginChunk(kKeysChunk);
    r = WriteAll(isave, bytes.data(), ULONG(bytes.size()));
    isave->EndChunk();
    return r;
}

// Reads chunks until IO_END and passes over ids it does not know. Bad content is remembered in
// result while reading goes on, but a chunk that fails to open or close ends the load at once. A
// missing chunk leaves its member unchanged.
IOResult KeyframeFloatControl::Load(ILoad* iload) {
    if (!iload) return IO_ERROR;
    IOResult result = IO_OK;
    for (;;) {
        IOResult open = iload->OpenChunk();
        if (open == IO_END) break;
        if (open != IO_OK) return IO_ERROR;
        const ULONG length = iload->CurChunkLength();
        if (iload->CurChunkID() == kConstantChunk) {
            std::uint8_t word[4];
            ULONG got = 0;
            if (length == 4 && iload->Read(word, 4, &got) == IO_OK && got == 4)
                m_constant = Normalise(BitsFloat(LoadLE32(word)));
            else
                result = IO_ERROR;
        } else if (iload->CurChunkID() == kKeysChunk) {
            // The count comes from the chunk's own length, so it cannot ask
            // for more than the data holds; a ragged tail is an error.
            if (length % 8 != 0) result = IO_ERROR;
            // Whole keys are still read from a ragged chunk: 20 bytes flag an error, yet the first
            // 16 yield two keys.
            std::vector<std::uint8_t> bytes(length - length % 8);
            ULONG got = 0;
            if (!bytes.empty() &&
                (iload->Read(bytes.data(), ULONG(bytes.size()), &got) != IO_OK || got != bytes.size())) {
                result = IO_ERROR;
            } else {
                std::vector<Key> keys;
                keys.reserve(bytes.size() / 8);
                for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
                    keys.push_back(Key{TimeValue(LoadLE32(&bytes[i])), Normalise(BitsFloat(LoadLE32(&bytes[i + 4])))});
                // Sorted, one key per time (the later one wins).
                std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
                // The stable sort leaves equal times in file order, so overwriting the back keeps
                // the last one. Times 10, 0, 10 with values 1, 2, 3 end as 2 at 0 and 3 at 10.
                std::vector<Key> unique;
                for (const Key& k : keys) {
                    if (!unique.empty() && unique.back().time == k.time)
                        unique.back() = k;
                    else
                        unique.push_back(k);
                }
                // Replaced only after the whole buffer was read, so a failed read keeps the former
                // keys.
                m_keys = std::move(unique);
            }
        }
        if (iload->CloseChunk() != IO_OK) return IO_ERROR;
    }
    return result;
}

ClassDesc* GetKeyframeFloatControlDesc() {
    // Built on the first call and kept until the program ends, so the directory can hold its
    // address.
    static KeyframeControlDesc desc(KeyframeFloatControl::Interpolation::Linear);
    return &desc;
}

ClassDesc* GetKeyframeBoolControlDesc() {
    static KeyframeControlDesc desc(KeyframeFloatControl::Interpolation::Step);
    return &desc;
}

void RegisterControllerClasses() {
    ClassDirectory& dir = GetClassDirectory();
    // AddClass logs an error for a pair already present, so asking first keeps repeated calls
    // silent.
    for (ClassDesc* cd : {GetKeyframeFloatControlDesc(), GetKeyframeBoolControlDesc()})
        if (!dir.FindClass(cd->SuperClassID(), cd->ClassID())) dir.AddClass(cd);
}

// Both functions return a new controller with no keys and the constant 0.
Control* NewDefaultFloatController() { return new KeyframeFloatControl(KeyframeFloatControl::Interpolation::Linear); }
Control* NewDefaultBoolController() { return new KeyframeFloatControl(KeyframeFloatControl::Interpolation::Step); }

BOOL Animating() { return gAnimating ? TRUE : FALSE; }
void AnimateOn() { gAnimating = true; }
void AnimateOff() { gAnimating = false; }

BOOL SetAnimateMode(BOOL on) {
    // The former mode is read before it is overwritten, which lets nested AnimateOnGuard objects
    // unwind: the inner one puts back TRUE, the outer one the mode before both.
    BOOL was = Animating();
    gAnimating = on != FALSE;
    return was;
}
