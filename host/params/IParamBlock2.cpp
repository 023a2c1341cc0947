// Storage, undo, notification, controllers, cloning and persistence of
// parameter blocks.
//
// Undo works in two kinds of records. A value record holds the old and new
// value of one entry. A layout record holds the whole layout of a table
// (entry values and reference slot numbers, without the pointers) before and
// after an insert, delete or count change. Pointers of reference entries and
// controllers are only ever changed through ReplaceReference, which records
// its own undo. The records are put so that undo (reverse order) first lets
// the reference records clear the pointers of entries about to disappear and
// then the layout record removes them, and redo does the reverse: a layout
// record never has to restore a pointer itself.
#include "host/params/IParamBlock2.h"
#include "host/object/SceneEdits.h"
#include "host/base/Log.h"

#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/scene/INode.h"
#include "host/scene/TransformControls.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ObjectStreamSave.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A parameter as a load's warning names it: by its internal name, or by its
// id where it has none (parameters kept only for the file).
std::string ParamNameForLoss(const ParamDef& def) {
    if (def.int_name.empty()) return "parameter " + std::to_string(def.ID);
    return "parameter \"" + std::string(def.int_name) + "\"";
}

constexpr int kMaxTabCount = 1 << 24;
// The longest table of empty references an earlier build stored without
// its slot lists that a load still takes (see Load).
constexpr int kMaxUnlistedEmptyEntries = 4096;

// Chunk ids of a saved block (see docs/formats.md, "Parameter blocks").
constexpr USHORT kChunkHeader = 0x0200;
constexpr USHORT kChunkParam = 0x0210;
constexpr USHORT kChunkParamInfo = 0x0211;
constexpr USHORT kChunkParamValues = 0x0212;
constexpr USHORT kChunkParamString = 0x0213;
constexpr USHORT kChunkParamSlots = 0x0214;
constexpr USHORT kChunkParamRefIDs = 0x0215;

ParamDef& EmptyDef() {
    static ParamDef def;
    def = ParamDef();
    return def;
}

bool SameValue(int type, const PB2Value& a, const PB2Value& b) {
    int base = BaseParamType(type);
    if (IsIntParamType(type)) return a.i == b.i;
    if (IsFloatParamType(type)) return std::memcmp(&a.f, &b.f, sizeof(float)) == 0;
    if (base == TYPE_POINT3 || base == TYPE_RGBA) return a.p.x == b.p.x && a.p.y == b.p.y && a.p.z == b.p.z;
    if (base == TYPE_MATRIX3) return a.m == b.m;
    if (IsStringParamType(type)) return a.s == b.s;
    if (IsReferenceParamType(type)) return a.r == b.r;
    return false;
}

// Copies the value fields (never the reference pointer).
void CopyValue(PB2Value& to, const PB2Value& from) {
    ReferenceTarget* keep = to.r;
    to = from;
    to.r = keep;
}

bool ReadExact(ILoad* iload, void* buf, ULONG n) {
    ULONG got = 0;
    return iload->Read(buf, n, &got) == IO_OK && got == n;
}

std::string HexText(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

bool WriteAll(ISave* isave, const void* buf, ULONG n) {
    ULONG put = 0;
    return isave->Write(buf, n, &put) == IO_OK && put == n;
}

// A float read as the int nearest to it, kept within what an int holds: a
// cast of a larger number would wrap (3e9 would read -1294967296).
int NearestInt(double f) {
    if (std::isnan(f)) return 0;
    return static_cast<int>(std::llround(std::clamp(f, double(INT32_MIN), double(INT32_MAX))));
}

// Whether a float (what a controller holds) holds the integer exactly: every
// integer up to 2^24 does, past it only some (16777217 reads 16777216).
bool FloatHoldsInteger(int i) {
    return static_cast<long long>(static_cast<double>(static_cast<float>(i))) == static_cast<long long>(i);
}

// A parameter as refusals name it: its object, then the parameter.
std::string ParameterNameForUser(IParamBlock2& pb, const ParamDef& def) {
    const std::string owner = pb.GetOwner() ? ShownObjectNameForUser(pb.GetOwner()) : std::string("a parameter block");
    const std::string name = def.int_name.empty() ? "parameter " + std::to_string(def.ID)
                                                  : "parameter \"" + std::string(def.int_name) + "\"";
    return owner + ": " + name;
}

// A float given for an integer, as a refusal quotes it ("3e+09").
std::string FloatText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

// Why an integer parameter refuses a value its controller cannot hold.
std::string IntegerNotHeldText(IParamBlock2& pb, const ParamDef& def, int i) {
    const long long held = static_cast<long long>(static_cast<double>(static_cast<float>(i)));
    return ParameterNameForUser(pb, def) + " cannot take " + std::to_string(i) +
           ": its value is animated, shared or wired through a controller, which holds every integer only up to "
           "16777216 (it would read " +
           std::to_string(held) + "); the value stays as it was.";
}
// The titles of refusals: a status line shows the title first, so each
// leads with the reason.
constexpr char kNotHeldTitle[] = "Not set, a controller cannot hold it exactly";
constexpr char kNotCarriedTitle[] = "Not set, a wire that follows it cannot carry it";
constexpr char kNoIntTitle[] = "Not set, no integer holds it";

}  // namespace

// ---------------------------------------------------------------------------
// Restore records

class ParamValueRestore : public RestoreObj {
public:
    ParamValueRestore(IParamBlock2* pb, int param, int tab, const PB2Value& oldV, const PB2Value& newV)
        : pb_(pb), life_(pb->GetLifeToken()), param_(param), tab_(tab), old_(oldV), new_(newV) {
        old_.r = nullptr;
        new_.r = nullptr;
    }
    void Restore(int) override { Apply(old_); }
    void Redo() override { Apply(new_); }
    int Size() override { return static_cast<int>(sizeof(*this)); }
    TSTR Description() override { return TSTR("Parameter value"); }

private:
    void Apply(const PB2Value& v) {
        if (!life_.Alive() || param_ >= static_cast<int>(pb_->slots_.size())) return;
        auto& entries = pb_->slots_[static_cast<size_t>(param_)].entries;
        if (tab_ < 0 || tab_ >= static_cast<int>(entries.size())) return;
        CopyValue(entries[static_cast<size_t>(tab_)].v, v);
        pb_->Changed(pb_->IndextoID(param_), tab_);
    }
    IParamBlock2* pb_;
    ObjectLifeToken life_;
    int param_;
    int tab_;
    PB2Value old_;
    PB2Value new_;
};

// A reference entry is restored by the reference's own undo record, which
// tells nobody. This record announces the entry after that restore: one is
// put before the reference change (its Restore runs last on undo) and one
// after it (its Redo runs last on redo), so the owner and every map showing
// the entry see the value that is back.
class ParamRefChangedRestore : public RestoreObj {
public:
    ParamRefChangedRestore(IParamBlock2* pb, ParamID id, int tab, bool onUndo)
        : pb_(pb), life_(pb->GetLifeToken()), id_(id), tab_(tab), onUndo_(onUndo) {}
    void Restore(int) override {
        if (onUndo_) Announce();
    }
    void Redo() override {
        if (!onUndo_) Announce();
    }
    int Size() override { return static_cast<int>(sizeof(*this)); }
    TSTR Description() override { return TSTR("Parameter reference"); }

private:
    void Announce() {
        if (life_.Alive()) pb_->Changed(id_, tab_);
    }
    IParamBlock2* pb_;
    ObjectLifeToken life_;
    ParamID id_;
    int tab_;
    bool onUndo_;
};

class ParamLayoutRestore : public RestoreObj {
public:
    using Layout = std::vector<IParamBlock2::Entry>;
    ParamLayoutRestore(IParamBlock2* pb, int param, Layout before, Layout after)
        : pb_(pb), life_(pb->GetLifeToken()), param_(param), before_(std::move(before)), after_(std::move(after)) {}
    void Restore(int) override { Apply(before_); }
    void Redo() override { Apply(after_); }
    int Size() override { return static_cast<int>((before_.size() + after_.size()) * sizeof(IParamBlock2::Entry)); }
    TSTR Description() override { return TSTR("Parameter table"); }

    // A layout without pointers.
    static Layout Strip(const Layout& l) {
        Layout out = l;
        for (auto& e : out) {
            e.v.r = nullptr;
            e.ctrl = nullptr;
        }
        return out;
    }

private:
    void Apply(const Layout& layout) {
        if (!life_.Alive() || param_ >= static_cast<int>(pb_->slots_.size())) return;
        auto& entries = pb_->slots_[static_cast<size_t>(param_)].entries;
        Layout next = layout;
        for (auto& e : next) {
            if (e.slot < 0) continue;
            for (const auto& cur : entries) {
                if (cur.slot == e.slot) {
                    e.v.r = cur.v.r;
                    e.ctrl = cur.ctrl;
                    break;
                }
            }
        }
        entries = std::move(next);
        pb_->ReindexParam(param_);
        pb_->Changed(pb_->IndextoID(param_), -1);
    }
    IParamBlock2* pb_;
    ObjectLifeToken life_;
    int param_;
    Layout before_;
    Layout after_;
};

