// Wire controllers and the wire manager.
#include "host/params/ParamWire.h"

#include "host/object/ClassDesc.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/RemapDir.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/ParamWireDialog.h"
#include "host/params/WireExpression.h"
#include "host/params/WiredWords.h"
#include "host/scene/INode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr USHORT kChunkExpression = 0x0100;
constexpr USHORT kChunkSourceName = 0x0110;
constexpr USHORT kChunkLastGood = 0x0120;

// Why a wire's evaluation failed when its result is no finite float.
constexpr const char* kNotFinite = "the result is not a finite number";
// Why it failed when the wire drives an integer or time parameter and its
// result lies outside what an integer holds.
constexpr const char* kNotInteger = "the result does not fit an integer";

// Whether a result rounds (to nearest, as the block rounds) to an integer
// an int holds.
bool FitsInt(double r) { return r >= -2147483648.5 && r < 2147483647.5; }

class ParamWireControlDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return static_cast<Animatable*>(new ParamWireControl()); }
    const TCHAR* ClassName() override { return "Float Wire"; }
    SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
    Class_ID ClassID() override { return kParamWireControlClassID; }
    const TCHAR* Category() override { return ""; }
};

IParamBlock2* BlockOf(ReferenceTarget* parent) { return dynamic_cast<IParamBlock2*>(parent); }

// The wires a load has read whose source is still to be checked, once every
// callback of the load has put its controllers in place.
struct LoadedWire {
    ParamWireControl* wire;
    ObjectLifeToken life;
};
std::vector<LoadedWire>& WiresToCheck() {
    static std::vector<LoadedWire> wires;
    return wires;
}

// A value a load's check gives a parameter that a loaded wire drives: set
// once the wire is cut, after every callback of the load.
struct LoadedValue {
    IParamBlock2* block;
    ObjectLifeToken blockLife;
    ParamID id;
    Control* wire;
    ObjectLifeToken wireLife;
    double value;
};
std::vector<LoadedValue>& LoadedValues() {
    static std::vector<LoadedValue> values;
    return values;
}

// Sets a number parameter as its type holds it.
void SetBlockValue(IParamBlock2* block, ParamID id, double value) {
    const int type = BaseParamType(block->GetParameterType(id));
    if (IsIntParamType(type))
        block->SetValue(id, 0, static_cast<int>(std::llround(value)));
    else
        block->SetValue(id, 0, static_cast<float>(value));
}

// Tells a wire's dependents that its value changed when undo or redo has
// put its source back: one record before the source changes (it plays last
// on undo) and one after (it plays last on redo), so that what the wire
// drives hears of it once the source is in place.
class WireSourceChangedRestore : public RestoreObj {
public:
    WireSourceChangedRestore(ReferenceTarget* wire, bool onUndo)
        : wire_(wire), life_(wire->GetLifeToken()), onUndo_(onUndo) {}
    void Restore(int) override {
        if (onUndo_) Announce();
    }
    void Redo() override {
        if (!onUndo_) Announce();
    }
    int Size() override { return static_cast<int>(sizeof(*this)); }
    TSTR Description() override { return TSTR("Wire source"); }

private:
    void Announce() {
        if (life_.Alive()) wire_->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
    ReferenceTarget* wire_;
    ObjectLifeToken life_;
    bool onUndo_;
};

// An expression as a load warning quotes it: a long one is cut.
std::string ShownExpression(const std::string& text) {
    constexpr size_t kShown = 40;
    // Appended piece by piece: a literal joined to a string with + makes
    // GCC's optimiser warn of overlapping copies it cannot rule out.
    std::string shown(1, '"');
    if (text.size() <= kShown) {
        shown.append(text).push_back('"');
        return shown;
    }
    shown.append(text, 0, kShown).append("...\" (").append(std::to_string(text.size())).append(" characters)");
    return shown;
}

// The parameter a wire drives, as a load warning names it: the object that
// holds the block, the block and the parameter.
std::string DrivenParameterName(ParamWireControl* wire) {
    for (int i = 0; i < wire->NumDependents(); ++i) {
        auto* pb = dynamic_cast<IParamBlock2*>(wire->GetDependent(i));
        for (int k = 0; pb && k < pb->NumParams(); ++k) {
            const ParamID id = pb->IndextoID(k);
            for (int tab = 0, n = pb->Count(id); tab < n; ++tab) {
                if (pb->GetController(id, tab) != wire) continue;
                const ParamDef& def = pb->GetParamDef(id);
                std::string owner = pb->GetOwner() ? ObjectNameForUser(pb->GetOwner()) : std::string("a parameter block");
                std::string block = pb->GetDesc() ? pb->GetDesc()->int_name : std::string();
                std::string param = def.int_name.empty() ? "parameter " + std::to_string(id)
                                                         : "parameter \"" + std::string(def.int_name) + "\"";
                return owner + ": the wire of " + param + " of its \"" + block + "\" block";
            }
        }
    }
    return "A wire that drives no parameter";
}

// A source value as a person reads it: the shortest text that reads back as the float ("1", "2.5").
std::string ValueText(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
    return std::string(buf, r.ptr);
}

}  // namespace

