// The mapping channel (UVW lists per map channel) and the shape channel
// (meshes per particle): support, shared and per-particle values, amount
// operations and save/load.
#include "host/particles/ParticleChannelMaps.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/MeshPrimitives.h"

#include "tests/support/MemoryStreams.h"

#include <gtest/gtest.h>

namespace {

// Drives one mapping channel and one mesh channel through the same course: a shared value, then
// values per particle, a spawn that copies or removes particles, and a save and load. Writes go
// through one interface and are checked through another interface of the same container, so each
// check also shows that both see the same data. List turns a vertex list into a vector for
// comparison; it returns an empty vector for null, so null is checked on the raw pointer.
std::vector<Point3> List(const Tab<Point3>* list) {
    if (!list) return {};
    return {list->begin(), list->end()};
}

TEST(MappingChannel, MapChannelsHoldSharedOrPerParticleLists) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(3);
    auto* w = static_cast<IParticleChannelMappingW*>(
        c->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_MAPPING), ParticleChannelMapping::kClassID, true,
                           ParticleReadID(PARTICLECHANNEL_MAPPING), ParticleWriteID(PARTICLECHANNEL_MAPPING), true,
                           nullptr, nullptr, nullptr));
    auto* r = static_cast<IParticleChannelMappingR*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)));
    ASSERT_TRUE(w && r);
    // Both numbers lie outside the accepted channel range, so the request for support is ignored
    // and no write interface is given out.
    for (int channel : {-3, 101}) {
        w->SetMapSupport(channel, true);
        EXPECT_FALSE(r->GetMapSupport(channel));
        EXPECT_EQ(w->GetMapChannel(channel), nullptr);
    }
    EXPECT_FALSE(r->GetMapSupport(3));
    w->SetMapSupport(3, true);
    ASSERT_TRUE(r->GetMapSupport(3));
    IParticleChannelMapW* map = w->GetMapChannel(3);
    IParticleChannelMapR* read = r->GetMapReadChannel(3);
    // A newly supported channel has an empty list per particle.
    EXPECT_EQ(read->GetValueCount(), 3);
    EXPECT_TRUE(List(read->GetUVVert(2)).empty());

    map->SetFaces(nullptr);
    map->SetUVVert(Point3(0, 0, 0));
    EXPECT_TRUE(read->IsShared());
    EXPECT_EQ(read->GetValueCount(), 1);
    // Component 1 is y and no particle is named, so the one shared list changes from (0, 0, 0) to
    // (0, 0.5, 0).
    map->SetComponent(1, 0.5f);
    // Index 7 is beyond the three particles, but a shared channel answers every index with its one
    // list.
    EXPECT_EQ(List(read->GetUVVert(7)), (std::vector<Point3>{Point3(0, 0.5f, 0)}));
    Point3 two[] = {Point3(1, 0, 0), Point3(0, 1, 0)};
    // Writing a single particle ends the sharing: particle 2 gets two vertices while the others
    // keep the former shared list.
    map->SetUVVerts(2, 2, two);
    EXPECT_FALSE(read->IsShared());
    EXPECT_EQ(List(read->GetUVVert(0)), (std::vector<Point3>{Point3(0, 0.5f, 0)}));
    EXPECT_EQ(List(read->GetUVVert(2)), (std::vector<Point3>{Point3(1, 0, 0), Point3(0, 1, 0)}));
    // Once lists are per particle the index counts again, and 3 is one past the last particle.
    EXPECT_EQ(read->GetUVVert(3), nullptr);
    map->SetComponent(2, 9.0f);
    EXPECT_EQ(List(read->GetUVVert(2))[1], Point3(0, 1, 9));

    // The lists follow the particles.
    Tab<int> table;
    // Each entry is the number of copies its particle ends up with, so 0 + 1 + 2 leaves three: old
    // particle 1 at index 0, old particle 2 at 1 and 2.
    int entries[] = {0, 1, 2};
    table.Append(3, entries);
    c->Spawn(table);
    EXPECT_EQ(c->Count(), 3);
    // Particle 0 is gone, particle 2 now appears twice.
    EXPECT_EQ(List(read->GetUVVert(0)).size(), 1u);
    EXPECT_EQ(List(read->GetUVVert(1)), List(read->GetUVVert(2)));
    EXPECT_EQ(List(read->GetUVVert(2)).size(), 2u);

    MemorySave save;
    ASSERT_EQ(c->Save(&save), IO_OK);
    ParticleContainer* loaded = CreateParticleContainer();
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    auto* lr = static_cast<IParticleChannelMappingR*>(loaded->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)));
    ASSERT_NE(lr, nullptr);
    EXPECT_TRUE(lr->GetMapSupport(3));
    EXPECT_FALSE(lr->GetMapSupport(0));
    // The z of 9 was written by SetComponent after the vertices were set, so the saved lists must
    // hold the current values.
    EXPECT_EQ(List(lr->GetMapReadChannel(3)->GetUVVert(1)), (std::vector<Point3>{Point3(1, 0, 9), Point3(0, 1, 9)}));
    loaded->DeleteIObject();

    w->SetMapSupport(3, false);
    EXPECT_FALSE(r->GetMapSupport(3));
    c->DeleteIObject();
}

TEST(ShapeChannel, MeshesPerParticleOrSharedAndSavedOnce) {
    Mesh box;
    BuildBoxMesh(box, Point3(-1, -1, -1), Point3(1, 1, 1));
    ParticleChannelMesh* shape =
        static_cast<ParticleChannelMesh*>(CreateParticleChannel(ParticleChannelMesh::kClassID));
    ASSERT_NE(shape, nullptr);
    shape->SetCount(3);
    EXPECT_EQ(shape->GetValue(1), nullptr);
    shape->SetValue(&box);
    EXPECT_TRUE(shape->IsShared());
    EXPECT_EQ(shape->GetValue(2)->getNumVerts(), 8);
    EXPECT_NE(shape->GetValue(2), &box);  // the channel keeps its own copy
    BitArray some(3);
    some.Set(0);
    some.Set(2);
    // Only the particles whose bits are set lose their mesh; particle 1 keeps the box that was
    // shared before.
    shape->SetValue(some, nullptr);
    EXPECT_FALSE(shape->IsShared());
    EXPECT_EQ(shape->GetValue(0), nullptr);
    EXPECT_NE(shape->GetValue(1), nullptr);

    Tab<int> table;
    // The copies stay next to each other: old particle 0 goes to index 0, old particle 1 to 1, 2
    // and 3, and old particle 2 to 4, five in all.
    int entries[] = {1, 3, 1};
    table.Append(3, entries);
    shape->Spawn(table);
    ASSERT_EQ(shape->Count(), 5);
    // Spawned copies share their parent's mesh.
    EXPECT_EQ(shape->GetValue(1), shape->GetValue(3));

    MemorySave save;
    ASSERT_EQ(shape->Save(&save), IO_OK);
    ParticleChannelMesh loaded;
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(loaded.Load(&load), IO_OK);
    ASSERT_EQ(loaded.Count(), 5);
    EXPECT_EQ(loaded.GetValue(0), nullptr);
    ASSERT_NE(loaded.GetValue(2), nullptr);
    EXPECT_EQ(loaded.GetValue(2)->getNumVerts(), 8);
    // Equal pointers after loading show that the sharing is restored; a mesh written once per
    // particle would come back as separate copies.
    EXPECT_EQ(loaded.GetValue(1), loaded.GetValue(3));
    shape->DeleteIObject();
}

}  // namespace
