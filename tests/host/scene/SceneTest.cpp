// The core interface and the scene: time and its callbacks, nodes with
// handles, names, hierarchy and groups, transforms whose validity narrows
// through their controllers, world-state evaluation and conversion, derived
// objects, materials, the select-by-name dialog through a responder, and the
// notifications sent around reset and new scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Materials.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "tests/support/TestFolder.h"

namespace {

class SceneTest : public ::testing::Test {
protected:
    // The scene is reset before the counters and the assertion count are cleared, so whatever the
    // reset itself counts or asserts does not show up in a test's numbers. Tests such as the one
    // expecting nodeTM to be 1 rely on that zero start.
    void SetUp() override {
        ip = GetCOREInterface();
        ip->ResetScene();
        theHold.Reset();
        AnimateOff();
        GetSceneCallCounters().Reset();
        ResetAssertions();
    }
    // The responder is removed because tests install lambdas that capture their own locals by
    // reference, and those locals are gone by now. Test locals are destroyed before TearDown runs,
    // so a callback still registered with one would be left with a dead pointer when this
    // ResetScene broadcasts.
    void TearDown() override {
        AnimateOff();
        ip->SetHitByNameResponder(nullptr);
        ip->ResetScene();
    }

    // Puts a box mesh between (0,0,0) and (1,1,1) into a new node. With a null parent the node
    // becomes a child of the root, after the children already there.
    INode* BoxNode(const char* name, INode* parent = nullptr) {
        TriObject* tri = CreateNewTriObject();
        BuildBoxMesh(tri->mesh, Point3(0, 0, 0), Point3(1, 1, 1));
        return ip->CreateObjectNode(tri, name, parent);
    }

    // Set anew in SetUp and borrowed from the host; the fixture does not delete it.
    Interface* ip = nullptr;
};

void ExpectPointNear(const Point3& a, const Point3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// A dependent that records the messages it receives from one target.
class Watcher : public ReferenceMaker {
public:
    // The member initializer has already set m_target to null when this body runs, so
    // ReplaceReference finds an empty slot and stores the target through SetReference.
    explicit Watcher(ReferenceTarget* target) { ReplaceReference(0, target); }
    // The reference is dropped here and not left to a base destructor, because by then virtual
    // calls no longer reach this class's GetReference and SetReference.
    ~Watcher() override { DeleteAllRefsFromMe(); }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return m_target; }
    void SetReference(int, RefTargetHandle t) override { m_target = t; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) override {
        messages.push_back(message);
        return REF_SUCCEED;
    }
    std::vector<RefMessage> messages;

private:
    RefTargetHandle m_target = nullptr;
};

// Keeps the times in the order of the calls, so a test can compare both how often it was called
// and with what.
struct TimeRecorder : TimeChangeCallback {
    std::vector<TimeValue> times;
    void TimeChanged(TimeValue t) override { times.push_back(t); }
};

}  // namespace

TEST_F(SceneTest, TimeSettingsCallbacksAndText) {
    EXPECT_EQ(ip->GetTicksPerFrame(), 160);
    EXPECT_EQ(ip->GetFrameRate(), 30);
    TimeRecorder rec;
    // Registering the same callback twice still gives one call per change: the log below holds 320
    // and 80 once each. One unregister is also enough, since the move to 0 after it is not
    // recorded.
    ip->RegisterTimeChangeCallback(&rec);
    ip->RegisterTimeChangeCallback(&rec);
    ip->SetTime(320);
    ip->SetTime(320);         // no change, no call
    ip->SetTime(480, FALSE);  // moved silently
    ip->SetTime(80);
    ip->UnRegisterTimeChangeCallback(&rec);
    ip->SetTime(0);
    EXPECT_EQ(rec.times, (std::vector<TimeValue>{320, 80}));
    EXPECT_EQ(ip->GetTime(), 0);

    // The text is in frames of 160 ticks with up to three decimals and no trailing zeros: 480 /
    // 160 gives "3", 80 / 160 gives "0.5", and 1 / 160 = 0.00625 gives "0.006".
    // FormatUniverseValue below does keep its zeros.
    struct Case {
        TimeValue t;
        const char* text;
    };
    for (const Case& c : {Case{0, "0"}, Case{480, "3"}, Case{-160, "-1"}, Case{80, "0.5"}, Case{1, "0.006"}})
        EXPECT_EQ(ip->TimeToString(c.t), c.text) << c.t;
    EXPECT_EQ(ip->FormatUniverseValue(1.5f), "1.500");

    // The button and the global Animating() must report one and the same state, because
    // controllers and tools may ask either.
    ip->SetAnimateButtonState(TRUE);
    EXPECT_TRUE(Animating());
    EXPECT_TRUE(ip->IsAnimateOn());
    ip->SetAnimateButtonState(FALSE);
    EXPECT_FALSE(Animating());

    // The plug-in configuration folder is a setting with a default.
    EXPECT_NE(std::string(ip->GetDir(APP_PLUGCFG_DIR)).find("zavahost"), std::string::npos);
    const std::string cfg = TestFolder::InProcess("cfg");
    ip->SetDir(APP_PLUGCFG_DIR, cfg.c_str());
    // cfg is a std::string, so this compares the text and not two pointers.
    EXPECT_EQ(ip->GetDir(APP_PLUGCFG_DIR), cfg);
}