// Says, once the load has set the references, what a loaded wire's damage
// costs and which parameter it drives.
// Registered for every loaded wire: its source is known only once the
// load has set the references, and a source that is missing or of another
// kind is told in the same warning as what Load found.
class WireLoadReport : public PostLoadCallback {
public:
    // `evaluates`: whether the wire can still compute its value (only its
    // last good value was damaged, and it starts from 0).
    WireLoadReport(ParamWireControl* wire, std::string damage, bool evaluates)
        : wire_(wire), life_(wire->GetLifeToken()), damage_(std::move(damage)), evaluates_(evaluates) {}
    void proc(ILoad*) override {
        if (!life_.Alive()) return;
        if (const std::string source = wire_->CheckLoadedSource(); !source.empty()) {
            damage_ += (damage_.empty() ? "" : "; ") + source;
            evaluates_ = false;
        }
        if (damage_.empty()) return;
        // A wire that can never evaluate goes once the load is done
        // (CheckWireSources): saved as it was read, it would be told again
        // at every load, and it would refuse every value typed.
        const std::string now = evaluates_ ? "; it starts from 0."
                                           : "; the wire is removed, and the parameter keeps the wire's last good "
                                             "value, " +
                                                 ValueText(wire_->LastGoodValue()) + ", as a plain value.";
        const std::string text = DrivenParameterName(wire_) + " is damaged: " + damage_ + now;
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Parameter Wiring", "%s", text.c_str());
    }
    // Right after the blocks have put their controllers in place (0), and
    // before any other callback may ask the wire for its value: a damaged
    // wire must not evaluate once.
    int Priority() override { return 1; }

private:
    ParamWireControl* wire_;
    ObjectLifeToken life_;
    std::string damage_;
    bool evaluates_;
};

ParamWireControl::ParamWireControl() = default;

ParamWireControl::ParamWireControl(Control* source, std::string sourceName, std::string expression)
    : sourceName_(std::move(sourceName)), expression_(std::move(expression)) {
    ReplaceReference(0, source);
}

ParamWireControl::~ParamWireControl() {
    HoldSuspendGuard guard;
    DeleteAllRefsFromMe();
}

void ParamWireControl::SetReference(int i, RefTargetHandle t) {
    if (i != 0) return;
    // The wire reads its source into a float: a controller of another value
    // type (a transform's matrix, a rotation's quaternion, a scale's vector)
    // would write past it. Such a reference (only a damaged file makes one)
    // is held, so that the reference system stays whole, but never read.
    ref_ = t;
    auto* c = dynamic_cast<Control*>(t);
    source_ = IsFloatController(c) ? c : nullptr;
}

RefTargetHandle ParamWireControl::GetReference(int i) { return i == 0 ? ref_ : nullptr; }

bool ParamWireControl::IsFloatController(Control* c) { return c && c->SuperClassID() == CTRL_FLOAT_CLASS_ID; }

std::string ParamWireControl::CheckLoadedSource() {
    std::string damage;
    if (!ref_) {
        damage = "it has no source";
    } else if (!source_) {
        TSTR name;
        ref_->GetClassName(name);
        damage = "its source is " + WithArticle(name.data()) + ", which holds no float value";
    }
    if (damage.empty()) return damage;
    // The wire answers its last good value from now on, as for any other damage.
    if (damage_.empty()) damage_ = damage;
    return damage;
}

BOOL ParamWireControl::IsAnimated() { return source_ && source_->IsAnimated() ? TRUE : FALSE; }

void ParamWireControl::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
    // A wire found damaged when it was loaded never evaluates: whatever its
    // text would compute, it answers the last good value it was saved with.
    if (!damage_.empty()) {
        lastOK_ = false;
        lastError_ = "the wire is damaged: " + damage_;
        if (method == CTRL_RELATIVE) {
            *static_cast<float*>(val) += lastGood_;
        } else {
            *static_cast<float*>(val) = lastGood_;
        }
        return;
    }
    double src = 0.0;
    if (IsFloatController(source_)) {
        float f = 0.0f;
        source_->GetValue(t, &f, valid);
        src = f;
    }
    double result = 0.0;
    std::string error;
    lastOK_ = Evaluate(src, result, error);
    const float narrowed = static_cast<float>(result);
    // Where the expression fails (a division by zero at this source value),
    // the target keeps the last value it had rather than jumping to 0.
    if (lastOK_) {
        lastGood_ = narrowed;
        lastError_.clear();
    } else if (error.starts_with("division by zero")) {
        // The one way an accepted expression fails: say at which source value.
        lastError_ = "division by zero with ";
        lastError_ += sourceName_;
        lastError_ += " at ";
        lastError_ += ValueText(src);
    } else {
        // Not finite, not an integer it can carry, or an expression that no
        // Connect accepted (read from a file).
        lastError_ = std::move(error);
    }
    float out = lastGood_;
    if (method == CTRL_RELATIVE) {
        *static_cast<float*>(val) += out;
    } else {
        *static_cast<float*>(val) = out;
    }
}

bool ParamWireControl::Evaluate(double src, double& result, std::string& error) const {
    return EvaluateWire(expression_, sourceName_, drivesInteger_, src, result, error);
}

bool EvaluateWire(const std::string& expression, const std::string& sourceName, bool drivesInteger, double src,
                  double& result, std::string& error) {
    result = 0.0;
    if (!WireExpression::Evaluate(
            expression,
            [&](std::string_view name, double& v) {
                if (name != sourceName) return false;
                v = src;
                return true;
            },
            result, &error))
        return false;
    // A result that a float cannot hold (too large, or no number at all:
    // 1e300, 0*inf) fails like a division by zero: a parameter that reached
    // infinity would carry it into every particle that reads it.
    const float narrowed = static_cast<float>(result);
    if (!std::isfinite(narrowed)) {
        error = kNotFinite;
        return false;
    }
    if (!drivesInteger) return true;
    // An integer parameter would wrap a result past an int round (1e10
    // reads 1410065408), and past 2^24 the float the wire answers may name
    // a neighbouring integer (16777217 arrives as 16777216): either fails
    // rather than give the parameter another value than the one computed.
    // The source itself is exact: a block refuses an integer its float
    // controller cannot hold, so what the source reads is what its holders
    // read, 16777218 or 20000000 as much as 40.
    if (!FitsInt(result)) {
        error = kNotInteger;
        return false;
    }
    if (const long long wanted = std::llround(result), carried = std::llround(double(narrowed)); carried != wanted) {
        error = std::string("the result, ") + std::to_string(wanted) +
                ", is past 16777216, where a wire's float value does not hold every integer (it would arrive as " +
                std::to_string(carried) + ")";
        return false;
    }
    return true;
}

