// IParamBlock2: the values of one parameter block of one object.
//
// A block is a reference target owned by its object (the object references
// it). It stores one entry per parameter, or a table of entries for tab
// parameters, addressed by parameter id. Node and reference-target entries,
// and the controllers that animate numeric entries, are references of the
// block, so the block hears their messages and passes them on to its owner
// with the same PartID (also when the sender asked for no propagation; the
// owner's answer then goes no further).
//
// Every change goes the same way: validator (may refuse or change the value),
// store, a restore record while the hold is holding (none otherwise), the
// accessor's Set, then the owner is notified with REFMSG_CHANGE after the
// block has remembered the parameter id (LastNotifyParamID) and the open
// parameter maps are updated. Values are not clamped to the declared range;
// the controls clamp what a user types. Writing a tab entry beyond its count
// grows the table.
#pragma once

#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/ReferenceTarget.h"
#include "host/object/RemapDir.h"
#include "host/params/ParamBlockDesc2.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IParamMap2;
class INode;
class ParamBlockLoadCallback;
class IParamBlock2;

// Super class and class id of parameter blocks.
constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x82;
inline const Class_ID kParamBlock2ClassID(0x82, 0x2);

// A maker that shows a block without owning it (the wiring dialog): it hears
// the block's messages like any dependent but never becomes the block's
// owner, and it is told when the block's owner lets go of the block (the
// object was deleted or gave its block up). It must then drop its references
// without deleting the block (ReplaceReference with deleteOld FALSE): the
// reference system deletes the block once the owner's release is complete.
class ParamBlockWatcher : public ReferenceMaker {
public:
    virtual void BlockOwnerGone(IParamBlock2* block) = 0;
};

class IParamBlock2 : public ReferenceTarget {
public:
    ~IParamBlock2() override;

    // Identity and layout.
    ParamBlockDesc2* GetDesc() { return desc_; }
    BlockID ID() { return desc_ ? desc_->ID : BlockID(-1); }
    ReferenceMaker* GetOwner() { return owner_; }
    void SetOwner(ReferenceMaker* owner) { owner_ = owner; }
    int NumParams() { return desc_ ? desc_->Count() : 0; }
    ParamID IndextoID(int index) { return desc_ ? desc_->IndextoID(index) : ParamID(-1); }
    int IDtoIndex(ParamID id) { return desc_ ? desc_->IDtoIndex(id) : -1; }
    // The definition of id; an empty definition (type int, id -1) when unknown.
    ParamDef& GetParamDef(ParamID id);
    int GetParameterType(ParamID id);
    // The local name of a parameter as the module's string table gives it,
    // else its internal name.
    const char* GetLocalName(ParamID id, int tabIndex = -1);