TEST_F(SceneTest, NodesHaveStableHandlesNamesAndOrderedChildren) {
    INode* root = ip->GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetObjectRef(), nullptr);
    INode* a = BoxNode("A");
    INode* b = BoxNode("B");
    INode* c = BoxNode("C", a);
    EXPECT_NE(a->GetHandle(), b->GetHandle());
    EXPECT_NE(b->GetHandle(), c->GetHandle());
    EXPECT_EQ(ip->GetINodeByHandle(c->GetHandle()), c);
    EXPECT_EQ(ip->GetINodeByName("B"), b);
    EXPECT_EQ(ip->GetINodeByHandle(999999), nullptr);
    // An assert and not an expect, because the indexed reads after it need both children to exist.
    ASSERT_EQ(root->NumberOfChildren(), 2);
    EXPECT_EQ(root->GetChildNode(0), a);
    EXPECT_EQ(root->GetChildNode(1), b);
    EXPECT_EQ(a->GetChildNode(0), c);
    EXPECT_EQ(c->GetParentNode(), a);
    // The list is depth first, parent before children and without the root. C was created last but
    // comes before B because it sits under A.
    EXPECT_EQ(ip->AllNodes(), (std::vector<INode*>{a, c, b}));

    // Renaming tells the dependents; a node answers the name and handle queries.
    Watcher watcher(b);
    b->SetName("Renamed");
    // The watcher was attached after the node got its first name, so the rename is the one message
    // in its list.
    EXPECT_EQ(watcher.messages, (std::vector<RefMessage>{REFMSG_NODE_NAMECHANGE}));
    TSTR name;
    ULONG handle = 0;
    // The question is sent from the object to its dependents, and the node, being one of them,
    // writes its answer through the pointer carried in the PartID. The receiving variable must
    // therefore have exactly the type the message expects and outlive the call.
    b->GetObjectRef()->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&name), REFMSG_GET_NODE_NAME);
    b->GetObjectRef()->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&handle), REFMSG_GET_NODE_HANDLE);
    EXPECT_STREQ(name.data(), "Renamed");
    EXPECT_EQ(handle, b->GetHandle());

    // Deleting a node removes its subtree; handles are not reused.
    const ULONG cHandle = c->GetHandle();
    ip->DeleteNode(a);
    EXPECT_EQ(ip->GetINodeByHandle(cHandle), nullptr);
    INode* d = BoxNode("D");
    EXPECT_GT(d->GetHandle(), cHandle);

    // User properties.
    d->SetUserPropBool("CorvaneWasHidden", TRUE);
    // Starts FALSE so that TRUE can come only from the stored property. The return value tells
    // whether the key exists, the argument carries its value.
    BOOL flag = FALSE;
    EXPECT_TRUE(d->GetUserPropBool("CorvaneWasHidden", flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(d->GetUserPropBool("missing", flag));
}

TEST_F(SceneTest, TransformValidityNarrowsThroughControllersAndParents) {
    INode* parent = BoxNode("Parent");
    INode* child = BoxNode("Child", parent);
    // The object offset moves the object relative to its node. It shows up in GetObjectTM as z = 5
    // and leaves GetNodeTM alone.
    Matrix3 offset = TransMatrix(Point3(0, 0, 5));
    child->SetObjectOffsetTM(offset);

    // Constant transforms narrow nothing.
    Interval valid = FOREVER;
    // The interval is narrowed, not assigned: each controller on the way intersects it with its
    // own validity. The caller therefore has to start with FOREVER, as is done again before each
    // evaluation below.
    Matrix3 tm = child->GetNodeTM(100, &valid);
    EXPECT_TRUE(valid == FOREVER);
    EXPECT_EQ(GetSceneCallCounters().nodeTM, 1);

    // Parent: x held at 0 from frame 0 to 1, then moving to 10 at frame 2.
    {
        // With animate on, SetNodeTM writes a key at the given time; with it off, it would change
        // the constant value. The block closes before the evaluations so that they run with the
        // guard gone.
        AnimateOnGuard animate;
        Matrix3 at = TransMatrix(Point3(0, 0, 0));
        parent->SetNodeTM(0, at);
        parent->SetNodeTM(160, at);
        at = TransMatrix(Point3(10, 0, 0));
        parent->SetNodeTM(320, at);
    }
    struct Case {
        TimeValue t;
        Interval expected;
        float x;
    };
    const Case cases[] = {
        {80, Interval(0, 160), 0.0f},                   // piecewise constant segment
        {240, Interval(240, 240), 5.0f},                // linear motion: only this instant
        {400, Interval(320, TIME_PosInfinity), 10.0f},  // after the last key
        {-50, Interval(TIME_NegInfinity, 0), 0.0f},     // before the first key
    };
    GetSceneCallCounters().Reset();
    // The child has no keys, so its x and its interval come from the parent. At 240, halfway
    // between the keys at 160 and 320, x is 0 + 10 * 80 / 160 = 5, and the object matrix adds the
    // offset to give (5, 0, 5).
    for (const Case& c : cases) {
        Interval iv = FOREVER;
        Matrix3 world = child->GetNodeTM(c.t, &iv);
        EXPECT_TRUE(iv == c.expected) << c.t << ": [" << iv.Start() << ", " << iv.End() << "]";
        EXPECT_NEAR(world.GetTrans().x, c.x, 1e-4f) << c.t;
        Interval objValid = FOREVER;
        Matrix3 objectTM = child->GetObjectTM(c.t, &objValid);
        EXPECT_TRUE(objValid == c.expected);
        ExpectPointNear(objectTM.GetTrans(), Point3(c.x, 0, 5));
    }
    // One count per outside call, not per parent walked.
    EXPECT_EQ(GetSceneCallCounters().nodeTM, 4);
    // GetObjectTM counts under its own name and does not raise nodeTM, although it needs the
    // node's transform. The loop makes eight calls, four of each kind.
    EXPECT_EQ(GetSceneCallCounters().objectTM, 4);
    (void)tm;

    // AttachChild keeps the world transform by default.
    INode* other = BoxNode("Other");
    // Set while the node is still under the root. The parent stands at the origin at time 0, so
    // the local offset after attaching equals the old world position, (1, 2, 3).
    other->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
    parent->AttachChild(other);
    ExpectPointNear(other->GetNodeTM(0).GetTrans(), Point3(1, 2, 3));
    // The local transform has no keys, so it is still (1, 2, 3) at 400 although the parent has
    // moved to x = 10 by then.
    ExpectPointNear(other->GetLocalTM(400).GetTrans(), Point3(1, 2, 3));
}

namespace {
// Rows 0 to 2 hold the scaled axes and row 3 the translation, so the four rows cover the whole
// matrix.
void ExpectMatrixNear(const Matrix3& a, const Matrix3& b, float eps = 1e-4f) {
    for (int r = 0; r < 4; ++r) ExpectPointNear(a.GetRow(r), b.GetRow(r), eps);
}
}  // namespace

// The node transform takes any rotation and scale (a mirroring one too), and a
// matrix it cannot hold exactly still gives a proper rotation; a matrix with a
// zero axis keeps the rotation the node had.
TEST_F(SceneTest, NodeTransformsTakeAnyRotationAndScale) {
    INode* node = BoxNode("Turned");
    Matrix3 rotation;
    QFromAngAxis(0.7f, Point3(1, 2, 3)).MakeMatrix(rotation);
    // The second scale has a negative z and so mirrors the box. No rotation can express that, so
    // the sign must survive in the scale part when the matrix is taken apart.
    for (Point3 scale : {Point3(2, 3, 4), Point3(1, 1, -2), Point3(0.5f, 0.5f, 0.5f)}) {
        // Points are row vectors, so the leftmost factor acts first: scale, then rotation, then
        // translation. Another order would give a matrix the scale, rotation and position slots
        // could not hold exactly.
        Matrix3 tm = ScaleMatrix(scale) * rotation * TransMatrix(Point3(5, 6, 7));
        node->SetNodeTM(0, tm);
        ExpectMatrixNear(node->GetNodeTM(0), tm);
    }
    // Squashed flat along x: the rotation stays, x scales to 0.
    Matrix3 flat = ScaleMatrix(Point3(0, 2, 1)) * rotation * TransMatrix(Point3(1, 1, 1));
    // A zero x row has no direction to read a rotation from. The node still holds the same
    // rotation from the loop above, which is why the matrix can come back unchanged here.
    node->SetNodeTM(0, flat);
    ExpectMatrixNear(node->GetNodeTM(0), flat);

    // A sheared matrix: the rows come back square to each other, x keeps its
    // direction and length, and the translation is exact.
    Matrix3 sheared = rotation;
    // Adding half of row 0 to row 1 gives the two rows a dot product of 0.5, since the rows of a
    // rotation are unit length and perpendicular. The checks below expect it to be 0 again after
    // the round trip.
    sheared.SetRow(1, rotation.GetRow(1) + rotation.GetRow(0) * 0.5f);
    sheared.SetTrans(Point3(3, 2, 1));
    node->SetNodeTM(0, sheared);
    Matrix3 got = node->GetNodeTM(0);
    EXPECT_NEAR(DotProd(got.GetRow(0), got.GetRow(1)), 0.0f, 1e-5f);
    EXPECT_NEAR(DotProd(got.GetRow(1), got.GetRow(2)), 0.0f, 1e-5f);
    ExpectPointNear(got.GetRow(0), sheared.GetRow(0));
    ExpectPointNear(got.GetTrans(), Point3(3, 2, 1));
}

// Rotation and scale keys: set in animate mode and undone in one step; the
// rotation turns along the shorter arc between keys and the scale is linear,
// both narrowing the validity like the position keys. Outside animate mode a
// change at a time between keys moves the whole curve.
TEST_F(SceneTest, RotationAndScaleKeysInterpolateNarrowAndUndo) {
    INode* node = BoxNode("Keyed");
    node->SetNodeTM(0, TransMatrix(Point3(5, 6, 7)));
    NodeTransformControl* ctrl = node->GetTMController();
    // The casts also state which controllers a new node starts with; the key counts further down
    // can be read only through these concrete types.
    auto* rot = dynamic_cast<KeyframeRotationControl*>(ctrl->RotationController());
    auto* scl = dynamic_cast<KeyframeScaleControl*>(ctrl->ScaleController());
    ASSERT_TRUE(rot && scl);
    // The SetNodeTM above ran outside animate mode, so it changed the constant value and left no
    // key.
    EXPECT_FALSE(ctrl->IsAnimated());

    const Quat quarter = QFromAngAxis(1.5707964f, Point3(1, 0, 0));
    Matrix3 quarterTM;
    quarter.MakeMatrix(quarterTM);
    // Keeps the position the node already has, so rotation about x and scale along x are what
    // changes between time 0 and 160.
    quarterTM = ScaleMatrix(Point3(3, 1, 1)) * quarterTM * TransMatrix(Point3(5, 6, 7));
    // One Begin and Accept around the call puts the changes to the rotation and scale tracks into
    // a single undo step.
    theHold.Begin();
    {
        AnimateOnGuard animate;
        node->SetNodeTM(160, quarterTM);
    }
    theHold.Accept("Turn");
    // One SetNodeTM at 160 leaves two keys on each track: the first key on an empty track also
    // stores the old value at time 0. Without that key at 0 there would be nothing to interpolate
    // from.
    ASSERT_EQ(rot->NumKeys(), 2);
    ASSERT_EQ(scl->NumKeys(), 2);
    EXPECT_EQ(rot->GetKeyTime(0), 0);
    EXPECT_TRUE(ctrl->IsAnimated());

    Interval valid = FOREVER;
    Matrix3 half = node->GetNodeTM(80, &valid);
    EXPECT_TRUE(valid == Interval(80, 80));
    Matrix3 halfTurn;
    // Halfway from 0 to 160 the rotation is half of the quarter turn, and the x scale is halfway
    // from 1 to 3, which is 2.
    Slerp(IdentQuat(), quarter, 0.5f).MakeMatrix(halfTurn);
    ExpectMatrixNear(half, ScaleMatrix(Point3(2, 1, 1)) * halfTurn * TransMatrix(Point3(5, 6, 7)));
    valid = FOREVER;
    ExpectMatrixNear(node->GetNodeTM(400, &valid), quarterTM);
    EXPECT_TRUE(valid == Interval(160, TIME_PosInfinity));
    valid = FOREVER;
    node->GetNodeTM(-50, &valid);
    EXPECT_TRUE(valid == Interval(TIME_NegInfinity, 0));

    ASSERT_TRUE(theHold.Undo());
    // Undo takes away the automatic key at 0 as well as the one at 160, so the track is constant
    // again and not animated with a single key.
    EXPECT_EQ(rot->NumKeys(), 0);
    EXPECT_EQ(scl->NumKeys(), 0);
    ExpectMatrixNear(node->GetNodeTM(160), TransMatrix(Point3(5, 6, 7)));
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(rot->NumKeys(), 2);
    ExpectMatrixNear(node->GetNodeTM(80), half);

    // The whole curve turns by the change made at 80.
    const Matrix3 extra = RotateZMatrix(0.25f);
    // This is the value already on the curve at 80 with an extra turn inserted after the scale.
    // The scale (2, 1, 1) and the position match what the curve gives there, so the rotation is
    // the only part that differs.
    const Matrix3 turned = ScaleMatrix(Point3(2, 1, 1)) * extra * halfTurn * TransMatrix(Point3(5, 6, 7));
    // The animate guard is gone by now, so no key is added at 80. The difference between the new
    // and the old rotation is applied to both existing keys instead.
    node->SetNodeTM(80, turned);
    ExpectMatrixNear(node->GetNodeTM(80), turned);
    EXPECT_EQ(rot->NumKeys(), 2);
    // Built again from the quaternion because quarterTM already contains the scale and the
    // translation, and the extra turn has to go between the scale and this rotation.
    Matrix3 endTurn;
    quarter.MakeMatrix(endTurn);
    ExpectMatrixNear(node->GetNodeTM(160),
                     ScaleMatrix(Point3(3, 1, 1)) * extra * endTurn * TransMatrix(Point3(5, 6, 7)));
}

// Older nodes keep a float controller in the rotation slot (a turn about z);
// a float controller in the scale slot scales uniformly; a controller of
// another value type in any slot is never asked for a value and changes
// nothing (it would write past the value the transform gives it).
TEST_F(SceneTest, NodeTransformSlotsTakeFloatsAndIgnoreOtherValueTypes) {
    INode* node = BoxNode("Slots");
    NodeTransformControl* ctrl = node->GetTMController();
    Control* angle = NewDefaultFloatController();
    float a = 0.5f;
    angle->SetValue(0, &a);
    // Reference 3 of the transform controller is the rotation slot and 4 the scale slot. The
    // controller put there is kept by the transform, so angle and uniform can still be read after
    // the next SetNodeTM.
    ctrl->ReplaceReference(3, angle);
    Control* uniform = NewDefaultFloatController();
    float s = 2.0f;
    uniform->SetValue(0, &s);
    ctrl->ReplaceReference(4, uniform);
    ExpectMatrixNear(node->GetNodeTM(0), ScaleMatrix(Point3(2, 2, 2)) * RotateZMatrix(0.5f));
    // Writing a matrix goes the other way through the same float slots: it is taken apart and the
    // turn about z (-0.25) and the uniform scale (3) are stored as plain floats.
    node->SetNodeTM(0, ScaleMatrix(Point3(3, 3, 3)) * RotateZMatrix(-0.25f) * TransMatrix(Point3(5, 6, 7)));
    Interval iv = FOREVER;
    // GetValue writes its result through an untyped pointer, so the variable must match the
    // controller's value type. The interval is a required argument that the test does not look at.
    angle->GetValue(0, &a, iv);
    uniform->GetValue(0, &s, iv);
    EXPECT_NEAR(a, -0.25f, 1e-5f);
    EXPECT_NEAR(s, 3.0f, 1e-5f);

    // Wrong value types: a rotation in a position slot, a matrix controller as
    // the rotation, a rotation as the scale.
    auto* turnAsPosition = new KeyframeRotationControl;
    Quat q = QFromAngAxis(1.0f, Point3(0, 1, 0));
    turnAsPosition->SetValue(0, &q);
    ctrl->ReplaceReference(0, turnAsPosition);
    ctrl->ReplaceReference(3, new NodeTransformControl);
    ctrl->ReplaceReference(4, new KeyframeRotationControl);
    Matrix3 tm = node->GetNodeTM(0);
    // The x slot holds the rotation and contributes 0, while y and z keep the 6 and 7 written
    // earlier. The mismatched rotation and scale slots act as no turn and a scale of 1.
    ExpectMatrixNear(tm, TransMatrix(Point3(0, 6, 7)));
    node->SetNodeTM(0, RotateXMatrix(1.0f) * TransMatrix(Point3(9, 9, 9)));
    // The write has to skip the mismatched slot too: the quaternion is unchanged and the x of 9 is
    // lost, while y and z take their new value.
    EXPECT_TRUE(turnAsPosition->Evaluate(0).Equals(q));
    ExpectPointNear(node->GetNodeTM(0).GetTrans(), Point3(0, 9, 9));
}

TEST_F(SceneTest, GroupsAndOutermostClosedHead) {
    INode* a = BoxNode("A");
    INode* b = BoxNode("B");
    INode* c = BoxNode("C");
    // Grouping makes the new head the parent of its members. The inner head then becomes a member
    // of the outer group, so one node can be head and member at once.
    INode* inner = GroupNodes({a, b}, "Inner", false);
    INode* outer = GroupNodes({inner, c}, "Outer", false);
    EXPECT_TRUE(inner->IsGroupHead());
    EXPECT_TRUE(inner->IsGroupMember());
    EXPECT_TRUE(a->IsGroupMember());
    EXPECT_EQ(a->GetParentNode(), inner);
    // The search climbs from the node through its group heads and keeps the outermost one that is
    // closed. With the outer group open the answer for A drops to the inner head, and with both
    // open there is none.
    EXPECT_EQ(FindOutermostClosedGroupHead(a), outer);
    EXPECT_EQ(FindOutermostClosedGroupHead(c), outer);
    outer->SetGroupHeadOpen(TRUE);
    EXPECT_TRUE(outer->IsOpenGroupHead());
    EXPECT_EQ(FindOutermostClosedGroupHead(a), inner);
    inner->SetGroupHeadOpen(TRUE);
    EXPECT_EQ(FindOutermostClosedGroupHead(a), nullptr);
    EXPECT_EQ(FindOutermostClosedGroupHead(ip->GetRootNode()), nullptr);
}

namespace {
// Answers the select-by-name dialog and records both halves of it: which nodes were put to the
// filter and which were finally handed over.
struct PickCallback : HitByNameDlgCallback {
    std::vector<INode*> filtered;
    std::vector<INode*> picked;
    INode* refuse = nullptr;
    bool single = false;
    const char* dialogTitle() override { return "Select Object"; }
    const char* buttonText() override { return "Select"; }
    BOOL singleSelect() override { return single; }
    // The node is logged before the decision, so filtered also shows the refused ones and tells a
    // node turned down here from one the host never asked about. A null refuse turns nothing down.
    int filter(INode* node) override {
        filtered.push_back(node);
        return node != refuse;
    }
    void proc(INodeTab& nodes) override {
        for (int i = 0; i < nodes.Count(); ++i) picked.push_back(nodes[i]);
    }
};
}  // namespace

TEST_F(SceneTest, SelectByNameOffersVisibleFilteredExposedNodes) {
    INode* a = BoxNode("A");
    INode* hidden = BoxNode("Hidden");
    INode* frozen = BoxNode("Frozen");
    INode* refused = BoxNode("Refused");
    INode* unexposed = BoxNode("Unexposed");
    hidden->Hide(TRUE);
    frozen->Freeze(TRUE);
    // Exposure goes through the node's interface, as the modules call it.
    auto* exposure = static_cast<INodeExposure*>(unexposed->GetInterface(NODE_EXPOSURE_INTERFACE));
    // Checked before use, because the pointer came from a cast on the interface lookup and a null
    // result would be dereferenced on the next line.
    ASSERT_NE(exposure, nullptr);
    exposure->SetExposed(false, 0);
    EXPECT_FALSE(exposure->IsExposed(0));

    HitByNameRequest seen;
    // The responder takes the place of the user at the dialog: it receives the request, fills in
    // the choice, and its return value means OK or cancel.
    ip->SetHitByNameResponder([&](const HitByNameRequest& request, std::vector<INode*>& chosen) {
        seen = request;
        chosen = {refused, a, hidden};  // only offered nodes can be taken
        return true;
    });
    PickCallback cb;
    cb.refuse = refused;
    ASSERT_TRUE(ip->DoHitByNameDialog(&cb));
    EXPECT_EQ(seen.title, "Select Object");
    EXPECT_EQ(seen.buttonText, "Select");
    // Hidden, frozen and unexposed nodes are dropped before the filter is asked, so it sees just A
    // and Refused. The filter then removes Refused, leaving A as the whole offer.
    EXPECT_EQ(cb.filtered, (std::vector<INode*>{a, refused}));
    EXPECT_EQ(seen.offered, (std::vector<INode*>{a}));
    EXPECT_EQ(cb.picked, (std::vector<INode*>{a}));

    // With exposure back on, the offer is A followed by Unexposed. That gives the responder two
    // nodes to return, which the single-selection case needs to mean anything.
    exposure->SetExposed(true, 0);
    cb.filtered.clear();
    cb.picked.clear();
    ip->SetHitByNameResponder([&](const HitByNameRequest& request, std::vector<INode*>& chosen) {
        chosen = request.offered;
        return true;
    });
    cb.single = true;
    ASSERT_TRUE(ip->DoHitByNameDialog(&cb));
    EXPECT_EQ(cb.picked, (std::vector<INode*>{a}));  // single selection keeps the first

    // Cancel runs no procedure; a dialog without a responder fails loudly.
    cb.picked.clear();
    ip->SetHitByNameResponder([](const HitByNameRequest&, std::vector<INode*>&) { return false; });
    EXPECT_FALSE(ip->DoHitByNameDialog(&cb));
    EXPECT_TRUE(cb.picked.empty());
    ip->SetHitByNameResponder(nullptr);
    EXPECT_FALSE(ip->DoHitByNameDialog(&cb));
    // The count was zeroed in SetUp, so a total of 1 also shows that the earlier dialogs, the
    // cancelled one included, raised no assertion.
    EXPECT_EQ(AssertionCount(), 1);
}

namespace {
// A geometry object that reports itself as a particle system, which puts its node under
// HIDE_PARTICLES where the box falls under HIDE_OBJECTS.
class StandInParticles : public GeomObject {
public:
    Class_ID ClassID() override { return Class_ID(0x5a7a0f01, 0x5a7a); }
    BOOL IsParticleSystem() override { return TRUE; }
};
}  // namespace

TEST_F(SceneTest, HideByCategoryHidesNodesUntilTheCategoryIsCleared) {
    INode* box = BoxNode("Box");
    INode* helper = ip->CreateObjectNode(new DummyObject, "Helper");
    INode* particles = ip->CreateObjectNode(new StandInParticles, "Particles");
    EXPECT_EQ(box->CategoryFlag(), HIDE_OBJECTS);
    EXPECT_EQ(helper->CategoryFlag(), HIDE_HELPERS);
    EXPECT_EQ(particles->CategoryFlag(), HIDE_PARTICLES);
    // The root has no object and therefore belongs to no category.
    EXPECT_EQ(ip->GetRootNode()->CategoryFlag(), 0u);

    std::vector<INode*> offered;
    // Records the offer and then cancels, so proc is not run and the same responder can serve both
    // dialogs below.
    ip->SetHitByNameResponder([&](const HitByNameRequest& request, std::vector<INode*>&) {
        offered = request.offered;
        return false;
    });
    PickCallback cb;
    ip->SetHideByCategoryFlags(0x02 | HIDE_HELPERS | HIDE_PARTICLES);
    EXPECT_TRUE(ip->IsNodeHiddenInScene(helper));
    // A category hides a node through the scene-wide flags. Code that wants to know whether a node
    // can be seen has to ask IsNodeHiddenInScene, since IsHidden reports the node's own flag
    // alone.
    EXPECT_FALSE(helper->IsHidden());  // the node's own flag is untouched
    ip->DoHitByNameDialog(&cb);
    EXPECT_EQ(offered, (std::vector<INode*>{box}));

    // What a creation tool does on its first click: clear both categories,
    // keep the other bits.
    ip->SetHideByCategoryFlags(ip->GetHideByCategoryFlags() & ~(HIDE_HELPERS | HIDE_PARTICLES));
    EXPECT_EQ(ip->GetHideByCategoryFlags(), 0x02u);
    ip->DoHitByNameDialog(&cb);
    EXPECT_EQ(offered, (std::vector<INode*>{box, helper, particles}));
    // Leaves no category hidden behind for whatever uses the scene next.
    ip->SetHideByCategoryFlags(0);
}

TEST_F(SceneTest, WireManagerIsACoreInterface) {
    auto* wires = static_cast<IParamWireMgr*>(GetCOREInterface(PARAMWIRE_MGR_INTERFACE));
    EXPECT_EQ(wires, GetParamWireMgr());
    ASSERT_NE(wires, nullptr);
    EXPECT_EQ(wires->GetID(), PARAMWIRE_MGR_INTERFACE);
    // Plug-ins may hold on to the pointer across a reset, so the lookup must give the same object
    // afterwards and not a fresh one.
    ip->ResetScene();  // a new scene keeps the host's interfaces
    EXPECT_EQ(GetCOREInterface(PARAMWIRE_MGR_INTERFACE), wires);
    EXPECT_EQ(GetCOREInterface(Interface_ID(0x490d0e99, 0x0be87c97)), nullptr);  // both words count
}

TEST_F(SceneTest, ParameterMapsShowNodesByName) {
    INode* box = BoxNode("Box01");
    // Installing null returns the function that was in place, which lets the test call it
    // directly. It has to be put back at the end, or parameter maps would have no way to show
    // names.
    ParamMapNameFunc installed = SetParamMapNameFunc(nullptr);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed(box), "Box01");
    // An object that is not a node has no name of its own; it is shown by its class name, which
    // the two checks here reach by separate routes.
    EXPECT_EQ(installed(box->GetObjectRef()), SceneObjectName(box->GetObjectRef()));
    TSTR className;
    box->GetObjectRef()->GetClassName(className);
    EXPECT_EQ(installed(box->GetObjectRef()), className.data());
    EXPECT_EQ(installed(nullptr), "None");
    SetParamMapNameFunc(installed);
}

