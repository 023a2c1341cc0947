// Select Object: the node list every O1 consumer reads, the shared validator
// and who prepares it, the box text, the exposure operations and their mode
// checks, the stored system handles through a merge, the change handling,
// and the rollout with its pick button on the headless window layer.
#include "../../core/CoreTestSupport.h"
#include "../../support/SceneFixtures.h"
#include "../SubopsTestSupport.h"
#include "host/base/Log.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/scene/PFSubopPickObject.h"
#include "suboperators/scene/RefObjectValidator.h"
#include "tests/support/TestFolder.h"

using namespace SubOperators;
using namespace SceneFixtures;

namespace {

struct SceneObjectSelect : ::testing::Test {
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
    // The responders of several tests capture locals by reference. Taking the last one out keeps a
    // dialog opened by a later test from calling into variables that are gone.
    void TearDown() override {
        GetCOREInterface()->SetHitByNameResponder(nullptr);
        GetCOREInterface()->ResetScene();
    }
    // The fixture's owner holds the item for the length of the test, so no test deletes one
    // itself.
    PFSubopPickObject* NewItem() {
        HoldSuspendGuard guard;
        return own(new PFSubopPickObject);
    }
    // Sets the Object as a caller does: judged first, which prepares the
    // shared validator that the set runs again.
    static void SetObject(PFSubopPickObject* item, INode* node) {
        // The result is ignored on purpose: the call is made for what it leaves in the validator,
        // and the set then decides for itself. A null node goes the same way and clears the
        // Object.
        item->IsAcceptableNode(node);
        item->GetParamBlock(0)->SetValue(kPickObject, 0, static_cast<ReferenceTarget*>(node));
    }
    // The tab index matters for table parameters only; the others use entry 0.
    template <class V>
    void Set(PFSubopPickObject* item, ParamID id, V value, int tab = 0) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value, tab);
    }
    // Two parameters span the four modes. kPickIndependentSystem is not touched: the Systems type
    // stands for handle mode only while that flag is 0, as the rollout rows show, where setting it
    // brings the object controls back.
    void SetMode(PFSubopPickObject* item, bool systemHandles, bool multiple) {
        Set(item, kPickType, systemHandles ? int(kSelectSystems) : int(kSelectAll));
        Set(item, kPickSingleOrMultiple, multiple ? 1 : 0);
    }
    // Reads the list at time 0. The root node put in beforehand would turn up in the result if the
    // call appended, so each comparison through this helper also checks the replacement.
    static std::vector<INode*> List(PFSubopPickObject* item) {
        Tab<INode*> nodes;
        INode* stale = GetCOREInterface()->GetRootNode();
        nodes.Append(1, &stale);  // the list is replaced, never appended to
        EXPECT_TRUE(item->GetNodeList(nodes, 0));
        return std::vector<INode*>(nodes.Addr(0), nodes.Addr(0) + nodes.Count());
    }
    // The parameters store handles as integers, so expected values are brought to the same type.
    static int Handle(INode* node) { return static_cast<int>(node->GetHandle()); }
    Owned own;
};

// The flag starts as true so that the check fails if the call leaves it unwritten.
std::string BoxName(PFSubopPickObject* item) {
    CStr name;
    bool animated = true;
    EXPECT_TRUE(item->GetDynamicName(name, animated));
    EXPECT_FALSE(animated);
    return name.data();
}

}  // namespace