void ParamWireControl::SetValue(TimeValue, void*, int, GetSetMethod) {}

RefResult ParamWireControl::NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) {
    // The source's change is the wire's change: it travels on to the target's block.
    return REF_SUCCEED;
}

namespace {

// Run when a clone operation ends: a cloned wire whose source was not cloned
// with it still reads the original's source, which its holders do not own.
// It is unwired: every holder takes a plain controller with its value. A
// clone made inside an undo step (Make Unique, a paste) has its references
// recorded as it is built, so the unwiring is recorded after them: redo then
// builds the clone again and unwires it again (unrecorded, redo would give
// back the wire, which ignores sets and follows a source the clone does not
// own).
class UnwireLeftSource : public PostPatchProc {
public:
    UnwireLeftSource(ParamWireControl* wire, Control* source)
        : wire_(wire), life_(wire->GetLifeToken()), source_(source) {}
    int Proc(RemapDir&) override {
        if (!life_.Alive() || !source_ || wire_->Source() != source_ || !wire_->HasDependents()) return 1;
        GetParamWireMgr()->Disconnect(wire_);
        return 1;
    }

private:
    ParamWireControl* wire_;
    ObjectLifeToken life_;
    Control* source_;
};

}  // namespace

ReferenceTarget* ParamWireControl::Clone(RemapDir& remap) {
    auto* w = new ParamWireControl();
    w->sourceName_ = sourceName_;
    w->expression_ = expression_;
    w->lastGood_ = lastGood_;
    w->drivesInteger_ = drivesInteger_;
    w->damage_ = damage_;
    // The clone reads the clone of the source when the source is cloned in
    // the same operation (before or after the wire); a private copy of the
    // source would be reachable from nothing but the wire.
    if (ReferenceTarget* mapped = source_ ? remap.FindMapping(source_) : nullptr) {
        w->ReplaceReference(0, mapped);
    } else if (source_) {
        w->ReplaceReference(0, source_);
        remap.PatchReference(w, 0, source_);
        remap.AddPostPatchProc(new UnwireLeftSource(w, source_), true);
    }
    BaseClone(this, w, remap);
    return w;
}

IOResult ParamWireControl::Save(ISave* isave) {
    isave->BeginChunk(kChunkExpression);
    IOResult r = isave->WriteCString(expression_.c_str());
    isave->EndChunk();
    isave->BeginChunk(kChunkSourceName);
    if (isave->WriteCString(sourceName_.c_str()) != IO_OK) r = IO_ERROR;
    isave->EndChunk();
    isave->BeginChunk(kChunkLastGood);
    if (!WriteRaw(isave, lastGood_)) r = IO_ERROR;
    isave->EndChunk();
    return r;
}

IOResult ParamWireControl::Load(ILoad* iload) {
    IOResult result = IO_OK;
    while (iload->OpenChunk() == IO_OK) {
        char* text = nullptr;
        USHORT id = iload->CurChunkID();
        if (id == kChunkExpression || id == kChunkSourceName) {
            if (iload->ReadCStringChunk(&text) != IO_OK) {
                result = IO_ERROR;
            } else {
                (id == kChunkExpression ? expression_ : sourceName_) = text ? text : "";
            }
        } else if (id == kChunkLastGood) {
            float v = 0.0f;
            if (ReadRaw(iload, v)) {
                lastGood_ = v;
            } else {
                result = IO_ERROR;
            }
        }
        iload->CloseChunk();
    }
    // No wire writes a value that is not finite; one read from a file would
    // reach every particle that reads the parameter. The wire starts from 0.
    std::vector<std::string> damage;
    if (!std::isfinite(lastGood_)) {
        lastGood_ = 0.0f;
        damage.push_back("its last good value is not a finite number");
    }
    // No Connect makes a wire without a source name or with an expression
    // it refuses; such a wire read from a file can never evaluate, and
    // answers its last good value at every time.
    const size_t valueDamage = damage.size();
    std::string why;
    damage_.clear();
    // Earlier builds, following a renamed source, wrote a new name that holds
    // a space or a sign into the expression as it stands ("Parameter 2*2"),
    // which no expression reads; such a text is read with the name written
    // as an expression writes it, where that form is right.
    auto fits = [this](const std::string& text) {
        return WireExpression::Check(text, [&](std::string_view n) { return n == sourceName_; });
    };
    if (const std::string quoted = WireExpression::NameText(sourceName_);
        !sourceName_.empty() && quoted != sourceName_ && expression_.find('"') == std::string::npos &&
        !fits(expression_)) {
        std::string mended;
        for (size_t at = 0;;) {
            const size_t found = expression_.find(sourceName_, at);
            mended.append(expression_, at, found == std::string::npos ? std::string::npos : found - at);
            if (found == std::string::npos) break;
            mended += quoted;
            at = found + sourceName_.size();
        }
        if (fits(mended)) expression_ = std::move(mended);
    }
    if (sourceName_.empty()) {
        damage_ = "its source name is empty";
    } else if (expression_.empty()) {
        damage_ = "its expression is empty";
    } else if (!WireExpression::Check(expression_, [&](std::string_view n) { return n == sourceName_; }, &why)) {
        damage_ = "its expression " + ShownExpression(expression_) + " cannot be evaluated (" + why + ")";
    }
    if (!damage_.empty()) damage.push_back(damage_);
    // Told once the references are set, so that the words name the
    // parameter the wire drives.
    std::string text;
    for (size_t k = 0; k < damage.size(); ++k) text += (k ? "; " : "") + damage[k];
    loadReport_ = std::make_unique<WireLoadReport>(this, std::move(text), damage.size() == valueDamage);
    iload->RegisterPostLoadCallback(loadReport_.get());
    iload->RegisterPostLoadCallback(&followNameOnLoad_);
    WiresToCheck().push_back({this, GetLifeToken()});
    return result;
}