namespace {
// Moves every vertex by an offset; its effect is valid for [t, t + width].
class ShiftModifier : public Modifier {
public:
    // A negative width, the default, stands for an effect that does not change over time.
    ShiftModifier(Point3 shift, Class_ID id, TimeValue width = -1) : m_shift(shift), m_id(id), m_width(width) {}
    Class_ID ClassID() override { return m_id; }
    // With t = 100 and a width of 10 the interval is [100, 110], both ends included.
    Interval LocalValidity(TimeValue t) override { return m_width < 0 ? FOREVER : Interval(t, t + m_width); }
    // The call count tells a real evaluation from a reused result. The assert inside leaves just
    // this method when it fails, which is allowed because it returns void.
    void ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) override {
        ++calls;
        auto* tri = dynamic_cast<TriObject*>(os->obj);
        ASSERT_NE(tri, nullptr);
        // Doubling before the shift makes the stack order visible, since two plain shifts would
        // add up the same either way. In the test below the reverse order would end at (5, 4, 6)
        // and not at (6, 4, 5). The last term adds zero whatever t is.
        for (Point3& p : tri->mesh.verts) p = p * ScaleMatrix(Point3(2, 2, 2)) + m_shift + Point3(0, 0, float(t) * 0);
        // The vertices were changed directly, so the cached geometry must be dropped; otherwise
        // the bounding box could still describe the old points.
        tri->mesh.InvalidateGeomCache();
    }
    int calls = 0;

private:
    Point3 m_shift;
    Class_ID m_id;
    TimeValue m_width;
};
}  // namespace

