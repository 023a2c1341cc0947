// The module's shared helpers: the free-position finder of the Data View, the
// activity-master validator, un-hiding operator nodes around a pick, and the
// scene walks that find particle systems and a group's system node.
#include "../DataOpTestSupport.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

using namespace RADudeda;
using namespace dataop_test;

namespace {

using Corner = FreeLocationFinder::Corner;

// Copies the finder's corner list into a vector so that a whole staircase can be compared at once,
// order included. The tests expect the corners with x rising and y falling, as in (60, 90), (100,
// 40).
std::vector<Corner> Stairs(const FreeLocationFinder& f) {
    std::vector<Corner> out;
    for (int i = 0; i < f.Staircase().Count(); ++i) out.push_back(f.Staircase()[i]);
    return out;
}

}  // namespace

TEST(FreeLocation, NothingAddedAnswersTheOriginPlus16) {
    FreeLocationFinder f;
    f.SetOrigin(100, -20);
    int x = 0, y = 0;
    f.FindLocation(x, y);
    // With no rectangle added, both axes move 16 from the origin: 100 + 16 = 116 and -20 + 16 =
    // -4. Once rectangles exist, the expected gap is 8 instead.
    EXPECT_EQ(x, 116);
    EXPECT_EQ(y, -4);
}

TEST(FreeLocation, StaircaseAndTheNearestNotch) {
    FreeLocationFinder f;
    f.AddItemRect(0, 0, 100, 40);
    f.AddItemRect(0, 50, 60, 90);
    // Only the right and bottom edges show up in the staircase: the rectangle ending at (60, 90)
    // comes before the one ending at (100, 40), although it was added second.
    EXPECT_EQ(Stairs(f), (std::vector<Corner>{{60, 90}, {100, 40}}));
    int x = 0, y = 0;
    f.FindLocation(x, y);
    // The answer is the notch plus 8 on each axis: 60 + 8 = 68 and 40 + 8 = 48.
    EXPECT_EQ(x, 68);  // the notch (60, 40) beats (0, 90)
    EXPECT_EQ(y, 48);

    f.AddItemRect(10, 10, 50, 30);  // covered by the first corner's area: no change
    EXPECT_EQ(Stairs(f), (std::vector<Corner>{{60, 90}, {100, 40}}));
    f.AddItemRect(0, 0, 120, 40);  // same y as the last corner: it widens
    EXPECT_EQ(Stairs(f), (std::vector<Corner>{{60, 90}, {120, 40}}));
    f.AddItemRect(0, 0, 130, 95);  // covers every corner: one corner left
    EXPECT_EQ(Stairs(f), (std::vector<Corner>{{130, 95}}));
    f.FindLocation(x, y);
    // With the single corner (130, 95), the candidate below is (0, 95), and the gap of 8 makes it
    // (8, 103).
    EXPECT_EQ(x, 8);  // w 130 >= h 95: below the area
    EXPECT_EQ(y, 103);
}

TEST(ActivityMaster, ValidatorAcceptsAnimatableDataOperatorsWithoutLoops) {
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    PFDataOperator* owner = MakeOperator().release();
    PFDataOperator* master = MakeOperator().release();
    INode* ownerNode = ip->CreateObjectNode(owner, "Owner");
    INode* masterNode = ip->CreateObjectNode(master, "Master");
    INode* plainNode = ip->CreateObjectNode(nullptr, "Plain");

    PFActivityControlMasterValidatorClass validator;
    PB2Value v;
    v.r = masterNode;
    EXPECT_FALSE(validator.Validate(v)) << "no owner";
    validator.owner = owner;
    EXPECT_FALSE(validator.Validate(v)) << "the master is not animatable-active";
    // Only this parameter changes between the rejection above and the acceptance below, so
    // activity type 2 is what makes the master eligible. The acceptance also shows that a new
    // operator already exposes its activity.
    master->ControlBlock()->SetValue(kCtl_ActivityType, 0, 2);
    EXPECT_TRUE(validator.Validate(v));
    master->ControlBlock()->SetValue(kCtl_ExposeActivity, 0, 0);
    EXPECT_FALSE(validator.Validate(v)) << "activity not exposed";
    master->ControlBlock()->SetValue(kCtl_ExposeActivity, 0, 1);

    v.r = plainNode;
    EXPECT_FALSE(validator.Validate(v)) << "no data operator";
    v.r = nullptr;
    EXPECT_FALSE(validator.Validate(v));
    // The owner's own node: the owner would depend on itself.
    owner->ControlBlock()->SetValue(kCtl_ActivityType, 0, 2);
    // The owner has just been given activity type 2, the value that made the master acceptable, so
    // its type cannot be the reason for this rejection.
    v.r = ownerNode;
    EXPECT_FALSE(validator.Validate(v)) << "a dependency loop";
    ip->ResetScene();
}