namespace {

// A block parameter that holds a controller, and the name it goes by.
struct Holder {
    IParamBlock2* block = nullptr;
    ParamID id = -1;
    std::string name;
};

// Every block parameter that holds `c` (each table entry once).
std::vector<Holder> BlockHolders(Control* c) {
    std::vector<Holder> holders;
    for (int i = 0; c && i < c->NumDependents(); ++i) {
        auto* pb = dynamic_cast<IParamBlock2*>(c->GetDependent(i));
        for (int k = 0; pb && k < pb->NumParams(); ++k) {
            const ParamID id = pb->IndextoID(k);
            for (int tab = 0, n = pb->Count(id); tab < n; ++tab)
                if (pb->GetController(id, tab) == c) holders.push_back({pb, id, pb->GetParamDef(id).int_name});
        }
    }
    return holders;
}

// Whether `from` reaches `to` through references, not through controllers
// (a wire reaches anything its source's holders reach). An object that
// takes another's value (an E socket reading an item, an operator showing
// its items' values) references it, directly or through its blocks.
bool Reaches(ReferenceMaker* from, ReferenceMaker* to) {
    if (!from || !to) return false;
    std::vector<ReferenceMaker*> todo{from}, seen{from};
    constexpr size_t kBound = 4096;  // a scene's graph is far smaller; the bound guards a damaged one
    while (!todo.empty() && seen.size() < kBound) {
        ReferenceMaker* m = todo.back();
        todo.pop_back();
        for (int i = 0; i < m->NumRefs(); ++i) {
            ReferenceMaker* r = m->GetReference(i);
            if (!r || dynamic_cast<Control*>(r)) continue;
            if (r == to) return true;
            if (std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
            seen.push_back(r);
            todo.push_back(r);
        }
    }
    return false;
}

}  // namespace

namespace {

bool CanTake(Control* c, double value, std::string* why, int depth) {
    // A chain of wires cannot loop; the bound guards a damaged graph.
    if (!c || depth > 1000) return true;
    std::vector<ParamWireControl*> readers;
    for (int i = 0; i < c->NumDependents(); ++i)
        if (auto* w = dynamic_cast<ParamWireControl*>(c->GetDependent(i)); w && w->Source() == c) readers.push_back(w);
    for (ParamWireControl* w : readers) {
        // A damaged wire answers its last good value whatever its source
        // reads; a wire that drives no integer is free to fail at a value
        // (it keeps its last good one, and says so in the wiring dialog).
        if (!w->Damage().empty() || !w->DrivesInteger()) continue;
        // What fails at this value whatever it drives (a division by zero)
        // stays the running wire's business; an integer it cannot carry
        // refuses.
        double result = 0.0;
        std::string error;
        if (!EvaluateWire(w->Expression(), w->SourceName(), false, value, result, error)) continue;
        if (!w->Evaluate(value, result, error)) {
            if (why) *why = DrivenParameterName(w) + " would fail: " + error;
            return false;
        }
        if (!CanTake(w, result, why, depth + 1)) return false;
    }
    return true;
}

}  // namespace

bool ControllerCanTake(Control* c, double value, std::string* why) { return CanTake(c, value, why, 0); }

void ParamWireControl::FollowSourceName() {
    if (!source_ || sourceName_.empty()) return;
    const std::vector<Holder> holders = BlockHolders(source_);
    for (const Holder& h : holders)
        if (!h.name.empty() && h.name == sourceName_) return;
    // The source's own holder is the one that takes the value from no other
    // holder: a parameter sharing it through an E socket (its object
    // references the Parameter it reads) or an exposed slot (its operator
    // references the item) is not the parameter the wire was made from.
    std::string own;
    for (const Holder& h : holders) {
        if (h.name.empty()) continue;
        bool shares = false;
        for (const Holder& g : holders)
            shares = shares ||
                     (g.block->GetOwner() != h.block->GetOwner() && Reaches(h.block->GetOwner(), g.block->GetOwner()));
        if (shares) continue;
        // Two own holders of other names: which one the wire meant is not
        // clear, and its name stays as it is.
        if (!own.empty() && own != h.name) return;
        own = h.name;
    }
    if (own.empty()) return;
    expression_ = WireExpression::RenameName(expression_, sourceName_, own);
    sourceName_ = std::move(own);
}

namespace {

// A wire reads the controller of a block parameter. One whose source no
// block parameter holds reads a copy that nothing else can reach, and
// ignores every set: earlier builds left such a copy where a parameter
// stopped sharing a wire. It takes a plain controller with the value it
// shows at frame 0, in every holder, and the load says so once. Run in a
// round of its own, after every callback of the load: a wire that goes
// here takes its own callbacks with it.
class CheckWireSources : public PostLoadCallback {
public:
    void proc(ILoad*) override {
        registered = false;
        std::vector<LoadedWire> wires = std::move(WiresToCheck());
        WiresToCheck().clear();
        for (const LoadedWire& w : wires) {
            if (!w.life.Alive()) continue;
            ParamWireControl* wire = w.wire;
            if (!wire->Source() || BlockHolders(wire).empty() || !BlockHolders(wire->Source()).empty()) continue;
            float value = 0.0f;
            Interval valid = FOREVER;
            wire->GetValue(0, &value, valid);
            const std::string text = DrivenParameterName(wire) +
                                     " read a copy of its source that no parameter holds, so it ignored every "
                                     "change: the parameter holds its value, " +
                                     ValueText(value) + ", as a plain value now.";
            GetParamWireMgr()->Disconnect(wire);
            GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Parameter Wiring", "%s", text.c_str());
        }
        // A wire the load found damaged (told by its WireLoadReport) gives
        // way to a plain controller holding the last good value it answers.
        for (const LoadedWire& w : wires)
            if (w.life.Alive() && !w.wire->Damage().empty() && w.wire->HasDependents())
                GetParamWireMgr()->Disconnect(w.wire);
        // Values a load's checks put back over a wire (SetLoadedValue).
        std::vector<LoadedValue> values = std::move(LoadedValues());
        LoadedValues().clear();
        for (const LoadedValue& v : values) {
            if (!v.blockLife.Alive()) continue;
            // (The wire may have gone already, as a damaged one.)
            if (v.wireLife.Alive() && v.block->GetController(v.id) == v.wire) GetParamWireMgr()->Disconnect(v.wire);
            SetBlockValue(v.block, v.id, v.value);
        }
    }
    bool registered = false;
};

CheckWireSources& WireSourceCheck() {
    static CheckWireSources check;
    return check;
}

}  // namespace

void ParamWireControl::CheckSourceAfterLoad(ILoad* iload) {
    CheckWireSources& check = WireSourceCheck();
    if (check.registered || !iload) return;
    check.registered = true;
    // Registered from a callback: it runs in the load's next round.
    iload->RegisterPostLoadCallback(&check);
}

bool ParamFollows(Control* c, Control* target) {
    if (!target) return false;
    // A chain of wires cannot loop (the reference system refuses loops); the
    // bound only guards against a damaged graph.
    for (int guard = 0; c && guard < 100000; ++guard) {
        if (c == target) return true;
        auto* wire = dynamic_cast<ParamWireControl*>(c);
        c = wire ? wire->Source() : nullptr;
    }
    return false;
}

void ReplaceControllerEverywhere(Control* old, Control* replacement) {
    if (!old || !replacement || old == replacement) return;
    // Old may lose its last holder on the way; it goes (unless an undo record
    // keeps it) only once every holder has been visited.
    old->KeepAlive();
    std::vector<ReferenceMaker*> holders;
    for (int i = 0; i < old->NumDependents(); ++i) holders.push_back(old->GetDependent(i));
    for (ReferenceMaker* holder : holders) {
        // A change made for an earlier holder may have moved this one on.
        if (!old->IsDependent(holder)) continue;
        if (auto* pb = dynamic_cast<IParamBlock2*>(holder)) {
            // Through the block, so that its owner hears which parameter changed.
            for (int k = 0; k < pb->NumParams(); ++k) {
                ParamID id = pb->IndextoID(k);
                for (int tab = 0, n = pb->Count(id); tab < n; ++tab)
                    if (pb->GetController(id, tab) == old) pb->SetController(id, tab, replacement, FALSE);
            }
            continue;
        }
        // Any other holder (a wire reading old as its source): each of its
        // slots that refers to old. A slot that refuses (a loop) keeps old.
        auto* target = dynamic_cast<ReferenceTarget*>(holder);
        if (target && theHold.Holding()) theHold.Put(new WireSourceChangedRestore(target, true));
        for (int slot = holder->FindRef(old); slot >= 0; slot = holder->FindRef(old)) {
            if (holder->ReplaceReference(slot, replacement, TRUE) != REF_SUCCEED) break;
        }
        if (target && theHold.Holding()) theHold.Put(new WireSourceChangedRestore(target, false));
        // The wire's value is the new source's now: its dependents hear it.
        if (target) target->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
    old->ReleaseKeepAlive();
}

bool WireCanCarry(IParamBlock2* from, ParamID fromId, IParamBlock2* to, ParamID toId, const std::string& expression,
                  std::string* why) {
    if (!from || !to || fromId < 0 || toId < 0 || !IsIntParamType(to->GetParameterType(toId))) return true;
    const ParamDef& fromDef = from->GetParamDef(fromId);
    const double sourceValue =
        IsIntParamType(fromDef.type) ? double(from->GetInt(fromId, 0)) : double(from->GetFloat(fromId, 0));
    // What fails only at some values (a division by zero here) stays the
    // running wire's business, as Check judges it.
    double result = 0.0;
    std::string error, reason;
    if (!EvaluateWire(expression, fromDef.int_name, false, sourceValue, result, error)) return true;
    if (!EvaluateWire(expression, fromDef.int_name, true, sourceValue, result, error)) {
        reason = error;
    } else if (Control* former = to->GetController(toId)) {
        ControllerCanTake(former, result, &reason);  // names the follower that refuses, if one does
    }
    if (reason.empty()) return true;
    if (why) *why = reason;
    return false;
}

bool IParamWireMgr::Connect(ReferenceTarget* fromParent, int fromSubNum, ReferenceTarget* toParent, int toSubNum,
                            const char* toExpr) {
    IParamBlock2* from = BlockOf(fromParent);
    IParamBlock2* to = BlockOf(toParent);
    if (!from || !to || !toExpr) return false;
    ParamID fromId = from->AnimNumToParamID(fromSubNum);
    ParamID toId = to->AnimNumToParamID(toSubNum);
    if (fromId < 0 || toId < 0 || (from == to && fromId == toId)) return false;
    const ParamDef& fromDef = from->GetParamDef(fromId);
    if (!IsNumericParamType(fromDef.type) || !IsNumericParamType(to->GetParameterType(toId))) return false;
    // The expression must name nothing but the source and be right at some
    // value; what fails only at some values is the wire's business at run time.
    std::string name = fromDef.int_name;
    if (!WireExpression::Check(toExpr, [&](std::string_view n) { return n == name; })) return false;
    // A source that already follows the target (it shares the target's
    // controller, or a chain of wires leads from it back to the target)
    // would follow itself: refused.
    Control* former = to->GetController(toId);
    if (ParamFollows(from->GetController(fromId), former)) return false;
    // A wire to an integer whose result, at the source's value now, it cannot
    // carry exactly (or that a wire following the target cannot) is refused
    // with words before anything changes, rather than made to keep a stale
    // value.
    {
        const double sourceValue = IsIntParamType(fromDef.type) ? double(from->GetInt(fromId, 0))
                                                                 : double(from->GetFloat(fromId, 0));
        std::string why;
        if (!WireCanCarry(from, fromId, to, toId, toExpr, &why)) {
            const std::string owner =
                to->GetOwner() ? ObjectNameForUser(to->GetOwner()) : std::string("a parameter block");
            const std::string text = owner + ": parameter \"" + to->GetParamDef(toId).int_name +
                                     "\" cannot follow " + name + " (" + toExpr + ") at " +
                                     std::to_string(std::llround(sourceValue)) + ": " + why +
                                     "; nothing was wired.";
            GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Parameter Wiring", "%s", text.c_str());
            return false;
        }
    }
    // Until the wire first evaluates, the target's value is its last good one.
    const float targetValue = to->GetFloat(toId, 0);
    Control* src = from->GetController(fromId);
    if (!src) {
        src = BaseParamType(fromDef.type) == TYPE_BOOL ? NewDefaultBoolController() : NewDefaultFloatController();
        if (!from->SetController(fromId, 0, src, TRUE)) {
            src->DeleteThis();
            return false;
        }
    }
    auto* wire = new ParamWireControl(src, name, toExpr);
    wire->SetLastGoodValue(targetValue);
    if (former) former->KeepAlive();
    const bool placed = to->SetController(toId, 0, wire, FALSE);
    // Whatever held the target's former controller (parameters sharing it,
    // wires reading it) follows the target on, through the new wire.
    if (placed && former) ReplaceControllerEverywhere(former, wire);
    if (former) former->ReleaseKeepAlive();
    if (!placed) {
        wire->DeleteMe();
        return false;
    }
    return true;
}

bool IParamWireMgr::Disconnect(Control* wire) {
    auto* w = dynamic_cast<ParamWireControl*>(wire);
    if (!w) return false;
    w->KeepAlive();
    // The first parameter the wire drives takes the plain controller with
    // its own frame-0 value, as any controller assignment keeps it; every
    // other holder then shares that controller.
    IParamBlock2* first = nullptr;
    ParamID firstId = -1;
    int firstTab = 0;
    for (int i = 0; i < w->NumDependents() && !first; ++i) {
        auto* pb = dynamic_cast<IParamBlock2*>(w->GetDependent(i));
        for (int k = 0; pb && k < pb->NumParams() && !first; ++k) {
            ParamID id = pb->IndextoID(k);
            for (int tab = 0, n = pb->Count(id); tab < n; ++tab) {
                if (pb->GetController(id, tab) != w) continue;
                first = pb, firstId = id, firstTab = tab;
                break;
            }
        }
    }
    const bool isBool = first && BaseParamType(first->GetParameterType(firstId)) == TYPE_BOOL;
    Control* plain = isBool ? NewDefaultBoolController() : NewDefaultFloatController();
    Control* source = w->Source();
    if (source) source->KeepAlive();
    if (first) {
        first->SetController(firstId, firstTab, plain, TRUE);
    } else {
        float value = 0.0f;
        Interval valid = FOREVER;
        w->GetValue(0, &value, valid);
        BOOL was = SetAnimateMode(FALSE);
        plain->SetValue(0, &value);
        SetAnimateMode(was);
    }
    ReplaceControllerEverywhere(w, plain);
    if (!plain->HasDependents()) {
        plain->DeleteThis();
    } else {
        DropUnneededController(plain);
    }
    w->ReleaseKeepAlive();
    // The source's controller may have been made for the wire alone.
    if (source) {
        DropUnneededController(source);
        source->ReleaseKeepAlive();
    }
    return true;
}

bool DropUnneededController(Control* c) {
    if (!c || dynamic_cast<ParamWireControl*>(c) || c->IsAnimated()) return false;
    // Read by nothing: a wire that drives nothing (one cut, kept only for
    // undo) reads nothing any more.
    int blocks = 0;
    for (int i = 0; i < c->NumDependents(); ++i) {
        ReferenceMaker* d = c->GetDependent(i);
        if (dynamic_cast<IParamBlock2*>(d)) {
            ++blocks;
        } else if (auto* w = dynamic_cast<ParamWireControl*>(d); !w || w->HasDependents()) {
            return false;
        }
    }
    const std::vector<Holder> holders = BlockHolders(c);
    if (blocks != 1) return false;
    if (holders.size() != 1 || !IsIntParamType(holders[0].block->GetParameterType(holders[0].id))) return false;
    int tab = 0;
    for (int n = holders[0].block->Count(holders[0].id); tab < n; ++tab)
        if (holders[0].block->GetController(holders[0].id, tab) == c) break;
    holders[0].block->RemoveController(holders[0].id, tab);
    return true;
}

bool TakeOwnController(IParamBlock2* block, ParamID id, int tabIndex) {
    Control* held = block ? block->GetController(id, tabIndex) : nullptr;
    if (!held) return false;
    Control* own = nullptr;
    BOOL keepValue = FALSE;
    if (dynamic_cast<ParamWireControl*>(held)) {
        own = BaseParamType(block->GetParameterType(id)) == TYPE_BOOL ? NewDefaultBoolController()
                                                                      : NewDefaultFloatController();
        keepValue = TRUE;  // the value the wire gave at frame 0
    } else {
        own = held->CloneControl();
    }
    if (!own) return false;
    if (!block->SetController(id, tabIndex, own, keepValue)) {
        own->MaybeAutoDelete();
        return false;
    }
    return true;
}

bool IParamWireMgr::EditParams(ReferenceTarget* a, int subA, ReferenceTarget* b, int subB) {
    return OpenParamWireDialog(a, subA, b, subB) != nullptr;
}

IParamWireMgr* GetParamWireMgr() {
    static IParamWireMgr mgr;
    return &mgr;
}

ClassDesc* GetParamWireControlDesc() {
    static ParamWireControlDesc desc;
    return &desc;
}

void RegisterParamClasses() {
    RegisterParamBlock2Class();
    ClassDirectory& dir = GetClassDirectory();
    ClassDesc* wd = GetParamWireControlDesc();
    if (!dir.FindClass(wd->SuperClassID(), wd->ClassID())) dir.AddClass(wd);
}

bool ReachedFromScene(ReferenceMaker* m, const std::vector<ReferenceMaker*>& besides) {
    if (!m) return false;
    auto skipped = [&](ReferenceMaker* x) { return std::find(besides.begin(), besides.end(), x) != besides.end(); };
    if (skipped(m)) return false;
    std::vector<ReferenceMaker*> todo{m}, seen{m};
    constexpr size_t kBound = 4096;  // a scene's graph is far smaller; the bound guards a damaged one
    while (!todo.empty() && seen.size() < kBound) {
        ReferenceMaker* at = todo.back();
        todo.pop_back();
        // A node deleted earlier (kept only for undo) has left the scene:
        // what only it reaches is not in the scene any more.
        if (auto* node = dynamic_cast<INode*>(at)) {
            if (node->InScene()) return true;
            continue;
        }
        auto* target = dynamic_cast<ReferenceTarget*>(at);
        for (int i = 0; target && i < target->NumDependents(); ++i) {
            ReferenceMaker* d = target->GetDependent(i);
            if (!d || dynamic_cast<Control*>(d) || skipped(d) || std::find(seen.begin(), seen.end(), d) != seen.end())
                continue;
            seen.push_back(d);
            todo.push_back(d);
        }
    }
    return false;
}

namespace {

bool InScene(ReferenceMaker* m) { return ReachedFromScene(m, {}); }

}  // namespace

void DisconnectWiresOfGoneBlocks(const std::vector<IParamBlock2*>& gone) {
    // One line names the wires the deletion cuts and the items it deleted
    // whose values they read.
    WireCutScope words("Deleting");
    // Where what goes is in the scene, a parameter of an object the scene no
    // longer reaches (an item deleted earlier, kept for undo) is gone too: it
    // neither keeps a source alive nor needs the value a wire gives it.
    // Outside a scene (an operator no node holds) every other parameter counts.
    bool inScene = false;
    for (IParamBlock2* pb : gone) inScene = inScene || (pb && InScene(pb));
    auto isGone = [&](IParamBlock2* pb) {
        return std::find(gone.begin(), gone.end(), pb) != gone.end() || (inScene && !InScene(pb));
    };
    // The controllers the blocks hold, each once.
    std::vector<Control*> held;
    for (IParamBlock2* pb : gone) {
        for (int k = 0; pb && k < pb->NumParams(); ++k) {
            const ParamID id = pb->IndextoID(k);
            for (int tab = 0, n = pb->Count(id); tab < n; ++tab) {
                Control* c = pb->GetController(id, tab);
                if (c && std::find(held.begin(), held.end(), c) == held.end()) held.push_back(c);
            }
        }
    }
    for (Control* c : held) {
        // A value another parameter still holds stays a source.
        bool kept = false;
        for (const Holder& h : BlockHolders(c)) kept = kept || !isGone(h.block);
        if (kept) continue;
        std::vector<ParamWireControl*> readers;
        for (int i = 0; i < c->NumDependents(); ++i)
            if (auto* w = dynamic_cast<ParamWireControl*>(c->GetDependent(i)); w && w->Source() == c)
                readers.push_back(w);
        for (ParamWireControl* w : readers) {
            // A wire that only gone parameters hold goes with them.
            bool drivesKept = false;
            for (const Holder& h : BlockHolders(w)) drivesKept = drivesKept || !isGone(h.block);
            if (!drivesKept) continue;
            for (const Holder& h : BlockHolders(c)) {
                if (h.block->GetOwner()) WireCutScope::NameGone(ShownObjectNameForUser(h.block->GetOwner()));
                break;
            }
            CutWire(w);
        }
    }
}

void DisconnectWiresOfGoneObject(ReferenceTarget* gone) {
    if (!gone) return;
    // What goes with the object: itself, and whatever no scene node reaches
    // but through what goes (a Data Operator's items, their blocks). A
    // target that another node in the scene reaches (a shared material, an
    // item pasted as an instance into another operator) stays, and so does
    // anything reached only through it; controllers are judged by their
    // holders below. Holders outside the scene keep nothing: a copy buffer
    // that references the items it copied, an operator whose node was
    // deleted earlier and is kept only for undo, a helper watching the node.
    std::vector<ReferenceMaker*> going{gone};
    auto isGoing = [&](ReferenceMaker* m) { return std::find(going.begin(), going.end(), m) != going.end(); };
    for (size_t i = 0; i < going.size(); ++i) {
        ReferenceMaker* m = going[i];
        for (int k = 0; k < m->NumRefs(); ++k) {
            auto* t = dynamic_cast<ReferenceTarget*>(m->GetReference(k));
            if (!t || dynamic_cast<Control*>(t) || isGoing(t)) continue;
            if (ReachedFromScene(t, {gone})) continue;
            going.push_back(t);
        }
    }
    std::vector<IParamBlock2*> blocks;
    for (ReferenceMaker* m : going)
        if (auto* pb = dynamic_cast<IParamBlock2*>(m)) blocks.push_back(pb);
    DisconnectWiresOfGoneBlocks(blocks);
}

bool SetLoadedValue(IParamBlock2* block, ParamID id, double value) {
    if (!block || id < 0) return false;
    auto* wire = dynamic_cast<ParamWireControl*>(block->GetController(id));
    if (!wire) {
        SetBlockValue(block, id, value);
        return false;
    }
    // The wire ignores sets; it is cut once the load's callbacks have run
    // (they may still hold it), in the round that checks the loaded wires.
    LoadedValues().push_back({block, block->GetLifeToken(), id, wire, wire->GetLifeToken(), value});
    return true;
}

// ---- words for cut wires ----

namespace {

struct CutWords {
    std::string cause;
    std::vector<std::string> cuts;
    bool undoable = true;
    // The items gone whose values the cut wires read, named after the cause.
    std::vector<std::string> gone;
};
std::vector<CutWords>& CutScopes() {
    static std::vector<CutWords> scopes;
    return scopes;
}

// The line that tells the cuts of one change.
void TellCuts(const CutWords& words) {
    if (words.cuts.empty()) return;
    const size_t n = words.cuts.size();
    std::string text = words.cause;
    for (size_t i = 0; i < words.gone.size(); ++i)
        text += (i == 0 ? " " : i + 1 == words.gone.size() ? " and " : ", ") + words.gone[i];
    text += " cut " + (n == 1 ? std::string("the wire of ") : std::to_string(n) + " wires: ");
    for (size_t i = 0; i < n; ++i) text += (i ? "; " : "") + words.cuts[i];
    text += ". " + UndoWordsForCuts(words.undoable, n);
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, n == 1 ? "Wire cut" : "Wires cut", "%s", text.c_str());
}

// The block parameter a wire's source belongs to: the holder named as the
// wire names it, else the first that holds it.
Holder SourceHolder(ParamWireControl* w) {
    const std::vector<Holder> holders = BlockHolders(w->Source());
    for (const Holder& h : holders)
        if (h.name == w->SourceName()) return h;
    return holders.empty() ? Holder{} : holders[0];
}

}  // namespace

std::string UndoWordsForCuts(bool recorded, size_t count) {
    const bool one = count == 1;
    if (recorded && theHold.UndoOffered()) return one ? "Undo brings it back." : "Undo brings them back.";
    return one ? "Undo cannot bring it back." : "Undo cannot bring them back.";
}

WireCutScope::WireCutScope(std::string cause, bool undoable) {
    if (!CutScopes().empty()) {
        // A change inside another that cannot be undone cannot be either.
        CutScopes().back().undoable = CutScopes().back().undoable && undoable;
        return;
    }
    outer_ = true;
    CutScopes().push_back(CutWords{std::move(cause), {}, undoable, {}});
}

WireCutScope::~WireCutScope() {
    if (!outer_ || CutScopes().empty()) return;
    const CutWords words = std::move(CutScopes().back());
    CutScopes().clear();
    TellCuts(words);
}

void WireCutScope::NameGone(const std::string& name) {
    if (CutScopes().empty() || name.empty()) return;
    std::vector<std::string>& gone = CutScopes().back().gone;
    if (std::find(gone.begin(), gone.end(), name) == gone.end()) gone.push_back(name);
}

bool CutWire(ParamWireControl* wire) {
    if (!wire) return false;
    std::string what;
    if (const std::vector<Holder> targets = BlockHolders(wire); !targets.empty()) {
        what = ParamWords(targets[0].block, targets[0].id) + ", which followed ";
    } else {
        what = "a wire that followed ";
    }
    what += WireSourceWords(wire);
    const bool undoable = theHold.Holding() != FALSE;
    if (!GetParamWireMgr()->Disconnect(wire)) return false;
    if (CutScopes().empty()) {
        TellCuts(CutWords{"A change", {what}, undoable, {}});
    } else {
        CutScopes().back().cuts.push_back(what);
        CutScopes().back().undoable = CutScopes().back().undoable && undoable;
    }
    return true;
}

void FollowShownFields(IParamBlock2* block, const std::vector<HiddenField>& fields,
                       const std::function<bool(ParamWireControl*)>& keep) {
    if (!block) return;
    ReferenceMaker* owner = block->GetOwner();
    // A controller this block holds only because it shares another item's
    // value (an E socket reads that item): that item's business.
    auto sharedFromElsewhere = [&](Control* c) {
        for (const Holder& h : BlockHolders(c))
            if (h.block != block && h.block->GetOwner() != owner && Reaches(owner, h.block->GetOwner())) return true;
        return false;
    };
    auto real = [&](ParamID id) { return id >= 0 && IsFloatParamType(block->GetParameterType(id)); };
    auto kept = [&](ParamWireControl* w) { return keep && keep(w); };
    IParamWireMgr* mgr = GetParamWireMgr();
    for (const HiddenField& f : fields) {
        if (f.hidden < 0 || f.hidden == f.shown) continue;
        const bool fits = f.shown >= 0 && real(f.hidden) && real(f.shown);
        const int shownSub = fits ? block->ParamIDToAnimNum(f.shown) : -1;
        // The hidden field follows a wire: the shown field takes it.
        if (auto* w = dynamic_cast<ParamWireControl*>(block->GetController(f.hidden));
            w && !sharedFromElsewhere(w) && !kept(w)) {
            bool moved = false;
            const Holder from = SourceHolder(w);
            if (shownSub >= 0 && from.block && !dynamic_cast<ParamWireControl*>(block->GetController(f.shown)))
                moved = mgr->Connect(from.block, from.block->ParamIDToAnimNum(from.id), block, shownSub,
                                     w->Expression().c_str());
            if (moved) {
                mgr->Disconnect(w);
            } else {
                CutWire(w);
            }
        }
        // Wires read the hidden field: they read the shown one instead.
        Control* c = block->GetController(f.hidden);
        if (!c || sharedFromElsewhere(c)) continue;
        const std::string name = block->GetParamDef(f.hidden).int_name;
        // A wire that drives nothing (one moved or cut earlier, kept only
        // for undo) reads nothing a person sees: it is neither moved nor cut.
        std::vector<ParamWireControl*> readers;
        for (int i = 0; i < c->NumDependents(); ++i)
            if (auto* r = dynamic_cast<ParamWireControl*>(c->GetDependent(i));
                r && r->HasDependents() && r->Source() == c && r->SourceName() == name && !kept(r))
                readers.push_back(r);
        for (ParamWireControl* r : readers) {
            bool moved = false;
            const std::vector<Holder> targets = BlockHolders(r);
            if (shownSub >= 0 && !targets.empty()) {
                const std::string expression =
                    WireExpression::RenameName(r->Expression(), name, block->GetParamDef(f.shown).int_name);
                moved = mgr->Connect(block, shownSub, targets[0].block,
                                     targets[0].block->ParamIDToAnimNum(targets[0].id), expression.c_str());
            }
            if (!moved) CutWire(r);
        }
    }
}
