// How scene objects show in a viewport: wireframes only. A mesh object draws
// its mesh's visible edges under the node's object transform, in the node's
// wire colour (the selection colour when the node is selected, the frozen
// colour when it is frozen); hit testing runs the same edges against a small
// region around the cursor. Objects that are not meshes themselves (derived
// and procedural objects) draw the triangle mesh they evaluate or convert to
// at that time; a converted copy is deleted after use. Dummies draw their box.
#include <utility>
#include <vector>

#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/Viewport.h"

namespace {

constexpr int kHitPixels = 4;       // how far from the cursor a hit may lie
constexpr float kDummyCross = 5.0f;  // half length of an empty dummy's axis cross

Point3 ColorOf(COLORREF c) {
    return Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
}

Matrix3 ObjectTM(INode* node, TimeValue t) { return node ? node->GetObjectTM(t) : Matrix3(); }

// Sets up the window for drawing an object of `node`: its transform and colour.
GraphicsWindow* PrepareWindow(TimeValue t, INode* node, ViewExp* vpt) {
    GraphicsWindow* gw = vpt->getGW();
    gw->setTransform(ObjectTM(node, t));
    gw->setColor(LINE_COLOR, NodeWireColor(node));
    return gw;
}

int DisplayMesh(Mesh& mesh, TimeValue t, INode* node, ViewExp* vpt) {
    if (!vpt) return 0;
    mesh.render(PrepareWindow(t, node, vpt), nullptr, nullptr, 0, 1);
    return 0;
}

int HitTestMesh(Mesh& mesh, TimeValue t, INode* node, int type, int crossing, IPoint2* p, ViewExp* vpt) {
    if (!vpt || !p) return 0;
    GraphicsWindow* gw = vpt->getGW();
    gw->setTransform(ObjectTM(node, t));
    HitRegion region;
    MakeHitRegion(region, type, crossing, kHitPixels, p);
    return mesh.select(gw, nullptr, &region, TRUE, 1);
}

// The triangle object an object stands for at t; deletes it afterwards when
// it was made for the purpose.
class TriangleView {
public:
    TriangleView(Object* obj, TimeValue t) {
        if (!obj) return;
        if (obj->IsSubClassOf(triObjectClassID)) {
            m_tri = static_cast<TriObject*>(obj);
            return;
        }
        if (!obj->CanConvertToType(triObjectClassID)) return;
        Object* converted = obj->ConvertToType(t, triObjectClassID);
        if (!converted) return;
        m_tri = static_cast<TriObject*>(converted);
        m_owned = converted != obj;
    }
    ~TriangleView() {
        if (m_owned) m_tri->DeleteThis();
    }
    TriangleView(const TriangleView&) = delete;
    TriangleView& operator=(const TriangleView&) = delete;
    Mesh* mesh() const { return m_tri ? &m_tri->mesh : nullptr; }

private:
    TriObject* m_tri = nullptr;
    bool m_owned = false;
};

int DisplayVia(Object* obj, TimeValue t, INode* node, ViewExp* vpt) {
    TriangleView view(obj, t);
    return view.mesh() ? DisplayMesh(*view.mesh(), t, node, vpt) : 0;
}

int HitTestVia(Object* obj, TimeValue t, INode* node, int type, int crossing, IPoint2* p, ViewExp* vpt) {
    TriangleView view(obj, t);
    return view.mesh() ? HitTestMesh(*view.mesh(), t, node, type, crossing, p, vpt) : 0;
}

void LocalBoxVia(Object* obj, TimeValue t, Box3& box) {
    TriangleView view(obj, t);
    if (view.mesh())
        box = view.mesh()->getBoundingBox();
    else
        box.Init();
}

void WorldBoxVia(Object* obj, TimeValue t, INode* node, Box3& box) {
    LocalBoxVia(obj, t, box);
    if (!box.IsEmpty()) box = box * ObjectTM(node, t);
}

// The line segments a dummy shows: its box's twelve edges, or a three-axis
// cross when the box is empty.
std::vector<std::pair<Point3, Point3>> DummyLines(const Box3& box) {
    std::vector<std::pair<Point3, Point3>> lines;
    if (box.IsEmpty()) {
        for (int axis = 0; axis < 3; ++axis) {
            Point3 a(0, 0, 0), b(0, 0, 0);
            a[axis] = -kDummyCross;
            b[axis] = kDummyCross;
            lines.push_back({a, b});
        }
        return lines;
    }
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) lines.push_back({box[i], box[i | bit]});
    return lines;
}

