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

// Whether a float rounds to a value an int holds (every float below 2^31 in
// magnitude does; -2^31 itself rounds to the least int).
bool FitsInt(float f) { return f >= -2147483648.0f && f < 2147483648.0f; }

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
    if (text.size() <= kShown) return "\"" + text + "\"";
    return "\"" + text.substr(0, kShown) + "...\" (" + std::to_string(text.size()) + " characters)";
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
class WireLoadReport : public PostLoadCallback {
public:
    // `evaluates`: whether the wire can still compute its value (only its
    // last good value was damaged, and it starts from 0).
    WireLoadReport(ParamWireControl* wire, std::string damage, bool evaluates)
        : wire_(wire), life_(wire->GetLifeToken()), damage_(std::move(damage)), evaluates_(evaluates) {}
    void proc(ILoad*) override {
        if (!life_.Alive()) return;
        const std::string now = evaluates_ ? "; it starts from 0."
                                           : "; the parameter keeps the wire's last good value, " +
                                                 ValueText(wire_->LastGoodValue()) + ", at every time now.";
        const std::string text = DrivenParameterName(wire_) + " is damaged: " + damage_ + now;
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Parameter Wiring", "%s", text.c_str());
    }
    // After the blocks have put their controllers in place.
    int Priority() override { return 10; }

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
    if (i == 0) source_ = dynamic_cast<Control*>(t);
}

BOOL ParamWireControl::IsAnimated() { return source_ && source_->IsAnimated() ? TRUE : FALSE; }

void ParamWireControl::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
    double src = 0.0;
    if (source_) {
        float f = 0.0f;
        source_->GetValue(t, &f, valid);
        src = f;
    }
    double result = 0.0;
    std::string error;
    lastOK_ = WireExpression::Evaluate(
        expression_,
        [&](std::string_view name, double& v) {
            if (name != sourceName_) return false;
            v = src;
            return true;
        },
        result, &error);
    // A result that a float cannot hold (too large, or no number at all:
    // 1e300, 0*inf) fails like a division by zero: a parameter that reached
    // infinity would carry it into every particle that reads it.
    const float narrowed = static_cast<float>(result);
    if (lastOK_ && !std::isfinite(narrowed)) {
        lastOK_ = false;
        error = kNotFinite;
    }
    // An integer parameter would wrap such a result round (1e10 reads
    // 1410065408): it fails as well.
    if (lastOK_ && drivesInteger_ && !FitsInt(narrowed)) {
        lastOK_ = false;
        error = kNotInteger;
    }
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
    } else if (error == kNotFinite || error == kNotInteger) {
        lastError_ = error;
    } else {
        lastError_ = std::move(error);  // an expression that no Connect accepted (read from a file)
    }
    float out = lastGood_;
    if (method == CTRL_RELATIVE) {
        *static_cast<float*>(val) += out;
    } else {
        *static_cast<float*>(val) = out;
    }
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
    if (sourceName_.empty()) {
        damage.push_back("its source name is empty");
    } else if (expression_.empty()) {
        damage.push_back("its expression is empty");
    } else if (!WireExpression::Check(expression_, [&](std::string_view n) { return n == sourceName_; }, &why)) {
        damage.push_back("its expression " + ShownExpression(expression_) + " cannot be evaluated (" + why + ")");
    }
    // Told once the references are set, so that the words name the
    // parameter the wire drives.
    loadReport_.reset();
    if (!damage.empty()) {
        std::string text;
        for (size_t k = 0; k < damage.size(); ++k) text += (k ? "; " : "") + damage[k];
        loadReport_ = std::make_unique<WireLoadReport>(this, std::move(text), damage.size() == valueDamage);
        iload->RegisterPostLoadCallback(loadReport_.get());
    }
    iload->RegisterPostLoadCallback(&followNameOnLoad_);
    return result;
}

void ParamWireControl::FollowSourceName() {
    if (!source_ || sourceName_.empty()) return;
    std::string current;
    for (int i = 0; i < source_->NumDependents(); ++i) {
        auto* pb = dynamic_cast<IParamBlock2*>(source_->GetDependent(i));
        for (int k = 0; pb && k < pb->NumParams(); ++k) {
            ParamID id = pb->IndextoID(k);
            for (int tab = 0, n = pb->Count(id); tab < n; ++tab) {
                if (pb->GetController(id, tab) != source_) continue;
                const std::string& name = pb->GetParamDef(id).int_name;
                if (name.empty()) continue;
                if (sourceName_ == name) return;
                if (current.empty()) current = name;
            }
        }
    }
    if (current.empty()) return;
    expression_ = WireExpression::RenameName(expression_, sourceName_, current);
    sourceName_ = std::move(current);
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
    if (!plain->HasDependents()) plain->DeleteThis();
    w->ReleaseKeepAlive();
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
