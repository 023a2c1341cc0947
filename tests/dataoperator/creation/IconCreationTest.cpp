// Creating a Data Icon with the mouse: the icon variants' creation callback
// driven by the host's creation driver in a scripted viewport (a screen
// point maps to a point of the construction plane by a script), with the
// script recorder's lines and the operator's size parameter as the outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dataoperator/icons/RADudedaCreateCallback.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/scene/CreateMouse.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"
#include "host/scene/Viewport.h"
#include "tests/support/TestFolder.h"

namespace {

using namespace RADudeda;

// The event's last field is zero in all the scripts here, so the result of a script depends on the
// message and the screen point alone.
CreationMouseEvent At(int msg, int x, int y) { return CreationMouseEvent{msg, IPoint2(x, y), 0}; }

class IconCreation : public ::testing::Test {
protected:
    // The class directory, the interface and the recorder are reached through global accessors and
    // outlive a test. Classes are therefore added only when the directory does not find them,
    // which keeps the second and later tests in a process from adding them twice.
    void SetUp() override {
        ClassDirectory& classes = GetClassDirectory();
        // The casts give both list entries one type. Without a common type the braced list of a
        // range-for cannot be deduced.
        for (ClassDesc* cd : {static_cast<ClassDesc*>(GetPFDataOperIconDesc()), static_cast<ClassDesc*>(GetPFDataTestIconDesc())})
            if (!classes.FindClass(cd->SuperClassID(), cd->ClassID())) classes.AddClass(cd);
        GetCOREInterface()->ResetScene();
        GetCOREInterface()->SetHideByCategoryFlags(0);
        // Two calls are needed because the recorder keeps two stores: Cancel drops the pending
        // lines, ClearLines the ones already written.
        recorder()->Cancel();
        recorder()->ClearLines();
        // A tenth of a unit per pixel along x and y.
        vpt.snapScript = [](const IPoint2& p) { return Point3(0.1f * float(p.x), 0.1f * float(p.y), 0.0f); };
    }
    // Goes further than SetUp and also clears the selection and returns to time 0, because a
    // finished creation leaves its node selected and one test moves the clock to frame 20.
    void TearDown() override {
        GetCOREInterface()->ClearSelection();
        GetCOREInterface()->SetHideByCategoryFlags(0);
        GetCOREInterface()->SetTime(0);
        GetCOREInterface()->ResetScene();
        recorder()->Cancel();
        recorder()->ClearLines();
    }
    static MacroRecorder* recorder() { return GetMacroRecorder(); }
    // Reads the key at time 0, whatever the current time is. An object that is not a data operator
    // gives -1, which no expected size equals, so the comparison fails instead of crashing. The
    // node itself must not be null.
    static float Size(INode* node) {
        auto* op = dynamic_cast<PFDataOperator*>(node->GetObjectRef());
        return op ? op->ControlBlock()->GetFloat(kCtl_IconParameter1, 0) : -1.0f;
    }
    // The test framework builds a new fixture for each test, so the grid counters start from zero
    // and a replaced snap script does not reach the next test.
    ViewExp vpt{400, 300};
};

// The plain variants must answer null. Both icon variants hand out the same shared callback
// object, so each request has to bind it to the operator that was asked.
TEST_F(IconCreation, OnlyTheIconVariantsAnswerTheCallbackBoundToThemselves) {
    for (ClassDesc* cd : {static_cast<ClassDesc*>(GetPFDataOperatorDesc()), static_cast<ClassDesc*>(GetPFDataTestDesc())}) {
        auto* op = dynamic_cast<PFDataOperator*>(static_cast<Animatable*>(cd->Create(FALSE)));
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->GetCreateMouseCallBack(), nullptr);
        op->DeleteMe();
    }
    for (ClassDesc* cd : {static_cast<ClassDesc*>(GetPFDataOperIconDesc()), static_cast<ClassDesc*>(GetPFDataTestIconDesc())}) {
        auto* op = dynamic_cast<PFDataOperator*>(static_cast<Animatable*>(cd->Create(FALSE)));
        ASSERT_NE(op, nullptr);
        // Points left over from an earlier creation are reset.
        CreateMouseCallBack* callback = op->GetCreateMouseCallBack();
        ASSERT_EQ(callback, &GetIconCreateCallback());
        Matrix3 mat;
        IPoint2 m(30, 40);
        // This click leaves a point behind on purpose: (30, 40) pixels become (3, 4, 0) through
        // the fixture's script. The second request below must return the same object with that
        // point back at zero.
        callback->proc(&vpt, MOUSE_POINT, 0, 0, m, mat);
        EXPECT_EQ(GetIconCreateCallback().FirstPoint(), Point3(3, 4, 0));
        EXPECT_EQ(op->GetCreateMouseCallBack(), callback);
        EXPECT_EQ(GetIconCreateCallback().Target(), op);
        EXPECT_EQ(GetIconCreateCallback().Block(), op->ControlBlock());
        EXPECT_EQ(GetIconCreateCallback().SizeID(), ParamID(kCtl_IconParameter1));
        EXPECT_EQ(GetIconCreateCallback().FirstPoint(), Point3(0, 0, 0));
        EXPECT_EQ(GetIconCreateCallback().FirstScreenPoint(), IPoint2(0, 0));
        // The creation stops after its first click, so anything it has recorded is dropped before
        // its operator is deleted.
        recorder()->Cancel();
        // The operator was created directly, with no node in the scene to hold it, so the test
        // deletes it itself.
        op->DeleteMe();
    }
}

