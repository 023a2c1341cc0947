// Fixtures of the Geometry tests: an item wired to a node lister on O1, the
// step's global data, mesh nodes placed in the scene, source items whose
// data the test makes, and brute-force answers over every face.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/base/RandGenerator.h"
#include "host/object/Hold.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "suboperators/scene/PFSubopGeometry.h"
#include "tests/suboperators/SubopsTestSupport.h"
#include "tests/suboperators/inputs/InputTestSupport.h"
#include "tests/suboperators/scene/NearestPoints.h"
#include "tests/support/GeometryFixtures.h"

namespace GeometryTest {

// The cast has no null check, so pass only an item that answers the sub-operator interface.
inline ICVNSubOperator* Sub(ReferenceTarget* item) {
    return static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE));
}

// The item with access to its stored state.
struct ProbedGeometry : SubOperators::PFSubopGeometry {
    // These three calls forward to members of the base class, so a test can see what the item
    // keeps for a container. They work only on an item created as this type, as the fixture does.
    bool Valid(IObject* container) const { return validData(container); }
    IObject* Stored(IObject* container) const { return outputData(container); }
    RandGenerator* Generator(IObject* container) { return m_randLinker.GetRandGenerator(container); }
};

inline Mesh SphereMesh(float radius = 1.0f, int level = 1) {
    Mesh mesh;
    GeometryFixtures::BuildGeodesicSphere(mesh, radius, level);
    return mesh;
}
// The triangle (0,0,0), (1,0,0), (0,1,0) facing +z, with a material id.
inline Mesh UnitTriangle(int matID = 0) {
    Mesh mesh;
    mesh.setNumVerts(3);
    mesh.setVert(0, Point3(0, 0, 0));
    mesh.setVert(1, Point3(1, 0, 0));
    mesh.setVert(2, Point3(0, 1, 0));
    mesh.setNumFaces(1);
    // The corner order sets the facing: (1,0,0) x (0,1,0) = (0,0,1).
    GeometryFixtures::SetFace(mesh, 0, 0, 1, 2);
    mesh.faces[0].setMatID(MtlID(matID));
    // Vertices and faces were written directly, so topology cached for the mesh is dropped before
    // anyone uses it.
    mesh.InvalidateTopologyCache();
    return mesh;
}
inline Mesh BoxMesh(const Point3& a, const Point3& b) {
    Mesh mesh;
    BuildBoxMesh(mesh, a, b);
    return mesh;
}

// A pair channel of the given integers and vectors (one entry each: global).
inline IObject* PairChannel(const std::vector<int>& ints, const std::vector<Point3>& points) {
    IObject* channel = CreateParticleChannel(Class_ID(0x6bdb0403, kParticleClassWord));
    auto* write = ChannelPart<IParticleChannelPairW>(channel, ParticleWriteID(kPairChannelWord));
    if (!write) return channel;
    // One integer makes both halves global, and points must hold at least as many entries as ints.
    // Three integers give a count of 3 and entries 0 to 2; an empty list gives a count of 0 and
    // writes nothing.
    if (ints.size() == 1) {
        write->GetIntChannel()->SetValue(ints[0]);
        write->GetPoint3Channel()->SetValue(points[0]);
        return channel;
    }
    // The count is set before the loop, so that each index written lies within the channel.
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(int(ints.size()));
    for (size_t i = 0; i < ints.size(); ++i) {
        write->GetIntChannel()->SetValue(int(i), ints[i]);
        write->GetPoint3Channel()->SetValue(int(i), points[i]);
    }
    return channel;
}
// Per-particle values (one entry: global).
template <class T>
IObject* ValueChannel(ULONG classWord, ULONG word, const std::vector<T>& values) {
    // Only a list of exactly one value becomes global; an empty list goes the per-particle way.
    if (values.size() != 1) return MakeChannel<T>(classWord, word, values);
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(classWord));
    ChannelPart<IParticleChannelValueW<T>>(channel, ParticleWriteID(word))->SetValue(values[0]);
    return channel;
}
inline IObject* IntChannel(const std::vector<int>& v) { return ValueChannel<int>(kIntChannelClassWord, kIntChannelWord, v); }

