// Parameter wiring: one parameter's value follows another's through an
// expression.
//
// The wire manager (a core interface, id PARAMWIRE_MGR_INTERFACE) connects a
// source parameter to a target parameter, both named by their block and
// sub-animatable number (the animatable parameters of a block in id order).
// The target gets a ParamWireControl: a float controller that references the
// source parameter's controller (one is made, keeping the value, when the
// source has none) and answers expression(source value) at any time. So the
// target follows its source, is animated exactly when the source is, and
// hears the source's changes as its own. Where the expression cannot be
// evaluated (a division by zero at the source's value, a result that is not
// a finite number once narrowed to a float, or, for a wire that drives an
// integer or time parameter, a result that does not fit an integer), the
// wire answers its last good value and remembers why. Disconnect puts a plain
// default controller holding the wire's current frame-0 value in the wire's
// place.
//
// A controller may be held by more than one slot: a parameter that takes
// over another's value shares its controller, and a wire reads its source
// through a reference. When Connect or Disconnect replaces a parameter's
// controller, the new one takes the old one's place in every holder (every
// block slot that shares it, every wire that reads it as its source), inside
// the caller's undo step, so that whatever followed the parameter goes on
// following it. Wires save and load with the scene like any controller.
//
// A wire is a wire of its source: a copy of one that leaves its source
// behind would read a private copy of the source that nothing else can
// reach, and ignore every set, so its value would be frozen. A wire cloned
// without its source (in the same clone operation) is therefore unwired in
// every holder of the clone once the operation ends, and a parameter that
// stops sharing a wire takes a plain controller (TakeOwnController).
#pragma once

#include "host/object/BaseInterface.h"
#include "host/params/IParamBlock2.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WireLoadReport;

inline constexpr Interface_ID PARAMWIRE_MGR_INTERFACE(0x490d0e99, 0x0be87c96);
inline constexpr Class_ID kParamWireControlClassID(0x7a617602, 0x00000001);

class ParamWireControl : public Control {
public:
    ParamWireControl();
    ParamWireControl(Control* source, std::string sourceName, std::string expression);
    ~ParamWireControl() override;

    void GetClassName(TSTR& s) override { s = "Float Wire"; }
    Class_ID ClassID() override { return kParamWireControlClassID; }
    SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
    // A wire is animated when its source is.
    BOOL IsAnimated() override;
    void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    // A one-way wire's value is its source's business: sets change nothing.
    void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    BOOL IsKeyable() override { return FALSE; }

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle t) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    Control* Source() const { return source_; }
    const std::string& Expression() const { return expression_; }
    const std::string& SourceName() const { return sourceName_; }
    // False when the expression could not be evaluated at the last read (a
    // division by zero at that source value, or a result that is not a finite
    // number as a float): that read answered the last good value instead, and
    // LastEvaluationError says why it failed.
    bool LastEvaluationOK() const { return lastOK_; }
    const std::string& LastEvaluationError() const { return lastError_; }
    // The value of the last read that evaluated (before any, the target's
    // value when the wire was made); always a finite number; saved with the
    // wire (a file's value that is not finite loads as 0, with a warning).
    float LastGoodValue() const { return lastGood_; }
    void SetLastGoodValue(float v) { lastGood_ = std::isfinite(v) ? v : 0.0f; }
    // Where no parameter holding the source is named as the wire names it
    // (the parameter was renamed since the wire was saved), the wire takes
    // the name of the source's own holder, in its source name and its
    // expression, so that a saved wire goes on reading its source and is
    // saved in the new spelling. The own holder takes the value from no
    // other holder (a parameter that shares it through an E socket or an
    // exposed slot belongs to an object that references the source's
    // object); where that leaves no single name, the wire keeps its own.
    // Run once a load has put every block's controllers in place.
    void FollowSourceName();
    // Set once the wire drives an integer or time parameter (a block slot
    // of that type takes it): from then on a result that does not fit an
    // integer fails like one that is not finite.
    bool DrivesInteger() const { return drivesInteger_; }
    void SetDrivesInteger() { drivesInteger_ = true; }
    // What the wire gives when its source reads `source`: false, with the
    // reason, where the expression fails there, where the result is no
    // finite float, or, for a wire that drives an integer, where the result
    // is no integer an int holds or one that its float value cannot carry
    // exactly (past 16777216 a float holds only some integers).
    bool Evaluate(double source, double& result, std::string& error) const;
    // Why the wire, as a file stored it, can never evaluate (an empty source
    // name, an expression that is empty or that no Connect accepts); empty
    // for a sound wire. A damaged wire answers its last good value at every
    // time, whatever its text would compute, and says so as its last
    // evaluation's error.
    const std::string& Damage() const { return damage_; }
    // Once a load has set the references: why the wire's source cannot be
    // read (none, or a controller whose value is no float), making that the
    // wire's damage; "" when the source is sound.
    std::string CheckLoadedSource();
    // Whether c answers a float: the only kind of source a wire reads.
    static bool IsFloatController(Control* c);