// Works in three passes: set up one item per row while both nodes exist, delete one node, then
// read all the items. The deletion thus happens beneath selections already made, in node mode and
// in handle mode alike.
TEST_F(SceneObjectSelect, NodeListContract) {
    INode* a = Box("A");
    INode* gone = Box("Gone");
    struct Row {
        const char* what;
        bool systemHandles, multiple;
        std::vector<INode*> objects;  // node mode: Object (first) or Objects
        std::vector<int> handles;     // handle mode: id 5 (first) or id 6
        std::vector<INode*> expected;
    };
    // Taken now, because the second node can no longer be asked once it is deleted.
    const int hA = Handle(a), hGone = Handle(gone);
    // Deleted entries drop out and duplicates stay: the handles {hA, hGone, -1, hA} give {a, a}.
    // The value -1 stands for no selection.
    const std::vector<Row> rows = {
        {"node single empty", false, false, {}, {}, {}},
        {"node single", false, false, {a}, {}, {a}},
        {"node single deleted", false, false, {gone}, {}, {}},
        {"node multiple empty", false, true, {}, {}, {}},
        {"node multiple deleted and duplicate", false, true, {a, gone, a}, {}, {a, a}},
        {"handle single none", true, false, {}, {-1}, {}},
        {"handle single", true, false, {}, {hA}, {a}},
        {"handle single deleted", true, false, {}, {hGone}, {}},
        {"handle multiple empty", true, true, {}, {}, {}},
        {"handle multiple deleted and duplicate", true, true, {}, {hA, hGone, -1, hA}, {a, a}},
    };
    std::vector<PFSubopPickObject*> items;
    for (const Row& row : rows) {
        PFSubopPickObject* item = NewItem();
        items.push_back(item);
        SetMode(item, row.systemHandles, row.multiple);
        HoldSuspendGuard guard;
        IParamBlock2* pb = item->GetParamBlock(0);
        // Each row fills just the parameter its mode reads; a row without entries leaves that
        // parameter at its default.
        if (!row.multiple && !row.objects.empty()) SetObject(item, row.objects[0]);
        if (row.multiple && !row.objects.empty()) pb->Append(kPickObjects, int(row.objects.size()), row.objects.data());
        if (!row.multiple && !row.handles.empty()) pb->SetValue(kPickSystemHandle, 0, row.handles[0]);
        if (row.multiple && !row.handles.empty()) pb->Append(kPickSystemHandles, int(row.handles.size()), row.handles.data());
    }
    {
        HoldSuspendGuard guard;
        GetCOREInterface()->DeleteNode(gone);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(List(items[i]), rows[i].expected) << rows[i].what;
        // The item is valid with a selection; a handle whose node is gone still counts.
        const bool selected = !rows[i].expected.empty() || (rows[i].systemHandles && !rows[i].handles.empty() &&
                                                             rows[i].handles != std::vector<int>{-1});
        // Called first so that IsValid judges the state after the deletion and not with an earlier
        // answer.
        items[i]->InvalidateValid();
        EXPECT_EQ(items[i]->IsValid(), selected) << rows[i].what;
    }
    // Without the block the list is left alone.
    PFSubopPickObject* bare = NewItem();
    {
        HoldSuspendGuard guard;
        // Takes the parameter block away. The call then has nothing to read, reports failure and
        // must not clear the caller's list as it does in the normal case.
        bare->ReplaceReference(0, nullptr);
    }
    Tab<INode*> untouched;
    untouched.Append(1, &a);
    EXPECT_FALSE(bare->GetNodeList(untouched, 0));
    EXPECT_EQ(untouched.Count(), 1);
}

// Runs the validator directly, without an item's parameter set in between, so that the verdict and
// the rewritten value can both be seen for each combination of owner, type and loop flag.
TEST_F(SceneObjectSelect, ValidatorJudgesByType) {
    PFSubopPickObject* owner = NewItem();
    Groups groups;
    INode* lone = Dummy("Lone Dummy");
    INode* dummyWithMesh = Dummy("Dummy With Mesh");
    // This child is the difference between the two dummies: the geometry type accepts a dummy with
    // a mesh below it and refuses one that stands alone.
    Box("Mesh Child", Point3(0, 0, 1), dummyWithMesh);
    INode* legacy = Legacy1050("Legacy");
    INode* box = Box("Plain Box");
    ParticleSystem plainSystem("Plain System");
    // A system whose event holds the operator that owns the item.
    ParticleSystem ownSystem("Own System", {ParticleSystem::OperatorHolding(owner, "Own Operator")});
    // This node reaches the item through the operator that holds it, so an item referring back to
    // the node would close a loop.
    INode* dependent = ParticleSystem::OperatorHolding(owner, "Holds Owner");

    struct Row {
        const char* what;
        ReferenceTarget* owner;
        int type;
        bool loop;
        INode* candidate;
        bool accepted;
        INode* stored;  // the value after the judgement
    };
    // The stored column differs from the candidate in two rows only, both members of closed
    // groups. The nested member becomes the outermost closed head, not the nearest one, while a
    // member of an open group stays itself. A refused candidate is left in the value as it was,
    // and clearing with null is accepted.
    const std::vector<Row> rows = {
        {"no owner", nullptr, kSelectAll, true, box, false, box},
        {"clearing", owner, kSelectAll, true, nullptr, true, nullptr},
        {"closed group member", owner, kSelectAll, true, groups.closedMembers[1], true, groups.closed},
        {"nested closed member", owner, kSelectAll, true, groups.innerMember, true, groups.outer},
        {"open group member", owner, kSelectAll, true, groups.openMembers[0], true, groups.openMembers[0]},
        {"depends on the owner", owner, kSelectAll, true, dependent, false, dependent},
        {"depends, no loop test", owner, kSelectAll, false, dependent, true, dependent},
        {"system holding the owner", owner, kSelectSystems, true, ownSystem.node, false, ownSystem.node},
        {"same system, handle mode", owner, kSelectSystems, false, ownSystem.node, true, ownSystem.node},
        {"geometry: dummy over a mesh", owner, kSelectGeometry, true, dummyWithMesh, true, dummyWithMesh},
        {"geometry: lone dummy", owner, kSelectGeometry, true, lone, false, lone},
        {"geometry: system", owner, kSelectGeometry, true, plainSystem.node, false, plainSystem.node},
        {"all: 0x1050 object", owner, kSelectAll, true, legacy, false, legacy},
        {"all: system", owner, kSelectAll, true, plainSystem.node, false, plainSystem.node},
        {"all: lone dummy", owner, kSelectAll, true, lone, true, lone},
        {"systems: system", owner, kSelectSystems, true, plainSystem.node, true, plainSystem.node},
        {"systems: box", owner, kSelectSystems, true, box, false, box},
        {"unknown type", owner, 3, true, box, false, box},
    };
    RefObjectValidatorClass& validator = TheRefObjectValidator();
    for (const Row& row : rows) {
        // There is one validator for all callers and it keeps its last settings, so it is prepared
        // again for each row.
        validator.Prepare(row.owner, row.type, row.loop);
        PB2Value value;
        // The value goes in and comes out through the same field, which is why it is read again
        // after the judgement.
        value.r = row.candidate;
        EXPECT_EQ(validator.Validate(value) != FALSE, row.accepted) << row.what;
        EXPECT_EQ(value.r, row.stored) << row.what;
    }
}