TEST_F(SceneTest, WorldStateConversionAndModifierStack) {
    // A triangle object converts to itself; a procedural one to a new object
    // the caller deletes; one that cannot convert answers null.
    TriObject* tri = CreateNewTriObject();
    EXPECT_EQ(tri->ConvertToType(0, triObjectClassID), tri);
    // The box grows with time: at 160 the factor is 1 + 160 / 160 = 2, hence the corner (2, 2, 2)
    // expected below. Its validity is the single instant asked for, as any other time gives
    // another size.
    auto unitBox = [](TimeValue t, Mesh& mesh, Interval& valid) {
        BuildBoxMesh(mesh, Point3(0, 0, 0), Point3(1, 1, 1) * (1.0f + float(t) / 160.0f));
        valid.SetInstant(t);
    };
    SimpleGeomObject* proc = new SimpleGeomObject(unitBox);
    SimpleGeomObject* solid = new SimpleGeomObject(unitBox, false);
    proc->SetAnswers1050(true);
    EXPECT_NE(proc->GetInterface(I_OBJECT_1050), nullptr);
    EXPECT_EQ(solid->GetInterface(I_OBJECT_1050), nullptr);
    INode* procNode = ip->CreateObjectNode(proc, "Proc");
    ip->CreateObjectNode(solid, "Solid");
    // Cleared after the conversion of tri above, so that the two conversions counted later are the
    // one on proc and the failed one on solid.
    GetSceneCallCounters().Reset();
    const ObjectState& os = procNode->EvalWorldState(160);
    ASSERT_EQ(os.obj, proc);
    EXPECT_TRUE(os.obj->CanConvertToType(triObjectClassID));
    Object* converted = os.obj->ConvertToType(160, triObjectClassID);
    ASSERT_NE(converted, proc);
    // Comparing the pointers is how a caller learns whether it owns the result: a different object
    // is its own to delete, the same one still belongs to the scene.
    const bool mustDelete = converted != os.obj;
    EXPECT_TRUE(mustDelete);
    ExpectPointNear(static_cast<TriObject*>(converted)->mesh.getBoundingBox().pmax, Point3(2, 2, 2));
    converted->DeleteThis();
    EXPECT_FALSE(solid->CanConvertToType(triObjectClassID));
    EXPECT_EQ(solid->ConvertToType(0, triObjectClassID), nullptr);
    EXPECT_EQ(GetSceneCallCounters().evalWorldState, 1);
    // A conversion that answers null is counted as well, while CanConvertToType is not.
    EXPECT_EQ(GetSceneCallCounters().convertToType, 2);
    // This object was never given to a node, so the test has to free it itself.
    tri->DeleteThis();

    // A derived object applies its stack bottom to top; modifier 0 is the top.
    TriObject* base = CreateNewTriObject();
    BuildBoxMesh(base->mesh, Point3(0, 0, 0), Point3(1, 1, 1));
    IDerivedObject* derived = CreateDerivedObject(base);
    auto* bottom = new ShiftModifier(Point3(1, 0, 0), Class_ID(0x21d07ae1, 0x48d30bec));
    // The width of 10 makes this modifier the one that limits the result; the bottom one is valid
    // forever.
    auto* top = new ShiftModifier(Point3(0, 0, 1), Class_ID(0x270f1fe3, 0x03b14999), 10);
    derived->AddModifier(bottom);
    derived->AddModifier(top);  // goes on top
    ASSERT_EQ(derived->NumModifiers(), 2);
    EXPECT_EQ(derived->GetModifier(0), top);
    EXPECT_EQ(derived->GetModifier(0)->ClassID(), Class_ID(0x270f1fe3, 0x03b14999));
    EXPECT_EQ(derived->SuperClassID(), GEN_DERIVOB_CLASS_ID);
    INode* node = ip->CreateObjectNode(derived, "Derived");
    const ObjectState& state = node->EvalWorldState(100);
    auto* result = dynamic_cast<TriObject*>(state.obj);
    ASSERT_NE(result, nullptr);
    // (1,1,1) -> bottom: 2*(1,1,1)+(1,0,0) = (3,2,2) -> top: 2*(3,2,2)+(0,0,1) = (6,4,5)
    ExpectPointNear(result->mesh.getBoundingBox().pmax, Point3(6, 4, 5));
    EXPECT_TRUE(state.validity == Interval(100, 110));
    // The base object is untouched, and the result is reused inside its validity.
    ExpectPointNear(base->mesh.getBoundingBox().pmax, Point3(1, 1, 1));
    // 105 lies inside [100, 110], so the stored result is used and the modifier is not called. 111
    // lies just outside and makes the stack run again.
    node->EvalWorldState(105);
    EXPECT_EQ(top->calls, 1);
    node->EvalWorldState(111);
    EXPECT_EQ(top->calls, 2);
    EXPECT_EQ(derived->FindBaseObject(), base);
}

