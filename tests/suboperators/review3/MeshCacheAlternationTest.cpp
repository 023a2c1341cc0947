// A mesh cache that follows a modifier's validity, asked for two times in
// turn (t - dt and t, as per-particle queries do): each of the two meshes is
// fetched once and the cache holds no more than those two, however many
// times the caller switches; a third interval frees the older one.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/MeshPrimitives.h"
#include "suboperators/scene/PFSubopGeometryCaches.h"
#include "tests/support/GeometryFixtures.h"

namespace review3_meshes {

class AlternatingMeshCache : public ::testing::Test {
protected:
    void TearDown() override { GetCOREInterface()->ResetScene(); }
    // A unit box under a followed modifier that moves it by t along x, valid
    // in blocks of ten ticks.
    INode* FollowedNode(GeometryFixtures::ChosenModifier*& modifier) {
        TriObject* tri = CreateNewTriObject();
        BuildBoxMesh(tri->mesh, Point3(0, 0, 0), Point3(1, 1, 1));
        IDerivedObject* derived = CreateDerivedObject(tri);
        modifier = new GeometryFixtures::ChosenModifier(Class_ID(0x21d07ae1, 0x48d30bec), Point3(1, 0, 0));
        modifier->SetValidityWidth(10);
        derived->AddModifier(modifier);
        return GetCOREInterface()->CreateObjectNode(derived, "followed");
    }
};

TEST_F(AlternatingMeshCache, TwoTimesInTurnHoldTwoMeshes) {
    GeometryFixtures::ChosenModifier* modifier = nullptr;
    auto cache = SubOperators::MeshCache::AtTime(FollowedNode(modifier), 0, false);
    ASSERT_TRUE(cache->IsModifierMode());
    int mostHeld = 0;
    for (int i = 0; i < 10000; ++i) {
        const TimeValue t = (i % 2) ? 15 : 5;  // the blocks [0, 9] and [10, 19]
        Mesh* mesh = nullptr;
        cache->GetMesh(t, mesh);
        ASSERT_NE(mesh, nullptr);
        // The block's mesh, moved by the tick it was fetched at.
        ASSERT_FLOAT_EQ(mesh->getBoundingBox().pmin.x, float(t)) << i;
        mostHeld = std::max(mostHeld, cache->ModifierMeshesHeld());
    }
    EXPECT_EQ(modifier->applications, 2);
    EXPECT_EQ(mostHeld, 2);

    // A third block: the mesh answered last stays readable, the older goes.
    Mesh *last = nullptr, *third = nullptr;
    cache->GetMesh(15, last);
    cache->GetMesh(25, third);
    EXPECT_EQ(modifier->applications, 3);
    EXPECT_EQ(cache->ModifierMeshesHeld(), 2);
    EXPECT_FLOAT_EQ(third->getBoundingBox().pmin.x, 25.0f);
    EXPECT_FLOAT_EQ(last->getBoundingBox().pmin.x, 15.0f);
    Mesh* again = nullptr;
    cache->GetMesh(12, again);  // block [10, 19] again: kept, not fetched
    EXPECT_EQ(again, last);
    EXPECT_EQ(modifier->applications, 3);
    cache->Clear();
    EXPECT_EQ(cache->ModifierMeshesHeld(), 0);
}

}  // namespace review3_meshes