// The loop flag depends on who asks. The exposure call drops the test only for systems held by
// handle, type Systems with the independent flag at 0, where no reference is made that could close
// a loop. The dialog side keeps the test only for Systems with that flag at 1.
TEST_F(SceneObjectSelect, CallersPrepareTheLoopTestFlag) {
    PFSubopPickObject* item = NewItem();
    INode* box = Box("Box");
    RefObjectValidatorClass& validator = TheRefObjectValidator();
    struct Row {
        int type;
        int independent;
        bool exposure, dialog;  // the flag each caller sets
    };
    const Row rows[] = {
        {kSelectAll, 0, true, false},      {kSelectGeometry, 1, true, false},
        {kSelectSystems, 0, false, false}, {kSelectSystems, 1, true, true},
    };
    // Returning false is a cancelled dialog, so PickNodesByName can be called below without
    // choosing anything.
    GetCOREInterface()->SetHitByNameResponder([](const HitByNameRequest&, std::vector<INode*>&) { return false; });
    for (const Row& row : rows) {
        Set(item, kPickType, row.type);
        Set(item, kPickIndependentSystem, row.independent);
        // Spoiled before each caller: no owner, a type that is not in the table and the opposite
        // of the expected flag. A caller that prepares nothing cannot pass on what the one before
        // it left.
        validator.Prepare(nullptr, 9, !row.exposure);
        item->IsAcceptableNode(box);
        EXPECT_EQ(validator.owner, item);
        EXPECT_EQ(validator.selectionType, row.type);
        EXPECT_EQ(validator.loopTest, row.exposure) << row.type << row.independent;
        validator.Prepare(nullptr, 9, !row.dialog);
        item->filter(box);
        EXPECT_EQ(validator.loopTest, row.dialog) << row.type << row.independent;
        // The rollout's pick button and Add prepare it as the dialog's filter does.
        validator.Prepare(nullptr, 9, !row.dialog);
        PartID none = 0;
        // Delivered as if it came from the item's own parameter block, the path a message from the
        // rollout takes.
        item->NotifyRefChanged(FOREVER, item->GetParamBlock(0), none, kMsgPickPrepareValidator);
        EXPECT_EQ(validator.loopTest, row.dialog) << row.type << row.independent;
        EXPECT_EQ(validator.owner, item);
        // Opening the dialog makes the item the owner (its filter then
        // prepares the rest per node).
        validator.Prepare(nullptr, 9, !row.dialog);
        // True is expected although the responder cancels: the result does not tell whether a node
        // was chosen.
        EXPECT_TRUE(item->PickNodesByName());
        EXPECT_EQ(validator.owner, item);
    }
}