TEST_F(SceneTest, MaterialsShadeThroughSlotsAndCountMapLoads) {
    // Of the three slots, 0 and 2 are filled below and 1 stays empty on purpose.
    MultiMtl* multi = new MultiMtl(3);
    EXPECT_EQ(multi->ClassID(), Class_ID(0x200, 0));
    StdMat* red = new StdMat();
    red->SetDiffuse(Color(1, 0, 0));
    red->SetSelfIllumColor(Color(0, 0, 0.25f));
    multi->SetSubMtl(0, red);
    // Turns the face number into red, so the shaded color proves that the map was really evaluated
    // with this context.
    auto* probe = new ProbeTexmap([](ShadeContext& sc) { return AColor(float(sc.FaceNumber()) / 10.0f, 0, 0); });
    StdMat* mapped = new StdMat();
    mapped->SetSubTexmap(0, probe);
    multi->SetSubMtl(2, mapped);
    INode* node = BoxNode("Shaded");
    node->SetMtl(multi);
    EXPECT_EQ(node->GetMtl(), multi);
    EXPECT_EQ(multi->GetSubMtl(1), nullptr);

    // Answers everything with constants, so that a shading result depends on the material number
    // and the face alone.
    struct FixedContext : ShadeContext {
        int face = 3;
        BOOL InMtlEditor() override { return FALSE; }
        TimeValue CurTime() override { return 0; }
        int FaceNumber() override { return face; }
        Point3 Normal() override { return Point3(0, 0, 1); }
        Point3 GNormal() override { return Point3(0, 0, 1); }
        Point3 V() override { return Point3(0, 0, -1); }
        void SetView(Point3) override {}
        Point3 ReflectVector() override { return Point3(0, 0, 1); }
        Point3 RefractVector(float) override { return Point3(0, 0, -1); }
        Point3 CamPos() override { return Point3(0, 0, 10); }
        Point3 P() override { return Point3(0, 0, 0); }
        Point3 DP() override { return Point3(0, 0, 0); }
        Point3 PObj() override { return Point3(0, 0, 0); }
        Point3 DPObj() override { return Point3(0, 0, 0); }
        Box3 ObjectBox() override { return Box3(); }
        Point3 PObjRelBox() override { return Point3(0, 0, 0); }
        Point3 DPObjRelBox() override { return Point3(0, 0, 0); }
        void ScreenUV(Point2& uv, Point2& duv) override { uv = duv = Point2(); }
        IPoint2 ScreenCoord() override { return IPoint2(); }
        Point3 UVW(int) override { return Point3(0, 0, 0); }
        Point3 DUVW(int) override { return Point3(0, 0, 0); }
        void DPdUVW(Point3 dP[3], int) override { dP[0] = dP[1] = dP[2] = Point3(0, 0, 0); }
        Point3 PointTo(const Point3& p, int) override { return p; }
        Point3 PointFrom(const Point3& p, int) override { return p; }
        // Vectors are doubled, unlike points, so that scaling can be noticed: (0, 3, 0) becomes
        // (0, 6, 0) here, while VectorToNoScale is expected below to answer the unit vector (0, 1,
        // 0).
        Point3 VectorTo(const Point3& p, int) override { return p * 2.0f; }
        Point3 VectorFrom(const Point3& p, int) override { return p * 2.0f; }
    } sc;
    struct SlotCase {
        int mtlNum;
        Color expected;
    };
    // Slot 0 red with blue self-illumination; slot 1 empty shades black; slot 2
    // shows the probe map (face 3 -> 0.3); ids wrap around the slot count.
    const SlotCase cases[] = {
        {0, Color(1, 0, 0.25f)}, {1, Color(0, 0, 0)}, {2, Color(0.3f, 0, 0)}, {3, Color(1, 0, 0.25f)}};
    for (const SlotCase& c : cases) {
        sc.mtlNum = c.mtlNum;
        // Clears the previous slot's color. Without it the empty slot could pass on the red of
        // slot 0 and not be seen to shade black.
        sc.ResetOutput();
        multi->Shade(sc);
        EXPECT_NEAR(sc.out.c.r, c.expected.r, 1e-6f) << c.mtlNum;
        EXPECT_NEAR(sc.out.c.g, c.expected.g, 1e-6f) << c.mtlNum;
        EXPECT_NEAR(sc.out.c.b, c.expected.b, 1e-6f) << c.mtlNum;
    }
    sc.mtlNum = 0;
    // The multi material passes the channel question on to the slot picked by mtlNum, so this
    // reads the self-illumination of the red material.
    EXPECT_NEAR(multi->EvalColorStdChannel(sc, ID_SI).b, 0.25f, 1e-6f);
    // Neutral base answers.
    ExpectPointNear(sc.VectorToNoScale(Point3(0, 3, 0), REF_WORLD), Point3(0, 1, 0));
    EXPECT_EQ(sc.NRenderElements(), 0);
    EXPECT_EQ(sc.DiffuseIllum().r, 0.0f);

    GetSceneCallCounters().Reset();
    probe->LoadMapFiles(100);
    probe->LoadMapFiles(115);
    // Both loads are counted, though they ask the same map at different times.
    EXPECT_EQ(GetSceneCallCounters().loadMapFiles, 2);
}