// Installs the references a loaded block names once every object exists.
class ParamBlockLoadCallback : public PostLoadCallback {
public:
    struct Pending {
        int slot;
        int refID;
    };
    ParamBlockLoadCallback(IParamBlock2* pb) : pb_(pb), life_(pb->GetLifeToken()) {}
    void proc(ILoad* iload) override {
        if (!life_.Alive()) return;
        std::vector<std::pair<ParamID, std::string>> refused;  // parameter, the kind it was given
        for (const Pending& p : pending) {
            void* addr = iload->GetAddr(p.refID);
            if (!addr) continue;
            auto* target = static_cast<ReferenceTarget*>(static_cast<Animatable*>(addr));
            // The loaders' own check of a slot: one no entry holds now (a
            // damaged file) or one of another kind is passed over, so that
            // file data never reaches SetReference's assertions. Another
            // kind is told, once for each parameter.
            if (!pb_->SlotInUse(p.slot)) continue;
            if (!pb_->CanHoldReference(p.slot, target)) {
                const ParamID id = pb_->SlotParamID(p.slot);
                if (std::none_of(refused.begin(), refused.end(), [id](const auto& r) { return r.first == id; }))
                    refused.emplace_back(id, AClassNameOf(target));
                continue;
            }
            if (pb_->GetReference(p.slot) == target) continue;
            // What the slot held is not deleted here: it is a loaded object
            // (a damaged file may name one twice), which other callbacks of
            // this load may still reach; the loader deletes the loaded
            // objects nothing holds once every callback has run.
            pb_->ReplaceReference(p.slot, target, FALSE);
        }
        pending.clear();
        for (const auto& [id, kind] : refused) pb_->ReportRefusedReference(id, kind);
    }
    int Priority() override { return 0; }
    std::vector<Pending> pending;

private:
    IParamBlock2* pb_;
    ObjectLifeToken life_;
};

// ---------------------------------------------------------------------------
// Creation and layout

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
    return new IParamBlock2(desc, owner);
}

namespace {

// The class of blocks in the class directory: files name it, and the loader
// makes an empty block that finds its descriptor in Load.
class ParamBlock2ClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return static_cast<Animatable*>(CreateParameterBlock2(nullptr, nullptr)); }
    const TCHAR* ClassName() override { return "ParamBlock2"; }
    SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
    Class_ID ClassID() override { return kParamBlock2ClassID; }
    const TCHAR* Category() override { return ""; }
};

}  // namespace

ClassDesc* GetParamBlock2ClassDesc() {
    static ParamBlock2ClassDesc desc;
    return &desc;
}

void RegisterParamBlock2Class() {
    ClassDirectory& dir = GetClassDirectory();
    if (!dir.FindClass(PARAMETER_BLOCK2_CLASS_ID, kParamBlock2ClassID)) dir.AddClass(GetParamBlock2ClassDesc());
}

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) : desc_(desc), owner_(owner) {
    Touch();
    SyncSlots();
}

namespace {
std::atomic<std::uint64_t> g_blockRevisions{0};
}  // namespace

void IParamBlock2::Touch() { revision_ = g_blockRevisions.fetch_add(1, std::memory_order_relaxed) + 1; }

IParamBlock2::~IParamBlock2() {
    std::vector<IParamMap2*> maps = maps_;
    for (IParamMap2* m : maps) m->SetParamBlock(nullptr);
    if (theHold.Holding()) {
        HoldSuspendGuard guard;
        DeleteAllRefsFromMe();
    } else {
        DeleteAllRefsFromMe();
    }
}

IParamBlock2::Entry IParamBlock2::MakeDefaultEntry(const ParamDef& def) {
    Entry e;
    e.v = def.def;
    e.v.r = nullptr;
    return e;
}

void IParamBlock2::AddMissingSlots() {
    Touch();
    while (slots_.size() < desc_->paramdefs.size()) {
        const ParamDef& def = desc_->paramdefs[slots_.size()];
        Slot s;
        int n = IsTabParamType(def.type) ? def.tab_size : 1;
        s.entries.assign(static_cast<size_t>(n), MakeDefaultEntry(def));
        slots_.push_back(std::move(s));
    }
}

IParamBlock2::Slot* IParamBlock2::SlotOf(ParamID id, const ParamDef** def, int* index) {
    if (!desc_) return nullptr;
    SyncSlots();
    int k = desc_->IDtoIndex(id);
    if (k < 0) return nullptr;
    if (def) *def = &desc_->paramdefs[static_cast<size_t>(k)];
    if (index) *index = k;
    return &slots_[static_cast<size_t>(k)];
}

ParamDef& IParamBlock2::GetParamDef(ParamID id) {
    ParamDef* d = desc_ ? desc_->GetParamDef(id) : nullptr;
    return d ? *d : EmptyDef();
}

int IParamBlock2::GetParameterType(ParamID id) {
    const ParamDef* d = desc_ ? desc_->GetParamDef(id) : nullptr;
    return d ? d->type : -1;
}

const char* IParamBlock2::GetLocalName(ParamID id, int tabIndex) {
    (void)tabIndex;
    static std::string buffer;
    const ParamDef* d = desc_ ? desc_->GetParamDef(id) : nullptr;
    if (!d) return "";
    buffer.clear();
    if (d->local_name != 0) buffer = ParamMapString(desc_->cd ? desc_->cd->HInstance() : nullptr, d->local_name);
    if (buffer.empty()) buffer = d->int_name;
    return buffer.c_str();
}

// ---------------------------------------------------------------------------
// Reference slots

int IParamBlock2::EnsureRefSlot(int param, int tab) {
    Entry& e = slots_[static_cast<size_t>(param)].entries[static_cast<size_t>(tab)];
    if (e.slot >= 0) return e.slot;
    int slot = -1;
    for (size_t k = 0; k < refSlots_.size(); ++k) {
        if (refSlots_[k].param < 0) {
            slot = static_cast<int>(k);
            break;
        }
    }
    if (slot < 0) {
        slot = static_cast<int>(refSlots_.size());
        refSlots_.push_back({});
    }
    refSlots_[static_cast<size_t>(slot)] = {param, tab};
    e.slot = slot;
    return slot;
}

void IParamBlock2::ReindexParam(int param) {
    Touch();
    for (auto& loc : refSlots_) {
        if (loc.param == param) loc = SlotLocation{};
    }
    auto& entries = slots_[static_cast<size_t>(param)].entries;
    for (size_t k = 0; k < entries.size(); ++k) {
        int slot = entries[k].slot;
        if (slot < 0) continue;
        if (slot >= static_cast<int>(refSlots_.size())) refSlots_.resize(static_cast<size_t>(slot) + 1);
        refSlots_[static_cast<size_t>(slot)] = {param, static_cast<int>(k)};
    }
    while (!refSlots_.empty() && refSlots_.back().param < 0) refSlots_.pop_back();
}

int IParamBlock2::NumRefs() { return static_cast<int>(refSlots_.size()); }

bool IParamBlock2::SlotInUse(int i) {
    return i >= 0 && i < static_cast<int>(refSlots_.size()) && refSlots_[static_cast<size_t>(i)].param >= 0;
}

int IParamBlock2::RemapRefOnLoad(int iref) {
    auto found = loadedSlots_.find(iref);
    if (found == loadedSlots_.end()) return -1;
    return SlotInUse(found->second) ? found->second : -1;
}

ParamID IParamBlock2::SlotParamID(int i) {
    if (!SlotInUse(i) || !desc_) return -1;
    const int param = refSlots_[static_cast<size_t>(i)].param;
    return param < desc_->Count() ? desc_->paramdefs[static_cast<size_t>(param)].ID : -1;
}

void IParamBlock2::ReportRefusedReference(ParamID id, const std::string& kind) {
    const int index = desc_ ? desc_->IDtoIndex(id) : -1;
    if (index < 0) return;
    const ParamDef& def = desc_->paramdefs[static_cast<size_t>(index)];
    const std::string owner = owner_ ? ObjectNameForUser(owner_) : std::string("A parameter block");
    const std::string param = def.int_name.empty() ? "parameter " + std::to_string(id)
                                                   : "parameter \"" + def.int_name + "\"";
    const std::string what = BaseParamType(def.type) == TYPE_INODE ? "a node"
                             : IsReferenceParamType(def.type) ? "another kind of object"
                                                              : "a controller of its value";
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "File Load",
                          "%s: %s of its \"%s\" block names %s where it holds %s; it is left empty.", owner.c_str(),
                          param.c_str(), desc_->int_name.c_str(), kind.c_str(), what.c_str());
}