TEST_F(SceneObjectSelect, BoxTextNamesTheFirstEntryAndCountsTheRest) {
    PFSubopPickObject* item = NewItem();
    INode* box = Box("Box01");
    INode* sphere = Box("Sphere01");
    EXPECT_EQ(BoxName(item), "None");
    {
        HoldSuspendGuard guard;
        SetObject(item, box);
    }
    EXPECT_EQ(BoxName(item), "Box01");
    // The single Object is still set, but the text follows the list of the current mode, which is
    // empty.
    SetMode(item, false, true);
    EXPECT_EQ(BoxName(item), "None");
    {
        HoldSuspendGuard guard;
        // Duplicates count as entries: the first gives the name and the other two make the "+ 2".
        INode* three[] = {box, sphere, sphere};
        item->GetParamBlock(0)->Append(kPickObjects, 3, three);
    }
    EXPECT_EQ(BoxName(item), "Box01 + 2");
    SetMode(item, true, true);
    EXPECT_EQ(BoxName(item), "None");
    {
        HoldSuspendGuard guard;
        // No handles are appended here, so the text in handle mode must come from the stored names
        // alone, without looking a node up.
        const char* names[] = {"System01", "System02"};
        item->GetParamBlock(0)->Append(kPickSystemNames, 2, names);
    }
    EXPECT_EQ(BoxName(item), "System01 + 1");
    SetMode(item, true, false);
    EXPECT_EQ(BoxName(item), "None");  // the stored name's default
    EXPECT_STREQ(item->GetDefaultName(), "Select Object ");
}

// Goes through the four modes first, then through each operation that changes the selection:
// setting a list, removing a listed system and clearing the links. The item is the same
// throughout, so later steps work on what earlier ones left.
TEST_F(SceneObjectSelect, ExposureFollowsTheMode) {
    PFSubopPickObject* item = NewItem();
    INode* a = Box("A");
    INode* b = Box("B");
    struct Row {
        bool systemHandles, multiple;
        ParamID id;
        const char* name;
    };
    const Row rows[] = {{false, false, kPickObject, "Object"},
                        {false, true, kPickObjects, "Objects"},
                        {true, false, kPickSystemName, "Zava System"},
                        {true, true, kPickSystemNames, "Zava Systems"}};
    EXPECT_EQ(item->NumExposedParams(), 1);
    for (const Row& row : rows) {
        SetMode(item, row.systemHandles, row.multiple);
        // Values that no row expects, so that both outputs are seen to be written.
        BlockID block = 7;
        ParamID id = 99;
        EXPECT_STREQ(item->GetExposedParam(0, block, id), row.name);
        EXPECT_EQ(block, 0);
        EXPECT_EQ(id, row.id);
        EXPECT_EQ(item->IsSystemListMode(), row.systemHandles);
    }

    // SetNodeList: refused in system-handle mode; single takes the first
    // node; multiple replaces the list unless it already holds it, unjudged.
    Tab<INode*> nodes;
    // The null entry shows how the list is treated: single mode takes the first node, multiple
    // mode stores all three entries, and reading the list back skips the empty one, which gives
    // {a, a}.
    INode* given[] = {a, nullptr, a};
    nodes.Append(3, given);
    SetMode(item, true, true);
    EXPECT_FALSE(item->SetNodeList(nodes));
    SetMode(item, false, false);
    EXPECT_TRUE(item->SetNodeList(nodes));
    EXPECT_EQ(item->GetParamBlock(0)->GetINode(kPickObject), a);
    SetMode(item, false, true);
    {
        HoldSuspendGuard guard;
        EXPECT_TRUE(item->SetNodeList(nodes));
    }
    EXPECT_EQ(item->GetParamBlock(0)->Count(kPickObjects), 3);
    EXPECT_EQ(List(item), (std::vector<INode*>{a, a}));
    // Created after the list was stored, so it hears nothing but the second, identical set.
    MessageListener hears(item);
    EXPECT_TRUE(item->SetNodeList(nodes));  // already the same: nothing changes
    EXPECT_EQ(hears.Count(kMsgItemBoxChanged), 0);
    // A reference that would close a loop stays an empty entry.
    INode* holder = ParticleSystem::OperatorHolding(item, "Holds Item");
    Tab<INode*> loop;
    loop.Append(1, &holder);
    loop.Append(1, &b);
    {
        HoldSuspendGuard guard;
        EXPECT_TRUE(item->SetNodeList(loop));
    }
    // Two entries are stored but one is listed: the holder's place is kept and empty, and b stays
    // at index 1.
    EXPECT_EQ(item->GetParamBlock(0)->Count(kPickObjects), 2);
    EXPECT_EQ(List(item), (std::vector<INode*>{b}));

    // RemoveListedSystem: only in system-handle mode, only for a row of both lists.
    SetMode(item, true, true);
    {
        HoldSuspendGuard guard;
        const int handles[] = {Handle(a), Handle(b)};
        const char* names[] = {"A", "B"};
        item->GetParamBlock(0)->Append(kPickSystemHandles, 2, handles);
        item->GetParamBlock(0)->Append(kPickSystemNames, 2, names);
    }
    // With two rows the accepted indices are 0 and 1, so this tries the first value past either
    // end.
    EXPECT_FALSE(item->RemoveListedSystem(2));
    EXPECT_FALSE(item->RemoveListedSystem(-1));
    // Row 0 has to leave both lists together. Handle and name of b then move up to index 0 as a
    // pair, which the next two checks read.
    EXPECT_TRUE(item->RemoveListedSystem(0));
    EXPECT_EQ(List(item), (std::vector<INode*>{b}));
    EXPECT_STREQ(item->GetParamBlock(0)->GetStr(kPickSystemNames, 0, 0), "B");
    // One row is still stored, so index 0 would be good; the refusal comes from the mode alone.
    SetMode(item, false, true);
    EXPECT_FALSE(item->RemoveListedSystem(0));

    // Preset saving clears every link.
    item->ClearExternalLinks();
    IParamBlock2* pb = item->GetParamBlock(0);
    EXPECT_EQ(pb->GetINode(kPickObject), nullptr);
    EXPECT_EQ(pb->Count(kPickObjects), 0);
    EXPECT_EQ(pb->GetInt(kPickSystemHandle), -1);
    EXPECT_EQ(pb->Count(kPickSystemHandles), 0);
    EXPECT_STREQ(pb->GetStr(kPickSystemName), "None");
    EXPECT_EQ(pb->Count(kPickSystemNames), 0);
}