private:
    // Has every wire the load read checked once the load's callbacks have
    // run: one whose source no block parameter holds becomes a plain value.
    static void CheckSourceAfterLoad(ILoad* iload);
    // Runs FollowSourceName after the blocks of a load hold their controllers.
    class FollowNameOnLoad : public PostLoadCallback {
    public:
        explicit FollowNameOnLoad(ParamWireControl* wire) : wire_(wire) {}
        void proc(ILoad* iload) override {
            wire_->FollowSourceName();
            CheckSourceAfterLoad(iload);
        }
        int Priority() override { return 7; }

    private:
        ParamWireControl* wire_;
    };

    // What reference 0 holds, and that same object when it is a float
    // controller (the only source the wire reads), else null.
    RefTargetHandle ref_ = nullptr;
    Control* source_ = nullptr;
    std::string sourceName_;
    std::string expression_;
    bool lastOK_ = true;
    std::string lastError_;
    float lastGood_ = 0.0f;
    FollowNameOnLoad followNameOnLoad_{this};
    bool drivesInteger_ = false;
    std::string damage_;
    // What the last Load found damaged, told once the load is done.
    std::unique_ptr<WireLoadReport> loadReport_;
};

class IParamWireMgr : public BaseInterface {
public:
    Interface_ID GetID() override { return PARAMWIRE_MGR_INTERFACE; }
    // Makes parameter toSubNum of toParent a one-way wire of parameter
    // fromSubNum of fromParent with the expression (names: the source
    // parameter's internal name). False, changing nothing, for parents that
    // are not blocks, unknown sub-animatables, a source that already follows
    // the target (ParamFollows: the wire would loop) or an expression that
    // WireExpression::Check refuses (wrong at every value). An expression
    // that fails only at some source values is accepted: there the target
    // keeps its last good value, starting with the value it had. The wire
    // takes the place of the target's former controller in every holder of
    // that controller (see the file comment).
    virtual bool Connect(ReferenceTarget* fromParent, int fromSubNum, ReferenceTarget* toParent, int toSubNum,
                         const char* toExpr);
    // Replaces the wire by one plain controller with the wire's frame-0
    // value, in every holder of the wire: the parameters it drove share the
    // plain controller, and wires that read it read the plain one. False
    // when wire is not a wire.
    virtual bool Disconnect(Control* wire);
    // Opens the wiring dialog between two sub-animatables (ParamWireDialog.h)
    // and answers whether it opened: false, opening nothing, when a or b is
    // not a parameter block or names no such sub-animatable.
    virtual bool EditParams(ReferenceTarget* a, int subA, ReferenceTarget* b, int subB);
};

// True when the parameter controlled by `c` follows the one controlled by
// `target`: c is target, or a wire whose source follows target (through any
// chain of wires). A wire from c's parameter to target's would loop.
bool ParamFollows(Control* c, Control* target);

// A wire's evaluation (ParamWireControl::Evaluate) of an expression on one
// source name, for a wire that drives an integer or not.
bool EvaluateWire(const std::string& expression, const std::string& sourceName, bool drivesInteger, double source,
                  double& result, std::string& error);

// Whether every wire that reads controller `c` and drives an integer can
// carry its result exactly when `c` holds `value` (past 2^24 a float holds
// only some integers), down a chain of wires. False with the reason in
// `why`, naming the wire that refuses. A set that answers false is refused
// before anything changes.
bool ControllerCanTake(Control* c, double value, std::string* why);

// Whether a wire from parameter `fromId` of `from` to parameter `toId` of
// `to` through `expression` can carry its result at the source's value now:
// an integer target takes only an int that its float holds exactly, and
// every wire following the target must carry what it then reads. False
// with the reason in `why` (naming no object: the caller says which wire);
// an expression that fails only at some values (a division by zero) is the
// running wire's business and answers true here.
bool WireCanCarry(IParamBlock2* from, ParamID fromId, IParamBlock2* to, ParamID toId, const std::string& expression,
                  std::string* why);

// Puts `replacement` in the place of `old` in every holder of old: each
// slot of a block that holds it, and each reference slot of any other maker
// (a wire's source). Every change is recorded while the hold is holding.
// Nothing for a null old or replacement, or when both are the same.
void ReplaceControllerEverywhere(Control* old, Control* replacement);

// Drops controller `c` where it does nothing but refuse integers a float
// cannot hold: a plain controller (no wire, no animation) that one integer
// parameter alone holds and nothing reads, as a cut wire leaves it behind.
// The parameter keeps its value. Recorded while the hold is holding; true
// when it was dropped.
bool DropUnneededController(Control* c);