bool IParamBlock2::CanHoldReference(int i, RefTargetHandle target) {
    if (!target) return true;
    if (i < 0 || i >= static_cast<int>(refSlots_.size())) return false;
    const SlotLocation& loc = refSlots_[static_cast<size_t>(i)];
    if (loc.param < 0 || loc.param >= static_cast<int>(slots_.size()) || !desc_) return false;
    const ParamDef& def = desc_->paramdefs[static_cast<size_t>(loc.param)];
    const ParamType2 type = def.type;
    // A node parameter is read as a node, a sub-operator list as
    // sub-operators: another kind there would be read as that kind.
    if (BaseParamType(type) == TYPE_INODE) return target->SuperClassID() == BASENODE_CLASS_ID;
    if (IsReferenceParamType(type)) return def.ref_sclass == 0 || target->SuperClassID() == def.ref_sclass;
    return ControllerFits(type, dynamic_cast<Control*>(target));
}

bool IParamBlock2::ControllerFits(int type, Control* c) {
    if (!c) return false;
    // A parameter reads its controller into a value of its own type: a
    // number into a float, a point or colour into a Point3. A controller
    // of a larger value (a transform's matrix, a rotation's quaternion)
    // would write past it.
    const SClass_ID kind = c->SuperClassID();
    if (IsNumericParamType(type)) return kind == CTRL_FLOAT_CLASS_ID;
    return kind == CTRL_FLOAT_CLASS_ID || kind == CTRL_SCALE_CLASS_ID;
}

RefTargetHandle IParamBlock2::GetReference(int i) {
    if (i < 0 || i >= static_cast<int>(refSlots_.size())) return nullptr;
    const SlotLocation& loc = refSlots_[static_cast<size_t>(i)];
    if (loc.param < 0 || loc.param >= static_cast<int>(slots_.size())) return nullptr;
    const Entry& e = slots_[static_cast<size_t>(loc.param)].entries[static_cast<size_t>(loc.tab)];
    if (IsReferenceParamType(desc_->paramdefs[static_cast<size_t>(loc.param)].type)) return e.v.r;
    return e.ctrl;
}

void IParamBlock2::SetReference(int i, RefTargetHandle rtarg) {
    if (i < 0 || i >= static_cast<int>(refSlots_.size())) {
        if (rtarg) HostAssert("IParamBlock2", __LINE__, "reference slot out of range");
        return;
    }
    const SlotLocation& loc = refSlots_[static_cast<size_t>(i)];
    if (loc.param < 0) {
        if (rtarg) HostAssert("IParamBlock2", __LINE__, "reference slot not in use");
        return;
    }
    Entry& e = slots_[static_cast<size_t>(loc.param)].entries[static_cast<size_t>(loc.tab)];
    Touch();
    if (IsReferenceParamType(desc_->paramdefs[static_cast<size_t>(loc.param)].type)) {
        e.v.r = rtarg;
    } else {
        Control* c = dynamic_cast<Control*>(rtarg);
        if (rtarg && !c) HostAssert("IParamBlock2", __LINE__, "a controller slot takes controllers only");
        e.ctrl = c;
        // A wire's result is read through lround here: one that drives an
        // integer must fail where that would wrap rather than answer it.
        if (c && IsIntParamType(desc_->paramdefs[static_cast<size_t>(loc.param)].type))
            if (auto* wire = dynamic_cast<ParamWireControl*>(c)) wire->SetDrivesInteger();
    }
}

// ---------------------------------------------------------------------------
// Notification

void IParamBlock2::UpdateMaps(ParamID id, int tabIndex) {
    std::vector<IParamMap2*> maps = maps_;
    for (IParamMap2* m : maps) {
        if (id < 0) {
            m->Invalidate();
        } else {
            m->Invalidate(id, tabIndex < 0 ? 0 : tabIndex);
        }
    }
}

void IParamBlock2::RefAdded(RefMakerHandle rm) {
    if (!owner_ && !dynamic_cast<ParamBlockWatcher*>(rm)) owner_ = rm;
}

void IParamBlock2::RefDeleted() {
    if (!owner_ || IsDependent(owner_)) return;
    owner_ = nullptr;
    std::vector<ParamBlockWatcher*> watchers;
    for (int i = 0; i < NumDependents(); ++i) {
        ReferenceMaker* d = GetDependent(i);
        if (auto* w = dynamic_cast<ParamBlockWatcher*>(d)) {
            watchers.push_back(w);
        } else if (!owner_) {
            owner_ = d;
        }
    }
    // A block shared by another object lives on with it; one left with only
    // its watchers is the deleted object's, and they let it go.
    if (owner_) return;
    for (ParamBlockWatcher* w : watchers) w->BlockOwnerGone(this);
}

void IParamBlock2::Changed(ParamID id, int tabIndex) {
    Touch();
    lastNotifyID_ = id;
    lastNotifyTab_ = tabIndex;
    lastNotifySender_ = nullptr;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    UpdateMaps(id, tabIndex);
}

void IParamBlock2::NotifyParamChanged(ParamID id, int tabIndex) { Changed(id, tabIndex); }

RefResult IParamBlock2::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                         RefMessage message) {
    (void)changeInt;
    (void)partID;
    if (!hTarget) return REF_SUCCEED;
    // A controller (or a referenced object) changed what it answers: so may
    // have the block.
    if (message == REFMSG_CHANGE) Touch();
    // The owner's handler asks which parameter the message is about: the
    // lowest slot's, with the sender kept for LastNotifyThrough. Every
    // control showing an entry that holds the sender is shown again, not
    // only the lowest slot's: a target held by two parameters (or twice by
    // one table) changed for each of them.
    bool named = false;
    for (size_t k = 0; k < refSlots_.size(); ++k) {
        const SlotLocation& loc = refSlots_[k];
        if (loc.param < 0 || GetReference(static_cast<int>(k)) != hTarget) continue;
        const ParamID id = desc_->paramdefs[static_cast<size_t>(loc.param)].ID;
        if (!named) {
            named = true;
            lastNotifyID_ = id;
            lastNotifyTab_ = loc.tab;
            lastNotifySender_ = hTarget;
        }
        if (message != REFMSG_CHANGE) break;
        UpdateMaps(id, loc.tab);
    }
    return REF_SUCCEED;
}