// One message has to repair handles and names together. The three rows are a handle the map
// translates, one it does not mention and one whose node is gone.
TEST_F(SceneObjectSelect, MergedHandlesFollowTheMapAndGoneSystemsReadDeleted) {
    PFSubopPickObject* item = NewItem();
    ParticleSystem first("First");
    ParticleSystem second("Second");
    ParticleSystem gone("Gone");
    SetMode(item, true, true);
    const int stale = 900001;  // a handle the merge gives to First
    {
        HoldSuspendGuard guard;
        // The handle of the third system is read before the node is deleted below.
        const int handles[] = {stale, Handle(second.node), Handle(gone.node)};
        // Placeholders that match no expected name, so each name read later must have been written
        // by the handling.
        const char* names[] = {"?", "?", "?"};
        item->GetParamBlock(0)->Append(kPickSystemHandles, 3, handles);
        item->GetParamBlock(0)->Append(kPickSystemNames, 3, names);
        item->GetParamBlock(0)->SetValue(kPickSystemHandle, 0, stale);
        GetCOREInterface()->DeleteNode(gone.node);
    }
    MergeHandleMap map;
    // The map has this single pair. The handle of Second is not in it and has to stay as it is,
    // with just its name refreshed.
    map.Add(ULONG(stale), first.node->GetHandle());
    // Counted outside the guard's scope, so a step recorded by the handling would show.
    const int undoSteps = theHold.NumUndoSteps();
    SendNodeHandlesChanged(item, &map);
    IParamBlock2* pb = item->GetParamBlock(0);
    EXPECT_EQ(pb->GetInt(kPickSystemHandle), Handle(first.node));
    EXPECT_EQ(pb->GetInt(kPickSystemHandles, 0, 0), Handle(first.node));
    EXPECT_STREQ(pb->GetStr(kPickSystemName), "First");
    EXPECT_STREQ(pb->GetStr(kPickSystemNames, 0, 0), "First");
    EXPECT_STREQ(pb->GetStr(kPickSystemNames, 0, 1), "Second");
    EXPECT_STREQ(pb->GetStr(kPickSystemNames, 0, 2), "<deleted>");
    EXPECT_EQ(theHold.NumUndoSteps(), undoSteps);  // nothing recorded
    // The third row keeps its "<deleted>" name in the block but yields no node.
    EXPECT_EQ(List(item), (std::vector<INode*>{first.node, second.node}));
}