// Feeding the events one at a time lets the grid counters and the pending lines be read between
// steps, which CreateObjectByMouse does not allow.
TEST_F(IconCreation, FreeMovesTrackTheGridAndAnAbortCancelsTheRecording) {
    ObjectCreation creation(GetPFDataOperIconDesc(), &vpt);
    ASSERT_TRUE(creation.Valid());
    EXPECT_EQ(creation.Feed(At(MOUSE_FREEMOVE, 10, 10)), CREATE_CONTINUE);
    EXPECT_EQ(creation.Feed(At(MOUSE_FREEMOVE, 12, 10)), CREATE_CONTINUE);
    // Each free move tracks the grid once and commits nothing. The commit comes with the first
    // click.
    EXPECT_EQ(vpt.implicitGridTracks, 2);
    EXPECT_EQ(vpt.implicitGridCommits, 0);
    EXPECT_EQ(creation.Feed(At(MOUSE_POINT, 100, 50)), CREATE_CONTINUE);
    EXPECT_EQ(vpt.implicitGridCommits, 1);
    EXPECT_EQ(creation.Feed(At(MOUSE_MOVE, 150, 50)), CREATE_CONTINUE);
    EXPECT_EQ(recorder()->NumPending(), 3) << "isSelected, the size and the transform";
    EXPECT_EQ(creation.Feed(At(MOUSE_ABORT, 150, 50)), CREATE_ABORT);
    EXPECT_EQ(recorder()->NumPending(), 0);
    // Emitting after the abort proves that nothing was left to write. Without this call, lines
    // that were merely still pending would pass the check for emptiness too.
    recorder()->EmitScript();
    EXPECT_TRUE(recorder()->Lines().empty());
    EXPECT_EQ(creation.GetNode(), nullptr);
    EXPECT_EQ(GetCOREInterface()->GetINodeByName("Data Icon 001"), nullptr);
    // An aborted creation does not release the grid, while a finished one releases it once.
    EXPECT_EQ(vpt.implicitGridReleases, 0);
}

TEST_F(IconCreation, AReleaseWithinThreePixelsOrADragBelowATenthAborts) {
    // Each row isolates one limit. Two pixels at scale 10 are 20 units along each axis, so only
    // the pixel limit can reject it. Nine pixels at 0.01 are 0.09 units, so only the size limit
    // can. Exactly 3 pixels passes.
    struct Case {
        const char* what;
        IPoint2 release;
        float scale;  // world units per pixel
        bool made;
    } cases[] = {
        {"2 pixels, 20 units", IPoint2(102, 102), 10.0f, false},
        {"3 pixels", IPoint2(103, 100), 10.0f, true},
        {"9 pixels of 0.01", IPoint2(109, 100), 0.01f, false},
        {"50 pixels", IPoint2(150, 100), 0.1f, true},
    };
    for (const Case& c : cases) {
        // The script stays in the viewport after this iteration, so it captures a copy of the
        // scale and not a reference to the row.
        const float scale = c.scale;
        // Subtracting 100 puts the click at the origin, so the release point's distance from zero
        // is the size.
        vpt.snapScript = [scale](const IPoint2& p) { return Point3(scale * float(p.x - 100), scale * float(p.y - 100), 0.0f); };
        INode* node = CreateObjectByMouse(GetPFDataOperIconDesc(), &vpt,
                                          {At(MOUSE_POINT, 100, 100), At(MOUSE_MOVE, c.release.x, c.release.y),
                                           At(MOUSE_POINT, c.release.x, c.release.y)});
        EXPECT_EQ(node != nullptr, c.made) << c.what;
        if (!c.made) {
            EXPECT_EQ(recorder()->NumPending(), 0) << c.what << ": the recording is cancelled";
            EXPECT_TRUE(recorder()->Lines().empty()) << c.what;
        }
        // A row that makes an icon leaves three lines and a node behind. Uncleared, those lines
        // would fail the check for emptiness in the 0.01 row that follows.
        recorder()->ClearLines();
        GetCOREInterface()->ResetScene();
    }
}