bool IParamBlock2::LastNotifyThrough(ParamID id) {
    if (!lastNotifySender_) return lastNotifyID_ == id;
    if (lastNotifyID_ == id) return true;
    const int index = desc_ ? desc_->IDtoIndex(id) : -1;
    if (index < 0) return false;
    for (size_t k = 0; k < refSlots_.size(); ++k)
        if (refSlots_[k].param == index && GetReference(static_cast<int>(k)) == lastNotifySender_) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Values

BOOL IParamBlock2::SetEntry(ParamID id, TimeValue t, PB2Value v, int tabIndex) {
    const ParamDef* def = nullptr;
    int idx = -1;
    Slot* s = SlotOf(id, &def, &idx);
    if (!s || tabIndex < 0) return FALSE;
    Touch();
    bool isTab = IsTabParamType(def->type);
    if (!isTab && tabIndex != 0) return FALSE;
    if (tabIndex >= kMaxTabCount) return FALSE;
    if (def->validator && !def->validator->Validate(v, owner_, id, tabIndex)) return FALSE;
    // What a controller refuses is refused before anything changes. A
    // wired value is its source's business: the set is refused rather than
    // answered as done while nothing changes. A controller holds a float,
    // which holds every integer up to 2^24 and only some past it: an integer
    // it would change (16777217 would read 16777216) is refused with words
    // rather than stored as another one.
    if (!IsReferenceParamType(def->type) && IsNumericParamType(def->type)) {
        Control* held = tabIndex < static_cast<int>(s->entries.size())
                            ? s->entries[static_cast<size_t>(tabIndex)].ctrl
                            : nullptr;
        if (dynamic_cast<ParamWireControl*>(held)) return FALSE;
        const bool takesController = held || (Animating() && (def->flags & P_ANIMATABLE));
        if (takesController && IsIntParamType(def->type) && !FloatHoldsInteger(v.i)) {
            GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kNotHeldTitle, "%s",
                                  IntegerNotHeldText(*this, *def, v.i).c_str());
            return FALSE;
        }
        // An integer that a value following this one cannot take is refused:
        // a wire reading the controller whose result it cannot carry exactly
        // (past 2^24 a float holds only some integers), down a chain of
        // wires. Refused here, the set changes nothing; taken, the wire would
        // keep a stale value.
        // A float source is judged the same way: a wire from it may drive an
        // integer (a Float's value wired into an Integer's).
        if ((IsIntParamType(def->type) || IsFloatParamType(def->type)) && held) {
            const bool integer = IsIntParamType(def->type);
            if (std::string why; !ControllerCanTake(held, integer ? double(v.i) : double(v.f), &why)) {
                GetHostLog().LogEntry(
                    SYSLOG_WARN, NO_DIALOG, kNotCarriedTitle, "%s",
                    (ParameterNameForUser(*this, *def) + " cannot take " +
                     (integer ? std::to_string(v.i) : FloatText(v.f)) + ": " + why + "; the value stays as it was.")
                        .c_str());
                return FALSE;
            }
        }
        // A set that animates a plain integer puts a controller in its place,
        // which keeps what the parameter holds at every other time: an
        // integer it cannot hold refuses the controller, and so the set.
        if (takesController && !held && IsIntParamType(def->type) && tabIndex < static_cast<int>(s->entries.size())) {
            const int kept = s->entries[static_cast<size_t>(tabIndex)].v.i;
            if (!FloatHoldsInteger(kept)) {
                GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kNotHeldTitle, "%s",
                                      IntegerNotHeldText(*this, *def, kept).c_str());
                return FALSE;
            }
        }
    }
    // A refused set changes nothing, the scene's modified mark included.
    NoteSceneEdit();
    ParamID pid = id;
    if (tabIndex >= static_cast<int>(s->entries.size())) {
        // Writing beyond the end of a table grows it.
        SetCount(pid, tabIndex + 1);
        s = &slots_[static_cast<size_t>(idx)];
    }
    Entry& e = s->entries[static_cast<size_t>(tabIndex)];
    int type = def->type;
    if (IsReferenceParamType(type)) {
        if (e.v.r == v.r) return TRUE;
        int slot = EnsureRefSlot(idx, tabIndex);
        if (theHold.Holding()) theHold.Put(new ParamRefChangedRestore(this, pid, tabIndex, true));
        if (ReplaceReference(slot, v.r) == REF_FAIL) return FALSE;
        if (theHold.Holding()) theHold.Put(new ParamRefChangedRestore(this, pid, tabIndex, false));
    } else if (e.ctrl || (Animating() && (def->flags & P_ANIMATABLE) && IsNumericParamType(type))) {
        if (!e.ctrl) {
            Control* c = BaseParamType(type) == TYPE_BOOL ? NewDefaultBoolController() : NewDefaultFloatController();
            if (!SetController(pid, tabIndex, c, TRUE)) c->MaybeAutoDelete();
        }
        Control* c = slots_[static_cast<size_t>(idx)].entries[static_cast<size_t>(tabIndex)].ctrl;
        if (!c) return FALSE;
        // A wired parameter's value is its source's business: the set is
        // refused rather than answered as done while nothing changes.
        if (dynamic_cast<ParamWireControl*>(c)) return FALSE;
        if (IsNumericParamType(type)) {
            float f = IsIntParamType(type) ? static_cast<float>(v.i) : v.f;
            c->SetValue(t, &f);
        } else {
            Point3 p = v.p;
            c->SetValue(t, &p);
        }
        // The controller's change message came back through NotifyRefChanged.
        if (def->accessor) def->accessor->Set(v, owner_, pid, tabIndex, t);
        Changed(pid, tabIndex);
        return TRUE;
    } else {
        if (SameValue(type, e.v, v)) return TRUE;
        if (theHold.Holding()) theHold.Put(new ParamValueRestore(this, idx, tabIndex, e.v, v));
        CopyValue(e.v, v);
    }
    if (def->accessor) def->accessor->Set(v, owner_, pid, tabIndex, t);
    Changed(pid, tabIndex);
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int v, int tabIndex) {
    const ParamDef* def = desc_ ? desc_->GetParamDef(id) : nullptr;
    if (!def) return FALSE;
    PB2Value x;
    if (IsIntParamType(def->type)) {
        x.i = v;
    } else if (IsFloatParamType(def->type)) {
        x.f = static_cast<float>(v);
    } else {
        return FALSE;
    }
    return SetEntry(id, t, x, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float v, int tabIndex) {
    const ParamDef* def = desc_ ? desc_->GetParamDef(id) : nullptr;
    if (!def) return FALSE;
    PB2Value x;
    if (IsFloatParamType(def->type)) {
        x.f = v;
    } else if (IsIntParamType(def->type)) {
        // A number no int holds is refused with words, as a value outside
        // the parameter's range is: it would otherwise wrap or be cut to
        // another number than the one given.
        if (!std::isfinite(v) || double(v) < double(INT32_MIN) || double(v) > double(INT32_MAX)) {
            GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kNoIntTitle, "%s",
                                  (ParameterNameForUser(*this, *def) + " cannot take " + FloatText(v) +
                                   ": an integer holds -2147483648 to 2147483647; the value stays as it was.")
                                      .c_str());
            return FALSE;
        }
        x.i = NearestInt(v);
    } else {
        return FALSE;
    }
    return SetEntry(id, t, x, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex) {
    int b = BaseParamType(GetParameterType(id));
    if (b != TYPE_POINT3 && b != TYPE_RGBA) return FALSE;
    PB2Value x;
    x.p = v;
    return SetEntry(id, t, x, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex) {
    return SetValue(id, t, Point3(v.r, v.g, v.b), tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Matrix3& v, int tabIndex) {
    if (BaseParamType(GetParameterType(id)) != TYPE_MATRIX3) return FALSE;
    PB2Value x;
    x.m = v;
    return SetEntry(id, t, x, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const char* v, int tabIndex) {
    if (!IsStringParamType(GetParameterType(id))) return FALSE;
    PB2Value x;
    x.s = v ? v : "";
    return SetEntry(id, t, x, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex) {
    if (!IsReferenceParamType(GetParameterType(id))) return FALSE;
    PB2Value x;
    x.r = v;
    return SetEntry(id, t, x, tabIndex);
}

void IParamBlock2::ReadEntry(const ParamDef& def, const Entry& e, TimeValue t, PB2Value& v, Interval& valid) {
    v = e.v;
    if (e.ctrl) {
        if (IsNumericParamType(def.type)) {
            float f = 0.0f;
            e.ctrl->GetValue(t, &f, valid);
            // A float controller driving an integer parameter rounds to nearest.
            if (IsIntParamType(def.type)) {
                v.i = NearestInt((f));
            } else {
                v.f = f;
            }
        } else {
            Point3 p = v.p;
            e.ctrl->GetValue(t, &p, valid);
            v.p = p;
        }
    }
}

BOOL IParamBlock2::GetPB2Value(ParamID id, TimeValue t, PB2Value& v, Interval& valid, int tabIndex) {
    const ParamDef* def = nullptr;
    Slot* s = SlotOf(id, &def);
    if (!s || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size())) return FALSE;
    ReadEntry(*def, s->entries[static_cast<size_t>(tabIndex)], t, v, valid);
    if (def->accessor) def->accessor->Get(v, owner_, id, tabIndex, t, valid);
    return TRUE;
}

// Numbers are read without building a whole PB2Value: parameters are read
// in every evaluation step, tables entry by entry.
bool IParamBlock2::ReadNumber(ParamID id, TimeValue t, Interval& valid, int tabIndex, int& i, float& f, bool& isInt) {
    const ParamDef* def = nullptr;
    Slot* s = SlotOf(id, &def);
    if (!s || !IsNumericParamType(def->type) || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size()))
        return false;
    isInt = IsIntParamType(def->type);
    const Entry& e = s->entries[static_cast<size_t>(tabIndex)];
    if (def->accessor) {
        PB2Value x;
        ReadEntry(*def, e, t, x, valid);
        def->accessor->Get(x, owner_, id, tabIndex, t, valid);
        i = x.i;
        f = x.f;
    } else if (e.ctrl) {
        e.ctrl->GetValue(t, &f, valid);
        i = NearestInt((f));  // a float controller driving an int rounds to nearest
    } else {
        i = e.v.i;
        f = e.v.f;
    }
    return true;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex) {
    int i = 0;
    float f = 0.0f;
    bool isInt = true;
    if (!ReadNumber(id, t, valid, tabIndex, i, f, isInt)) return FALSE;
    v = isInt ? i : NearestInt((f));
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex) {
    int i = 0;
    float f = 0.0f;
    bool isInt = false;
    if (!ReadNumber(id, t, valid, tabIndex, i, f, isInt)) return FALSE;
    v = isInt ? static_cast<float>(i) : f;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex) {
    PB2Value x;
    int b = BaseParamType(GetParameterType(id));
    if ((b != TYPE_POINT3 && b != TYPE_RGBA) || !GetPB2Value(id, t, x, valid, tabIndex)) return FALSE;
    v = x.p;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex) {
    Point3 p;
    if (!GetValue(id, t, p, valid, tabIndex)) return FALSE;
    v = Color(p.x, p.y, p.z);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Matrix3& v, Interval& valid, int tabIndex) {
    PB2Value x;
    if (BaseParamType(GetParameterType(id)) != TYPE_MATRIX3 || !GetPB2Value(id, t, x, valid, tabIndex)) return FALSE;
    v = x.m;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, const char*& v, Interval& valid, int tabIndex) {
    (void)t;
    (void)valid;
    const ParamDef* def = nullptr;
    Slot* s = SlotOf(id, &def);
    if (!s || !IsStringParamType(def->type) || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size()))
        return FALSE;
    v = s->entries[static_cast<size_t>(tabIndex)].v.s.c_str();
    return TRUE;
}

// References (input nodes, node picks) are read several times a step: the
// pointer is taken from the entry without copying a whole PB2Value, unless an
// accessor or a controller has a say.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& valid, int tabIndex) {
    const ParamDef* def = nullptr;
    Slot* s = SlotOf(id, &def);
    if (!s || !IsReferenceParamType(def->type) || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size()))
        return FALSE;
    const Entry& e = s->entries[static_cast<size_t>(tabIndex)];
    if (def->accessor || e.ctrl) {
        PB2Value x;
        ReadEntry(*def, e, t, x, valid);
        if (def->accessor) def->accessor->Get(x, owner_, id, tabIndex, t, valid);
        v = x.r;
        return TRUE;
    }
    v = e.v.r;
    return TRUE;
}

