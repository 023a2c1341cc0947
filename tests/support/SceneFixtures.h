// Small scenes for the tests of the scene-query sub-operators and of the
// sub-operators that read other particle systems: nodes with keyed
// transforms whose validity narrows, parent chains, open, closed and nested
// groups, a dummy with a mesh child, an object answering the older interface
// 0x1050, and a particle system with events, action lists and an operator
// node holding a graph. Everything is made on the host's scene
// (GetCOREInterface()); the scene's reset removes it.
#pragma once

#include <string>
#include <vector>

#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"

namespace SceneFixtures {

inline Matrix3 Placement(const Point3& at, const Quat& rotation = IdentQuat(), const Point3& scale = Point3(1, 1, 1)) {
    Matrix3 tm;
    tm.SetScale(scale);
    Matrix3 turn;
    rotation.MakeMatrix(turn);
    tm = tm * turn;
    tm.SetTrans(at);
    return tm;
}

// A helper (dummy) node at `at`, under `parent` or the root.
inline INode* Dummy(const char* name, const Point3& at = Point3(0, 0, 0), INode* parent = nullptr) {
    HoldSuspendGuard guard;
    INode* node = GetCOREInterface()->CreateObjectNode(new DummyObject, name, parent);
    node->SetNodeTM(0, Placement(parent ? parent->GetNodeTM(0).GetTrans() + at : at));
    return node;
}

// A node holding a unit box mesh, with its pivot at `at`.
inline INode* Box(const char* name, const Point3& at = Point3(0, 0, 0), INode* parent = nullptr) {
    HoldSuspendGuard guard;
    TriObject* tri = CreateNewTriObject();
    BuildBoxMesh(tri->GetMesh(), Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f));
    INode* node = GetCOREInterface()->CreateObjectNode(tri, name, parent);
    node->SetNodeTM(0, Placement(parent ? parent->GetNodeTM(0).GetTrans() + at : at));
    return node;
}

// A geometric object that answers the older integer interface 0x1050.
inline INode* Legacy1050(const char* name) {
    auto* object = new SimpleGeomObject(
        [](TimeValue, Mesh& mesh, Interval& valid) {
            BuildBoxMesh(mesh, Point3(0, 0, 0), Point3(1, 1, 1));
            valid = FOREVER;
        },
        true);
    object->SetAnswers1050(true);
    return GetCOREInterface()->CreateObjectNode(object, name);
}

// A node keyed at ticks 0, 160 and 320: held still from 0 to 160 (one
// validity interval covers the whole segment), then moving linearly to its
// end placement at 320 (each tick valid on its own).
struct KeyedNode {
    static constexpr TimeValue kHoldEnd = 160;
    static constexpr TimeValue kMoveEnd = 320;
    static Point3 StartPosition() { return Point3(1, 2, 3); }
    static Point3 EndPosition() { return Point3(33, 2, 3); }
    static Quat EndRotation() { return QFromAngAxis(1.5707963f, Point3(0, 0, 1)); }
    static Point3 EndScale() { return Point3(2, 2, 2); }

    explicit KeyedNode(const char* name = "Keyed") {
        HoldSuspendGuard guard;
        node = GetCOREInterface()->CreateObjectNode(new DummyObject, name);
        AnimateOnGuard animate;
        node->SetNodeTM(0, Placement(StartPosition()));
        node->SetNodeTM(kHoldEnd, Placement(StartPosition()));
        node->SetNodeTM(kMoveEnd, Placement(EndPosition(), EndRotation(), EndScale()));
    }
    // The position at tick t, by the keys' linear rule.
    static Point3 PositionAt(TimeValue t) {
        if (t <= kHoldEnd) return StartPosition();
        if (t >= kMoveEnd) return EndPosition();
        const float u = float(t - kHoldEnd) / float(kMoveEnd - kHoldEnd);
        return StartPosition() + (EndPosition() - StartPosition()) * u;
    }
    INode* node = nullptr;
};

// A chain: a dummy parent at (10, 0, 0) with a box child 1 to its right and
// that child's own box child 1 further.
struct ParentChain {
    ParentChain() {
        parent = Dummy("Chain Parent", Point3(10, 0, 0));
        child = Box("Chain Child", Point3(1, 0, 0), parent);
        grandchild = Box("Chain Grandchild", Point3(1, 0, 0), child);
    }
    INode *parent = nullptr, *child = nullptr, *grandchild = nullptr;
};

// Groups: a closed group of three boxes, an open group of two boxes, and a
// closed outer group holding a closed inner group of one box and one box of
// its own.
struct Groups {
    Groups() {
        HoldSuspendGuard guard;
        closedMembers = {Box("Closed A", Point3(0, 5, 0)), Box("Closed B", Point3(1, 5, 0)),
                         Box("Closed C", Point3(2, 5, 0))};
        closed = GroupNodes(closedMembers, "Closed Group", false);
        openMembers = {Box("Open A", Point3(0, 6, 0)), Box("Open B", Point3(1, 6, 0))};
        open = GroupNodes(openMembers, "Open Group", true);
        innerMember = Box("Inner A", Point3(0, 7, 0));
        inner = GroupNodes({innerMember}, "Inner Group", false);
        outerMember = Box("Outer A", Point3(1, 7, 0));
        outer = GroupNodes({inner, outerMember}, "Outer Group", false);
    }
    INode *closed = nullptr, *open = nullptr, *inner = nullptr, *outer = nullptr;
    std::vector<INode*> closedMembers, openMembers;
    INode *innerMember = nullptr, *outerMember = nullptr;
};

// Stands for a Data Operator in unit tests: an action object that references
// the graph item it holds, so the item's loop test sees the dependency.
class GraphHolder : public HelperObject {
public:
    explicit GraphHolder(ReferenceTarget* item) { ReplaceReference(0, item); }
    Class_ID ClassID() override { return Class_ID(0x5ce7e001, 0x5ce7e001); }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? item_ : nullptr; }
    void SetReference(int i, RefTargetHandle target) override {
        if (i == 0) item_ = static_cast<ReferenceTarget*>(target);
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }

private:
    ReferenceTarget* item_ = nullptr;
};

// A particle system with one event (an action list) that holds `actions`,
// and its particle group, born as `birth` says. The system node is named `name`.
struct ParticleSystem {
    explicit ParticleSystem(const char* name = "System", std::vector<INode*> actions = {},
                            const ParticleBirth& birth = ParticleBirth()) {
        HoldSuspendGuard guard;
        Interface* ip = GetCOREInterface();
        system = new PFSystemObject;
        node = ip->CreateObjectNode(system, name);
        system->SetSystemNode(node);
        auto* list = new PFActionListObject;
        event = ip->CreateObjectNode(list, (std::string(name) + " Event").c_str());
        for (INode* action : actions) list->AppendAction(action);
        group = system->AddEvent(event, birth, (std::string(name) + " Group").c_str());
    }
    // An action node holding the graph item, as an operator of the event.
    static INode* OperatorHolding(ReferenceTarget* item, const char* name = "Operator") {
        HoldSuspendGuard guard;
        return GetCOREInterface()->CreateObjectNode(new GraphHolder(item), name);
    }
    PFSystemObject* system = nullptr;
    INode* node = nullptr;
    INode* event = nullptr;
    ParticleEvent* group = nullptr;
};

}  // namespace SceneFixtures
