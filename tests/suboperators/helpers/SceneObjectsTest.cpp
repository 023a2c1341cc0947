// Triangle-mesh access to scene nodes and exposing particle operator nodes
// to the select-by-name dialog.
#include <gtest/gtest.h>

#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

using namespace SubOperators;

namespace {

// The tests share the one interface that GetCOREInterface returns, so nodes left by one test would
// be met by the next one's walks from the root.
class SceneObjects : public ::testing::Test {
protected:
    void TearDown() override { GetCOREInterface()->ResetScene(); }
};

// The mesh comes from a callback that builds a box of volume 1 and declares it valid for all
// times. The flag decides whether the object agrees to be converted to a triangle mesh.
SimpleGeomObject* Procedural(bool convertible) {
    return new SimpleGeomObject(
        [](TimeValue, Mesh& mesh, Interval& valid) {
            BuildBoxMesh(mesh, Point3(0, 0, 0), Point3(1, 1, 1));
            valid = FOREVER;
        },
        convertible);
}

TEST_F(SceneObjects, TriangleMeshOfANode) {
    Interface* ip = GetCOREInterface();
    TriObject* tri = CreateNewTriObject();
    BuildBoxMesh(tri->GetMesh(), Point3(0, 0, 0), Point3(2, 2, 2));
    INode* triNode = ip->CreateObjectNode(tri, "mesh");
    INode* procNode = ip->CreateObjectNode(Procedural(true), "procedural");
    INode* stuckNode = ip->CreateObjectNode(Procedural(false), "not convertible");
    INode* systemNode = ip->CreateObjectNode(new PFSystemObject, "system");
    INode* helperNode = ip->CreateObjectNode(new DummyObject, "helper");

    // Starts as true so that the check for false proves that the function writes the flag even
    // when it hands back the node's own object.
    bool mustDelete = true;
    EXPECT_EQ(GetTriObjectFromNode(triNode, 0, mustDelete), tri);
    EXPECT_FALSE(mustDelete);
    TriObject* made = GetTriObjectFromNode(procNode, 0, mustDelete);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(mustDelete);  // a new object: the caller deletes it
    EXPECT_NEAR(GetMeshVolume(made->GetMesh()), 1.0f, 1e-6f);
    // The volume is read before this call, because the mesh belongs to the object being deleted.
    made->DeleteThis();
    // The flag is still true from the procedural node, so the first failing node shows that it
    // gets cleared. The cast on nullptr gives the braced list a single element type, without which
    // it would not compile.
    for (INode* none : {stuckNode, systemNode, helperNode, static_cast<INode*>(nullptr)}) {
        EXPECT_EQ(GetTriObjectFromNode(none, 0, mustDelete), nullptr);
        EXPECT_FALSE(mustDelete);
    }

    // This check takes the object instead of the node, and must agree with the conversions above.
    EXPECT_TRUE(CanConvertToTriObject(tri));
    EXPECT_TRUE(CanConvertToTriObject(procNode->GetObjectRef()));
    EXPECT_FALSE(CanConvertToTriObject(stuckNode->GetObjectRef()));
    EXPECT_FALSE(CanConvertToTriObject(systemNode->GetObjectRef()));
    EXPECT_FALSE(CanConvertToTriObject(helperNode->GetObjectRef()));
    EXPECT_FALSE(CanConvertToTriObject(nullptr));
}

// An operator object that selects particles by group.
class GroupSelector : public HelperObject, public IPFGroupSelection {
public:
    Class_ID ClassID() override { return Class_ID(0x5a7a2001, 0x5a7a); }
    using HelperObject::GetInterface;
    // The cast selects the IPFGroupSelection base, whose address may differ from that of the
    // object. Other ids go on to HelperObject.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PFGROUPSELECTION_INTERFACE) return static_cast<IPFGroupSelection*>(this);
        return HelperObject::GetInterface(id);
    }
    // The test reads this value back through GroupSelectionFromNode to show that the interface
    // leads to this object.
    int GetSelectionHandle() override { return 0x123; }
};

TEST_F(SceneObjects, GroupSelectorsExposedForPicking) {
    Interface* ip = GetCOREInterface();
    INode* parent = ip->CreateObjectNode(new DummyObject, "parent");
    INode* selector = ip->CreateObjectNode(new GroupSelector, "selector", parent);
    INode* other = ip->CreateObjectNode(new DummyObject, "other", parent);
    // Both nodes start hidden, so an exposed one later can only be the work of the walk.
    selector->SetExposedToDialog(false);
    other->SetExposedToDialog(false);
    // The call is given the root while the selector sits under another node, so it has to descend
    // through the hierarchy.
    MarkGroupSelectionNodesPickable(ip->GetRootNode(), true);
    EXPECT_TRUE(selector->IsExposedToDialog());
    EXPECT_FALSE(other->IsExposedToDialog());
    MarkGroupSelectionNodesPickable(ip->GetRootNode(), false);
    EXPECT_FALSE(selector->IsExposedToDialog());
    EXPECT_EQ(GroupSelectionFromNode(selector)->GetSelectionHandle(), 0x123);
    // The viewport and render walk leaves group selectors alone.
    MarkViewportRenderNodesPickable(ip->GetRootNode(), true);
    // This relies on the selector having been hidden again by the call with false above.
    EXPECT_FALSE(selector->IsExposedToDialog());
}

}  // namespace