// The plain-entry road answers what ReadNumber would for an entry without
// controller or accessor; anything else (other types, tables out of range,
// slots still to be added) goes the general way.
int IParamBlock2::GetInt(ParamID id, TimeValue t, int tabIndex) {
    const ParamDef* def = nullptr;
    if (const Entry* e = PlainEntry(id, tabIndex, def)) {
        if (IsIntParamType(def->type)) return e->v.i;
        if (IsFloatParamType(def->type)) return NearestInt((e->v.f));
    }
    int v = 0;
    Interval valid = FOREVER;
    GetValue(id, t, v, valid, tabIndex);
    return v;
}

float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tabIndex) {
    const ParamDef* def = nullptr;
    if (const Entry* e = PlainEntry(id, tabIndex, def)) {
        if (IsFloatParamType(def->type)) return e->v.f;
        if (IsIntParamType(def->type)) return static_cast<float>(e->v.i);
    }
    float v = 0.0f;
    Interval valid = FOREVER;
    GetValue(id, t, v, valid, tabIndex);
    return v;
}

Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tabIndex) {
    Point3 v;
    Interval valid = FOREVER;
    GetValue(id, t, v, valid, tabIndex);
    return v;
}

Color IParamBlock2::GetColor(ParamID id, TimeValue t, int tabIndex) {
    Color v;
    Interval valid = FOREVER;
    GetValue(id, t, v, valid, tabIndex);
    return v;
}

Matrix3 IParamBlock2::GetMatrix3(ParamID id, TimeValue t, int tabIndex) {
    Matrix3 v;
    Interval valid = FOREVER;
    GetValue(id, t, v, valid, tabIndex);
    return v;
}

const char* IParamBlock2::GetStr(ParamID id, TimeValue t, int tabIndex) {
    const char* v = "";
    Interval valid = FOREVER;
    if (!GetValue(id, t, v, valid, tabIndex) || !v) return "";
    return v;
}

ReferenceTarget* IParamBlock2::GetReferenceTarget(ParamID id, TimeValue t, int tabIndex) {
    const ParamDef* def = nullptr;
    if (const Entry* e = PlainEntry(id, tabIndex, def); e && IsReferenceParamType(def->type)) return e->v.r;
    ReferenceTarget* v = nullptr;
    Interval valid = FOREVER;
    GetValue(id, t, v, valid, tabIndex);
    return v;
}

// ---------------------------------------------------------------------------
// Tables

int IParamBlock2::Count(ParamID id) {
    Slot* s = SlotOf(id);
    return s ? static_cast<int>(s->entries.size()) : 0;
}

int IParamBlock2::InsertEntries(ParamID id, int start, int num, const std::vector<PB2Value>& vals) {
    const ParamDef* def = nullptr;
    int idx = -1;
    Slot* s = SlotOf(id, &def, &idx);
    if (s) NoteSceneEdit();
    if (!s || !IsTabParamType(def->type) || num <= 0) return s ? static_cast<int>(s->entries.size()) : 0;
    int count = static_cast<int>(s->entries.size());
    if (num > kMaxTabCount - count) return count;
    start = std::clamp(start, 0, count);
    ParamLayoutRestore::Layout before = ParamLayoutRestore::Strip(s->entries);
    std::vector<Entry> added(static_cast<size_t>(num), MakeDefaultEntry(*def));
    for (int k = 0; k < num && k < static_cast<int>(vals.size()); ++k) {
        CopyValue(added[static_cast<size_t>(k)].v, vals[static_cast<size_t>(k)]);
    }
    s->entries.insert(s->entries.begin() + start, added.begin(), added.end());
    ReindexParam(idx);
    bool isRef = IsReferenceParamType(def->type);
    if (isRef) {
        for (int k = 0; k < num; ++k) {
            if (k < static_cast<int>(vals.size()) && vals[static_cast<size_t>(k)].r) EnsureRefSlot(idx, start + k);
        }
    }
    if (theHold.Holding()) {
        theHold.Put(new ParamLayoutRestore(this, idx, std::move(before), ParamLayoutRestore::Strip(s->entries)));
    }
    if (isRef) {
        bool referenced = false;
        for (int k = 0; k < num && k < static_cast<int>(vals.size()); ++k) {
            ReferenceTarget* r = vals[static_cast<size_t>(k)].r;
            if (!r) continue;
            int slot = slots_[static_cast<size_t>(idx)].entries[static_cast<size_t>(start + k)].slot;
            // A target that would close a reference loop stays out: the entry is left empty.
            ReplaceReference(slot, r);
            referenced = true;
        }
        // Redo puts the layout back before the references, which tell
        // nobody: the owner hears the entries once they hold their targets.
        if (referenced && theHold.Holding()) theHold.Put(new ParamRefChangedRestore(this, id, start, false));
    }
    Changed(id, start);
    return static_cast<int>(slots_[static_cast<size_t>(idx)].entries.size());
}

int IParamBlock2::Delete(ParamID id, int start, int num) {
    const ParamDef* def = nullptr;
    int idx = -1;
    Slot* s = SlotOf(id, &def, &idx);
    if (!s || !IsTabParamType(def->type)) return s ? static_cast<int>(s->entries.size()) : 0;
    int count = static_cast<int>(s->entries.size());
    if (start < 0 || start >= count || num <= 0) return count;
    NoteSceneEdit();
    num = std::min(num, count - start);
    // Undo puts the layout back before the references, which tell nobody:
    // this record, played last, lets the owner hear the entries once they
    // hold their targets again.
    bool referenced = false;
    for (int k = start; k < start + num; ++k) {
        const Entry& e = slots_[static_cast<size_t>(idx)].entries[static_cast<size_t>(k)];
        referenced = referenced || (e.slot >= 0 && (e.v.r || e.ctrl));
    }
    if (referenced && theHold.Holding()) theHold.Put(new ParamRefChangedRestore(this, id, start, true));
    // Pointers first (each change records itself), then the layout.
    for (int k = start; k < start + num; ++k) {
        Entry& e = slots_[static_cast<size_t>(idx)].entries[static_cast<size_t>(k)];
        if (e.slot >= 0 && (e.v.r || e.ctrl)) ReplaceReference(e.slot, nullptr);
    }
    s = &slots_[static_cast<size_t>(idx)];
    ParamLayoutRestore::Layout before = ParamLayoutRestore::Strip(s->entries);
    s->entries.erase(s->entries.begin() + start, s->entries.begin() + start + num);
    ReindexParam(idx);
    if (theHold.Holding()) {
        theHold.Put(new ParamLayoutRestore(this, idx, std::move(before), ParamLayoutRestore::Strip(s->entries)));
    }
    Changed(id, start);
    return static_cast<int>(s->entries.size());
}

void IParamBlock2::SetCount(ParamID id, int n) {
    const ParamDef* def = nullptr;
    Slot* s = SlotOf(id, &def);
    if (!s || !IsTabParamType(def->type) || n < 0 || n > kMaxTabCount) return;
    int count = static_cast<int>(s->entries.size());
    if (n > count) {
        InsertEntries(id, count, n - count, {});
    } else if (n < count) {
        Delete(id, n, count - n);
    }
}

namespace {
template <class T, class F>
std::vector<PB2Value> ToValues(int num, const T* el, F set) {
    std::vector<PB2Value> v;
    if (num <= 0 || !el) return v;
    v.resize(static_cast<size_t>(num));
    for (int k = 0; k < num; ++k) set(v[static_cast<size_t>(k)], el[k]);
    return v;
}
}  // namespace