Box3 DummyShownBox(const Box3& box) {
    if (!box.IsEmpty()) return box;
    return Box3(Point3(-kDummyCross, -kDummyCross, -kDummyCross), Point3(kDummyCross, kDummyCross, kDummyCross));
}

void DrawLines(GraphicsWindow* gw, const std::vector<std::pair<Point3, Point3>>& lines) {
    for (const auto& [a, b] : lines) {
        Point3 pts[2] = {a, b};
        gw->polyline(2, pts, nullptr, 0, nullptr);
    }
}

}  // namespace

Point3 NodeWireColor(INode* node) {
    if (!node) return Point3(1, 1, 1);
    Interface* ip = GetCOREInterface();
    if (node->Selected()) return ColorOf(ip->GetUIColor(COLOR_SELECTION));
    if (node->IsFrozen()) return ColorOf(ip->GetUIColor(COLOR_FREEZE));
    return ColorOf(node->GetWireColor());
}

// --- TriObject ---------------------------------------------------------------------

int TriObject::Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) {
    (void)flags;
    return DisplayMesh(mesh, t, inode, vpt);
}

int TriObject::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    (void)flags;
    return HitTestMesh(mesh, t, inode, type, crossing, p, vpt);
}

void TriObject::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    (void)t, (void)inode, (void)vpt;
    box = mesh.getBoundingBox();
}

void TriObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    GetLocalBoundBox(t, inode, vpt, box);
    if (!box.IsEmpty()) box = box * ObjectTM(inode, t);
}

// --- SimpleGeomObject ----------------------------------------------------------------

int SimpleGeomObject::Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) {
    (void)flags;
    return DisplayVia(this, t, inode, vpt);
}

int SimpleGeomObject::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p,
                              ViewExp* vpt) {
    (void)flags;
    return HitTestVia(this, t, inode, type, crossing, p, vpt);
}

void SimpleGeomObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    (void)vpt;
    WorldBoxVia(this, t, inode, box);
}

void SimpleGeomObject::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    (void)inode, (void)vpt;
    LocalBoxVia(this, t, box);
}

// --- IDerivedObject --------------------------------------------------------------------

int IDerivedObject::Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) {
    (void)flags;
    return DisplayVia(Eval(t).obj, t, inode, vpt);
}

int IDerivedObject::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p,
                            ViewExp* vpt) {
    (void)flags;
    return HitTestVia(Eval(t).obj, t, inode, type, crossing, p, vpt);
}

void IDerivedObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    (void)vpt;
    WorldBoxVia(Eval(t).obj, t, inode, box);
}

void IDerivedObject::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    (void)inode, (void)vpt;
    LocalBoxVia(Eval(t).obj, t, box);
}

// --- DummyObject ------------------------------------------------------------------------

int DummyObject::Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) {
    (void)flags;
    if (!vpt) return 0;
    DrawLines(PrepareWindow(t, inode, vpt), DummyLines(box));
    return 0;
}

int DummyObject::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    (void)flags;
    if (!vpt || !p) return 0;
    GraphicsWindow* gw = vpt->getGW();
    gw->setTransform(ObjectTM(inode, t));
    HitRegion region;
    MakeHitRegion(region, type, crossing, kHitPixels, p);
    gw->setHitRegion(&region);
    gw->clearHitCode();
    DrawLines(gw, DummyLines(box));
    const bool hit = gw->checkHitCode();
    gw->clearHitRegion();
    return hit ? TRUE : FALSE;
}

void DummyObject::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box3) {
    (void)t, (void)inode, (void)vpt;
    box3 = DummyShownBox(box);
}

void DummyObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box3) {
    (void)vpt;
    box3 = DummyShownBox(box) * ObjectTM(inode, t);
}