TEST_F(SceneObjectSelect, ChangesTellTheOperatorAndThePresetSaveStopsThem) {
    PFSubopPickObject* item = NewItem();
    INode* a = Box("A");
    MessageListener hears(item);
    struct Row {
        ParamID id;
        bool presetSave;
        int exposed, box;  // kMsgExposedValueChanged, kMsgItemBoxChanged heard
    };
    // The preset save does not silence everything: a type change still refreshes the box, and a
    // change of the Objects still reports the exposed value. The pairs of rows differ in the save
    // flag alone, apart from the names, which are tried during a save only.
    const Row rows[] = {
        {kPickType, false, 0, 1},           {kPickType, true, 0, 1},
        {kPickSingleOrMultiple, false, 0, 1}, {kPickSingleOrMultiple, true, 0, 0},
        {kPickObject, false, 1, 1},         {kPickObject, true, 0, 0},
        {kPickObjects, false, 1, 1},        {kPickObjects, true, 1, 0},
        {kPickSystemHandle, false, 1, 1},   {kPickSystemHandle, true, 0, 0},
        {kPickSystemHandles, false, 1, 1},  {kPickSystemHandles, true, 0, 0},
        {kPickSystemNames, true, 0, 0},
    };
    // The rows share one item and run in order, so each change starts from the state the row
    // before it left. Every branch below therefore has to change something whatever it finds.
    for (const Row& row : rows) {
        item->SetPresetSaveMode(row.presetSave);
        // Emptied after the mode switch, so that the counts cover the change alone.
        hears.heard.clear();
        IParamBlock2* pb = item->GetParamBlock(0);
        theHold.Begin();
        switch (row.id) {
            case kPickObject:
                // Alternates between the node and null: the first of the two rows sets it and the
                // second clears it, so both are real changes.
                SetObject(item, pb->GetINode(kPickObject) ? nullptr : a);
                break;
            case kPickObjects:
                pb->Append(kPickObjects, 1, &a);
                break;
            case kPickSystemHandles:
            case kPickSystemNames: {
                // Any number will do: the messages are counted and the handle is never looked up
                // here.
                const int h = 3;
                const char* n = "S";
                if (row.id == kPickSystemHandles)
                    pb->Append(kPickSystemHandles, 1, &h);
                else
                    pb->Append(kPickSystemNames, 1, &n);
                break;
            }
            default:
                // The new value differs from any old one: 0 becomes 1, and everything else, a
                // stored -1 included, becomes 0.
                pb->SetValue(row.id, 0, pb->GetInt(row.id) == 0 ? 1 : 0);
                break;
        }
        theHold.Accept("change");
        EXPECT_EQ(hears.Count(kMsgExposedValueChanged), row.exposed) << row.id << " " << row.presetSave;
        EXPECT_EQ(hears.Count(kMsgItemBoxChanged), row.box) << row.id << " " << row.presetSave;
    }
    item->SetPresetSaveMode(false);
}

// The member sits in a closed group inside another closed one. Setting it goes through the
// validator, which puts the outer head in its place before the value is stored.
TEST_F(SceneObjectSelect, ObjectSetToAGroupMemberKeepsTheClosedHead) {
    PFSubopPickObject* item = NewItem();
    Groups groups;
    theHold.Begin();
    SetObject(item, groups.innerMember);
    theHold.Accept("pick");
    EXPECT_EQ(item->GetParamBlock(0)->GetINode(kPickObject), groups.outer);
    EXPECT_TRUE(item->IsValid());
}

// A node held as the Object and among the Objects, grouped afterwards: its
// next change in an undo step (a move) makes the Object stand for the closed
// group, whichever of the two entries holds the lower reference slot (an
// Objects entry filling a hole left by a removed one lies below the Object's).
TEST_F(SceneObjectSelect, ObjectAlsoAmongTheObjectsTakesTheClosedHeadOnAChange) {
    for (bool objectsBelow : {false, true}) {
        SCOPED_TRACE(objectsBelow ? "the Objects entry below" : "the Object's entry below");
        PFSubopPickObject* item = NewItem();
        INode* a = Box("A");
        INode* other = Box("Other");
        IParamBlock2* pb = item->GetParamBlock(0);
        {
            HoldSuspendGuard guard;
            // This order produces the hole. Other takes a reference slot first, the Object gets a
            // later one, and deleting Other frees the earlier slot for the entry appended last.
            // Without these two steps the Object is set first and lies below.
            if (objectsBelow) pb->Append(kPickObjects, 1, &other);
            SetObject(item, a);
            if (objectsBelow) pb->Delete(kPickObjects, 0, 1);
            pb->Append(kPickObjects, 1, &a);
        }
        INode* head = GroupNodes({a}, "Group", false);
        ASSERT_EQ(pb->GetINode(kPickObject), a) << "grouping alone replaces nothing";
        theHold.Begin();
        // The new position does not matter; the move is there to send a change from the node while
        // an undo step is open.
        a->SetNodeTM(0, TransMatrix(Point3(5, 0, 0)));
        theHold.Accept("Move");
        EXPECT_EQ(pb->GetINode(kPickObject), head);
        // The recorded move belongs to this pass's nodes and is dropped before the next pass
        // builds its own.
        theHold.ClearHistory();
    }
}

