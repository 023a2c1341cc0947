// The host's driver of a creation by mouse (see CreateMouse.h).
#include "host/scene/CreateMouse.h"

#include <cstdio>
#include <string>

#include "host/object/ClassDesc.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/object/SceneEdits.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/Viewport.h"

namespace {

// The creation of a node, for undo: undo takes the node out of the scene and
// keeps it, redo puts it back where it was. A node that is out of the scene
// when the record goes (its step cancelled or dropped from the history) goes
// with it, and its object with it.
class NodeCreationRestore : public RestoreObj {
public:
    explicit NodeCreationRestore(INode* node) : m_node(node), m_parent(node->GetParentNode()) { m_node->KeepAlive(); }
    ~NodeCreationRestore() override { m_node->ReleaseKeepAlive(); }  // may delete the node
    void Restore(int isUndo) override {
        (void)isUndo;
        if (!m_node->InScene()) return;
        Interface* ip = GetCOREInterface();
        if (m_parent) m_parent->RemoveChildInternal(m_node);
        ip->UnRegisterNode(m_node);
        m_node->LeaveScene();
        NoteSceneEdit();
    }
    void Redo() override {
        if (m_node->InScene()) return;
        Interface* ip = GetCOREInterface();
        ip->RegisterNode(m_node);
        (m_parent ? m_parent : ip->GetRootNode())->AddChildInternal(m_node);
        NoteSceneEdit();
    }
    TSTR Description() override { return TSTR("Create Node"); }

private:
    INode* m_node;
    INode* m_parent;
};

// The object's name followed by the first three-digit number no node has.
std::string NewNodeName(Object* object) {
    const char* base = object->GetObjectName();
    const std::string prefix = base && *base ? base : "Object";
    Interface* ip = GetCOREInterface();
    for (int n = 1;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", n);
        const std::string name = prefix + number;
        if (!ip->GetINodeByName(name.c_str())) return name;
    }
}

}  // namespace

// Defined here, so that the class has one identity in every module.
CreateMouseCallBack::~CreateMouseCallBack() = default;

ObjectCreation::ObjectCreation(ClassDesc* cd, ViewExp* vpt) : m_vpt(vpt) {
    if (!cd || !vpt) return;
    auto* made = static_cast<Animatable*>(cd->Create(FALSE));
    m_object = dynamic_cast<Object*>(made);
    if (!m_object) {
        if (made) made->DeleteThis();
        return;
    }
    m_callback = m_object->GetCreateMouseCallBack();
    if (!m_callback) {
        m_object->DeleteMe();
        m_object = nullptr;
    }
}

ObjectCreation::~ObjectCreation() {
    if (Running()) Abort();
}

int ObjectCreation::Abort() { return Feed(CreationMouseEvent{MOUSE_ABORT, IPoint2(0, 0), 0}); }

int ObjectCreation::Feed(const CreationMouseEvent& event) {
    if (!Running()) return Valid() ? m_result : CREATE_ABORT;
    int msg = event.msg;
    // Before the first point the mouse only moves freely.
    if (msg == MOUSE_MOVE && !m_node) msg = MOUSE_FREEMOVE;
    if (msg == MOUSE_POINT && !m_node) {
        // The first point makes the node, in the creation's undo step.
        theHold.Begin();
        m_holding = true;
        m_node = GetCOREInterface()->CreateObjectNode(m_object, NewNodeName(m_object).c_str());
        theHold.Put(new NodeCreationRestore(m_node));
    }
    const int point = msg == MOUSE_FREEMOVE ? 0 : m_point;
    // What a creation sets is its object's start, not an animation.
    const BOOL animate = SetAnimateMode(FALSE);
    const int answer = m_callback->proc(m_vpt, msg, point, event.flags, event.point, m_matrix);
    if (msg == MOUSE_POINT) ++m_point;
    Place();
    SetAnimateMode(animate);
    if (msg == MOUSE_ABORT || answer == CREATE_ABORT)
        End(CREATE_ABORT);
    else if (answer == CREATE_STOP)
        End(m_node ? CREATE_STOP : CREATE_ABORT);
    return m_result;
}

void ObjectCreation::Place() {
    if (m_node)
        m_node->SetNodeTM(GetCOREInterface()->GetTime(), m_matrix * m_vpt->GetConstructionTM());
}

void ObjectCreation::End(int result) {
    m_result = result;
    Interface* ip = GetCOREInterface();
    if (result == CREATE_STOP) {
        ip->SelectNode(m_node);
        if (m_holding) theHold.Accept("Create");
        m_holding = false;
        return;
    }
    // Aborted: the cancelled step takes the node out and deletes it with
    // its object; an object that never got its node is deleted here.
    if (m_holding) {
        theHold.Cancel();
        m_holding = false;
    } else if (m_object) {
        m_object->DeleteMe();
    }
    m_node = nullptr;
    m_object = nullptr;
}

INode* CreateObjectByMouse(ClassDesc* cd, ViewExp* vpt, const std::vector<CreationMouseEvent>& events) {
    ObjectCreation creation(cd, vpt);
    if (!creation.Valid()) return nullptr;
    for (const CreationMouseEvent& event : events)
        if (creation.Feed(event) != CREATE_CONTINUE) break;
    if (creation.Running()) creation.Abort();
    return creation.Result() == CREATE_STOP ? creation.GetNode() : nullptr;
}