namespace {
struct CodeLog {
    std::vector<int> codes;
    // Starts at -1 so that a callback that never ran can be told from one that saw an empty scene.
    int rootChildrenAtCall = -1;
};
// The parameter comes back as an untyped pointer, so this must be registered with a CodeLog.
// Counting the root's children during the pre-codes shows that the old scene is still whole at
// that moment.
void RecordCode(void* param, NotifyInfo* info) {
    auto* log = static_cast<CodeLog*>(param);
    log->codes.push_back(info->intcode);
    if (info->intcode == NOTIFY_SYSTEM_PRE_RESET || info->intcode == NOTIFY_SYSTEM_PRE_NEW)
        log->rootChildrenAtCall = GetCOREInterface()->GetRootNode()->NumberOfChildren();
}
struct DeleteListener : EventUser {
    int calls = 0;
    void Notify() override { ++calls; }
};
}  // namespace

TEST_F(SceneTest, ResetAndNewBroadcastBeforeTheyActAndDropTheUndoHistory) {
    CodeLog log;
    for (int code : {NOTIFY_SYSTEM_PRE_RESET, NOTIFY_SYSTEM_POST_RESET, NOTIFY_SYSTEM_PRE_NEW, NOTIFY_SYSTEM_POST_NEW})
        RegisterNotification(RecordCode, &log, code);
    // One step to undo and one to redo, both naming objects of the scene.
    auto heldSteps = [&](INode* node) {
        // Two accepted steps followed by one undo leave exactly one step on each side. The sub-ids
        // differ so that the second chunk does not land on the first, and the calloc block is
        // handed over to the node and not freed here.
        for (DWORD sub : {1u, 2u}) {
            theHold.Begin();
            node->AddAppDataChunk(Class_ID(0x5ca1, 0x5ca1), 0, sub, 1, std::calloc(1, 1));
            theHold.Accept("AppData");
        }
        ASSERT_TRUE(theHold.Undo());
        ASSERT_EQ(theHold.NumUndoSteps(), 1);
        ASSERT_EQ(theHold.NumRedoSteps(), 1);
    };
    BoxNode("A");
    heldSteps(BoxNode("Held"));
    // Moves off 0 so that the reset of the time can be seen.
    ip->SetTime(480);
    ip->ResetScene();
    EXPECT_EQ(log.rootChildrenAtCall, 2);  // the scene was still there for the pre-code
    EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 0);
    EXPECT_EQ(ip->GetTime(), 0);
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    EXPECT_EQ(theHold.NumRedoSteps(), 0);
    // Steps left in the history would refer to deleted nodes; the undo must find nothing to do and
    // must not bring a node back.
    EXPECT_FALSE(theHold.Undo());
    EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 0);
    heldSteps(BoxNode("B"));
    ip->NewScene();
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    EXPECT_EQ(theHold.NumRedoSteps(), 0);
    EXPECT_EQ(log.codes, (std::vector<int>{NOTIFY_SYSTEM_PRE_RESET, NOTIFY_SYSTEM_POST_RESET, NOTIFY_SYSTEM_PRE_NEW,
                                           NOTIFY_SYSTEM_POST_NEW}));
    // B is the single node made since the reset, so the pre-new callback saw one child.
    EXPECT_EQ(log.rootChildrenAtCall, 1);
    // One call without a code ends the four registrations. It has to come before the test returns,
    // because log is a local and the reset in TearDown broadcasts again.
    UnRegisterNotification(RecordCode, &log);

    DeleteListener listener;
    ip->RegisterDeleteUser(&listener);
    // The command does no deleting by itself here; it tells the registered listener. The second
    // invocation comes after unregistering and must not raise the count.
    ip->InvokeDeleteCommand();
    ip->UnRegisterDeleteUser(&listener);
    ip->InvokeDeleteCommand();
    EXPECT_EQ(listener.calls, 1);
    ip->DisableAccelerators();
    EXPECT_FALSE(ip->GetAcceleratorsEnabled());
    ip->EnableAccelerators();
    EXPECT_TRUE(ip->GetAcceleratorsEnabled());
}