namespace {

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
// Reads the control's own style bit. IsWindowVisible would also ask the parent windows, and the
// dialog itself is not shown until the end of the rollout test.
bool Shown(HWND dialog, int id) { return (GetWindowLongPtr(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }
// The buffer holds 127 characters and the closing zero; a longer text would be cut.
std::string TextOf(HWND dialog, int id) {
    char text[128] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

}  // namespace

// First checks the state of the controls for each mode without a selection, then clicks the system
// buttons and follows the result through the list box, the node list and the undo history.
TEST_F(SceneObjectSelect, RolloutEnablesAndCaptionsByMode) {
    PFSubopPickObject* item = NewItem();
    ParticleSystem system("Sys");
    item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND dialog = map->GetHWnd();
    ASSERT_NE(dialog, nullptr);

    struct Row {
        int type, independent, multiple;
        // The rows name just the controls they care about; one missing from all four lists is not
        // checked for that mode.
        std::vector<int> enabled, disabled, shown, hidden;
        const char *single, *many;
    };
    // Two sets of controls share the rollout. 1187, 1186, 1188, 1189 and 1301 serve objects; 1190,
    // 1191, 1302 and 1192 serve systems by handle. The last row is of type Systems with the
    // independent flag set, and it shows the object set with the object captions again. The two
    // Remove buttons, 1189 and 1192, are off where checked because nothing is listed yet.
    const std::vector<Row> rows = {
        {kSelectAll, 0, 0, {1187}, {1474, 1186, 1188, 1189, 1301}, {1187, 1186, 1188, 1189, 1301},
         {1190, 1191, 1302, 1192}, "Single Object", "Multiple Objects"},
        {kSelectGeometry, 0, 1, {1186, 1188, 1301}, {1187, 1189}, {1187, 1186}, {1190, 1191},
         "Single Object", "Multiple Objects"},
        {kSelectSystems, 0, 0, {1474, 1190}, {1191, 1302, 1192}, {1190, 1191, 1302, 1192},
         {1187, 1186, 1188, 1189, 1301}, "Single System", "Multiple Systems"},
        {kSelectSystems, 0, 1, {1191, 1302}, {1190, 1192}, {1191}, {1186}, "Single System", "Multiple Systems"},
        {kSelectSystems, 1, 1, {1474, 1186, 1188}, {1191}, {1186}, {1191}, "Single Object", "Multiple Objects"},
    };
    for (const Row& row : rows) {
        // The rollout stays open during these sets, so the checks below see whether it follows
        // each parameter change by itself.
        Set(item, kPickType, row.type);
        Set(item, kPickIndependentSystem, row.independent);
        Set(item, kPickSingleOrMultiple, row.multiple);
        const std::string what = std::to_string(row.type) + "/" + std::to_string(row.independent) + "/" +
                                 std::to_string(row.multiple);
        for (int id : row.enabled) EXPECT_TRUE(Enabled(dialog, id)) << what << " " << id;
        for (int id : row.disabled) EXPECT_FALSE(Enabled(dialog, id)) << what << " " << id;
        for (int id : row.shown) EXPECT_TRUE(Shown(dialog, id)) << what << " " << id;
        for (int id : row.hidden) EXPECT_FALSE(Shown(dialog, id)) << what << " " << id;
        EXPECT_EQ(TextOf(dialog, 1461), row.single) << what;
        EXPECT_EQ(TextOf(dialog, 1462), row.many) << what;
    }

    // Systems chosen by list replace the list; the system Remove takes the
    // selected row in one undo step.
    ParticleSystem other("Other");
    // The last row left this flag at 1, which hides the system list. Type and multiple mode are
    // already as the next steps need them.
    Set(item, kPickIndependentSystem, 0);
    GetCOREInterface()->SetHitByNameResponder([&](const HitByNameRequest& r, std::vector<INode*>& out) {
        EXPECT_EQ(r.title, "Select Object / Particle System");
        EXPECT_FALSE(r.singleSelect);
        // Chooses everything offered. The result below holds the two systems and nothing else, so
        // it also shows that the dialog offers no other node.
        out = r.offered;
        return true;
    });
    // Sends the command message a click on the button would send.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1302, BN_CLICKED), 0);
    EXPECT_EQ(List(item), (std::vector<INode*>{system.node, other.node}));
    // This button was off in the rows above while no system was listed, and comes on with the
    // filled list although no row is selected.
    EXPECT_TRUE(Enabled(dialog, 1192));
    EXPECT_EQ(SendDlgItemMessage(dialog, 1191, LB_GETCOUNT, 0, 0), 2);
    // Row 0 is the first system, so the one created later has to remain.
    SendDlgItemMessage(dialog, 1191, LB_SETCURSEL, 0, 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1192, BN_CLICKED), 0);
    EXPECT_EQ(List(item), (std::vector<INode*>{other.node}));
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    // No row stays selected after the removal, so a second click would not silently take the next
    // system.
    EXPECT_EQ(SendDlgItemMessage(dialog, 1191, LB_GETCURSEL, 0, 0), LB_ERR);

    // The single system's button shows its stored name.
    Set(item, kPickSingleOrMultiple, 0);
    // Replaces the responder above, whose expectation of a multiple choice would fail for the
    // single button.
    GetCOREInterface()->SetHitByNameResponder([&](const HitByNameRequest& r, std::vector<INode*>& out) {
        EXPECT_TRUE(r.singleSelect);
        out = {other.node};
        return true;
    });
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1190, BN_CLICKED), 0);
    EXPECT_EQ(TextOf(dialog, 1190), "Other");
    ShowWindow(dialog, SW_SHOW);  // the command panel shows its rollouts
    ASSERT_TRUE(ui::WriteWindowPng(dialog, TestFolder::InProcess("subops-select-object-rollout.png")));
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}