TEST_F(IconCreation, ATenthFinishesReleasesTheGridAndWritesThreeLines) {
    // The release lands exactly 0.1 from the click.
    vpt.snapScript = [](const IPoint2& p) { return p.x > 100 ? Point3(0.1f, 0, 0) : Point3(0, 0, 0); };
    // The free move and the click both map to the origin, and the move at 105 already gives 0.1.
    // The script returns 0.1f itself, so no scaling error can push the size below the limit, which
    // is inclusive.
    INode* node = CreateObjectByMouse(GetPFDataOperIconDesc(), &vpt,
                                      {At(MOUSE_FREEMOVE, 90, 100), At(MOUSE_POINT, 100, 100),
                                       At(MOUSE_MOVE, 105, 100), At(MOUSE_POINT, 110, 100)});
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(Size(node), 0.1f);
    EXPECT_TRUE(node->Selected());
    EXPECT_EQ(vpt.implicitGridReleases, 1);
    // The order matters as well as the text: selection, size, then transform. The click was at the
    // origin of an unturned plane, so the matrix is the identity.
    EXPECT_EQ(recorder()->Lines(),
              (std::vector<std::string>{"$'Data Icon 001'.isSelected = true", "$'Data Icon 001'.Icon_Parameter_1 = 0.1",
                                        "$'Data Icon 001'.transform = (matrix3 [1.0,0.0,0.0] [0.0,1.0,0.0] "
                                        "[0.0,0.0,1.0] [0.0,0.0,0.0])"}));
}

// On a plane facing the viewer (x across, z up) the recorded transform is the
// node's: the click's point on the plane carried into the world.
TEST_F(IconCreation, TheRecordedTransformIsTheNodesOnATurnedPlane) {
    // The rows are where the plane's axes go in the world. The click at (3, 4, 0) becomes 3 * (1,
    // 0, 0) + 4 * (0, 0, 1) = (3, 0, 4). Coordinates left unturned would show up as y = 4 and z =
    // 0.
    vpt.SetConstructionTM(Matrix3(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3(0, 0, 0)));
    vpt.snapScript = [](const IPoint2& p) { return Point3(p.x > 100 ? 13.0f : 3.0f, 4.0f, 0.0f); };
    INode* node = CreateObjectByMouse(GetPFDataOperIconDesc(), &vpt,
                                      {At(MOUSE_POINT, 100, 100), At(MOUSE_MOVE, 120, 100), At(MOUSE_POINT, 120, 100)});
    ASSERT_NE(node, nullptr);
    const Point3 placed = node->GetNodeTM(0).GetTrans();
    EXPECT_NEAR(placed.x, 3.0f, 1e-5f);
    EXPECT_NEAR(placed.y, 0.0f, 1e-5f);
    EXPECT_NEAR(placed.z, 4.0f, 1e-5f);
    // The size is the distance from x = 3 to x = 13 on the plane, so turning the plane does not
    // change it.
    EXPECT_FLOAT_EQ(Size(node), 10.0f);
    ASSERT_EQ(recorder()->Lines().size(), 3u);
    EXPECT_EQ(recorder()->Lines()[2],
              "$'Data Icon 001'.transform = (matrix3 [1.0,0.0,0.0] [0.0,0.0,1.0] [0.0,-1.0,0.0] [3.0,0.0,4.0])");
}