// Reads any output back per particle (a global channel answers for each).
template <class T>
std::vector<T> PerParticle(IObject* channel, ULONG word, int count) {
    std::vector<T> values;
    auto* read = ReadOf<T>(channel, word);
    // Without a reader of this type the result is empty rather than count long, so check the size
    // before indexing.
    if (!read) return values;
    for (int i = 0; i < count; ++i) values.push_back(read->GetValue(i));
    return values;
}
template <class T>
bool IsGlobalOf(IObject* channel, ULONG word) {
    // A null channel, or one without a reader of type T, counts as not global.
    auto* read = channel ? dynamic_cast<IParticleChannelValueR<T>*>(channel->GetInterface(ParticleReadID(word))) : nullptr;
    return read && read->IsGlobal();
}
inline bool IsGlobal(IObject* channel, ULONG word) {
    if (word == kFloatChannelWord) return IsGlobalOf<float>(channel, word);
    if (word == kBoolChannelWord) return IsGlobalOf<bool>(channel, word);
    if (word == kPoint3ChannelWord) return IsGlobalOf<Point3>(channel, word);
    // Every word not listed above is read as int.
    return IsGlobalOf<int>(channel, word);
}
struct PairRead {
    std::vector<int> ints;
    std::vector<Point3> vectors;
};
inline PairRead ReadPair(IObject* channel, int count) {
    PairRead r;
    auto* pair = ChannelPart<IParticleChannelPairR>(channel, ParticleReadID(kPairChannelWord));
    // Both lists stay empty without a pair reader; otherwise each gets count entries, so one index
    // serves both.
    if (!pair) return r;
    for (int i = 0; i < count; ++i) {
        r.ints.push_back(pair->GetIntChannel()->GetValue(i));
        r.vectors.push_back(pair->GetPoint3Channel()->GetValue(i));
    }
    return r;
}

struct GeometryFixture : ::testing::Test {
    void SetUp() override {
        RegisterSubopsClasses();
        // The scene is emptied before the item and lister are made and wired, so no node of an
        // earlier test remains.
        GetCOREInterface()->ResetScene();
        GetCOREInterface()->SetTicksPerFrame(160);
        HoldSuspendGuard guard;
        item = owned(new ProbedGeometry);
        lister = owned(new NodeLister);
        item->SetInputNode(0, lister);
        // At 160 ticks per frame, the step runs from frame 1 to frame 2.
        globals.start = PreciseTimeValue(160);
        globals.end = PreciseTimeValue(320);
    }
    // This runs before the members are destroyed, so the scene is emptied while the item and
    // lister still exist.
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    void Set(ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    INode* AddMesh(const Mesh& mesh, const Matrix3& tm = Matrix3(), const char* name = "object") {
        TriObject* tri = CreateNewTriObject();
        tri->mesh = mesh;
        INode* node = GetCOREInterface()->CreateObjectNode(tri, name);
        node->SetNodeTM(0, tm);
        // Nodes are listed in the order of the calls, so the first mesh added is object 0 and the
        // second is object 1 in the tests' indices.
        lister->nodes.push_back(node);
        return node;
    }
    // An item on a socket giving the channel `make` builds.
    void Feed(int socket, CVNRawDataType type, std::function<IObject*()> make) {
        HoldSuspendGuard guard;
        auto* source = owned(new TestSubOp(0));
        source->outputType = type;
        // The source keeps a copy of make and runs it when asked for data, not here. Whatever make
        // captured by reference must therefore live until the evaluation is over.
        source->make = [make](IObject*) { return make(); };
        item->SetInputNode(socket, source);
    }
    IObject* Evaluate(IObject* container) {
        Sub(item)->Init(container, nullptr, nullptr);
        // Data kept for the container is released before the request, so a test can evaluate the
        // same container repeatedly, for instance after changing a parameter or the thread limit.
        Sub(item)->ReleaseData(container);
        return Sub(item)->GetData(container, &globals);
    }

    // Holds the item, the lister and the sources from Feed; the raw pointers below only refer to
    // them.
    Owned owned;
    TestGlobals globals;
    ProbedGeometry* item = nullptr;
    NodeLister* lister = nullptr;
};

// The world corners of every face of a node's mesh at t.
struct WorldTriangle {
    // The caller's number for the object, and the face's index within that object's mesh.
    int object, face;
    Point3 c[3];
};
inline void AppendWorldFaces(const Mesh& mesh, const Matrix3& tm, int object, std::vector<WorldTriangle>& out) {
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        const Face& fc = mesh.faces[size_t(f)];
        // Appends without clearing, so calls for several nodes build one list. The corners keep
        // the face's own order, so c[i] belongs to fc.v[i].
        out.push_back({object, f, {mesh.verts[fc.v[0]] * tm, mesh.verts[fc.v[1]] * tm, mesh.verts[fc.v[2]] * tm}});
    }
}

}  // namespace GeometryTest