int IParamBlock2::Append(ParamID id, int num, const int* el, int) {
    int type = GetParameterType(id);
    return InsertEntries(id, Count(id), num, ToValues(num, el, [type](PB2Value& v, int x) {
                             if (IsFloatParamType(type)) v.f = static_cast<float>(x);
                             v.i = x;
                         }));
}
int IParamBlock2::Append(ParamID id, int num, const float* el, int) {
    int type = GetParameterType(id);
    return InsertEntries(id, Count(id), num, ToValues(num, el, [type](PB2Value& v, float x) {
                             if (IsIntParamType(type)) v.i = NearestInt((x));
                             v.f = x;
                         }));
}
int IParamBlock2::Append(ParamID id, int num, const Point3* el, int) {
    return InsertEntries(id, Count(id), num, ToValues(num, el, [](PB2Value& v, const Point3& x) { v.p = x; }));
}
int IParamBlock2::Append(ParamID id, int num, const char* const* el, int) {
    return InsertEntries(id, Count(id), num, ToValues(num, el, [](PB2Value& v, const char* x) { v.s = x ? x : ""; }));
}
int IParamBlock2::Append(ParamID id, int num, ReferenceTarget* const* el, int) {
    if (!IsReferenceParamType(GetParameterType(id))) return Count(id);
    return InsertEntries(id, Count(id), num, ToValues(num, el, [](PB2Value& v, ReferenceTarget* x) { v.r = x; }));
}
int IParamBlock2::Insert(ParamID id, int start, int num, const int* el) {
    int type = GetParameterType(id);
    return InsertEntries(id, start, num, ToValues(num, el, [type](PB2Value& v, int x) {
                             if (IsFloatParamType(type)) v.f = static_cast<float>(x);
                             v.i = x;
                         }));
}
int IParamBlock2::Insert(ParamID id, int start, int num, const float* el) {
    int type = GetParameterType(id);
    return InsertEntries(id, start, num, ToValues(num, el, [type](PB2Value& v, float x) {
                             if (IsIntParamType(type)) v.i = NearestInt((x));
                             v.f = x;
                         }));
}
int IParamBlock2::Insert(ParamID id, int start, int num, const Point3* el) {
    return InsertEntries(id, start, num, ToValues(num, el, [](PB2Value& v, const Point3& x) { v.p = x; }));
}
int IParamBlock2::Insert(ParamID id, int start, int num, const char* const* el) {
    return InsertEntries(id, start, num, ToValues(num, el, [](PB2Value& v, const char* x) { v.s = x ? x : ""; }));
}
int IParamBlock2::Insert(ParamID id, int start, int num, ReferenceTarget* const* el) {
    if (!IsReferenceParamType(GetParameterType(id))) return Count(id);
    return InsertEntries(id, start, num, ToValues(num, el, [](PB2Value& v, ReferenceTarget* x) { v.r = x; }));
}

// ---------------------------------------------------------------------------
// Controllers

Control* IParamBlock2::GetController(ParamID id, int tabIndex) {
    Slot* s = SlotOf(id);
    if (!s || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size())) return nullptr;
    return s->entries[static_cast<size_t>(tabIndex)].ctrl;
}

BOOL IParamBlock2::SetController(ParamID id, int tabIndex, Control* c, BOOL preserveFrame0Value) {
    const ParamDef* def = nullptr;
    int idx = -1;
    Slot* s = SlotOf(id, &def, &idx);
    if (!s || !IsControllableParamType(def->type) || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size()))
        return FALSE;
    Entry& e = s->entries[static_cast<size_t>(tabIndex)];
    if (e.ctrl == c) return TRUE;
    // A controller handed over from elsewhere (another parameter's, shared
    // through an exposed slot whose source a damaged file names) is read
    // into this parameter's value: one of a larger value is refused, as a
    // load refuses it.
    if (c && !ControllerFits(def->type, c)) return FALSE;
    if (c && preserveFrame0Value) {
        // The entry's value at frame 0 goes into the new controller without making a key.
        PB2Value cur;
        Interval valid = FOREVER;
        ReadEntry(*def, e, 0, cur, valid);
        // An integer the controller would change is refused (the parameter
        // keeps its own value) rather than handed on as another one.
        if (IsIntParamType(def->type) && !FloatHoldsInteger(cur.i)) {
            GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Not shared, a controller cannot hold it exactly", "%s",
                                  IntegerNotHeldText(*this, *def, cur.i).c_str());
            return FALSE;
        }
        BOOL was = SetAnimateMode(FALSE);
        if (IsNumericParamType(def->type)) {
            float f = IsIntParamType(def->type) ? static_cast<float>(cur.i) : cur.f;
            c->SetValue(0, &f);
        } else {
            Point3 p = cur.p;
            c->SetValue(0, &p);
        }
        SetAnimateMode(was);
    }
    if (!c) {
        RemoveController(id, tabIndex);
        return TRUE;
    }
    int slot = EnsureRefSlot(idx, tabIndex);
    // As for reference entries: undo and redo of the swap tell the owner
    // too, once the controller is back in place (whatever follows the
    // parameter's value must hear that it changed).
    if (theHold.Holding()) theHold.Put(new ParamRefChangedRestore(this, id, tabIndex, true));
    if (ReplaceReference(slot, c) == REF_FAIL) return FALSE;
    if (theHold.Holding()) theHold.Put(new ParamRefChangedRestore(this, id, tabIndex, false));
    Changed(id, tabIndex);
    return TRUE;
}

void IParamBlock2::RemoveController(ParamID id, int tabIndex) {
    const ParamDef* def = nullptr;
    int idx = -1;
    Slot* s = SlotOf(id, &def, &idx);
    if (!s || tabIndex < 0 || tabIndex >= static_cast<int>(s->entries.size())) return;
    Entry& e = s->entries[static_cast<size_t>(tabIndex)];
    if (!e.ctrl) return;
    PB2Value frame0;
    Interval valid = FOREVER;
    ReadEntry(*def, e, 0, frame0, valid);
    PB2Value old = e.v;
    if (theHold.Holding()) theHold.Put(new ParamRefChangedRestore(this, id, tabIndex, true));
    ReplaceReference(e.slot, nullptr);
    if (theHold.Holding()) theHold.Put(new ParamRefChangedRestore(this, id, tabIndex, false));
    Entry& after = slots_[static_cast<size_t>(idx)].entries[static_cast<size_t>(tabIndex)];
    if (!SameValue(def->type, old, frame0)) {
        if (theHold.Holding()) theHold.Put(new ParamValueRestore(this, idx, tabIndex, old, frame0));
        CopyValue(after.v, frame0);
    }
    Changed(id, tabIndex);
}