// Gives parameter `id` (entry `tabIndex`) of `block` a controller of its own
// in place of the one it held, for a parameter that stops sharing a
// controller (a socket unwired, a copy that leaves its source behind): a wire
// is replaced by a plain controller holding the value the parameter showed
// at frame 0 (as Disconnect leaves it), any other controller by a copy of
// it, keys and all. Recorded while the hold is holding. False when the
// parameter holds no controller or takes no other.
bool TakeOwnController(IParamBlock2* block, ParamID id, int tabIndex = 0);

// Whether a scene node that is in the scene (not one deleted earlier and
// kept only for undo) reaches `m` through references, not through
// controllers (wires share those), and not through any of `besides` (a
// node that is being deleted, say).
bool ReachedFromScene(ReferenceMaker* m, const std::vector<ReferenceMaker*>& besides = {});

// For blocks whose parameters are going away (their object deleted, in an
// undo step or not): every wire that reads a controller only these blocks
// hold, and that drives a parameter of another block, is disconnected
// (Disconnect: a plain controller with its frame-0 value in every holder),
// since it would read a value nothing can change any more and ignore every
// set. A controller that a parameter of another block holds too stays a
// source, unless the blocks are in the scene and that block is not (an item
// deleted earlier, kept only for undo). Recorded while the hold is holding, so that undo of the deletion
// gives the wires back and they follow again.
void DisconnectWiresOfGoneBlocks(const std::vector<IParamBlock2*>& gone);
// The same for an object that is going (a deleted scene node): the blocks
// of the object and of whatever no other scene node reaches (the node's
// object when no other node shares it, a Data Operator's items, also while
// a copy buffer or an operator deleted earlier still references them).
void DisconnectWiresOfGoneObject(ReferenceTarget* gone);

// For a load's checks of stored values: gives parameter `id` of `block`
// `value` (a number parameter, set as its type holds it). Where a wire read
// by the load drives the parameter (a wire ignores every set), the wire is
// cut, in every holder, and the value set, once every callback of the load
// has run; answers true then, so that the check's words can say so. False
// when the value is set at once.
bool SetLoadedValue(IParamBlock2* block, ParamID id, double value);

// Words for wires a change cuts.
//
// A change that cuts wires (a kind chosen in a rollout, a box that makes an
// item a modifier, deleting the item a wire reads) says so in one line on the
// host's log (the status line): the change, which wires it cut (each target
// and the parameter it followed, by the names a person reads) and whether
// Undo brings them back (UndoWordsForCuts: it does when the change is held
// as an undo step and the program offers Undo). A scope gathers every wire
// cut while it is open, also by nested changes, into the one line its
// outermost instance tells when it closes. A change made `undoable` false (a
// load that clears the undo history) says Undo cannot bring them back,
// whatever the hold says.
class WireCutScope {
public:
    explicit WireCutScope(std::string cause, bool undoable = true);
    ~WireCutScope();
    WireCutScope(const WireCutScope&) = delete;
    WireCutScope& operator=(const WireCutScope&) = delete;
    // Names an item whose going cut wires (the item they read) after the
    // cause of the open scope's line ("Deleting "P1" and "P2" cut ...").
    static void NameGone(const std::string& name);

private:
    bool outer_ = false;
};
// The sentence that ends words about `count` wires a change cut: "Undo
// brings it (them) back." only where the change is recorded as an undo step
// (`recorded`) and the running program lets a person undo
// (theHold.UndoOffered()), else "Undo cannot bring it (them) back.". Every
// word about cut wires (these lines, the Data View's wires cut because their
// types no longer fit) ends with it.
std::string UndoWordsForCuts(bool recorded, size_t count);
// Disconnects `wire` (IParamWireMgr::Disconnect) and tells it, in the open
// scope's line or, with none open, in a line of its own. False when it is
// not a wire.
bool CutWire(ParamWireControl* wire);

// A parameter that a kind chosen in its rollout hides, and the one the
// rollout now shows in its place (-1: none).
struct HiddenField {
    ParamID hidden = -1;
    ParamID shown = -1;
};
// Run after a change of what `block`'s rollout shows (a kind chosen): no
// wire is left driving, or reading, a field the person no longer sees. A
// wire that drives a hidden field moves to the field shown in its place,
// and one that reads it reads that field instead (its expression renamed),
// where both fields hold real numbers (a float, a world unit, a percentage
// or an angle) and the new place is free; otherwise it is cut (CutWire).
// Wires the block holds only because it shares another item's value (an E
// socket), and wires for which `keep` answers true, are left alone.
// Recorded while the hold is holding.
void FollowShownFields(IParamBlock2* block, const std::vector<HiddenField>& fields,
                       const std::function<bool(ParamWireControl*)>& keep = {});

// The host's wire manager (also answered by the core interface under PARAMWIRE_MGR_INTERFACE).
IParamWireMgr* GetParamWireMgr();
ClassDesc* GetParamWireControlDesc();
// Files the classes of this layer (blocks, wires) in the class directory.
void RegisterParamClasses();