namespace {
// An object that logs its render calls and follows handle changes. Its log pointer starts null and
// must be set before a frame is rendered.
class RenderWatcher : public TriObject {
public:
    std::vector<std::string>* log = nullptr;
    int RenderBegin(TimeValue t, ULONG) override {
        log->push_back("begin " + std::to_string(t));
        return 0;
    }
    int RenderEnd(TimeValue t) override {
        log->push_back("end " + std::to_string(t));
        return 0;
    }
    // The handle message is recognized by its null target as well as its code. The PartID then
    // carries the merge manager, which is asked for the new value of the handle this object has
    // stored.
    RefResult NotifyRefChanged(Interval, RefTargetHandle target, PartID& part, RefMessage message) override {
        if (message == REFMSG_NODE_HANDLE_CHANGED && !target)
            remapped = reinterpret_cast<IMergeManager*>(part)->GetNewHandle(storedHandle);
        return REF_SUCCEED;
    }
    ULONG storedHandle = 7;
    ULONG remapped = 0;
};
// Writes into the same list as the object's render calls, so that the order between notifications
// and calls can be compared.
void LogRender(void* param, NotifyInfo* info) {
    static_cast<std::vector<std::string>*>(param)->push_back("notify " + std::to_string(info->intcode));
}
}  // namespace