BOOL IParamBlock2::IsAnimated() {
    for (const Slot& s : slots_) {
        for (const Entry& e : s.entries) {
            if (e.ctrl && e.ctrl->IsAnimated()) return TRUE;
        }
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Reset and assignment

void IParamBlock2::Reset(ParamID id, int tabIndex, BOOL updateUI, BOOL callSetHandlers) {
    (void)updateUI;
    (void)callSetHandlers;
    const ParamDef* def = nullptr;
    Slot* s = SlotOf(id, &def);
    if (!s || IsReferenceParamType(def->type)) return;
    ParamDef d = *def;
    if (IsTabParamType(d.type) && tabIndex < 0) {
        SetCount(id, 0);
        SetCount(id, d.tab_size);
        return;
    }
    int from = tabIndex < 0 ? 0 : tabIndex;
    int to = tabIndex < 0 ? Count(id) : tabIndex + 1;
    for (int k = from; k < to && k < Count(id); ++k) {
        if (GetController(id, k)) RemoveController(id, k);
        SetEntry(id, 0, d.def, k);
    }
}

void IParamBlock2::ResetAll(BOOL updateUI, BOOL callSetHandlers) {
    if (!desc_) return;
    std::vector<ParamID> ids;
    for (const ParamDef& d : desc_->paramdefs) ids.push_back(d.ID);
    for (ParamID id : ids) Reset(id, -1, updateUI, callSetHandlers);
}

void IParamBlock2::Assign(ParamID toId, IParamBlock2* from, ParamID fromId) {
    if (!from) return;
    const ParamDef* toDef = nullptr;
    const ParamDef* fromDef = nullptr;
    if (!SlotOf(toId, &toDef) || !from->SlotOf(fromId, &fromDef)) return;
    if (BaseParamType(toDef->type) != BaseParamType(fromDef->type) ||
        IsTabParamType(toDef->type) != IsTabParamType(fromDef->type)) {
        HostAssert("IParamBlock2", __LINE__, "Assign between parameters of different types");
        return;
    }
    int type = toDef->type;
    int n = from->Count(fromId);
    if (IsTabParamType(type)) SetCount(toId, n);
    for (int k = 0; k < n; ++k) {
        const Entry src = from->slots_[static_cast<size_t>(from->IDtoIndex(fromId))].entries[static_cast<size_t>(k)];
        if (IsReferenceParamType(type)) {
            SetEntry(toId, 0, src.v, k);
            continue;
        }
        if (src.ctrl) {
            // Controllers are taken over by sharing.
            SetController(toId, k, src.ctrl, FALSE);
            continue;
        }
        if (GetController(toId, k)) RemoveController(toId, k);
        PB2Value v = src.v;
        v.r = nullptr;
        int idx = IDtoIndex(toId);
        Entry& e = slots_[static_cast<size_t>(idx)].entries[static_cast<size_t>(k)];
        if (!SameValue(type, e.v, v)) {
            if (theHold.Holding()) theHold.Put(new ParamValueRestore(this, idx, k, e.v, v));
            CopyValue(e.v, v);
            Changed(toId, k);
        }
    }
}

// ---------------------------------------------------------------------------
// Maps

IParamMap2* IParamBlock2::GetMap(int mapId) {
    for (IParamMap2* m : maps_) {
        if (m->GetMapID() == mapId) return m;
    }
    return nullptr;
}

void IParamBlock2::AddMap(IParamMap2* map) {
    if (map && std::find(maps_.begin(), maps_.end(), map) == maps_.end()) maps_.push_back(map);
}

void IParamBlock2::RemoveMap(IParamMap2* map) {
    maps_.erase(std::remove(maps_.begin(), maps_.end(), map), maps_.end());
}

// ---------------------------------------------------------------------------
// Sub-animatables

int IParamBlock2::NumSubs() {
    if (!desc_) return 0;
    int n = 0;
    for (const ParamDef& d : desc_->paramdefs) {
        if ((d.flags & P_ANIMATABLE) && IsControllableParamType(d.type)) ++n;
    }
    return n;
}

ParamID IParamBlock2::AnimNumToParamID(int subNum) {
    if (!desc_ || subNum < 0) return -1;
    std::vector<ParamID> ids;
    for (const ParamDef& d : desc_->paramdefs) {
        if ((d.flags & P_ANIMATABLE) && IsControllableParamType(d.type)) ids.push_back(d.ID);
    }
    std::sort(ids.begin(), ids.end());
    return subNum < static_cast<int>(ids.size()) ? ids[static_cast<size_t>(subNum)] : ParamID(-1);
}

int IParamBlock2::ParamIDToAnimNum(ParamID id) {
    for (int k = 0, n = NumSubs(); k < n; ++k) {
        if (AnimNumToParamID(k) == id) return k;
    }
    return -1;
}

Animatable* IParamBlock2::SubAnim(int i) {
    ParamID id = AnimNumToParamID(i);
    return id < 0 ? nullptr : GetController(id, 0);
}

TSTR IParamBlock2::SubAnimName(int i) {
    ParamID id = AnimNumToParamID(i);
    return id < 0 ? TSTR("") : TSTR(GetLocalName(id));
}

// ---------------------------------------------------------------------------
// Cloning

RefTargetHandle IParamBlock2::Clone(RemapDir& remap) {
    auto* b = new IParamBlock2(desc_, nullptr);
    SyncSlots();
    b->slots_ = slots_;
    for (auto& s : b->slots_) {
        for (auto& e : s.entries) {
            e.v.r = nullptr;
            e.ctrl = nullptr;
        }
    }
    for (size_t k = 0; k < b->slots_.size(); ++k) b->ReindexParam(static_cast<int>(k));
    for (size_t slot = 0; slot < refSlots_.size(); ++slot) {
        const SlotLocation& loc = refSlots_[slot];
        ReferenceTarget* t = GetReference(static_cast<int>(slot));
        if (loc.param < 0 || !t) continue;
        int type = desc_->paramdefs[static_cast<size_t>(loc.param)].type;
        ReferenceTarget* to = nullptr;
        if (BaseParamType(type) == TYPE_INODE) {
            // Nodes are shared, or follow their clone when the same operation clones them.
            ReferenceTarget* m = remap.FindMapping(t);
            to = m ? m : t;
            if (!m) remap.PatchReference(b, static_cast<int>(slot), t);
        } else {
            to = remap.CloneRef(t);
        }
        b->ReplaceReference(static_cast<int>(slot), to);
    }
    b->lastNotifyID_ = -1;
    BaseClone(this, b, remap);
    return b;
}

// ---------------------------------------------------------------------------
// Save and load

IOResult IParamBlock2::Save(ISave* isave) {
    if (!desc_) return IO_OK;
    SyncSlots();
    // The header names the descriptor: block id and the class that declares it.
    isave->BeginChunk(kChunkHeader);
    short bid = desc_->ID;
    std::uint32_t cls[3] = {desc_->cd ? desc_->cd->SuperClassID() : 0u, desc_->cd ? desc_->cd->ClassID().PartA() : 0u,
                            desc_->cd ? desc_->cd->ClassID().PartB() : 0u};
    int n = desc_->Count();
    bool ok = WriteAll(isave, &bid, sizeof bid) && WriteAll(isave, cls, sizeof cls) && WriteAll(isave, &n, sizeof n);
    isave->EndChunk();
    for (size_t k = 0; ok && k < slots_.size(); ++k) {
        const ParamDef& def = desc_->paramdefs[k];
        if (def.flags & P_TRANSIENT) continue;
        const auto& entries = slots_[k].entries;
        int count = static_cast<int>(entries.size());
        int base = BaseParamType(def.type);
        isave->BeginChunk(kChunkParam);
        isave->BeginChunk(kChunkParamInfo);
        short pid = def.ID;
        int type = def.type;
        ok = WriteAll(isave, &pid, sizeof pid) && WriteAll(isave, &type, sizeof type) &&
             WriteAll(isave, &count, sizeof count);
        isave->EndChunk();
        if (IsStringParamType(def.type)) {
            for (const Entry& e : entries) {
                isave->BeginChunk(kChunkParamString);
                if (isave->WriteCString(e.v.s.c_str()) != IO_OK) ok = false;
                isave->EndChunk();
            }
        } else if (!IsReferenceParamType(def.type)) {
            std::vector<float> buf;
            std::vector<int> ints;
            isave->BeginChunk(kChunkParamValues);
            for (const Entry& e : entries) {
                if (IsIntParamType(def.type)) {
                    ints.push_back(e.v.i);
                } else if (IsFloatParamType(def.type)) {
                    buf.push_back(e.v.f);
                } else if (base == TYPE_POINT3 || base == TYPE_RGBA) {
                    buf.insert(buf.end(), {e.v.p.x, e.v.p.y, e.v.p.z});
                } else if (base == TYPE_MATRIX3) {
                    for (int r = 0; r < 4; ++r) buf.insert(buf.end(), {e.v.m[r].x, e.v.m[r].y, e.v.m[r].z});
                }
            }
            if (!ints.empty()) ok = ok && WriteAll(isave, ints.data(), ULONG(ints.size() * sizeof(int)));
            if (!buf.empty()) ok = ok && WriteAll(isave, buf.data(), ULONG(buf.size() * sizeof(float)));
            isave->EndChunk();
        }
        std::vector<int> slotsOut, refIDs;
        bool anyRef = false;
        for (const Entry& e : entries) {
            ReferenceTarget* t = IsReferenceParamType(def.type) ? e.v.r : e.ctrl;
            slotsOut.push_back(t ? e.slot : -1);
            refIDs.push_back(t ? isave->GetRefID(t) : -1);
            anyRef = anyRef || t;
        }
        // A reference parameter writes its lists whatever its entries hold:
        // they are the data behind its count, which a reader checks the
        // count against.
        if (anyRef || (IsReferenceParamType(def.type) && count > 0)) {
            isave->BeginChunk(kChunkParamSlots);
            ok = ok && WriteAll(isave, slotsOut.data(), ULONG(slotsOut.size() * sizeof(int)));
            isave->EndChunk();
            isave->BeginChunk(kChunkParamRefIDs);
            ok = ok && WriteAll(isave, refIDs.data(), ULONG(refIDs.size() * sizeof(int)));
            isave->EndChunk();
        }
        isave->EndChunk();
    }
    return ok ? IO_OK : IO_ERROR;
}

IOResult IParamBlock2::Load(ILoad* iload) {
    SyncSlots();
    Touch();
    // A block is loaded fresh: what it referenced before is let go and every
    // slot number comes from the file.
    DeleteAllRefsFromMe();
    for (Slot& s : slots_) {
        for (Entry& e : s.entries) {
            e.v.r = nullptr;
            e.ctrl = nullptr;
            e.slot = -1;
        }
    }
    refSlots_.clear();
    loadLosses_.clear();
    IOResult result = IO_OK;
    auto callback = std::make_unique<ParamBlockLoadCallback>(this);
    // Parameters read so far (descriptor index): a parameter stored twice
    // keeps the first.
    std::vector<char> paramRead;
    // The file's slot numbers, each to become the block's own: once every
    // parameter is read they are numbered 0, 1, 2, ... in their stored
    // order (so a file whose slots have no gaps keeps its numbers, and a
    // stored slot number sizes nothing); the loaders find the file's
    // numbers through RemapRefOnLoad. A file naming one slot twice is
    // damaged.
    loadedSlots_.clear();
    for (;;) {
        IOResult r = iload->OpenChunk();
        if (r == IO_END) break;
        if (r != IO_OK) {
            result = IO_ERROR;
            break;
        }
        if (iload->CurChunkID() == kChunkHeader) {
            short bid = -1;
            std::uint32_t cls[3] = {};
            if (!ReadExact(iload, &bid, sizeof bid) || !ReadExact(iload, cls, sizeof cls)) {
                result = IO_ERROR;
            } else if (!desc_) {
                auto* cd = dynamic_cast<ClassDesc2*>(GetClassDirectory().FindClass(cls[0], Class_ID(cls[1], cls[2])));
                desc_ = cd ? cd->GetParamBlockDescByID(bid) : nullptr;
                SyncSlots();
                if (!desc_)
                    loadLosses_.push_back("its header names block " + std::to_string(bid) + " of class (0x" +
                                          HexText(cls[1]) + ", 0x" + HexText(cls[2]) +
                                          "), which this host does not declare; nothing of it is kept");
            }
            iload->CloseChunk();
            continue;
        }
        if (iload->CurChunkID() != kChunkParam || !desc_) {
            if (!desc_) {
                result = IO_ERROR;  // a block whose class is unknown keeps nothing
                if (loadLosses_.empty())
                    loadLosses_.push_back("it names no class before its parameters; nothing of it is kept");
            }
            iload->CloseChunk();
            continue;
        }
        short pid = -1;
        int type = -1, count = -1;
        std::vector<std::string> strings;
        std::vector<unsigned char> raw;
        std::vector<int> slotsIn, refIDs;
        bool haveInfo = false, bad = false;
        while (iload->OpenChunk() == IO_OK) {
            ULONG len = iload->CurChunkLength();
            switch (iload->CurChunkID()) {
                case kChunkParamInfo:
                    haveInfo = ReadExact(iload, &pid, sizeof pid) && ReadExact(iload, &type, sizeof type) &&
                               ReadExact(iload, &count, sizeof count);
                    if (!haveInfo) bad = true;
                    break;
                case kChunkParamString: {
                    char* text = nullptr;
                    if (strings.size() >= static_cast<size_t>(kMaxTabCount) || iload->ReadCStringChunk(&text) != IO_OK)
                        bad = true;
                    else
                        strings.emplace_back(text ? text : "");
                    break;
                }
                case kChunkParamValues:
                    if (len > static_cast<ULONG>(kMaxTabCount) * 48u) {
                        bad = true;
                        break;
                    }
                    raw.resize(len);
                    if (len && !ReadExact(iload, raw.data(), len)) bad = true;
                    break;
                case kChunkParamSlots:
                case kChunkParamRefIDs: {
                    if (len % sizeof(int) != 0 || len > static_cast<ULONG>(kMaxTabCount) * sizeof(int)) {
                        bad = true;
                        break;
                    }
                    std::vector<int>& out = iload->CurChunkID() == kChunkParamSlots ? slotsIn : refIDs;
                    out.resize(len / sizeof(int));
                    if (len && !ReadExact(iload, out.data(), len)) bad = true;
                    break;
                }
                default:
                    break;
            }
            iload->CloseChunk();
        }
        iload->CloseChunk();
        int idx = haveInfo ? desc_->IDtoIndex(pid) : -1;
        auto refuse = [&](const char* why) {
            result = IO_ERROR;
            if (idx < 0) {
                loadLosses_.push_back("a parameter chunk is damaged and was skipped");
                return;
            }
            loadLosses_.push_back({ParamNameForLoss(desc_->paramdefs[static_cast<size_t>(idx)]) + " " + why,
                                   "it has its default"});
        };
        if (!haveInfo || bad) {
            refuse("is damaged");
            continue;
        }
        if (idx < 0) continue;  // a parameter this build no longer declares
        const ParamDef& def = desc_->paramdefs[static_cast<size_t>(idx)];
        if (paramRead.size() < slots_.size()) paramRead.resize(slots_.size(), 0);
        if (paramRead[static_cast<size_t>(idx)]) {
            result = IO_ERROR;
            loadLosses_.push_back({"parameter " + std::to_string(pid) + " of block " + std::to_string(desc_->ID) +
                                       (def.int_name.empty() ? std::string() : " (\"" + def.int_name + "\")") +
                                       " is stored twice",
                                   "the first is kept"});
            continue;
        }
        paramRead[static_cast<size_t>(idx)] = 1;
        if (BaseParamType(def.type) != BaseParamType(type) || (!IsTabParamType(def.type) && count != 1)) {
            refuse("is stored with another type");
            continue;
        }
        int base = BaseParamType(def.type);
        size_t per = IsIntParamType(def.type) || IsFloatParamType(def.type) ? 4
                     : (base == TYPE_POINT3 || base == TYPE_RGBA)           ? 12
                     : base == TYPE_MATRIX3                                 ? 48
                                                                            : 0;
        // Every stored count, of every kind of table and whether or not it
        // has lists, is checked for its sign first: no table has fewer than
        // no entries, and a negative count would size the table below as a
        // huge one.
        if (count < 0) {
            refuse(("stores a negative count of entries (" + std::to_string(count) + ")").c_str());
            continue;
        }
        // Every entry of a table has data behind it: its value, its text
        // chunk, or (a reference) its place in the slot list. A count is
        // checked against that data before it sizes anything, so a damaged
        // count costs no more than the file holds. (A single reference is
        // one entry whatever the file says; one stored empty by an earlier
        // build has no lists.) Earlier builds also left the lists out of a
        // reference table whose entries were all empty (every node it listed
        // deleted): such a table loads as it was saved, up to a length no
        // list a person builds reaches, so an intact older scene loads
        // without a warning and a damaged count still costs next to nothing.
        const bool listed = !slotsIn.empty() || !refIDs.empty();
        const bool countFits = per                           ? CountFitsBytes(count, per, raw.size())
                               : IsStringParamType(def.type) ? CountFitsBytes(count, 1, strings.size())
                               : !IsTabParamType(def.type)   ? count == 1
                               : listed ? CountFitsBytes(count, sizeof(int), slotsIn.size() * sizeof(int))
                                        : count <= kMaxUnlistedEmptyEntries;
        if (!countFits || count > kMaxTabCount) {
            refuse(("claims " + std::to_string(count) + " entries that the file does not hold").c_str());
            continue;
        }
        if ((per && raw.size() != per * static_cast<size_t>(count)) ||
            (IsStringParamType(def.type) && strings.size() != static_cast<size_t>(count)) ||
            (listed && (slotsIn.size() != static_cast<size_t>(count) || refIDs.size() != static_cast<size_t>(count)))) {
            refuse("is damaged (its count disagrees with its data)");
            continue;
        }
        std::vector<Entry> entries(static_cast<size_t>(count), MakeDefaultEntry(def));
        for (int k = 0; k < count; ++k) {
            Entry& e = entries[static_cast<size_t>(k)];
            const unsigned char* p = raw.data() + per * static_cast<size_t>(k);
            if (IsIntParamType(def.type)) {
                std::memcpy(&e.v.i, p, 4);
            } else if (IsFloatParamType(def.type)) {
                std::memcpy(&e.v.f, p, 4);
            } else if (base == TYPE_POINT3 || base == TYPE_RGBA) {
                std::memcpy(&e.v.p.x, p, 4);
                std::memcpy(&e.v.p.y, p + 4, 4);
                std::memcpy(&e.v.p.z, p + 8, 4);
            } else if (base == TYPE_MATRIX3) {
                for (int r = 0; r < 4; ++r) {
                    float f[3];
                    std::memcpy(f, p + 12 * r, 12);
                    e.v.m[r] = Point3(f[0], f[1], f[2]);
                }
            } else if (IsStringParamType(def.type)) {
                e.v.s = strings[static_cast<size_t>(k)];
            }
            if (!slotsIn.empty()) {
                int slot = slotsIn[static_cast<size_t>(k)];
                if (slot >= 0) {
                    if (loadedSlots_.count(slot)) {
                        result = IO_ERROR;
                        loadLosses_.push_back({ParamNameForLoss(def) + " names reference slot " +
                                                   std::to_string(slot) + ", which an entry read before holds",
                                               "this entry is left empty"});
                    } else {
                        loadedSlots_.emplace(slot, -1);
                        e.slot = slot;
                        if (refIDs[static_cast<size_t>(k)] >= 0)
                            callback->pending.push_back({slot, refIDs[static_cast<size_t>(k)]});
                    }
                }
            }
        }
        slots_[static_cast<size_t>(idx)].entries = std::move(entries);
    }
    int own = 0;
    for (auto& [fileSlot, ownSlot] : loadedSlots_) ownSlot = own++;
    for (Slot& s : slots_)
        for (Entry& e : s.entries)
            if (e.slot >= 0) e.slot = loadedSlots_.at(e.slot);
    for (ParamBlockLoadCallback::Pending& p : callback->pending) p.slot = loadedSlots_.at(p.slot);
    refSlots_.clear();
    for (size_t k = 0; k < slots_.size(); ++k) ReindexParam(static_cast<int>(k));
    if (!callback->pending.empty()) {
        loadCallback_ = std::move(callback);
        iload->RegisterPostLoadCallback(loadCallback_.get());
    }
    return result;
}

std::string IParamBlock2::LoadLossText(bool objectKept) {
    if (loadLosses_.empty()) return {};
    std::string text;
    if (desc_) {
        // The owner is known once the load has set the references; a block
        // read alone is named by the class that declares it.
        std::string owner = owner_ ? ObjectNameForUser(owner_)
                                   : std::string(desc_->cd && desc_->cd->ClassName() ? desc_->cd->ClassName() : "?");
        text = owner + ": its \"" + desc_->int_name + "\" block lost part of its settings: ";
    } else {
        text = "a parameter block was lost: ";
    }
    for (size_t k = 0; k < loadLosses_.size(); ++k) {
        const LoadLoss& loss = loadLosses_[k];
        text += (k ? "; " : "") + loss.what;
        if (objectKept && !loss.ifKept.empty()) text += "; " + loss.ifKept;
    }
    if (!objectKept)
        text += ". The file is not loaded.";
    else
        text += desc_ ? ". It runs with the rest of what the file holds." : ".";
    return text;
}