TEST_F(IconCreation, TheSizeIsSetAtTimeZeroFromTheFirstClickOn) {
    Interface* ip = GetCOREInterface();
    const TimeValue frame20 = 20 * ip->GetTicksPerFrame();
    ip->SetTime(frame20);
    // All three categories are hidden so that the check after the click can tell which flags
    // creation clears and which it leaves alone.
    ip->SetHideByCategoryFlags(HIDE_HELPERS | HIDE_PARTICLES | HIDE_OBJECTS);
    ObjectCreation creation(GetPFDataTestIconDesc(), &vpt);
    ASSERT_TRUE(creation.Valid());
    auto* op = dynamic_cast<PFDataOperator*>(creation.GetObject());
    ASSERT_NE(op, nullptr);
    IParamBlock2* control = op->ControlBlock();
    // A size animated from 10 at frame 0 to 50 at frame 20: a set at time 0
    // moves the first key, a set at the current frame would move the second.
    {
        // The scope ends before the first event, so the creation itself does not run under this
        // guard.
        AnimateOnGuard animate;
        control->SetValue(kCtl_IconParameter1, frame20, 50.0f);
    }
    ASSERT_EQ(creation.Feed(At(MOUSE_POINT, 100, 50)), CREATE_CONTINUE);
    EXPECT_EQ(ip->GetHideByCategoryFlags(), DWORD(HIDE_OBJECTS)) << "helpers and particle systems show";
    // The first click already writes a small starting size, before there is any distance to
    // measure.
    EXPECT_FLOAT_EQ(control->GetFloat(kCtl_IconParameter1, 0), 0.01f);
    ASSERT_EQ(creation.Feed(At(MOUSE_MOVE, 130, 90)), CREATE_CONTINUE);
    // From (100, 50) to (130, 90) is 30 by 40 pixels, which is 3 by 4 units and so a distance of
    // 5.
    EXPECT_FLOAT_EQ(control->GetFloat(kCtl_IconParameter1, 0), 5.0f) << "3-4-5 from the first click";
    // The release replaces the size of the last move: 60 pixels along x are 6 units.
    ASSERT_EQ(creation.Feed(At(MOUSE_POINT, 160, 50)), CREATE_STOP);
    EXPECT_FLOAT_EQ(control->GetFloat(kCtl_IconParameter1, 0), 6.0f);
    EXPECT_FLOAT_EQ(control->GetFloat(kCtl_IconParameter1, frame20), 50.0f) << "the current frame's key is kept";
    EXPECT_FLOAT_EQ(control->GetFloat(kCtl_IconParameter2, 0), 10.0f) << "the other sizes keep their values";
    EXPECT_FLOAT_EQ(control->GetFloat(kCtl_IconParameter3, 0), 20.0f);
}

TEST_F(IconCreation, ACreatedIconSavesAndLoadsWithItsSizeAndTransform) {
    // The host's own classes that scene files name (blocks, controllers, nodes).
    RegisterParamClasses();
    RegisterControllerClasses();
    RegisterSceneClasses();
    // The plane is raised by 3, so the script's (10, 5, 0) is placed at (10, 5, 3). The plane's
    // height has to survive the file as well.
    vpt.SetConstructionTM(TransMatrix(Point3(0, 0, 3)));
    INode* node = CreateObjectByMouse(GetPFDataOperIconDesc(), &vpt,
                                      {At(MOUSE_POINT, 100, 50), At(MOUSE_MOVE, 120, 50), At(MOUSE_POINT, 140, 50)});
    ASSERT_NE(node, nullptr);
    // Kept as a copy, because the scene reset below removes the node before the loaded transform
    // is compared with it.
    const Matrix3 placed = node->GetNodeTM(0);
    EXPECT_EQ(placed.GetTrans(), Point3(10, 5, 3));
    EXPECT_FLOAT_EQ(Size(node), 4.0f);
    const std::string path = (TestFolder::Process() / "dataop-creation.zvs").string();
    // On failure the message shows the last log entry. The check for an empty log comes first
    // because back() needs at least one entry.
    ASSERT_EQ(SaveSceneFile(path), IO_OK) << (GetHostLog().Entries().empty() ? std::string() : GetHostLog().Entries().back().text);
    // Emptying the scene first means the name lookup can only find the node that came from the
    // file.
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(path), IO_OK);
    INode* loaded = GetCOREInterface()->GetINodeByName("Data Icon 001");
    ASSERT_NE(loaded, nullptr);
    EXPECT_FLOAT_EQ(Size(loaded), 4.0f);
    EXPECT_EQ(loaded->GetNodeTM(0), placed);
    std::filesystem::remove(path);
}

}  // namespace