// The pick button of the real rollout: the procedure prepares the validator
// before the dialog offers anything, so the offer is already filtered; the
// chosen group member is stored as its closed group's head.
TEST_F(SceneObjectSelect, PickButtonOffersAcceptedNodesAndStoresTheGroupHead) {
    PFSubopPickObject* item = NewItem();
    Groups groups;
    INode* legacy = Legacy1050("Legacy");
    ParticleSystem system("Sys");
    TheRefObjectValidator().Prepare(nullptr, kSelectAll, true);  // as a fresh module leaves it
    item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    HWND dialog = item->GetParamBlock(0)->GetMap(0)->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    std::vector<INode*> offered;
    // The offer is copied out so that it can be searched after the click has returned.
    GetCOREInterface()->SetHitByNameResponder([&](const HitByNameRequest& r, std::vector<INode*>& out) {
        offered = r.offered;
        EXPECT_EQ(r.title, "Pick object to acquire properties from");
        // Answers with a member of a closed group, not its head, so the replacement has to happen
        // when the value is stored.
        out = {groups.closedMembers[2]};
        return true;
    });
    const int steps = theHold.NumUndoSteps();
    // The handling runs inside this call, dialog and responder included, so the results can be
    // checked right after it.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1187, BN_CLICKED), 0);
    EXPECT_FALSE(offered.empty());
    // The member itself is offered; the step to the head is not made while the offer is built. The
    // two nodes looked for next are ones the judgement for all objects refuses, an object of class
    // 0x1050 and a particle system.
    EXPECT_NE(std::find(offered.begin(), offered.end(), groups.closedMembers[2]), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), legacy), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), system.node), offered.end());
    EXPECT_EQ(item->GetParamBlock(0)->GetINode(kPickObject), groups.closed);
    // The whole pick has to be one undo step, the replacement by the head included.
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(TextOf(dialog, 1187), "Closed Group");

    // Add appends in multiple mode; Cancel changes nothing.
    Set(item, kPickSingleOrMultiple, 1);
    // The responder from the pick is still in place and gives the same member, so Add has to
    // arrive at the closed head as well.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1188, BN_CLICKED), 0);
    EXPECT_EQ(List(item), (std::vector<INode*>{groups.closed}));
    GetCOREInterface()->SetHitByNameResponder([](const HitByNameRequest&, std::vector<INode*>&) { return false; });
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1188, BN_CLICKED), 0);
    // One entry as before: a cancelled Add would otherwise show up as a second, duplicate head,
    // since the list keeps duplicates.
    EXPECT_EQ(List(item), (std::vector<INode*>{groups.closed}));
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}