    // Setting values (answers FALSE for an unknown id, a wrong type, a
    // negative tab index or a value the validator refused).
    BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, double v, int tabIndex = 0) { return SetValue(id, t, float(v), tabIndex); }
    BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Matrix3& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const char* v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, std::nullptr_t, int tabIndex = 0) {
        return SetValue(id, t, static_cast<ReferenceTarget*>(nullptr), tabIndex);
    }
    template <class I>
    requires(std::integral<I> && !std::same_as<I, int>) BOOL SetValue(ParamID id, TimeValue t, I v, int tabIndex = 0) {
        return SetValue(id, t, static_cast<int>(v), tabIndex);
    }
    template <class N>
    requires(!std::same_as<N, ReferenceTarget> && !std::same_as<N, const char> && !std::same_as<N, char>) BOOL
        SetValue(ParamID id, TimeValue t, N* v, int tabIndex = 0) {
        return SetValue(id, t, static_cast<ReferenceTarget*>(v), tabIndex);
    }

    // Reading values at t; valid is narrowed by the value's validity.
    BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Matrix3& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, const char*& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& valid, int tabIndex = 0);
    template <class N>
    requires(!std::same_as<N, ReferenceTarget> && !std::same_as<N, const char>) BOOL
        GetValue(ParamID id, TimeValue t, N*& v, Interval& valid, int tabIndex = 0) {
        ReferenceTarget* r = nullptr;
        BOOL ok = GetValue(id, t, r, valid, tabIndex);
        v = dynamic_cast<N*>(r);
        return ok;
    }

    int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
    float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
    TimeValue GetTimeValue(ParamID id, TimeValue t = 0, int tabIndex = 0) { return GetInt(id, t, tabIndex); }
    Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Matrix3 GetMatrix3(ParamID id, TimeValue t = 0, int tabIndex = 0);
    // The stored text; "" for an empty or missing value. Valid until the entry changes.
    const char* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);
    ReferenceTarget* GetReferenceTarget(ParamID id, TimeValue t = 0, int tabIndex = 0);
    template <class N = INode>
    N* GetINode(ParamID id, TimeValue t = 0, int tabIndex = 0) {
        return dynamic_cast<N*>(GetReferenceTarget(id, t, tabIndex));
    }
    // The value as a PB2Value (read at t, through controller and accessor).
    BOOL GetPB2Value(ParamID id, TimeValue t, PB2Value& v, Interval& valid, int tabIndex = 0);

    // Tables. Each operation puts its own restore record while holding and
    // notifies the owner. Counts are 1 for parameters that are not tables.
    int Count(ParamID id);
    void ZeroCount(ParamID id) { SetCount(id, 0); }
    void SetCount(ParamID id, int n);
    int Resize(ParamID id, int n) {
        if (n > Count(id)) SetCount(id, n);
        return Count(id);
    }
    int Delete(ParamID id, int start, int num);
    int Append(ParamID id, int num, const int* el, int allocExtra = 0);
    int Append(ParamID id, int num, const float* el, int allocExtra = 0);
    int Append(ParamID id, int num, const Point3* el, int allocExtra = 0);
    int Append(ParamID id, int num, const char* const* el, int allocExtra = 0);
    int Append(ParamID id, int num, ReferenceTarget* const* el, int allocExtra = 0);
    template <class N>
    requires(std::derived_from<N, ReferenceTarget> &&
             !std::same_as<N, ReferenceTarget>) int Append(ParamID id, int num, N* const* el, int allocExtra = 0) {
        std::vector<ReferenceTarget*> v(el, el + (num > 0 && el ? num : 0));
        return Append(id, num, v.data(), allocExtra);
    }
    int Insert(ParamID id, int start, int num, const int* el);
    int Insert(ParamID id, int start, int num, const float* el);
    int Insert(ParamID id, int start, int num, const Point3* el);
    int Insert(ParamID id, int start, int num, const char* const* el);
    int Insert(ParamID id, int start, int num, ReferenceTarget* const* el);
    template <class N>
    requires(std::derived_from<N, ReferenceTarget> &&
             !std::same_as<N, ReferenceTarget>) int Insert(ParamID id, int start, int num, N* const* el) {
        std::vector<ReferenceTarget*> v(el, el + (num > 0 && el ? num : 0));
        return Insert(id, start, num, v.data());
    }

    // Controllers of numeric, point and colour entries.
    Control* GetController(ParamID id, int tabIndex = 0);
    // Assigns c (shared when another block holds it too). With
    // preserveFrame0Value the entry's current value is written into c at
    // time 0 first.
    // FALSE, the entry left as it was, for a controller whose value does not
    // fit the parameter (ControllerFits).
    BOOL SetController(ParamID id, int tabIndex, Control* c, BOOL preserveFrame0Value = TRUE);
    // Whether a parameter of `type` can read c's value: a number reads only
    // a float controller, a point or colour a float or a scale controller.
    static bool ControllerFits(int type, Control* c);
    // Drops the controller; the entry keeps the value it had at time 0.
    void RemoveController(ParamID id, int tabIndex = 0);
    BOOL IsAnimated() override;

    // The parameter (and tab entry) the block last reported as changed. For
    // a message of a referenced target it is the parameter of the lowest
    // reference slot that holds the target.
    ParamID LastNotifyParamID() { return lastNotifyID_; }
    ParamID LastNotifyParamID(int& tabIndex) {
        tabIndex = lastNotifyTab_;
        return lastNotifyID_;
    }
    // Whether the message in hand came through parameter id: a change of id
    // itself, or a message of a target that an entry of id references. A
    // target held by several parameters (an item both in a list and in a
    // selection list) comes through each of them, whatever the order of
    // their reference slots, while LastNotifyParamID names only one.
    bool LastNotifyThrough(ParamID id);
    // Reports a change of id to the owner as SetValue does, without changing anything.
    void NotifyParamChanged(ParamID id, int tabIndex = 0);

    // A number that changes whenever what the block answers may change: a
    // value, a reference, a controller taken or dropped, a table's layout, a
    // load, and every change message of a controller or object the block
    // references (a key moved, a wire's source edited). What a reader keeps
    // of the block (a socket's source, a setting read at some time) stays
    // true while the number is the same; a value read from an animated
    // controller is true for its time only. Numbers are never reused, by
    // this block or another, so a block freed and another made at its
    // address never answer the same number.
    std::uint64_t Revision() const { return revision_; }

    // Sets every parameter (or one) back to its default.
    void ResetAll(BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
    void Reset(ParamID id, int tabIndex = -1, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
    // Takes over the value(s) of fromId in from: plain values are copied,
    // controllers and reference entries are shared.
    void Assign(ParamID toId, IParamBlock2* from, ParamID fromId);

    // Parameter maps showing this block (rollout and other views).
    IParamMap2* GetMap(int mapId = 0);
    void AddMap(IParamMap2* map);
    void RemoveMap(IParamMap2* map);
    int NumMaps() { return static_cast<int>(maps_.size()); }
    IParamMap2* GetMapAt(int i) { return i >= 0 && i < NumMaps() ? maps_[static_cast<size_t>(i)] : nullptr; }

    // Sub-animatables: the animatable parameters in id order (entry 0 of tabs).
    int NumSubs() override;
    Animatable* SubAnim(int i) override;
    TSTR SubAnimName(int i) override;
    ParamID AnimNumToParamID(int subNum);
    int ParamIDToAnimNum(ParamID id);

    // Reference target.
    Class_ID ClassID() override { return kParamBlock2ClassID; }
    SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "ParamBlock2"; }
    int NumRefs() override;
    RefTargetHandle GetReference(int i) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
    // What the last Load lost: the block by name and owner, each parameter
    // refused (damaged, or stored twice) and what the owner runs with now;
    // for a loader that drops the whole file, that nothing of it is loaded.
    std::string LoadLossText(bool objectKept = true) override;
    // The loaders ask this for each reference a file's reference list names,
    // after the block's own Load gave its entries their slots: the file's
    // slot number answers the block's own (Load numbers the slots it reads
    // 0, 1, 2, ... in their stored order, so no stored number sizes
    // anything); a slot that no entry holds answers -1 (a damaged file), so
    // that the reference is not taken instead of reaching SetReference's
    // assertion.
    int RemapRefOnLoad(int iref) override;
    // A slot in use holds what its parameter holds: any reference target
    // for a reference parameter, a controller whose value fits
    // (ControllerFits) for the others; null always.
    bool CanHoldReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    // The first object to reference a block without an owner becomes its
    // owner; a watcher (ParamBlockWatcher) never does.
    void RefAdded(RefMakerHandle rm) override;
    // When the owner lets go, the next dependent that is not a watcher (a
    // sharer) becomes the owner; with none left, the watchers are told.
    void RefDeleted() override;
    // Blocks are transparent: what they hear from their targets goes on to their owners.
    bool RelaysNotifications() override { return true; }

    void SetReference(int i, RefTargetHandle rtarg) override;

private:
    friend  // A null desc makes an empty block that takes its descriptor from Load.
        IParamBlock2*
        CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);

    // The class of blocks (super class PARAMETER_BLOCK2_CLASS_ID), so that files
    // naming blocks load; RegisterParamBlock2Class files it in the class directory.
    class ClassDesc;
    ClassDesc* GetParamBlock2ClassDesc();
    void RegisterParamBlock2Class();
    friend class ParamValueRestore;
    friend class ParamLayoutRestore;
    friend class ParamRefChangedRestore;
    friend class ParamBlockLoadCallback;

    // One entry. Reference entries (v.r) and controllers are references of
    // the block; each holds a reference slot number for as long as it exists
    // (allocated on first use), so undo records of the reference system stay
    // valid while other entries of a table are inserted or deleted.
    struct Entry {
        PB2Value v;
        Control* ctrl = nullptr;
        int slot = -1;
    };
    struct Slot {
        std::vector<Entry> entries;
    };
    struct SlotLocation {
        int param = -1;  // descriptor index; -1 for a free slot
        int tab = 0;
    };

    IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);

    Slot* SlotOf(ParamID id, const ParamDef** def = nullptr, int* index = nullptr);
    // Gives definitions appended to the descriptor after the block was made
    // their slots; the check is inline because every read makes it.
    void SyncSlots() {
        if (desc_ && slots_.size() < desc_->paramdefs.size()) AddMissingSlots();
    }
    void AddMissingSlots();
    // The entry of id whose stored value is the value at every time (no
    // controller, no accessor), or null when the read must take the general
    // path. Evaluation reads dozens of settings a step; this is their road.
    const Entry* PlainEntry(ParamID id, int tabIndex, const ParamDef*& def) const {
        if (!desc_) return nullptr;
        const int k = desc_->IDtoIndex(id);
        if (k < 0 || static_cast<size_t>(k) >= slots_.size()) return nullptr;
        def = &desc_->paramdefs[static_cast<size_t>(k)];
        if (def->accessor) return nullptr;
        const std::vector<Entry>& entries = slots_[static_cast<size_t>(k)].entries;
        if (tabIndex < 0 || static_cast<size_t>(tabIndex) >= entries.size()) return nullptr;
        const Entry& e = entries[static_cast<size_t>(tabIndex)];
        return e.ctrl ? nullptr : &e;
    }
    Entry MakeDefaultEntry(const ParamDef& def);
    BOOL SetEntry(ParamID id, TimeValue t, PB2Value v, int tabIndex);
    void ReadEntry(const ParamDef& def, const Entry& e, TimeValue t, PB2Value& v, Interval& valid);
    bool ReadNumber(ParamID id, TimeValue t, Interval& valid, int tabIndex, int& i, float& f, bool& isInt);
    int InsertEntries(ParamID id, int start, int num, const std::vector<PB2Value>& vals);
    int EnsureRefSlot(int param, int tab);
    void FreeRefSlot(int slot);
    void ReindexParam(int param);
    ReferenceTarget*& RefOfSlot(int slot);
    // Whether reference slot i belongs to an entry.
    bool SlotInUse(int i);
    // The parameter whose entry holds reference slot i (-1 when none).
    ParamID SlotParamID(int i);
    // Tells, in one load warning, that parameter id was given an object of
    // another kind (`kind`, with its article) and is left empty.
    void ReportRefusedReference(ParamID id, const std::string& kind);
    void Changed(ParamID id, int tabIndex);
    // Gives the block a new revision number.
    void Touch();
    void UpdateMaps(ParamID id, int tabIndex);
    // The parameter and tab entry a message is about, for each of the
    // block's holders in turn (instances share a block).
    NotifyContextState NotifyContext() const override {
        return {std::uint64_t(std::uint32_t(lastNotifyID_)) | std::uint64_t(std::uint32_t(lastNotifyTab_)) << 32,
                lastNotifySender_};
    }
    void RestoreNotifyContext(const NotifyContextState& context) override {
        lastNotifyID_ = ParamID(std::int32_t(std::uint32_t(context.about)));
        lastNotifyTab_ = int(std::int32_t(std::uint32_t(context.about >> 32)));
        lastNotifySender_ = context.sender;
    }

    ParamBlockDesc2* desc_ = nullptr;
    ReferenceMaker* owner_ = nullptr;
    std::vector<Slot> slots_;  // descriptor index order
    std::vector<SlotLocation> refSlots_;
    std::vector<IParamMap2*> maps_;
    ParamID lastNotifyID_ = -1;
    int lastNotifyTab_ = 0;
    // The referenced target whose message the block relays last; null after
    // a change of the block's own. Only compared, never followed.
    const void* lastNotifySender_ = nullptr;
    std::unique_ptr<ParamBlockLoadCallback> loadCallback_;
    // One thing the last Load refused, in words: what was lost and, apart,
    // what the block holds instead, which is true only where the loader
    // keeps the object.
    struct LoadLoss {
        LoadLoss(std::string w, std::string k = {}) : what(std::move(w)), ifKept(std::move(k)) {}
        LoadLoss(const char* w) : what(w) {}
        std::string what;
        std::string ifKept;
    };
    std::vector<LoadLoss> loadLosses_;
    std::map<int, int> loadedSlots_;       // the last Load's file slot -> own slot
    std::uint64_t revision_ = 0;
};

// Makes a block for desc with every parameter at its default. The owner is
// told nothing; it installs the block as one of its references.
// A null desc makes an empty block that takes its descriptor from Load.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);

// The class of blocks (super class PARAMETER_BLOCK2_CLASS_ID), so that files
// naming blocks load; RegisterParamBlock2Class files it in the class directory.
class ClassDesc;
ClassDesc* GetParamBlock2ClassDesc();
void RegisterParamBlock2Class();