TEST_F(SceneTest, RenderBroadcastsAroundTheFrameAndMergeRemapsHandles) {
    std::vector<std::string> log;
    auto* obj = new RenderWatcher();
    obj->log = &log;
    ip->CreateObjectNode(obj, "Watched");
    RegisterNotification(LogRender, &log, NOTIFY_PRE_RENDER);
    RegisterNotification(LogRender, &log, NOTIFY_POST_RENDER);
    // The expected order nests: the pre-render notification, the object's begin, the work, the
    // object's end, and the post-render notification. Begin and end receive the time in ticks,
    // 480, not as a frame number.
    ip->RenderFrame(480, [&] { log.push_back("work"); });
    UnRegisterNotification(LogRender, &log);
    EXPECT_EQ(log, (std::vector<std::string>{"notify 20", "begin 480", "work", "end 480", "notify 21"}));

    // A merge tells the objects the new handle of each old one, without a target.
    MergeHandleMap map;
    // Matches the handle 7 stored in the object, so the lookup during the message gives 42.
    map.Add(7, 42);
    SendNodeHandlesChanged(ip->GetINodeByName("Watched"), &map);
    EXPECT_EQ(obj->remapped, 42u);

    // Windows: the main window owns dialogs; tool windows register while they live.
    EXPECT_NE(ip->GetMAXHWnd(), nullptr);
    // No window exists behind this value; registration is expected to need nothing but the handle
    // itself. Removing it a second time answers false because it is no longer on the list.
    HWND tool = reinterpret_cast<HWND>(0x1234);
    ip->RegisterDlgWnd(tool);
    EXPECT_TRUE(ip->IsDlgWndRegistered(tool));
    EXPECT_TRUE(ip->UnRegisterDlgWnd(tool));
    EXPECT_FALSE(ip->UnRegisterDlgWnd(tool));
    HBRUSH brush = ip->GetColorManager()->GetBrush(COLOR_BACKGROUND_ID);
    EXPECT_NE(brush, nullptr);
    // The manager hands out the same brush for the same color id, so the brush stays with the
    // manager and the test does not delete it.
    EXPECT_EQ(ip->GetColorManager()->GetBrush(COLOR_BACKGROUND_ID), brush);
}