TEST(PickableOperators, HiddenOperatorsAreShownForThePickAndHiddenAgain) {
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* hidden = ip->CreateObjectNode(MakeOperator().release(), "Hidden");
    INode* visible = ip->CreateObjectNode(MakeOperator().release(), "Visible");
    INode* icon = ip->CreateObjectNode(MakeIcon().release(), "Icon");
    hidden->Hide(TRUE);
    // The icon node is hidden too, so that a pass which showed every hidden node would be caught.
    icon->Hide(TRUE);
    INode* root = ip->GetRootNode();

    MarkOperatorNodesPickable(root, true);
    EXPECT_FALSE(hidden->IsNodeHidden());
    EXPECT_FALSE(visible->IsNodeHidden());
    EXPECT_TRUE(icon->IsNodeHidden()) << "operators with a 3D icon are left alone";
    BOOL flag = FALSE;
    EXPECT_TRUE(hidden->GetUserPropBool(kWasHiddenProperty, flag) && flag);
    // The flag still holds the value read for the hidden node, so only the return value counts
    // here: the visible node must not have the property at all.
    EXPECT_FALSE(visible->GetUserPropBool(kWasHiddenProperty, flag));

    MarkOperatorNodesPickable(root, false);
    EXPECT_TRUE(hidden->IsNodeHidden());
    EXPECT_FALSE(visible->IsNodeHidden());

    // The property stays: a node the user showed meanwhile is hidden again.
    hidden->Hide(FALSE);
    MarkOperatorNodesPickable(root, true);
    // The node was already visible when the first pass ran, so this pass hides it because of the
    // property left from the earlier round.
    MarkOperatorNodesPickable(root, false);
    EXPECT_TRUE(hidden->IsNodeHidden());
    ip->ResetScene();
}

TEST(SceneWalks, ParticleSystemsAndGroupSystemNodes) {
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    auto* system = new PFSystemObject;
    INode* systemNode = ip->CreateObjectNode(system, "System");
    system->SetSystemNode(systemNode);
    INode* other = ip->CreateObjectNode(nullptr, "Other");
    auto* nested = new PFSystemObject;
    // The second system sits under a node without an object, so the walk must descend through
    // nodes that are not particle systems themselves.
    INode* nestedNode = ip->CreateObjectNode(nested, "Nested", other);
    nested->SetSystemNode(nestedNode);
    INode* groupNode = ip->CreateObjectNode(new PFGroupObject(systemNode, nullptr, nullptr), "Group");

    Tab<INode*> found;
    CollectParticleSystemNodes(ip->GetRootNode(), found);
    // The plain node and the group node are in the scene as well, but must not be collected.
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found[0], systemNode);
    EXPECT_EQ(found[1], nestedNode);

    // The handle passed in is the group's, and the answer is the system node given to the group's
    // constructor. A node that is no group, or a handle that finds no node, gives null.
    EXPECT_EQ(GetSystemNodeByHandle(groupNode->GetHandle()), systemNode);
    EXPECT_EQ(GetSystemNodeByHandle(other->GetHandle()), nullptr);
    EXPECT_EQ(GetSystemNodeByHandle(0xFFFFFF), nullptr);
    ip->ResetScene();
}
