// The per-object transform, mesh and mesh-tree caches: their windows and
// slots, the overflow list, modifier mode, the move into world space and
// what each of them fetches from the host.
#include <gtest/gtest.h>

#include "host/base/Assert.h"
#include "host/object/Control.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/scene/PFSubopGeometryCaches.h"
#include "tests/support/GeometryFixtures.h"

using namespace SubOperators;
using namespace GeometryFixtures;

namespace {

const Class_ID kFollowedModifier(0x21d07ae1, 0x48d30bec);

class SphereTreeCaches : public ::testing::Test {
protected:
    void SetUp() override { GetSceneCallCounters().Reset(); }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    INode* BoxNode(const Point3& at = Point3(0, 0, 0)) {
        TriObject* tri = CreateNewTriObject();
        BuildBoxMesh(tri->mesh, Point3(-1, -1, -1), Point3(1, 1, 1));
        INode* node = GetCOREInterface()->CreateObjectNode(tri, "box");
        node->SetNodeTM(0, TransMatrix(at));
        return node;
    }
    // A node whose mesh is a box moved by t ticks along x: a new mesh per tick.
    INode* SlidingNode() {
        auto* object = new SimpleGeomObject([](TimeValue t, Mesh& mesh, Interval& valid) {
            BuildBoxMesh(mesh, Point3(float(t), 0, 0), Point3(float(t) + 1, 1, 1));
            valid.SetInstant(t);
        });
        return GetCOREInterface()->CreateObjectNode(object, "sliding");
    }
    // A box under a modifier of the given class that moves it by t along x.
    INode* ModifiedNode(Class_ID id, ChosenModifier*& modifier) {
        TriObject* tri = CreateNewTriObject();
        BuildBoxMesh(tri->mesh, Point3(0, 0, 0), Point3(1, 1, 1));
        IDerivedObject* derived = CreateDerivedObject(tri);
        modifier = new ChosenModifier(id, Point3(1, 0, 0));
        derived->AddModifier(modifier);
        return GetCOREInterface()->CreateObjectNode(derived, "modified");
    }
};

TEST_F(SphereTreeCaches, WindowsAndSlots) {
    struct Case {
        TimeValue t, start, end;
    };
    for (const Case& c : {Case{10, 0, 30}, Case{100, 80, 120}, Case{0, 0, 20}, Case{-50, -70, -30}}) {
        const TickWindow w = CacheWindowAt(c.t);
        EXPECT_EQ(w.start, c.start) << c.t;
        EXPECT_EQ(w.end, c.end) << c.t;
        EXPECT_TRUE(w.Contains(c.t)) << c.t;
    }
    INode* node = BoxNode();
    auto atTime = TMCache::AtTime(node, 10);
    EXPECT_EQ(atTime->RangeStart(), 0);
    EXPECT_EQ(atTime->RangeEnd(), 30);
    EXPECT_FALSE(atTime->HasSlots());
    auto range = TMCache::OverRange(node, 50, 40);
    EXPECT_EQ(range->RangeStart(), 40);
    EXPECT_EQ(range->RangeEnd(), 50);
    EXPECT_EQ(range->SlotCount(), 10);
    auto meshes = MeshCache::OverRange(node, 50, 40, false);
    EXPECT_EQ(meshes->SlotCount(), 10);
}

TEST_F(SphereTreeCaches, AStillObjectIsFetchedOnce) {
    INode* node = BoxNode(Point3(3, 0, 0));
    auto cache = TMCache::OverRange(node, 0, 100);
    Matrix3 tm, inverse;
    for (TimeValue t = 0; t < 100; t += 7) cache->GetTM(t, tm);
    cache->GetTM(500, tm);  // outside the range: from the list, still valid
    cache->GetInverseTM(-20, inverse);
    EXPECT_EQ(GetSceneCallCounters().objectTM, 1);
    EXPECT_EQ(tm.GetTrans(), Point3(3, 0, 0));
    EXPECT_EQ(Point3(3, 0, 0) * inverse, Point3(0, 0, 0));
}

TEST_F(SphereTreeCaches, AMovingObjectIsFetchedOncePerTick) {
    INode* node = BoxNode();
    {
        AnimateOnGuard animate;
        node->SetNodeTM(0, TransMatrix(Point3(0, 0, 0)));
        node->SetNodeTM(100, TransMatrix(Point3(100, 0, 0)));
    }
    GetSceneCallCounters().Reset();
    auto cache = TMCache::OverRange(node, 0, 10);
    Matrix3 tm;
    for (int pass = 0; pass < 2; ++pass)
        for (TimeValue t : {2, 5, 50, 60}) cache->GetTM(t, tm);
    EXPECT_EQ(GetSceneCallCounters().objectTM, 4);  // two slots, two list entries
    cache->GetTM(50, tm);
    EXPECT_FLOAT_EQ(tm.GetTrans().x, 50.0f);
}

TEST_F(SphereTreeCaches, TheOverflowListKeepsWhatItHandedOutUntilClear) {
    INode* node = SlidingNode();
    auto cache = MeshCache::OverRange(node, 0, 1, false);
    Mesh* first = nullptr;
    cache->GetMesh(100, first);
    ASSERT_NE(first, nullptr);
    Mesh* mesh = nullptr;
    for (TimeValue t = 101; t < 132; ++t) cache->GetMesh(t, mesh);
    cache->GetMesh(100, mesh);  // found again: no fetch, no reorder
    EXPECT_EQ(mesh, first);
    EXPECT_EQ(cache->ListCount(), 32);
    const long fetches = GetSceneCallCounters().evalWorldState;
    cache->GetMesh(132, mesh);  // the 33rd: the first inserted leaves
    EXPECT_EQ(cache->ListCount(), 32);
    EXPECT_EQ(cache->FindByTime(100), nullptr);
    EXPECT_NE(cache->FindByTime(101), nullptr);
    // What was handed out for tick 100 is still the mesh of tick 100.
    EXPECT_FLOAT_EQ(first->getBoundingBox().pmin.x, 100.0f);
    cache->GetMesh(100, mesh);  // asked again: fetched anew
    EXPECT_NE(mesh, first);
    EXPECT_EQ(GetSceneCallCounters().evalWorldState, fetches + 2);
    cache->Clear();
    EXPECT_EQ(cache->ListCount(), 0);
}

TEST_F(SphereTreeCaches, ModifierModeFollowsTheModifiersValidity) {
    ChosenModifier* modifier = nullptr;
    INode* node = ModifiedNode(kFollowedModifier, modifier);
    modifier->SetValidityWidth(10);
    auto cache = MeshCache::Static(node, false);  // made static, yet followed
    EXPECT_TRUE(cache->IsModifierMode());
    EXPECT_FALSE(cache->IsStatic());
    EXPECT_EQ(cache->ListCount(), 0);
    Mesh *at0 = nullptr, *mesh = nullptr;
    cache->GetMesh(0, at0);
    ASSERT_NE(at0, nullptr);
    for (TimeValue t : {3, 9}) {
        cache->GetMesh(t, mesh);
        EXPECT_EQ(mesh, at0) << t;
    }
    EXPECT_EQ(modifier->applications, 1);
    cache->GetMesh(12, mesh);  // a new validity block: fetched again
    EXPECT_EQ(modifier->applications, 2);
    EXPECT_FLOAT_EQ(mesh->getBoundingBox().pmin.x, 12.0f);
    // The mesh of tick 0 is still readable while the cache lives.
    EXPECT_FLOAT_EQ(at0->getBoundingBox().pmin.x, 0.0f);
    cache->Clear();

    // Any other top modifier: a static cache fetched once, at tick 0.
    ChosenModifier* other = nullptr;
    INode* plain = ModifiedNode(Class_ID(0x1234, 0x5678), other);
    auto still = MeshCache::Static(plain, false);
    EXPECT_FALSE(still->IsModifierMode());
    EXPECT_TRUE(still->IsStatic());
    for (TimeValue t : {0, 40, 400}) {
        still->GetMesh(t, mesh);
        EXPECT_FLOAT_EQ(mesh->getBoundingBox().pmin.x, 0.0f);
    }
    EXPECT_EQ(other->applications, 1);
}

TEST_F(SphereTreeCaches, TransformToWorldActsOnce) {
    INode* node = BoxNode();
    auto cache = MeshCache::Static(node, true);
    cache->TransformToWorld(TransMatrix(Point3(10, 0, 0)));
    cache->TransformToWorld(TransMatrix(Point3(10, 0, 0)));
    Mesh* mesh = nullptr;
    EXPECT_TRUE(cache->GetMesh(77, mesh));
    EXPECT_FLOAT_EQ(mesh->getBoundingBox().pmin.x, 9.0f);
    EXPECT_TRUE(mesh->renderNormalsBuilt());
    // Not static: never moved.
    auto range = MeshCache::AtTime(node, 5, false);
    range->TransformToWorld(TransMatrix(Point3(10, 0, 0)));
    EXPECT_FALSE(range->GetMesh(5, mesh));
    EXPECT_FLOAT_EQ(mesh->getBoundingBox().pmin.x, -1.0f);
}

TEST_F(SphereTreeCaches, TreesPerTickOrOnceForAStaticMesh) {
    // Static mesh and transform: moved into world space, one tree, true.
    INode* box = BoxNode(Point3(5, 0, 0));
    auto meshes = MeshCache::Static(box, false);
    auto transforms = TMCache::Static(box);
    auto fixed = BSTreeCache::Static(meshes.get(), transforms.get(), {});
    const BSTree* tree = nullptr;
    EXPECT_TRUE(fixed->GetTree(123, tree));
    ASSERT_NE(tree, nullptr);
    const Point3 worldCentre = tree->Root().sphere.centre;
    EXPECT_EQ(fixed->BuildCount(), 1);

    // A static surface on a moving object: one object-space tree for every tick.
    auto objectSpace = MeshCache::Static(box, false);
    auto moving = BSTreeCache::OverRange(objectSpace.get(), transforms.get(), 0, 10, {});
    for (TimeValue t : {0, 4, 9, 30}) {
        EXPECT_FALSE(moving->GetTree(t, tree));
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE((tree->Root().sphere.centre + Point3(5, 0, 0)).Equals(worldCentre, 1e-4f));
    }
    EXPECT_EQ(moving->BuildCount(), 1);

    // An animated surface: one tree per tick, slots in range, list outside.
    INode* sliding = SlidingNode();
    auto perTick = MeshCache::OverRange(sliding, 0, 10, false);
    auto slidingTM = TMCache::Static(sliding);
    auto trees = BSTreeCache::OverRange(perTick.get(), slidingTM.get(), 0, 10, {});
    ASSERT_FALSE(trees->GetTree(2, tree));
    ASSERT_NE(tree, nullptr);
    const float x2 = tree->Root().sphere.centre.x;
    for (int pass = 0; pass < 2; ++pass) {
        for (TimeValue t : {2, 3, 40}) {
            EXPECT_FALSE(trees->GetTree(t, tree));
            ASSERT_NE(tree, nullptr);
            EXPECT_NEAR(tree->Root().sphere.centre.x - x2, float(t - 2), 1e-3f);
        }
    }
    EXPECT_EQ(trees->BuildCount(), 3);

    // A node without a mesh: no tree, no assertion.
    INode* helper = GetCOREInterface()->CreateObjectNode(new DummyObject, "helper");
    auto none = MeshCache::AtTime(helper, 0, false);
    auto noneTM = TMCache::Static(helper);
    ResetAssertions();
    auto noTree = BSTreeCache::AtTime(none.get(), noneTM.get(), 0, {});
    EXPECT_FALSE(noTree->GetTree(0, tree));
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(AssertionCount(), 0);
}

}  // namespace
